/*
 * Keeps an INI document as ordered vectors of sections, each holding keys and comments, plus the
 * comments that come before the first header. Lookups are linear scans through NamesMatch, so the
 * first match wins and stored names keep the spelling of their first insertion. ReadText rebuilds
 * the contents line by line through SetValue and AddSection. WriteText turns them back into text,
 * writing every comment with ';' ahead of its section's keys. ReadFile and WriteFile only move
 * that text to and from m_Path.
 */
#include "CIniFile.h"

#include <climits>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

char LowerAscii(char c)
{
    // Folds ASCII letters only, independent of locale, so bytes above 0x7F compare exactly.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsPrintable(unsigned char c)
{
    // Tab and every byte from 0x80 up count as unprintable, so a line starting with either fails
    // ReadText.
    return c >= 0x20 && c <= 0x7E;
}

} // namespace

CIniFile::CIniFile(std::string path, bool caseInsensitive)
    : m_Path(std::move(path)), m_CaseInsensitive(caseInsensitive)
{
}

void CIniFile::Clear()
{
    m_FileComments.clear();
    m_Sections.clear();
}

bool CIniFile::NamesMatch(const std::string& a, const std::string& b) const
{
    if (!m_CaseInsensitive)
        return a == b;
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Example: with case folding, "Main" and "MAIN" match; "Main" and "Mains" fail on length
        // first.
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}

int CIniFile::FindSection(const std::string& name) const
{
    for (std::size_t i = 0; i < m_Sections.size(); ++i) {
        if (NamesMatch(m_Sections[i].name, name))
            return static_cast<int>(i);
    }
    // -1 means absent.
    return -1;
}

int CIniFile::FindKey(const Section& section, const std::string& name) const
{
    for (std::size_t i = 0; i < section.keys.size(); ++i) {
        if (NamesMatch(section.keys[i].name, name))
            return static_cast<int>(i);
    }
    return -1;
}

bool CIniFile::ReadFile()
{
    std::ifstream in(m_Path, std::ios::binary);
    if (!in)
        return false;
    std::string text;
    try {
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        // The iterator copy reads until end of stream or failure; bad() below catches an error
        // that threw nothing.
        return false; // a read error (a folder of that name, an I/O error): unreadable
    }
    if (in.bad())
        return false;
    return ReadText(text);
}

bool CIniFile::ReadText(const std::string& text)
{
    // Contents are cleared even if the text later fails, so a failed read leaves a partial
    // document.
    Clear();
    int current = -1; // section of the last header; comments before it belong to the file
    bool sectionRead = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        // When the last line has no '\n', end equals the size and pos jumps past it, ending the
        // loop.
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        const unsigned char first = static_cast<unsigned char>(line[0]);
        if (!IsPrintable(first)) {
            std::printf("Failing on char %d\n", first);
            std::fflush(stdout);
            return false;
        }
        // Whichever mark comes first decides the line: "a=b;c" sets key "a" to "b;c", while ";
        // a=b" is the comment " a=b". Text before a comment mark is dropped, and a line with no
        // mark is ignored.
        const std::size_t mark = line.find_first_of(";#[=");
        if (mark == std::string::npos)
            continue;
        switch (line[mark]) {
        case ';':
        case '#':
            if (current < 0)
                m_FileComments.push_back(line.substr(mark + 1));
            else
                m_Sections[static_cast<std::size_t>(current)].comments.push_back(line.substr(mark + 1));
            break;
        case '=':
            // A key before any header goes into a section with an empty name, created here but not
            // counted as a header read.
            SetValue(current < 0 ? std::string() : m_Sections[static_cast<std::size_t>(current)].name,
                     line.substr(0, mark), line.substr(mark + 1), true);
            break;
        case '[': {
            // The last ']' ends the name, so "[a]b]" names section "a]b"; a ']' only before the
            // '[' leaves the line ignored.
            const std::size_t close = line.rfind(']');
            if (close == std::string::npos || close < mark)
                break;
            // A repeated header reuses the existing section, so its later keys merge in and
            // duplicate keys keep the last value.
            current = static_cast<int>(AddSection(line.substr(mark + 1, close - mark - 1)));
            sectionRead = true;
            break;
        }
        }
    }
    // Keys and comments stay loaded even when false is returned for lacking a header.
    return sectionRead;
}

std::string CIniFile::WriteText() const
{
    std::string out;
    for (const auto& comment : m_FileComments)
        out += ";" + comment + "\n";
    if (!m_FileComments.empty())
        out += "\n";
    for (const auto& section : m_Sections) {
        out += "[" + section.name + "]\n";
        for (const auto& comment : section.comments)
            out += ";" + comment + "\n";
        for (const auto& key : section.keys)
            out += key.name + "=" + key.value + "\n";
        out += "\n";
    }
    return out;
}

bool CIniFile::WriteFile() const
{
    std::ofstream out(m_Path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    const std::string text = WriteText();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    // close flushes, so a write error shows up only after it.
    return !out.fail();
}

const std::string* CIniFile::FindValue(const std::string& section, const std::string& key) const
{
    const int s = FindSection(section);
    if (s < 0)
        return nullptr;
    const Section& sec = m_Sections[static_cast<std::size_t>(s)];
    const int k = FindKey(sec, key);
    return k < 0 ? nullptr : &sec.keys[static_cast<std::size_t>(k)].value;
}

std::string CIniFile::GetValue(const std::string& section, const std::string& key,
                               const std::string& defaultValue) const
{
    const std::string* value = FindValue(section, key);
    return value ? *value : defaultValue;
}

int CIniFile::GetValueInt(const std::string& section, const std::string& key, int defaultValue) const
{
    const std::string* found = FindValue(section, key);
    if (!found)
        return defaultValue;
    // Like atoi, but without undefined behaviour on overflow.
    const std::string& value = *found;
    std::size_t i = 0;
    // Skips the same blanks isspace accepts in the C locale: space and '\t' through '\r'.
    while (i < value.size() && (value[i] == ' ' || (value[i] >= '\t' && value[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
        negative = value[i] == '-';
        ++i;
    }
    long long number = 0;
    // Stops at the first non-digit, so "12abc" gives 12 and "" gives 0.
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        number = number * 10 + (value[i] - '0');
        // Capping at INT_MAX + 1 keeps long long from overflowing and lets the exact minimum
        // survive negation. Example: "-2147483648" gives 2147483648, then INT_MIN; "99999999999"
        // caps and returns INT_MAX.
        if (number > static_cast<long long>(INT_MAX) + 1)
            number = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        number = -number;
    if (number > INT_MAX)
        return INT_MAX;
    if (number < INT_MIN)
        return INT_MIN;
    return static_cast<int>(number);
}

bool CIniFile::SetValue(const std::string& section, const std::string& key, const std::string& value,
                        bool create)
{
    int s = FindSection(section);
    // Without create, a missing section or key changes nothing.
    if (s < 0) {
        if (!create)
            return false;
        s = static_cast<int>(AddSection(section));
    }
    Section& sec = m_Sections[static_cast<std::size_t>(s)];
    const int k = FindKey(sec, key);
    if (k >= 0) {
        sec.keys[static_cast<std::size_t>(k)].value = value;
        return true;
    }
    if (!create)
        return false;
    // A new key goes after the existing keys, so file order is kept on writing.
    sec.keys.push_back({key, value});
    return true;
}

std::size_t CIniFile::AddSection(const std::string& name)
{
    const int s = FindSection(name);
    // A match under NamesMatch returns the existing index, and the stored spelling is not
    // replaced.
    if (s >= 0)
        return static_cast<std::size_t>(s);
    m_Sections.push_back({name, {}, {}});
    return m_Sections.size() - 1;
}

void CIniFile::AddFileComment(const std::string& comment)
{
    m_FileComments.push_back(comment);
}

bool CIniFile::AddSectionComment(const std::string& section, const std::string& comment)
{
    const int s = FindSection(section);
    // The comment is dropped when the section is absent; the caller must add the section first.
    if (s < 0)
        return false;
    m_Sections[static_cast<std::size_t>(s)].comments.push_back(comment);
    return true;
}
