/*
 * Implements one byte stream that is, at any moment, a stdio file, a read-only memory block or a
 * growing in-memory string, chosen by m_kind; Read, Write and GetRemaining branch on that kind.
 * Every Open call first closes the previous stream. File streams share StartFile, which installs a
 * reusable 256 KiB buffer and resets the counters. For streams opened with OpenDescriptor, Write
 * also asks the kernel to start writing data back in 1 MiB steps.
 */
#include "CFileBuffer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "CodePage.h"

CFileBuffer::~CFileBuffer()
{
    Close();
}

bool CFileBuffer::Open(const std::string& path, const char* mode, char* errorText, size_t errorTextSize)
{
    Close();
    m_path = path;
    // Cleared so that an fopen failure which leaves errno untouched is reported as EIO rather than
    // as a stale error.
    errno = 0;
    m_file = std::fopen(path.c_str(), mode);
    if (m_file == nullptr) {
        if (errorText != nullptr && errorTextSize > 0) {
            std::snprintf(errorText, errorTextSize, "%s", SystemErrorText(errno != 0 ? errno : EIO).c_str());
        }
        return false;
    }
    // StartFile resets m_fileSize to unknown, so it must run before the fstat below fills it in.
    StartFile();
    struct stat status;
    // Only a regular file has a meaningful size; for a pipe or a device m_fileSize stays
    // UINT64_MAX.
    if (fstat(fileno(m_file), &status) == 0 && S_ISREG(status.st_mode))
        m_fileSize = static_cast<uint64_t>(status.st_size);
    return true;
}

// Gives the stream just opened the large buffer; its size is unknown until stat says.
void CFileBuffer::StartFile()
{
    if (!m_fileBuffer)
        m_fileBuffer.reset(new char[kFileBufferSize]);
    // setvbuf is only valid before the first I/O on the stream, so this must follow fopen or
    // fdopen directly; the buffer is kept across Close and reused.
    std::setvbuf(m_file, m_fileBuffer.get(), _IOFBF, kFileBufferSize);
    m_kind = Kind::File;
    m_consumed = 0;
    m_fileSize = UINT64_MAX;
    m_writeBack = false;
    m_written = 0;
    m_writtenBack = 0;
}

bool CFileBuffer::OpenDescriptor(int fd, const std::string& path)
{
    Close();
    m_path = path;
    // Duplicating lets fclose in Close close only the copy, leaving the caller's descriptor open.
    const int copy = fd >= 0 ? ::dup(fd) : -1;
    if (copy < 0)
        return false;
    m_file = ::fdopen(copy, "wb");
    if (m_file == nullptr) {
        ::close(copy);
        return false;
    }
    StartFile();
    m_writeBack = true;
    return true;
}

void CFileBuffer::OpenMemory(const void* data, size_t size)
{
    Close();
    m_path.clear();
    m_kind = Kind::MemoryIn;
    m_memory = static_cast<const unsigned char*>(data);
    // A null block is treated as empty whatever size says.
    m_memorySize = data != nullptr ? size : 0;
    m_consumed = 0;
}

void CFileBuffer::OpenMemoryOutput()
{
    Close();
    m_path.clear();
    m_kind = Kind::MemoryOut;
    m_output.clear();
}

size_t CFileBuffer::Read(void* buffer, size_t size)
{
    size_t got = 0;
    if (m_kind == Kind::File) {
        got = std::fread(buffer, 1, size, m_file);
    } else if (m_kind == Kind::MemoryIn) {
        // m_consumed never exceeds m_memorySize, because each read is capped at what is left.
        const size_t left = m_memorySize - static_cast<size_t>(m_consumed);
        got = size < left ? size : left;
        if (got > 0)
            std::memcpy(buffer, m_memory + m_consumed, got);
    }
    // Counts bytes from both sources; GetRemaining subtracts this from the known size.
    m_consumed += got;
    return got;
}

bool CFileBuffer::Write(const void* data, size_t size)
{
    if (size == 0)
        return m_kind == Kind::File || m_kind == Kind::MemoryOut;
    if (m_kind == Kind::File) {
        if (size >= kDirectWrite) {
            // A large block goes to the system as it is, without a copy into
            // stdio's buffer; what that buffer holds goes first.
            if (std::fflush(m_file) != 0)
                return false;
            const int fd = fileno(m_file);
            const char* at = static_cast<const char*>(data);
            size_t left = size;
            while (left > 0) {
                const ssize_t n = ::write(fd, at, left);
                if (n < 0 && errno == EINTR)
                    continue;
                // A zero-byte write is taken as failure, so the loop cannot spin without progress.
                if (n <= 0)
                    return false;
                at += n;
                left -= static_cast<size_t>(n);
            }
        } else if (std::fwrite(data, 1, size, m_file) != size) {
            return false;
        }
        m_written += size;
        // Example: after writes totalling 1,048,576 bytes, the range from 0 to 1 MiB is requested
        // and m_writtenBack moves to 1 MiB.
        if (m_writeBack && m_written - m_writtenBack >= kWriteBackStep) {
            // The flush pushes stdio's buffered bytes to the descriptor first, so the requested
            // range is really in the kernel.
            if (std::fflush(m_file) != 0)
                return false;
            // Only a request: errors surface at the caller's sync.
            ::sync_file_range(fileno(m_file), static_cast<off_t>(m_writtenBack),
                              static_cast<off_t>(m_written - m_writtenBack), SYNC_FILE_RANGE_WRITE);
            m_writtenBack = m_written;
        }
        return true;
    }
    if (m_kind == Kind::MemoryOut) {
        m_output.append(static_cast<const char*>(data), size);
        return true;
    }
    return false;
}

uint64_t CFileBuffer::GetRemaining() const
{
    if (m_kind == Kind::MemoryIn)
        return m_memorySize - m_consumed;
    if (m_kind == Kind::File && m_fileSize != UINT64_MAX)
        return m_fileSize > m_consumed ? m_fileSize - m_consumed : 0;
    if (m_kind == Kind::File)
        return UINT64_MAX;
    return 0;
}

bool CFileBuffer::Close()
{
    bool ok = true;
    if (m_file != nullptr) {
        // fclose flushes buffered output, so its result reports late write errors.
        ok = std::fclose(m_file) == 0;
        m_file = nullptr;
    }
    m_kind = Kind::None;
    m_memory = nullptr;
    m_memorySize = 0;
    return ok;
}
