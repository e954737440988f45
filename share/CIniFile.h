#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// INI-style configuration file: "[Section]" headers, "key=value" lines and
// ";" or "#" comments. Section and key names match case-insensitively
// (ASCII letters) unless the object is constructed otherwise; values are kept
// byte for byte (Windows-1252), without trimming.
//
// Files are written with LF line ends; CR LF is accepted on reading.
class CIniFile
{
public:
    struct Key
    {
        std::string name;
        std::string value;
    };
    struct Section
    {
        std::string name;
        std::vector<Key> keys;
        std::vector<std::string> comments;
    };

    explicit CIniFile(std::string path = "", bool caseInsensitive = true);
    virtual ~CIniFile() = default;

    const std::string& GetPath() const { return m_Path; }
    void SetPath(std::string path) { m_Path = std::move(path); }

    // Replaces the contents with the file's. False when the file cannot be
    // opened, when a line starts with a character that is not printable
    // ("Failing on char %d\n" goes to standard output) or when the file
    // holds no section header.
    bool ReadFile();
    // The same from text in memory.
    bool ReadText(const std::string& text);

    // Truncates and writes the file; false when it cannot be written.
    bool WriteFile() const;
    // The text WriteFile writes.
    std::string WriteText() const;

    // The value, or defaultValue when the section or the key is absent.
    std::string GetValue(const std::string& section, const std::string& key,
                         const std::string& defaultValue = "") const;
    // The decimal integer at the start of the value (0 when there is none,
    // saturated to the int range), or defaultValue when the section or the key is absent.
    int GetValueInt(const std::string& section, const std::string& key, int defaultValue = 0) const;

    // Replaces an existing value. With create, adds a missing section and key;
    // without it, returns false when either is missing.
    bool SetValue(const std::string& section, const std::string& key, const std::string& value,
                  bool create = true);

    // Adds the section unless it exists; returns its index.
    std::size_t AddSection(const std::string& name);
    void AddFileComment(const std::string& comment);
    // False when the section does not exist.
    bool AddSectionComment(const std::string& section, const std::string& comment);

    const std::vector<std::string>& GetFileComments() const { return m_FileComments; }
    const std::vector<Section>& GetSections() const { return m_Sections; }
    void Clear();

private:
    bool NamesMatch(const std::string& a, const std::string& b) const;
    int FindSection(const std::string& name) const;
    int FindKey(const Section& section, const std::string& name) const;
    // The value of key in section, or null when either is missing.
    const std::string* FindValue(const std::string& section, const std::string& key) const;

    std::string m_Path;
    bool m_CaseInsensitive = true;
    std::vector<std::string> m_FileComments;
    std::vector<Section> m_Sections;
};
