#pragma once

#include "CFileBuffer.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

// Whether an archive writes a document or reads one.
enum class enXMLMode { Read, Write };

// Reader error codes returned by GetError(). 0 means no error.
enum enXMLError : int {
    XMLErrorNone = 0,
    XMLErrorMalformed = 16,    // malformed input, or a list "Size" the input cannot hold
    XMLErrorTruncated = 17,    // the input ended inside an element or a tag
    XMLErrorMismatch = 18,     // an end tag does not name the innermost open element
    XMLErrorUnterminated = 19, // a comment, CDATA section, "<?" or "<!" construct never ends
    XMLErrorWrite = 20,        // the stream did not take the written bytes
};

// Streaming XML writer and pull reader over a byte stream (CFileBuffer).
//
// Documents are one line: the writer emits no line breaks, indentation or
// blanks between tags. There is no document tree; a writer emits elements in
// the order they are opened and closed, a reader walks the tags one by one.
//
// Writing:
//     CFileBuffer file;
//     file.Open(path, "wb", errorText);
//     CXMLArchive ar(file, enXMLMode::Write);
//     ar.WriteDeclaration("version=\"1.0\"");
//     ar.BeginElement("Doses").AddAttribute("Size").WriteValue(2);
//     ...
//     ar.EndElement().Flush();
//     if (ar.GetError() != 0 || !file.Close()) { /* the document was not written */ }
//
// Reading: SkipProlog(), then Next() until it returns false; after each step
// GetName()/IsEndTag() tell the tag and ReadValue()/ReadAttribute() read it.
// An element that holds only text is one step (its end tag is consumed with
// it); an element with children gives its start tag, the children's steps,
// and its end tag as steps of their own. XMLPersist.h has the load loop that
// every persistent class uses.
//
// Values: integers as decimal; bool as "1"/"0"; float and double in general
// notation with 38 significant digits, trailing zeros removed, independent of
// the process locale, reading back bit-exactly; strings escaped (see
// EscapeText). A read that fails leaves its target unchanged: an empty text,
// a text that is not a number of the kind, or a number out of the target's
// range. The archive never throws; malformed input makes Next() return false
// with an error code, and writing errors show in GetError() after Flush().
//
// Element and attribute names are written escaped like strings; use names of
// ASCII letters, digits and "-", "_", ".", ":" so that they read back.
//
// Not thread-safe; the stream must outlive the archive.
template <class TStream> class CXMLArchiveT
{
public:
    static constexpr size_t DefaultBufferSize = 4096;

    CXMLArchiveT(TStream& stream, enXMLMode mode, size_t bufferSize = DefaultBufferSize);
    ~CXMLArchiveT(); // a writer flushes what is still buffered
    CXMLArchiveT(const CXMLArchiveT&) = delete;
    CXMLArchiveT& operator=(const CXMLArchiveT&) = delete;

    bool IsReading() const { return m_mode == enXMLMode::Read; }
    // 0 or one of enXMLError.
    int GetError() const { return m_error; }

    // ---- Writing (each call returns the archive so that calls chain) ----

    // Appends "<?xml " + text + " ?>"; documents pass "version=\"1.0\"".
    CXMLArchiveT& WriteDeclaration(const std::string& text);
    // Opens a child element of the innermost open element (or the root).
    CXMLArchiveT& BeginElement(const std::string& name);
    // Names an attribute of the element just begun; the next WriteValue gives
    // its value. Ignored once the element has text or children.
    CXMLArchiveT& AddAttribute(const std::string& name);
    // Writes one value as the pending attribute's value, or else as text of
    // the innermost open element. An empty string still closes the start tag,
    // so that element ends with a full end tag rather than "/>".
    template <class T> CXMLArchiveT& WriteValue(const T& value);
    CXMLArchiveT& WriteValue(const std::string& value) { return WriteText(value.data(), value.size()); }
    // Writes count numbers as the text of the innermost open element (or the
    // pending attribute's value), each with six significant digits in general
    // notation (the text of WriteDouble6) and followed by `separator`, which
    // must not need escaping. The digits go straight into the write buffer.
    CXMLArchiveT& WriteDouble6List(const double* values, size_t count, char separator);
    // Closes the innermost open element: "/>" when it has neither text nor
    // children, else "</name>".
    CXMLArchiveT& EndElement();
    // Writes the buffered bytes to the stream; GetError() is XMLErrorWrite
    // when the stream did not take them.
    CXMLArchiveT& Flush();

    // ---- Reading ----

    // Skips the XML declaration, comments and other "<?" and "<!" constructs
    // up to the first element. False when no element follows.
    bool SkipProlog();
    // Advances to the next tag. False at the end of the input or on an error.
    bool Next();
    // The current tag's element name.
    const std::string& GetName() const { return m_name; }
    bool IsEndTag() const { return m_isEndTag; }
    // The current tag is a start tag closed with "/>".
    bool IsEmptyElement() const { return m_isEmpty; }
    // The current element's text came (at least partly) from a CDATA section.
    bool IsCData() const { return m_isCData; }
    // Number of elements open at the reader's position.
    size_t GetDepth() const { return m_open.size(); }

    // Reads the current element's text as a value of T's kind (an integer
    // type other than char, bool, float, double or std::string).
    template <class T> bool ReadValue(T& target) const { return ParseValue(m_text, target); }
    // Reads the named attribute of the current start tag; false when it is
    // absent or does not read as T.
    template <class T> bool ReadAttribute(const std::string& name, T& target) const
    {
        std::string text;
        return FindAttribute(name, text) && ParseValue(text, target);
    }
    // Reads the "Size" attribute of a list container into `size`. False when
    // there is none. A size that is negative, larger than the rest of the
    // input could hold, or above 0 on an empty element ("/>") sets
    // XMLErrorMalformed so that the load ends.
    bool ReadListSize(int& size);

    // The escaped form of a text, as the writer puts it in the document.
    static std::string EscapeText(const std::string& text);
    // The reverse: "&lt;", "&gt;", "&amp;", "&quot;" and "&#" decimal ";"
    // (up to 255) become their bytes; any other "&" stays as it is.
    static std::string UnescapeText(const std::string& text);

private:
    struct WriterState
    {
        std::string name;
        bool startTagOpen = true;
        bool hasText = false;
        bool hasChildren = false;
        bool attributePending = false;
        std::string attribute;
    };

    template <class T>
    static constexpr bool IsIntegerKind =
        std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
        !std::is_same_v<T, wchar_t> && !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> &&
        !std::is_same_v<T, char32_t>;

    // Writer
    CXMLArchiveT& WriteText(const char* text, size_t size);
    CXMLArchiveT& WriteRaw(const char* text, size_t size); // formatted numbers
    CXMLArchiveT& WriteSigned(long long value);
    CXMLArchiveT& WriteUnsigned(unsigned long long value);
    CXMLArchiveT& WriteDouble(double value);
    void CloseStartTag(WriterState& state);
    void EmitPendingAttribute(WriterState& state, const char* text, size_t size);
    void Put(const char* data, size_t size);
    void Put(const std::string& text) { Put(text.data(), text.size()); }
    void PutEscaped(const char* text, size_t size);

    // Reader
    bool Fill(size_t need);
    int Peek();
    int Get();
    bool LookingAt(const char* text, size_t size);
    bool SkipPast(const char* terminator, size_t size);
    bool SkipMarkup();
    bool ReadEndTagRest(std::string& name);
    bool ReadElementText();
    bool Fail(int error);
    bool FindAttribute(const std::string& name, std::string& value) const;

    static bool ParseSigned(const std::string& text, long long& value);
    static bool ParseUnsigned(const std::string& text, unsigned long long& value);
    static bool ParseDouble(const std::string& text, double& value);

    template <class T> static bool ParseValue(const std::string& text, T& target)
    {
        if constexpr (std::is_same_v<T, std::string>) {
            target = text;
            return true;
        } else if constexpr (std::is_same_v<T, bool>) {
            double value;
            if (!ParseDouble(text, value))
                return false;
            target = value == 1.0;
            return true;
        } else if constexpr (std::is_same_v<T, double>) {
            return ParseDouble(text, target);
        } else if constexpr (std::is_same_v<T, float>) {
            double value;
            if (!ParseDouble(text, value))
                return false;
            if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max())
                return false; // finite but beyond float's range
            target = static_cast<float>(value);
            return true;
        } else {
            static_assert(IsIntegerKind<T>, "ReadValue/ReadAttribute: unsupported value kind");
            if constexpr (std::is_signed_v<T>) {
                long long value;
                if (!ParseSigned(text, value) ||
                    value < static_cast<long long>(std::numeric_limits<T>::min()) ||
                    value > static_cast<long long>(std::numeric_limits<T>::max()))
                    return false;
                target = static_cast<T>(value);
            } else {
                unsigned long long value;
                if (!ParseUnsigned(text, value) ||
                    value > static_cast<unsigned long long>(std::numeric_limits<T>::max()))
                    return false;
                target = static_cast<T>(value);
            }
            return true;
        }
    }

    TStream& m_stream;
    enXMLMode m_mode;
    int m_error = XMLErrorNone;
    std::vector<char> m_buffer; // the I/O buffer
    size_t m_pos = 0;           // reading: next unread byte in m_buffer
    size_t m_end = 0;           // bytes in m_buffer
    bool m_eof = false;

    std::vector<WriterState> m_writer; // open elements while writing

    std::vector<std::string> m_open; // open elements while reading
    std::string m_name;
    std::string m_attributes; // the current start tag after its name
    std::string m_text;       // the current element's unescaped text
    bool m_isEndTag = false;
    bool m_isEmpty = false;
    bool m_isCData = false;
};

template <class TStream>
template <class T>
CXMLArchiveT<TStream>& CXMLArchiveT<TStream>::WriteValue(const T& value)
{
    if constexpr (std::is_same_v<T, bool>) {
        return WriteRaw(value ? "1" : "0", 1);
    } else if constexpr (std::is_floating_point_v<T>) {
        return WriteDouble(static_cast<double>(value));
    } else if constexpr (std::is_convertible_v<T, std::string>) {
        return WriteValue(std::string(value));
    } else {
        static_assert(IsIntegerKind<T>, "WriteValue: unsupported value kind");
        if constexpr (std::is_signed_v<T>)
            return WriteSigned(static_cast<long long>(value));
        else
            return WriteUnsigned(static_cast<unsigned long long>(value));
    }
}

// The one archive of the system: documents over buffered files.
using CXMLArchive = CXMLArchiveT<CFileBuffer>;
extern template class CXMLArchiveT<CFileBuffer>;
