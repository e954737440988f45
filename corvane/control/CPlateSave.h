#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "CSafeFile.h"

class CPendingSave;

// Saves the results and settings documents of a plate, NAME.pvr and NAME.pvs
// beside its raw data file, so that the plate can always be opened with
// either the new pair or the old one:
//   1. only one save per plate at a time (an advisory lock on the raw data
//      file, which every process and thread opens for itself);
//   2. both new documents are written completely to temporary files first;
//   3. once both are on the disk, the old pair also takes the first backup
//      title under which neither a results nor a settings file exists (a
//      hard link, so the old names stay valid; a move where the file
//      system has no hard links), never replacing a file;
//   4. each new document replaces its old one in a single rename.
// Any failure after step 2 puts the old pair back under its names and
// removes the new files and the backup names.
//
// Plain C++ without threads of its own; Save may run on any thread.
class CPlateSave
{
public:
    // Writes one document into the temporary file for the path given (see
    // the writers' WriteTemporary); throws CExcPvReader on failure.
    using Writer = std::function<void(CSafeFile& file, const std::string& path)>;

    // How long a save waits for another save of the same plate.
    static constexpr std::chrono::seconds kLockWait{60};

    // Empty on success, else the cause for the user ("Could not write
    // results file: <path>", ...); nothing of the plate has changed then.
    static std::string Save(const std::string& rawDataPath, const Writer& writeResults,
                            const Writer& writeSettings, std::chrono::milliseconds lockWait = kLockWait);

    // Steps 1 and 2 only: the plate stays locked and unchanged until the
    // returned save is committed (steps 3 and 4). Null with `error` set on
    // failure. Lets a batch put one file's documents on the disk while it
    // analyses the next.
    static std::unique_ptr<CPendingSave> Write(const std::string& rawDataPath, const Writer& writeResults,
                                               const Writer& writeSettings, std::string& error,
                                               std::chrono::milliseconds lockWait = kLockWait);

    // A file title under which neither a results file nor a settings file
    // exists in the folder: NAME, else NAME_old0001, NAME_old0002, ...
    // (a title that already ends in _oldNNNN counts on from its number).
    static std::string MakeBackupTitle(const std::string& directory, const std::string& title);
};

// An advisory lock (flock) on one file, held for the lifetime of the object.
class CFileLock
{
public:
    CFileLock() = default;
    ~CFileLock();
    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;

    // Waits up to `wait` for the lock: exclusive to save, shared to read the
    // documents (a reader must not see the moment between the old pair moving
    // aside and the new one taking its place). False with a message when the
    // file cannot be opened or another holder keeps it that long (Busy()).
    bool Acquire(const std::string& path, std::chrono::milliseconds wait, std::string& error,
                 bool shared = false);
    bool Busy() const { return m_Busy; }

private:
    int m_fd = -1;
    bool m_Busy = false;
};

// A save whose two documents are written to their temporary files and wait,
// with the plate locked, to reach the disk and take their places. Destroyed
// uncommitted, it removes the temporary files: the plate stays as it was.
// May be committed on another thread than the one that wrote it.
class CPendingSave
{
public:
    CPendingSave(const CPendingSave&) = delete;
    CPendingSave& operator=(const CPendingSave&) = delete;

    // Steps 3 and 4 of the save (see CPlateSave), waiting for the disk; empty
    // on success, else the cause, and nothing of the plate has changed. The
    // lock goes with the object.
    std::string Commit();

private:
    friend class CPlateSave;
    CPendingSave() = default;

    CFileLock m_Lock;
    CSafeFile m_Files[2];
    std::string m_Folder;
    std::string m_Title;
};
