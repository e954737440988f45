#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One fixed-width text field of a raw data file: the key, "=" and the value
// when the value is not empty, NUL bytes up to width - 2, then CR LF. Numbers
// are written and read independently of the locale. This is the only place
// that encodes or parses these fields.
// The headers' fields, their keys and widths, are listed in CRawDataLayout.
class CRawDataField
{
public:
    // Fills dest[0, width) with the field. Returns false, leaving dest
    // untouched, when key, "=" and value do not fit into width - 2 bytes.
    static bool Encode(char* dest, int width, std::string_view key, std::string_view value);

    // Text forms of values: decimal integers, doubles in general notation
    // with 6 significant digits, lists joined by ":".
    static std::string FromInt(std::int64_t value);
    static std::string FromUInt(std::uint64_t value);
    static std::string FromDouble(double value);
    template <class T, class F> static std::string FromList(const std::vector<T>& values, F format)
    {
        std::string text;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0)
                text += ':';
            text += format(values[i]);
        }
        return text;
    }

    // Parses the `width` bytes at `field`: its text runs to the first NUL
    // (or to the CR LF when there is none) and splits into tokens at every
    // run of "=", ":", CR and LF. Token 1 is the key, the rest the values.
    CRawDataField(const char* field, int width);

    // The text and the first value of the `width` bytes at `field`, as
    // views of those bytes: what GetText() and the first value would be,
    // without building the field (every segment header is read this way).
    static std::string_view TextOf(const char* field, int width);
    static std::string_view FirstValueOf(const char* field, int width);
    // ToInt64(FirstValueOf(field, width)) and ToInt(FirstValueOf(field,
    // width)), the common form "Key=digits" read at once.
    static std::int64_t FirstInt64Of(const char* field, int width);
    static int FirstIntOf(const char* field, int width);

    const std::string& GetText() const { return m_Text; }
    bool BeginsWith(std::string_view prefix) const;
    int GetValueCount() const { return static_cast<int>(m_Values.size()); }

    // The first value; an absent or unreadable value gives "" or 0.
    std::string GetString() const;
    int GetInt() const;
    std::int64_t GetInt64() const;
    std::uint64_t GetUInt64() const;

    // All values; unreadable items give 0.
    std::vector<int> GetIntList() const;
    std::vector<std::int64_t> GetInt64List() const;
    std::vector<double> GetDoubleList() const;

    // Leading-number conversions of one token.
    static std::int64_t ToInt64(std::string_view token);
    static std::uint64_t ToUInt64(std::string_view token);
    static int ToInt(std::string_view token);
    static double ToDouble(std::string_view token);

private:
    std::string m_Text;
    std::vector<std::string> m_Values;
};
