#pragma once

#include <string>
#include <vector>

// Splits a POSIX path into directory, file title and extension.
//
// "/data/run1.pvd" gives the directory "/data/" (with its trailing "/"), the
// title "run1" and the extension "pvd"; GetExtension() returns ".pvd" and
// GetDriveDirectory() "/data/". Paths have no drive on Linux: the drive is
// always empty and kept only so that drive + directory is the folder.
class CPath
{
public:
    // `isFolder`: the last name of the path is a folder, so it joins the
    // directory and the title and extension stay empty.
    // `hasArguments`: `path` is a command line; the path is its first word (or
    // the text inside the leading double quotes) and the rest are the arguments.
    // Surrounding double quotes are removed from the path.
    explicit CPath(const std::string& path, bool isFolder = false, bool hasArguments = false);
    virtual ~CPath() = default;

    // The text as passed to the constructor.
    const std::string& GetFullPath() const { return m_fullPath; }
    // The command-line arguments, without leading blanks (only with `hasArguments`).
    const std::string& GetArguments() const { return m_arguments; }
    // Always empty on Linux.
    const std::string& GetDrive() const { return m_drive; }
    // The directory with its trailing "/" ("/data/", "data/", or "" for a bare name).
    const std::string& GetDirectory() const { return m_directory; }
    // The file name without its extension.
    const std::string& GetFileTitle() const { return m_title; }
    // "." + extension, or "" when the name has none.
    std::string GetExtension() const;
    // Title + GetExtension().
    std::string GetFileName() const { return m_title + GetExtension(); }
    std::string GetDriveDirectory() const { return m_drive + m_directory; }
    // True when the directory is not empty and does not begin with "/".
    bool IsRelative() const { return m_relative; }

    // The directory's components: "/data/run/" has "data" and "run". Index 0 is
    // the first component; -1 gives the whole directory; any other index
    // outside the components gives "".
    std::string GetDirectoryPart(int index) const;
    int GetDirectoryCount() const;

private:
    void SplitDirectory();

    std::string m_fullPath;
    std::string m_arguments;
    std::string m_drive;
    std::string m_directory;
    std::string m_title;
    std::string m_extension; // without its "."
    bool m_relative = false;
    std::vector<std::string> m_parts; // the directory's components
};
