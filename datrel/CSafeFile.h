#pragma once

#include <string>

// A file replaced whole or not at all. The new content goes to a temporary
// file created exclusively beside the target (a unique name, never through a
// symbolic link), is flushed to the disk, and only then renamed over the
// target, with the permissions of the file it replaces. Whatever fails on the
// way removes the temporary file; so does the destructor of a file that was
// not committed.
//
// Not copyable; not thread-safe. Error texts name the path and the cause.
class CSafeFile
{
public:
    CSafeFile() = default;
    ~CSafeFile(); // discards an uncommitted temporary file; never throws
    CSafeFile(const CSafeFile&) = delete;
    CSafeFile& operator=(const CSafeFile&) = delete;

    // Creates the temporary file for `target`. The target must not be
    // anything but a regular file or missing: a device or a folder in its
    // place is refused, so that nothing is written beside it.
    bool Create(const std::string& target, std::string& error);

    // The open descriptor of the temporary file, or -1. The writer keeps the
    // ownership with this object: it must not close it.
    int GetDescriptor() const { return m_fd; }
    const std::string& GetTarget() const { return m_target; }
    const std::string& GetTemporaryPath() const { return m_temporary; }

    // Writes all `size` bytes (a full disk or a file-size limit fails here).
    bool Write(const void* data, size_t size, std::string& error);

    // Flushes the temporary file to the disk and closes it; true at once when
    // that is done already.
    bool Finish(std::string& error);

    // Renames the finished temporary file over the target, in one step: the
    // target always names either the old content or the new. With
    // `syncFolder` the rename itself is flushed to the disk too; a caller
    // renaming several files may do that once for all (SyncFolder).
    bool Commit(std::string& error, bool syncFolder = true);

    // Flushes the renames in the folder of `path` to the disk.
    static void SyncFolder(const std::string& path);

    // True when `fileName` is a name this class gives the temporary file of
    // `targetName` (both without folders): what a writer killed on its way
    // leaves behind.
    static bool IsTemporaryName(const std::string& fileName, const std::string& targetName);

    // Removes the temporary file, if any.
    void Discard() noexcept;

private:
    std::string m_target;
    std::string m_temporary;
    int m_fd = -1;
    bool m_finished = false;
};
