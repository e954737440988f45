/*
 * Splits a path string once, at construction, into a directory with a trailing slash, a title and
 * an extension. It can first split a quoted or blank-delimited program path from its arguments.
 * The getters read these stored pieces. SplitDirectory breaks the directory into its non-empty
 * components for indexed access.
 */
#include "CPath.h"

namespace {

std::string TrimLeadingBlanks(const std::string& text)
{
    size_t start = text.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : text.substr(start);
}

} // namespace

CPath::CPath(const std::string& path, bool isFolder, bool hasArguments) : m_fullPath(path)
{
    std::string text = TrimLeadingBlanks(path);
    if (hasArguments) {
        size_t end;
        // A quoted program path runs through its closing quote, so blanks inside it stay; with no
        // closing quote the whole text is the path. Example: "\"/opt/my app\" -v" gives arguments
        // "-v".
        if (!text.empty() && text.front() == '"') {
            size_t close = text.find('"', 1);
            end = close == std::string::npos ? text.size() : close + 1;
        } else {
            end = text.find_first_of(" \t");
            if (end == std::string::npos)
                end = text.size();
        }
        // Arguments are trimmed only at the front; trailing blanks stay.
        m_arguments = TrimLeadingBlanks(text.substr(end));
        text.erase(end);
    }
    if (!text.empty() && text.front() == '"')
        text.erase(0, 1);
    if (!text.empty() && text.back() == '"')
        text.pop_back();

    const size_t slash = text.rfind('/');
    std::string name;
    if (slash == std::string::npos) {
        name = text;
    } else {
        // The directory keeps its trailing slash: "/usr/bin/ls" gives "/usr/bin/" and name "ls".
        m_directory = text.substr(0, slash + 1);
        name = text.substr(slash + 1);
    }
    if (isFolder) {
        // The whole last name is the folder: "run.d" keeps its ".d".
        if (!name.empty())
            m_directory += name + "/";
    } else {
        // A leading dot (".profile") names a hidden file, not an extension.
        const size_t dot = name.rfind('.');
        // The last dot splits, so "a.tar.gz" gives title "a.tar" and extension "gz".
        if (dot == std::string::npos || dot == 0) {
            m_title = name;
        } else {
            m_title = name.substr(0, dot);
            m_extension = name.substr(dot + 1);
        }
    }
    // A bare name has an empty directory, so it is not marked relative.
    m_relative = !m_directory.empty() && m_directory.front() != '/';
    SplitDirectory();
}

std::string CPath::GetExtension() const
{
    // The dot is added back here, because m_extension is stored without it.
    return m_extension.empty() ? std::string() : "." + m_extension;
}

void CPath::SplitDirectory()
{
    size_t pos = 0;
    while (pos < m_directory.size()) {
        size_t slash = m_directory.find('/', pos);
        if (slash == std::string::npos)
            slash = m_directory.size();
        // Example: "/usr//lib/" yields the parts "usr" and "lib".
        if (slash > pos) // "//" and the leading "/" start no component
            m_parts.push_back(m_directory.substr(pos, slash - pos));
        pos = slash + 1;
    }
}

std::string CPath::GetDirectoryPart(int index) const
{
    // -1 returns the whole directory, trailing slash included; any other out-of-range index
    // returns an empty string.
    if (index == -1)
        return m_directory;
    if (index < 0 || index >= static_cast<int>(m_parts.size()))
        return std::string();
    return m_parts[static_cast<size_t>(index)];
}

int CPath::GetDirectoryCount() const
{
    return static_cast<int>(m_parts.size());
}
