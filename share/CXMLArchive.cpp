/*
 * Implements a buffered XML writer and pull reader that share one byte buffer, used by mode: a
 * writer appends at m_end and Flush hands m_buffer[0, m_end) to the stream, while a reader
 * consumes from m_pos and Fill refills from the stream. Writing keeps a stack of WriterState
 * records so that a start tag stays open until an attribute, text, child or end tag decides how it
 * closes; a named attribute waits there for its value. Reading keeps a stack of open element
 * names, checks every end tag against it, and collects an element's text at once so that a
 * text-only element is one Next step. The first error code is kept and stops later reads.
 */
#include "CXMLArchive.h"

#include "DoubleText.h"

#include <charconv>
#include <climits>
#include <cstring>
#include <utility>

namespace {

// Fill cannot buffer more bytes than the buffer holds, so a buffer shorter than the 9-byte CDATA
// marker would make LookingAt fail even on valid input.
constexpr size_t MinBufferSize = 16; // room for the longest look-ahead, "<![CDATA["
constexpr uint64_t SmallestItem = 4; // bytes of the shortest list item, "<a/>"

// Every control byte counts as blank, not only XML whitespace; the -1 end marker from Peek is not
// blank, which ends the blank-skipping loops at end of input.
bool IsBlank(int c)
{
    return c >= 0 && c <= ' ';
}

// Any byte of 128 or more passes, so multi-byte name characters are read through; -1 fails every
// test.
bool IsNameChar(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == ':' || c >= 128;
}

// The text without leading and trailing blanks, as [begin, end).
void Trim(const std::string& text, const char*& begin, const char*& end)
{
    begin = text.data();
    end = begin + text.size();
    while (begin < end && IsBlank(static_cast<unsigned char>(*begin)))
        ++begin;
    while (end > begin && IsBlank(static_cast<unsigned char>(end[-1])))
        --end;
}

// A leading "+" is accepted before a number, as the C library does.
void SkipPlus(const char*& begin, const char* end)
{
    // std::from_chars rejects a leading "+". The sign is skipped only before a digit or ".", so
    // "+" alone or "+-1" still fail.
    if (end - begin >= 2 && begin[0] == '+' && ((begin[1] >= '0' && begin[1] <= '9') || begin[1] == '.'))
        ++begin;
}

// The whole trimmed text must be the number: " 12 " reads as 12, but "12x" fails because
// result.ptr stops before the "x". from_chars ignores the locale, and with chars_format::general
// it takes no hex form.
template <class T> bool ParseWhole(const std::string& text, T& value)
{
    const char* begin;
    const char* end;
    Trim(text, begin, end);
    SkipPlus(begin, end);
    if (begin == end)
        return false;
    T parsed;
    std::from_chars_result result;
    if constexpr (std::is_floating_point_v<T>)
        result = std::from_chars(begin, end, parsed, std::chars_format::general);
    else
        result = std::from_chars(begin, end, parsed, 10);
    // Out-of-range input gives result_out_of_range and lands here, so the target keeps its old
    // value.
    if (result.ec != std::errc() || result.ptr != end)
        return false;
    value = parsed;
    return true;
}

// Whether text holds '"', '&', '<', '>' or a byte of 128 or more. Tests eight
// bytes at a time: averages make texts of many kilobytes.
bool NeedsEscape(const char* text, size_t size)
{
    constexpr uint64_t ones = 0x0101010101010101u;
    constexpr uint64_t highs = 0x8080808080808080u;
    // A byte of word ^ (c * ones) is 0 where the byte is c; (x - ones) & ~x & highs
    // is non-zero when some byte of x is 0.
    const auto hasByte = [](uint64_t word, unsigned char c) {
        const uint64_t x = word ^ (c * ones);
        return (x - ones) & ~x & highs;
    };
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, text + i, 8);
        // word & highs is non-zero when any byte is 128 or more; each hasByte term checks for one
        // of the four special characters. memcpy reads the word without requiring aligned text.
        if ((word & highs) | hasByte(word, '"') | hasByte(word, '&') | hasByte(word, '<') |
            hasByte(word, '>'))
            return true;
    }
    // The tail of fewer than eight bytes is checked byte by byte.
    for (; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '&' || c == '<' || c == '>' || c >= 128)
            return true;
    }
    return false;
}

} // namespace

// A requested size below MinBufferSize is raised to it.
template <class TStream>
CXMLArchiveT<TStream>::CXMLArchiveT(TStream& stream, enXMLMode mode, size_t bufferSize)
    : m_stream(stream), m_mode(mode), m_buffer(bufferSize < MinBufferSize ? MinBufferSize : bufferSize)
{
}

template <class TStream> CXMLArchiveT<TStream>::~CXMLArchiveT()
{
    // Only the buffered bytes are written; an error here only sets m_error, so a caller that must
    // know the result calls Flush and GetError before the archive is destroyed, as in the header's
    // example.
    if (m_mode == enXMLMode::Write)
        Flush();
}

// ---- Writer ----

template <class TStream> void CXMLArchiveT<TStream>::Put(const char* data, size_t size)
{
    // Copies in pieces that fit the free room and flushes each time the buffer becomes full, so
    // any size can be written through a fixed buffer, and the buffer is never left full when Put
    // returns.
    while (size > 0) {
        size_t room = m_buffer.size() - m_end;
        size_t n = size < room ? size : room;
        std::memcpy(m_buffer.data() + m_end, data, n);
        m_end += n;
        data += n;
        size -= n;
        if (m_end == m_buffer.size())
            Flush();
    }
}

// Only the four special characters get named entities; each byte of 128 or more becomes a decimal
// reference, so byte 233 becomes "&#233;", which UnescapeText turns back into the same byte. The
// output is therefore ASCII whatever the text's encoding.
template <class TStream> std::string CXMLArchiveT<TStream>::EscapeText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "&quot;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            if (c >= 128) {
                char ref[8];
                // Eight chars hold the three digits of any value up to 255.
                auto result = std::to_chars(ref, ref + sizeof ref, static_cast<unsigned>(c));
                out += "&#";
                out.append(ref, result.ptr);
                out += ';';
            } else {
                out += ch;
            }
        }
    }
    return out;
}

template <class TStream> void CXMLArchiveT<TStream>::PutEscaped(const char* text, size_t size)
{
    // Most texts (names, numbers) need no escaping and go straight to the buffer.
    if (NeedsEscape(text, size))
        Put(EscapeText(std::string(text, size)));
    else
        Put(text, size);
}

// Once startTagOpen is false, AddAttribute ignores further names for this element.
template <class TStream> void CXMLArchiveT<TStream>::CloseStartTag(WriterState& state)
{
    Put(">", 1);
    state.startTagOpen = false;
}

// Writes ` name="value"`, with both parts escaped. Callers pass an empty value when another step
// comes before a value, so a named attribute is never dropped.
template <class TStream>
void CXMLArchiveT<TStream>::EmitPendingAttribute(WriterState& state, const char* text, size_t size)
{
    Put(" ", 1);
    PutEscaped(state.attribute.data(), state.attribute.size());
    Put("=\"", 2);
    PutEscaped(text, size);
    Put("\"", 1);
    state.attributePending = false;
}

template <class TStream>
CXMLArchiveT<TStream>& CXMLArchiveT<TStream>::WriteDeclaration(const std::string& text)
{
    if (m_mode != enXMLMode::Write)
        return *this;
    Put("<?xml ", 6);
    Put(text);
    Put(" ?>", 3);
    return *this;
}

// Order matters: the parent's pending attribute must be written before ">" closes its start tag,
// or it would land after the tag. Setting hasChildren makes EndElement close the parent with
// "</name>" rather than "/>".
template <class TStream> CXMLArchiveT<TStream>& CXMLArchiveT<TStream>::BeginElement(const std::string& name)
{
    if (m_mode != enXMLMode::Write)
        return *this;
    if (!m_writer.empty()) {
        WriterState& parent = m_writer.back();
        if (parent.attributePending)
            EmitPendingAttribute(parent, "", 0);
        if (parent.startTagOpen)
            CloseStartTag(parent);
        parent.hasChildren = true;
    }
    Put("<", 1);
    PutEscaped(name.data(), name.size());
    // A new state starts with its start tag open and no attribute pending.
    WriterState state;
    state.name = name;
    m_writer.push_back(std::move(state));
    return *this;
}

template <class TStream> CXMLArchiveT<TStream>& CXMLArchiveT<TStream>::AddAttribute(const std::string& name)
{
    // With no open element, or once the start tag is closed by text or a child, the name is
    // dropped.
    if (m_mode != enXMLMode::Write || m_writer.empty() || !m_writer.back().startTagOpen)
        return *this;
    WriterState& state = m_writer.back();
    // Two names in a row: the first is written with an empty value, so
    // AddAttribute("A").AddAttribute("B").WriteValue(2) gives ` A="" B="2"`.
    if (state.attributePending)
        EmitPendingAttribute(state, "", 0);
    state.attributePending = true;
    state.attribute = name;
    return *this;
}

template <class TStream>
CXMLArchiveT<TStream>& CXMLArchiveT<TStream>::WriteText(const char* text, size_t size)
{
    if (m_mode != enXMLMode::Write || m_writer.empty())
        return *this;
    WriterState& state = m_writer.back();
    // A pending attribute takes the value and the start tag stays open, so more attributes can
    // follow; any other value closes the start tag and becomes text. hasText is set even for size
    // 0, so an empty string gives "<a></a>".
    if (state.attributePending) {
        EmitPendingAttribute(state, text, size);
    } else {
        if (state.startTagOpen)
            CloseStartTag(state);
        PutEscaped(text, size);
        state.hasText = true;
    }
    return *this;
}

// Going through WriteText keeps the attribute/text handling; NeedsEscape finds nothing in digits
// and the bytes go straight to Put.
template <class TStream> CXMLArchiveT<TStream>& CXMLArchiveT<TStream>::WriteRaw(const char* text, size_t size)
{
    // Formatted numbers hold no byte that needs escaping.
    return WriteText(text, size);
}

// Every number, the last one too, is followed by the separator, so count numbers give count
// separators.
template <class TStream>
CXMLArchiveT<TStream>& CXMLArchiveT<TStream>::WriteDouble6List(const double* values, size_t count,
                                                               char separator)
{
    if (m_mode != enXMLMode::Write || m_writer.empty())
        return *this;
    constexpr size_t room = static_cast<size_t>(kWriteDouble6Room) + 1; // a number and its separator
    // Slow path: when the numbers are an attribute value, or the buffer cannot hold one number and
    // its separator, the list is built in a string and passed to WriteText, which escapes if
    // needed and splits the bytes across flushes.
    if (m_writer.back().attributePending || m_buffer.size() < room) {
        std::string text;
        char number[room];
        for (size_t i = 0; i < count; ++i) {
            // The limit leaves out the one byte the separator takes.
            char* end = WriteDouble6(number, number + kWriteDouble6Room, values[i]);
            *end++ = separator;
            text.append(number, end);
        }
        return WriteText(text.data(), text.size());
    }
    WriterState& state = m_writer.back();
    if (state.startTagOpen)
        CloseStartTag(state);
    // Set even when count is 0, so the element still ends with a full end tag.
    state.hasText = true;
    // Digits and the separator need no escaping. Whole blocks of numbers
    // first, worked out side by side, then the rest one by one.
    size_t i = 0;
    constexpr auto block = static_cast<size_t>(kWriteDouble6Block);
    constexpr auto blockRoom = static_cast<size_t>(kWriteDouble6BlockRoom);
    // Blocks are used only when one whole block fits in the buffer. Each block flushes first when
    // free room is short, so WriteDouble6Block always has blockRoom bytes to write into.
    if (m_buffer.size() >= blockRoom) {
        for (; i + block <= count; i += block) {
            if (m_buffer.size() - m_end < blockRoom)
                Flush();
            char* end = WriteDouble6Block(m_buffer.data() + m_end, values + i, separator);
            m_end = static_cast<size_t>(end - m_buffer.data());
        }
    }
    // Handles the count % block numbers left after the blocks, or all of them when the buffer is
    // smaller than a block.
    for (; i < count; ++i) {
        // Flushing first keeps room for one number and its separator, which are written in place.
        if (m_buffer.size() - m_end < room)
            Flush();
        char* at = m_buffer.data() + m_end;
        char* end = WriteDouble6(at, at + kWriteDouble6Room, values[i]);
        *end++ = separator;
        m_end = static_cast<size_t>(end - m_buffer.data());
    }
    return *this;
}

template <class TStream> CXMLArchiveT<TStream>& CXMLArchiveT<TStream>::WriteSigned(long long value)
{
    // 32 bytes hold any long long in decimal, at most 20 characters with the sign.
    char text[32];
    auto result = std::to_chars(text, text + sizeof text, value);
    return WriteRaw(text, static_cast<size_t>(result.ptr - text));
}

template <class TStream> CXMLArchiveT<TStream>& CXMLArchiveT<TStream>::WriteUnsigned(unsigned long long value)
{
    char text[32];
    auto result = std::to_chars(text, text + sizeof text, value);
    return WriteRaw(text, static_cast<size_t>(result.ptr - text));
}

template <class TStream> CXMLArchiveT<TStream>& CXMLArchiveT<TStream>::WriteDouble(double value)
{
    // "%.38g" without the locale: fixed notation unless the exponent is below
    // -4 or at least 38, trailing zeros removed. 38 digits are more than the
    // 17 a double needs, so the text reads back to the same bits.
    char text[128];
    // The longest result, 38 digits with sign, point and exponent, stays well under 128 bytes.
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 38);
    return WriteRaw(text, static_cast<size_t>(result.ptr - text));
}

// A start tag still open means no text and no children, and "/>" then closes both the tag and the
// element: BeginElement("a").EndElement() gives "<a/>", while text "x" gives "<a>x</a>".
template <class TStream> CXMLArchiveT<TStream>& CXMLArchiveT<TStream>::EndElement()
{
    if (m_mode != enXMLMode::Write || m_writer.empty())
        return *this;
    WriterState& state = m_writer.back();
    // A named attribute that never got a value is written as empty before the tag closes.
    if (state.attributePending)
        EmitPendingAttribute(state, "", 0);
    if (state.hasText || state.hasChildren) {
        Put("</", 2);
        PutEscaped(state.name.data(), state.name.size());
        Put(">", 1);
    } else {
        Put("/>", 2);
    }
    m_writer.pop_back();
    return *this;
}

// In read mode the buffer holds unread input, so it is left untouched.
template <class TStream> CXMLArchiveT<TStream>& CXMLArchiveT<TStream>::Flush()
{
    if (m_mode != enXMLMode::Write)
        return *this;
    // Later write failures keep the first error code.
    if (m_end > 0 && !m_stream.Write(m_buffer.data(), m_end) && m_error == XMLErrorNone)
        m_error = XMLErrorWrite;
    // Reset even when the write failed, so the bytes are dropped and writing goes on without the
    // buffer growing.
    m_end = 0;
    return *this;
}

// ---- Reader ----

template <class TStream> bool CXMLArchiveT<TStream>::Fill(size_t need)
{
    if (m_end - m_pos >= need)
        return true;
    if (m_pos > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_pos, m_end - m_pos);
        m_end -= m_pos;
        m_pos = 0;
    }
    while (m_end < need && !m_eof) {
        size_t got = m_stream.Read(m_buffer.data() + m_end, m_buffer.size() - m_end);
        // A read of zero bytes counts as end of stream and is not retried.
        if (got == 0)
            m_eof = true;
        m_end += got;
    }
    return m_end >= need;
}

// Bytes come back as 0..255, so they never equal the -1 end marker.
template <class TStream> int CXMLArchiveT<TStream>::Peek()
{
    if (m_pos == m_end && !Fill(1))
        return -1;
    return static_cast<unsigned char>(m_buffer[m_pos]);
}

template <class TStream> int CXMLArchiveT<TStream>::Get()
{
    int c = Peek();
    if (c >= 0)
        ++m_pos;
    return c;
}

// Compares without consuming; false when fewer than `size` bytes remain.
template <class TStream> bool CXMLArchiveT<TStream>::LookingAt(const char* text, size_t size)
{
    return Fill(size) && std::memcmp(m_buffer.data() + m_pos, text, size) == 0;
}

// Consumes up to and including the terminator. For "a-->b" and "-->": Get returns 'a', then '-'
// with "->" ahead, m_pos moves 2, and reading stops before 'b'. At end of input everything is
// consumed and it returns false.
template <class TStream> bool CXMLArchiveT<TStream>::SkipPast(const char* terminator, size_t size)
{
    for (;;) {
        int c = Get();
        if (c < 0)
            return false;
        if (c == static_cast<unsigned char>(terminator[0]) && LookingAt(terminator + 1, size - 1)) {
            m_pos += size - 1;
            return true;
        }
    }
}

// Returns false so callers can write `return Fail(...)`; Next and SkipProlog refuse to run once
// m_error is set, so the first error ends the read.
template <class TStream> bool CXMLArchiveT<TStream>::Fail(int error)
{
    if (m_error == XMLErrorNone)
        m_error = error;
    return false;
}

// Text between tags is dropped. It stops with m_pos on the "<" of a start or end tag, or returns
// false with no error at the end of the input. "<!--" and "<![CDATA[" must be tested before "<!",
// which also matches them.
template <class TStream> bool CXMLArchiveT<TStream>::SkipMarkup()
{
    for (;;) {
        int c;
        while ((c = Peek()) >= 0 && c != '<')
            ++m_pos;
        if (c < 0)
            return false;
        if (LookingAt("<!--", 4)) {
            m_pos += 4;
            if (!SkipPast("-->", 3))
                return Fail(XMLErrorUnterminated);
        } else if (LookingAt("<![CDATA[", 9)) {
            m_pos += 9;
            if (!SkipPast("]]>", 3))
                return Fail(XMLErrorUnterminated);
        } else if (LookingAt("<?", 2)) {
            m_pos += 2;
            if (!SkipPast("?>", 2))
                return Fail(XMLErrorUnterminated);
        } else if (LookingAt("<!", 2)) {
            m_pos += 2;
            if (!SkipPast(">", 1))
                return Fail(XMLErrorUnterminated);
        } else {
            return true;
        }
    }
}

template <class TStream> bool CXMLArchiveT<TStream>::SkipProlog()
{
    if (m_mode != enXMLMode::Read || m_error != XMLErrorNone)
        return false;
    return SkipMarkup();
}

// Runs after "</" has been consumed and appends to `name`. Blanks are allowed before ">", so "</a
// >" reads "a".
template <class TStream> bool CXMLArchiveT<TStream>::ReadEndTagRest(std::string& name)
{
    int c;
    while ((c = Peek()) >= 0 && IsNameChar(c)) {
        name.push_back(static_cast<char>(c));
        ++m_pos;
    }
    // IsBlank(-1) is false, so this loop stops at end of input.
    while (IsBlank(c)) {
        ++m_pos;
        c = Peek();
    }
    if (c < 0)
        return Fail(XMLErrorTruncated);
    if (c != '>' || name.empty())
        return Fail(XMLErrorMalformed);
    ++m_pos;
    return true;
}

// Runs right after a start tag's ">" and collects text up to the next tag. Escaped text is
// unescaped run by run before each CDATA section, because CDATA content is taken literally:
// "a&amp;<![CDATA[&amp;]]>" gives "a&&amp;". Blanks are dropped only before the first text, so
// "<x>  5 </x>" gives "5 ", which ParseWhole still reads after trimming.
template <class TStream> bool CXMLArchiveT<TStream>::ReadElementText()
{
    std::string raw; // text since the last CDATA section, still escaped
    bool anyText = false;
    for (;;) {
        int c = Peek();
        if (c < 0)
            return Fail(XMLErrorTruncated);
        if (c != '<') {
            ++m_pos;
            if (!anyText && IsBlank(c))
                continue; // leading blanks are dropped
            anyText = true;
            raw.push_back(static_cast<char>(c));
            continue;
        }
        if (LookingAt("<![CDATA[", 9)) {
            m_pos += 9;
            // Text without "&" is appended as it is, without a pass through UnescapeText.
            m_text += raw.find('&') == std::string::npos ? raw : UnescapeText(raw);
            raw.clear();
            anyText = true;
            m_isCData = true;
            for (;;) {
                c = Get();
                if (c < 0)
                    return Fail(XMLErrorUnterminated);
                // CDATA ends at "]]>", a ']' followed by "]>"; a ']' not followed by "]>" stays in
                // the text.
                if (c == ']' && LookingAt("]>", 2)) {
                    m_pos += 2;
                    break;
                }
                m_text.push_back(static_cast<char>(c));
            }
            continue;
        }
        // A comment inside text is skipped and the text on both sides joins, because raw is not
        // flushed: "a<!--x-->b" gives "ab".
        if (LookingAt("<!--", 4)) {
            m_pos += 4;
            if (!SkipPast("-->", 3))
                return Fail(XMLErrorUnterminated);
            continue;
        }
        // Any other "<" ends the text: either an end tag or a child's start tag.
        m_text += raw.find('&') == std::string::npos ? raw : UnescapeText(raw);
        if (LookingAt("</", 2)) {
            // An element with only text is one step: its end tag goes with it.
            m_pos += 2;
            std::string name;
            if (!ReadEndTagRest(name))
                return false;
            // m_open is not empty here, because Next pushed this element's name before calling.
            if (name != m_open.back())
                return Fail(XMLErrorMismatch);
            // After a text-only element, GetDepth is back to its value before the start tag.
            m_open.pop_back();
        }
        // Otherwise a child tag follows; it is the next step.
        return true;
    }
}

// Clears the fields of the previous step first, so none of them carries over to this tag.
template <class TStream> bool CXMLArchiveT<TStream>::Next()
{
    if (m_mode != enXMLMode::Read || m_error != XMLErrorNone)
        return false;
    m_name.clear();
    m_attributes.clear();
    m_text.clear();
    m_isEndTag = false;
    m_isEmpty = false;
    m_isCData = false;

    // End of input with elements still open is truncation; with none open it is the normal end,
    // false with no error.
    if (!SkipMarkup()) {
        if (m_error == XMLErrorNone && !m_open.empty())
            return Fail(XMLErrorTruncated);
        return false;
    }
    // SkipMarkup stopped on the "<" but did not consume it.
    ++m_pos; // the "<"
    int c = Peek();
    if (c == '/') {
        ++m_pos;
        if (!ReadEndTagRest(m_name))
            return false;
        m_isEndTag = true;
        // A stray end tag with nothing open is also a mismatch.
        if (m_open.empty() || m_open.back() != m_name)
            return Fail(XMLErrorMismatch);
        m_open.pop_back();
        return true;
    }

    // For "<a b='1'>" the name is "a" and m_attributes gets " b='1'".
    while ((c = Peek()) >= 0 && IsNameChar(c)) {
        m_name.push_back(static_cast<char>(c));
        ++m_pos;
    }
    if (c < 0)
        return Fail(XMLErrorTruncated);
    if (m_name.empty())
        return Fail(XMLErrorMalformed);
    // The attributes run to the ">" that is not inside a quoted value.
    char quote = 0;
    // Tracking either quote keeps a ">" inside a value from ending the tag, as in `<a v="x>y">`.
    for (;;) {
        c = Get();
        if (c < 0)
            return Fail(XMLErrorTruncated);
        if (quote == 0 && c == '>')
            break;
        if (quote != 0 && c == quote)
            quote = 0;
        else if (quote == 0 && (c == '"' || c == '\''))
            quote = static_cast<char>(c);
        m_attributes.push_back(static_cast<char>(c));
    }
    // A final "/" marks "<a/>": the element is not pushed on m_open and has no text to read. In
    // `<a v="x/">` the last byte is the quote, so that tag is not empty.
    if (!m_attributes.empty() && m_attributes.back() == '/') {
        m_attributes.pop_back();
        m_isEmpty = true;
        return true;
    }
    // Pushed before the text is read so that ReadElementText can check a following end tag against
    // it.
    m_open.push_back(m_name);
    return ReadElementText();
}

// Scans m_attributes again on each call; each entry is a name, optional blanks, "=" and a value
// quoted with either quote or running to the next blank. The first entry with the name wins, and
// its value is unescaped: ` Size="3"` gives "3".
template <class TStream>
bool CXMLArchiveT<TStream>::FindAttribute(const std::string& name, std::string& value) const
{
    const std::string& a = m_attributes;
    size_t pos = 0;
    while (pos < a.size()) {
        while (pos < a.size() && IsBlank(static_cast<unsigned char>(a[pos])))
            ++pos;
        const size_t nameStart = pos;
        while (pos < a.size() && !IsBlank(static_cast<unsigned char>(a[pos])) && a[pos] != '=')
            ++pos;
        const size_t nameEnd = pos;
        while (pos < a.size() && IsBlank(static_cast<unsigned char>(a[pos])))
            ++pos;
        if (pos >= a.size() || a[pos] != '=') {
            if (nameEnd == nameStart)
                ++pos; // a stray byte; step over it
            continue;  // an attribute without a value
        }
        ++pos; // "="
        while (pos < a.size() && IsBlank(static_cast<unsigned char>(a[pos])))
            ++pos;
        size_t valueStart = pos;
        size_t valueEnd;
        if (pos < a.size() && (a[pos] == '"' || a[pos] == '\'')) {
            const char quote = a[pos];
            valueStart = pos + 1;
            valueEnd = a.find(quote, valueStart);
            // An unclosed quote makes the value run to the end of the tag.
            if (valueEnd == std::string::npos)
                valueEnd = a.size();
            pos = valueEnd + 1;
        } else {
            while (pos < a.size() && !IsBlank(static_cast<unsigned char>(a[pos])))
                ++pos;
            valueEnd = pos;
        }
        // The compared length must equal the name's, so "SizeX" does not match "Size".
        if (a.compare(nameStart, nameEnd - nameStart, name) == 0) {
            value = UnescapeText(a.substr(valueStart, valueEnd - valueStart));
            return true;
        }
    }
    return false;
}

// Returns false with no error when there is no "Size" attribute, so a caller can use GetError to
// tell a missing size from a corrupt one. A positive size on "/>" contradicts the element having
// no items.
template <class TStream> bool CXMLArchiveT<TStream>::ReadListSize(int& size)
{
    std::string text;
    if (m_mode != enXMLMode::Read || m_error != XMLErrorNone || m_isEndTag || !FindAttribute("Size", text))
        return false;
    long long count;
    if (!ParseSigned(text, count) || count < 0 || count > INT_MAX || (m_isEmpty && count > 0))
        return Fail(XMLErrorMalformed);
    // Every item takes at least a few bytes, so a size the rest of the input
    // cannot hold is a corrupt file and must not drive an allocation.
    const uint64_t remaining = m_stream.GetRemaining();
    const uint64_t buffered = m_end - m_pos;
    // Adds the unread buffered bytes to GetRemaining's count, saturating at UINT64_MAX instead of
    // wrapping.
    const uint64_t available = remaining > UINT64_MAX - buffered ? UINT64_MAX : remaining + buffered;
    // At 4 bytes per item, 400 available bytes allow at most 100 items, so `Size="1000000"` fails
    // before any allocation.
    if (static_cast<uint64_t>(count) > available / SmallestItem)
        return Fail(XMLErrorMalformed);
    size = static_cast<int>(count);
    return true;
}

// Named entities must match exactly, including the ";". Only decimal references are decoded:
// "&#233;" becomes that byte, while "&#x41;" is kept as written.
template <class TStream> std::string CXMLArchiveT<TStream>::UnescapeText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        if (text.compare(i, 4, "&lt;") == 0) {
            out += '<';
            i += 4;
        } else if (text.compare(i, 4, "&gt;") == 0) {
            out += '>';
            i += 4;
        } else if (text.compare(i, 5, "&amp;") == 0) {
            out += '&';
            i += 5;
        } else if (text.compare(i, 6, "&quot;") == 0) {
            out += '"';
            i += 6;
        } else {
            // "&#" decimal ";" up to 255; anything else keeps its "&".
            size_t j = i + 2;
            unsigned value = 0;
            bool ok = i + 1 < text.size() && text[i + 1] == '#';
            // Stopping once the value passes 255 keeps a long run of digits from overflowing;
            // "&#1000;" then fails the check below, and its "&" is copied literally.
            while (ok && j < text.size() && text[j] >= '0' && text[j] <= '9' && value <= 255) {
                value = value * 10 + static_cast<unsigned>(text[j] - '0');
                ++j;
            }
            // j > i + 2 requires at least one digit, so "&#;" is kept as written.
            ok = ok && j > i + 2 && j < text.size() && text[j] == ';' && value <= 255;
            if (ok) {
                out += static_cast<char>(value);
                i = j + 1;
            } else {
                out += text[i++];
            }
        }
    }
    return out;
}

template <class TStream> bool CXMLArchiveT<TStream>::ParseSigned(const std::string& text, long long& value)
{
    return ParseWhole(text, value);
}

template <class TStream>
bool CXMLArchiveT<TStream>::ParseUnsigned(const std::string& text, unsigned long long& value)
{
    return ParseWhole(text, value);
}

template <class TStream> bool CXMLArchiveT<TStream>::ParseDouble(const std::string& text, double& value)
{
    return ParseWhole(text, value);
}

// Matches the extern template declaration in the header, so other files use these compiled members
// instead of instantiating their own.
template class CXMLArchiveT<CFileBuffer>;
