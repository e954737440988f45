#include "CPlateSave.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "CExcPvReader.h"
#include "CPath.h"
#include "CSafeFile.h"
#include "CodePage.h"

namespace {

constexpr auto kLockPoll = std::chrono::milliseconds(20);

bool Exists(const std::string& path)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

// Removes the temporary documents that a save of this plate killed on its way
// (a crash, a power cut, SIGKILL) left behind: ".TITLE.pvr.xxxxxx.tmp" and
// the like, hidden and as large as the results. Called with the plate's lock
// held, when no other save of it can be under way.
void RemoveStaleTemporaries(const std::string& folder, const std::string& title)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, ec)) {
        const std::string name = entry.path().filename().string();
        if ((CSafeFile::IsTemporaryName(name, title + ".pvr") ||
             CSafeFile::IsTemporaryName(name, title + ".pvs")) &&
            entry.is_regular_file(ec))
            ::unlink(entry.path().c_str());
    }
}

// Moves without replacing an existing file: a backup is never overwritten.
bool RenameNoReplace(const std::string& from, const std::string& to)
{
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

std::string Cause()
{
    return SystemErrorText(errno != 0 ? errno : EIO);
}

} // namespace

CFileLock::~CFileLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

bool CFileLock::Acquire(const std::string& path, std::chrono::milliseconds wait, std::string& error,
                        bool shared)
{
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        error = "Could not lock " + PathText(path) + ": " + Cause();
        return false;
    }
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(m_fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            // No locks on this file system: the saves still never replace a file.
            if (errno == ENOLCK || errno == EOPNOTSUPP)
                return true;
            error = "Could not lock " + PathText(path) + ": " + Cause();
            return false;
        }
        if (std::chrono::steady_clock::now() >= until) {
            m_Busy = true;
            error = "The plate is being saved by another run: " + PathText(path);
            return false;
        }
        std::this_thread::sleep_for(kLockPoll);
    }
}

std::string CPlateSave::MakeBackupTitle(const std::string& directory, const std::string& title)
{
    std::string candidate = title;
    while (Exists(directory + candidate + ".pvr") || Exists(directory + candidate + ".pvs")) {
        const size_t n = candidate.size();
        int digits = 0;
        if (n >= 4) {
            while (digits < 4 && std::isdigit(static_cast<unsigned char>(candidate[n - 4 + digits])))
                ++digits;
        }
        char buffer[16];
        if (n >= 9 && candidate.compare(n - 8, 4, "_old") == 0 && digits == 4) {
            std::snprintf(buffer, sizeof buffer, "%04d", std::stoi(candidate.substr(n - 4)) + 1);
            candidate = candidate.substr(0, n - 4) + buffer;
        } else {
            std::snprintf(buffer, sizeof buffer, "%04d", 1);
            candidate += std::string("_old") + buffer;
        }
    }
    return candidate;
}

std::string CPlateSave::Save(const std::string& rawDataPath, const Writer& writeResults,
                             const Writer& writeSettings, std::chrono::milliseconds lockWait)
{
    std::string error;
    const std::unique_ptr<CPendingSave> pending =
        Write(rawDataPath, writeResults, writeSettings, error, lockWait);
    return pending ? pending->Commit() : error;
}

std::unique_ptr<CPendingSave> CPlateSave::Write(const std::string& rawDataPath, const Writer& writeResults,
                                                const Writer& writeSettings, std::string& error,
                                                std::chrono::milliseconds lockWait)
{
    const CPath split(rawDataPath, false, false);
    std::unique_ptr<CPendingSave> pending(new CPendingSave);
    pending->m_Folder = split.GetDriveDirectory();
    pending->m_Title = split.GetFileTitle();
    if (!pending->m_Lock.Acquire(rawDataPath, lockWait, error))
        return nullptr;
    RemoveStaleTemporaries(pending->m_Folder, pending->m_Title);
    try {
        writeResults(pending->m_Files[0], pending->m_Folder + pending->m_Title + ".pvr");
        writeSettings(pending->m_Files[1], pending->m_Folder + pending->m_Title + ".pvs");
    } catch (const CExcPvReader& e) {
        error = e.GetMsg();
        return nullptr;
    }
    return pending;
}

std::string CPendingSave::Commit()
{
    const std::string targets[2] = {m_Folder + m_Title + ".pvr", m_Folder + m_Title + ".pvs"};
    const std::string extensions[2] = {".pvr", ".pvs"};
    std::string error;

    // Both new documents are on the disk before anything of the old pair
    // changes: the slow part of the save leaves the plate as it was.
    for (CSafeFile& file : m_Files)
        if (!file.Finish(error))
            return error;

    // The old pair keeps its names while it gains the backup's (a hard link),
    // and each new document then replaces its old one in a single rename: at
    // no moment, not even when the process is killed, is the plate without
    // its documents. Where the file system has no hard links, the old pair
    // moves to the backup title instead.
    struct Backup
    {
        std::string path;
        bool linked = false;
    };
    std::optional<Backup> backups[2];
    bool committed[2] = {false, false};
    // Undoes what was done so far, newest first.
    auto rollBack = [&] {
        for (int i = 1; i >= 0; --i) {
            if (backups[i] && (committed[i] || !backups[i]->linked))
                ::rename(backups[i]->path.c_str(), targets[i].c_str());
            else if (backups[i])
                ::unlink(backups[i]->path.c_str());
            else if (committed[i])
                ::unlink(targets[i].c_str());
        }
    };

    if (Exists(targets[0]) || Exists(targets[1])) {
        const std::string backup = m_Folder + CPlateSave::MakeBackupTitle(m_Folder, m_Title);
        for (int i = 0; i < 2; ++i) {
            if (!Exists(targets[i]))
                continue;
            const std::string path = backup + extensions[i];
            // link() never replaces an existing name.
            if (::link(targets[i].c_str(), path.c_str()) == 0) {
                backups[i] = Backup{path, true};
                continue;
            }
            if (errno == EEXIST || !RenameNoReplace(targets[i], path)) {
                error = "Could not keep " + PathText(targets[i]) + " as " + PathText(path) + ": " + Cause();
                rollBack();
                return error;
            }
            backups[i] = Backup{path, false};
        }
    }
    for (int i = 0; i < 2; ++i) {
        if (!m_Files[i].Commit(error, false)) {
            rollBack();
            CSafeFile::SyncFolder(targets[0]);
            return error;
        }
        committed[i] = true;
    }
    CSafeFile::SyncFolder(targets[0]);
    return {};
}
