/*
 * Builds and parses fixed-width text fields of the form key=value, padded with NULs and ended by
 * CR LF. Encode writes such a field. TextOf cuts out the used text, and the constructor splits it
 * at '=', ':', CR and LF into tokens, dropping the first token as the key and keeping the rest as
 * values. FirstValueOf, FirstIntOf and FirstInt64Of reach the first value without building the
 * token list, and the two integer reads try a digits-only path first. The To* converters read a
 * leading number with from_chars and give zero when there is none.
 */
#include "CRawDataField.h"

#include <charconv>
#include <climits>
#include <cstring>
#include <limits>

bool CRawDataField::Encode(char* dest, int width, std::string_view key, std::string_view value)
{
    // Two bytes are kept for CR LF. E.g. width 16, key "Rate", value "250": length 4 + 1 + 3 = 8
    // fits in 14, giving "Rate=250", six NULs, CR, LF.
    const std::size_t room = width >= 2 ? static_cast<std::size_t>(width - 2) : 0;
    // An empty value writes the key alone, without '='.
    const std::size_t length = key.size() + (value.empty() ? 0 : 1 + value.size());
    if (length > room)
        return false;
    // Zeroing first fills the gap between the text and CR LF with NULs, where TextOf later stops.
    std::memset(dest, 0, static_cast<std::size_t>(width));
    std::memcpy(dest, key.data(), key.size());
    if (!value.empty()) {
        dest[key.size()] = '=';
        std::memcpy(dest + key.size() + 1, value.data(), value.size());
    }
    dest[width - 2] = '\r';
    dest[width - 1] = '\n';
    return true;
}

std::string CRawDataField::FromInt(std::int64_t value)
{
    // 24 bytes hold any 64-bit integer, which takes at most 20 characters with its sign.
    char buf[24];
    auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

std::string CRawDataField::FromUInt(std::uint64_t value)
{
    char buf[24];
    auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

std::string CRawDataField::FromDouble(double value)
{
    // Same text as printf's "%g": shortest of fixed and exponent notation,
    // 6 significant digits, but never a decimal comma.
    char buf[32];
    auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    return std::string(buf, result.ptr);
}

namespace {

constexpr std::string_view kDelimiters = "=:\r\n";

} // namespace

std::string_view CRawDataField::TextOf(const char* field, int width)
{
    const std::size_t size = static_cast<std::size_t>(width);
    // A NUL ends the text. Without one, the text ends at the first CR LF, or covers the whole
    // width when there is none.
    const void* nul = std::memchr(field, '\0', size);
    if (nul != nullptr)
        return std::string_view(field, static_cast<std::size_t>(static_cast<const char*>(nul) - field));
    const std::string_view all(field, size);
    return all.substr(0, all.find("\r\n"));
}

std::string_view CRawDataField::FirstValueOf(const char* field, int width)
{
    // The second token of the split below, in one pass over the bytes.
    const auto delimiter = [](char c) { return c == '=' || c == ':' || c == '\r' || c == '\n'; };
    const std::string_view text = TextOf(field, width);
    const std::size_t n = text.size();
    std::size_t i = 0;
    // Skips the key, then the run of delimiters after it, then takes up to the next delimiter.
    // E.g. "Gain==12:3" gives "12"; a field with no value gives an empty view.
    while (i < n && !delimiter(text[i]))
        ++i;
    while (i < n && delimiter(text[i]))
        ++i;
    std::size_t end = i;
    while (end < n && !delimiter(text[end]))
        ++end;
    return text.substr(i, end - i);
}

namespace {

// The value of the first value of a field of the common form: a key without
// a NUL or a delimiter, "=", then 1 to 18 digits. Whatever follows the digits
// ends the number as it ends the conversion of the token. -1 for any other
// form.
std::int64_t CommonFirstValue(const char* field, int width)
{
    const auto n = static_cast<std::size_t>(width);
    std::size_t i = 0;
    // If no '=' lies within the width, i moves past n and the digit loop never runs, so the result
    // is -1.
    for (; i < n && field[i] != '='; ++i) {
        const char c = field[i];
        if (c == '\0' || c == ':' || c == '\r' || c == '\n')
            return -1;
    }
    ++i;
    std::int64_t value = 0;
    std::size_t digits = 0;
    // Leading zeros are accepted ("N=007" gives 7). Eighteen digits stay below 10^18, inside the
    // int64 range.
    for (; i < n && field[i] >= '0' && field[i] <= '9'; ++i) {
        if (++digits > 18)
            return -1; // might not fit: the full conversion decides
        value = value * 10 + (field[i] - '0');
    }
    return digits > 0 ? value : -1;
}

} // namespace

std::int64_t CRawDataField::FirstInt64Of(const char* field, int width)
{
    const std::int64_t value = CommonFirstValue(field, width);
    // -1 means another form: signs, blanks, ':' or more digits take the full token path.
    return value >= 0 ? value : ToInt64(FirstValueOf(field, width));
}

int CRawDataField::FirstIntOf(const char* field, int width)
{
    const std::int64_t value = CommonFirstValue(field, width);
    // Values above INT_MAX also fall back, so ToInt decides them; it gives 0 when from_chars finds
    // the number out of int range.
    return value >= 0 && value <= INT_MAX ? static_cast<int>(value) : ToInt(FirstValueOf(field, width));
}

CRawDataField::CRawDataField(const char* field, int width) : m_Text(TextOf(field, width))
{
    // The tokens that CStringParser makes with these delimiters, without its
    // copies.
    constexpr std::string_view delimiters = kDelimiters;
    const std::string_view text(m_Text);
    std::size_t pos = 0;
    bool key = true;
    // The first token is the key and is not stored. Each later token runs up to the next
    // delimiter, and a run of delimiters counts as one. E.g. "Wells=3:5:7" gives "3", "5", "7";
    // "Name" gives no values; "Name=" gives one empty value.
    for (;;) {
        const std::size_t delimiter = text.find_first_of(delimiters, pos);
        if (!key)
            m_Values.emplace_back(
                text.substr(pos, delimiter == std::string_view::npos ? delimiter : delimiter - pos));
        key = false;
        if (delimiter == std::string_view::npos)
            break;
        pos = text.find_first_not_of(delimiters, delimiter);
        if (pos == std::string_view::npos) {
            m_Values.emplace_back(); // the text ends with a delimiter
            break;
        }
    }
}

bool CRawDataField::BeginsWith(std::string_view prefix) const
{
    // Compared on the text before any NUL or CR LF, so a prefix longer than that text never
    // matches.
    return std::string_view(m_Text).substr(0, prefix.size()) == prefix;
}

std::string CRawDataField::GetString() const
{
    // With no values, the getters give an empty string or zero.
    return m_Values.empty() ? std::string() : m_Values.front();
}

int CRawDataField::GetInt() const
{
    return m_Values.empty() ? 0 : ToInt(m_Values.front());
}

std::int64_t CRawDataField::GetInt64() const
{
    return m_Values.empty() ? 0 : ToInt64(m_Values.front());
}

std::uint64_t CRawDataField::GetUInt64() const
{
    return m_Values.empty() ? 0 : ToUInt64(m_Values.front());
}

std::vector<int> CRawDataField::GetIntList() const
{
    std::vector<int> list;
    list.reserve(m_Values.size());
    // A token that is not a number becomes 0, so the list always has one entry per value token.
    for (const std::string& token : m_Values)
        list.push_back(ToInt(token));
    return list;
}

std::vector<std::int64_t> CRawDataField::GetInt64List() const
{
    std::vector<std::int64_t> list;
    list.reserve(m_Values.size());
    for (const std::string& token : m_Values)
        list.push_back(ToInt64(token));
    return list;
}

std::vector<double> CRawDataField::GetDoubleList() const
{
    std::vector<double> list;
    list.reserve(m_Values.size());
    for (const std::string& token : m_Values)
        list.push_back(ToDouble(token));
    return list;
}

namespace {

// Skips leading blanks and a plus sign, which from_chars does not accept.
std::string_view TrimNumber(std::string_view token)
{
    std::size_t i = 0;
    // A '-' is left for from_chars, which takes it for signed types. ToUInt64 then gives 0 for a
    // negative token.
    while (i < token.size() && (token[i] == ' ' || token[i] == '\t'))
        ++i;
    if (i < token.size() && token[i] == '+')
        ++i;
    return token.substr(i);
}

template <class T> T ParseLeading(std::string_view token)
{
    token = TrimNumber(token);
    T value{};
    // from_chars stops at the first character that cannot continue the number, so "12abc" gives 12
    // and "1.5" gives 1 as an int. A token with no leading number, or one out of range, gives
    // zero.
    auto result = std::from_chars(token.data(), token.data() + token.size(), value);
    return result.ec == std::errc() ? value : T{};
}

} // namespace

std::int64_t CRawDataField::ToInt64(std::string_view token)
{
    return ParseLeading<std::int64_t>(token);
}

std::uint64_t CRawDataField::ToUInt64(std::string_view token)
{
    return ParseLeading<std::uint64_t>(token);
}

int CRawDataField::ToInt(std::string_view token)
{
    return ParseLeading<int>(token);
}

double CRawDataField::ToDouble(std::string_view token)
{
    return ParseLeading<double>(token);
}
