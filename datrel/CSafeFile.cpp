/*
 * Implements CSafeFile with POSIX calls in a set order: Create opens a uniquely named temporary
 * file beside the target, Write fills it, Finish flushes and closes it, and Commit renames it over
 * the target. Every failure path calls Discard, which closes the descriptor and unlinks the
 * temporary file, so a false return leaves no temporary file behind. m_finished records a
 * successful Finish, letting Commit skip it, and Commit clears m_temporary so that the
 * destructor's Discard leaves the renamed target alone.
 */
#include "CSafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "CodePage.h"

namespace {

std::string Cause(int error)
{
    // errno 0 would describe no error, so EIO stands in to give the message a cause.
    return SystemErrorText(error != 0 ? error : EIO);
}

constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kRandomLetters = 6;
constexpr char kSuffix[] = ".tmp";

// "dir/name.pvr" gives "dir/.name.pvr." + six letters + ".tmp": hidden, and
// never the name another writer or an earlier run may have left behind.
std::string TemporaryName(const std::string& target, std::mt19937_64& random)
{
    const size_t slash = target.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::string name = target.substr(0, nameStart) + "." + target.substr(nameStart) + ".";
    for (size_t i = 0; i < kRandomLetters; ++i)
        name += kLetters[random() % (sizeof kLetters - 1)];
    return name + kSuffix;
}

} // namespace

CSafeFile::~CSafeFile()
{
    Discard();
}

bool CSafeFile::Create(const std::string& target, std::string& error)
{
    // Discarding first means a second Create drops the temporary file of the first.
    Discard();
    m_target = target;
    m_finished = false;
    if (target.empty() || target.back() == '/') {
        error = "Could not write " + PathText(target) + ": no file name given";
        return false;
    }
    struct stat status;
    // lstat does not follow links, so a symbolic link is accepted here; rename then replaces the
    // link itself, and permissions are copied only from a regular file.
    const bool exists = ::lstat(target.c_str(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) {
        error = "Could not write " + PathText(target) + ": not a regular file";
        return false;
    }
    std::random_device seed;
    // Two random_device draws and the process id are mixed, so concurrent writers draw different
    // name sequences.
    std::mt19937_64 random((static_cast<uint64_t>(seed()) << 32) ^ seed() ^
                           static_cast<uint64_t>(::getpid()));
    // Only EEXIST leads to another name; any other error fails at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = TemporaryName(target, random);
        // O_EXCL refuses any existing name, a symbolic link included.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_fd = fd;
            m_temporary = name;
            // A file replaced keeps its permissions, and its group where the
            // user may give it, as an editor keeps them: a plate in a shared
            // folder stays readable to the others, a read-only one read-only.
            // Neither is a reason to fail the save.
            if (exists && S_ISREG(status.st_mode)) {
                (void)::fchmod(fd, status.st_mode & 0777);
                // Changing the group is tried only when it differs from the effective group; its
                // failure is ignored like that of fchmod.
                if (status.st_gid != ::getegid())
                    (void)::fchown(fd, static_cast<uid_t>(-1), status.st_gid);
            }
            return true;
        }
        if (errno != EEXIST) {
            error = "Could not write " + PathText(target) + ": " + Cause(errno);
            return false;
        }
    }
    error = "Could not write " + PathText(target) + ": no free temporary name";
    return false;
}

bool CSafeFile::Write(const void* data, size_t size, std::string& error)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        if (m_fd < 0) {
            error = "Could not write " + PathText(m_target) + ": the file is not open";
            return false;
        }
        const ssize_t written = ::write(m_fd, bytes, size);
        // An interrupted write is retried without moving on.
        if (written < 0 && errno == EINTR)
            continue;
        // A zero-byte write with data still left is reported as a full disk (ENOSPC).
        if (written <= 0) {
            error = "Could not write " + PathText(m_target) + ": " + Cause(written < 0 ? errno : ENOSPC);
            // After this Discard, m_fd is -1, so later Writes report that the file is not open.
            Discard();
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool CSafeFile::Finish(std::string& error)
{
    if (m_finished)
        return true;
    if (m_fd < 0) {
        error = "Could not write " + PathText(m_target) + ": the file is not open";
        return false;
    }
    int failure = 0;
    // close runs even when fsync fails, and the first error is kept. m_fd is reset either way,
    // because the descriptor is released even when close reports an error.
    if (::fsync(m_fd) != 0)
        failure = errno;
    if (::close(m_fd) != 0 && failure == 0)
        failure = errno;
    m_fd = -1;
    if (failure != 0) {
        error = "Could not write " + PathText(m_target) + ": " + Cause(failure);
        Discard();
        return false;
    }
    m_finished = true;
    return true;
}

bool CSafeFile::Commit(std::string& error, bool syncFolder)
{
    if (!m_finished && !Finish(error))
        return false;
    // The temporary file lies in the target's folder, so rename stays on one file system and
    // replaces the target in a single step.
    if (::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        error = "Could not write " + PathText(m_target) + ": " + Cause(errno);
        Discard();
        return false;
    }
    // Clearing the name keeps Discard, and so the destructor, from unlinking the file now at the
    // target path.
    m_temporary.clear();
    m_finished = false;
    if (syncFolder)
        SyncFolder(m_target);
    return true;
}

bool CSafeFile::IsTemporaryName(const std::string& fileName, const std::string& targetName)
{
    const std::string prefix = "." + targetName + ".";
    const std::string suffix = kSuffix;
    // The length must be exactly prefix + 6 + 4 characters. Example: for "plate.pvr",
    // ".plate.pvr.a1b2c3.tmp" matches.
    if (fileName.size() != prefix.size() + kRandomLetters + suffix.size() ||
        fileName.compare(0, prefix.size(), prefix) != 0 ||
        fileName.compare(fileName.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    // Uppercase letters fail here, since kLetters holds lowercase letters and digits only.
    return fileName.substr(prefix.size(), kRandomLetters).find_first_not_of(kLetters) == std::string::npos;
}

void CSafeFile::SyncFolder(const std::string& path)
{
    // A rename reaches the disk with its folder.
    const size_t slash = path.find_last_of('/');
    // The folder keeps its trailing slash, so "/x" gives "/", and a bare file name gives ".".
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failures to open or flush the folder are ignored; the rename has already happened.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void CSafeFile::Discard() noexcept
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
    m_finished = false;
}
