/*
 * Converts texts between Windows-1252 bytes and UTF-8, one code point at a time. Decoding maps
 * each byte to a code point, using the table only for 0x80..0x9F, and appends one to four UTF-8
 * bytes. Encoding parses each UTF-8 sequence to a code point and maps it back, giving '?' where a
 * sequence is malformed or has no byte. Error texts and paths take the UTF-8 to Windows-1252
 * direction.
 */
#include "CodePage.h"

#include <langinfo.h>

#include <cstring>

namespace {

// Code points of the bytes 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Picks the length by range; e.g. 0x20AC is below 0x10000, so it gives the three bytes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

char32_t Win1252ToCodePoint(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return kHighControls[byte - 0x80];
    return byte;
}

unsigned char CodePointToWin1252(char32_t cp)
{
    // Below 0x80 and 0xA0..0xFF map to themselves; 0x80..0x9F take the table search, which also
    // returns the five C1 values held there.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<unsigned char>(cp);
    for (int i = 0; i < 32; ++i) {
        if (kHighControls[i] == cp)
            return static_cast<unsigned char>(0x80 + i);
    }
    return '?';
}

std::string Win1252ToUtf8(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        AppendUtf8(out, Win1252ToCodePoint(static_cast<unsigned char>(c)));
    return out;
}

std::string Utf8ToWin1252(const std::string& text)
{
    std::string out;
    // One byte is written per sequence or bad byte, so the output is never longer than the input.
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char lead = s[i];
        int extra = 0;
        char32_t cp = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            cp = lead & 0x07;
        } else {
            out += '?';
            ++i;
            continue;
        }
        // The sequence must fit in the text; e.g. lead 0xE2 at i = n - 2 gives i + 2 = n, so it
        // becomes '?'.
        bool ok = i + static_cast<size_t>(extra) < n;
        for (int k = 1; ok && k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Only the lead is skipped; a following continuation byte then falls into the else branch
        // above and gives its own '?'.
        if (!ok) {
            out += '?';
            ++i;
            continue;
        }
        out += static_cast<char>(CodePointToWin1252(cp));
        i += 1 + extra;
    }
    return out;
}

std::string SystemErrorText(int error)
{
    const std::string text = std::strerror(error);
    // Only a UTF-8 code set is converted; the text of any other code set is returned as the
    // library gave it.
    const char* codeset = nl_langinfo(CODESET);
    if (codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0))
        return Utf8ToWin1252(text);
    return text;
}

std::string PathText(const std::string& path)
{
    return Utf8ToWin1252(path);
}
