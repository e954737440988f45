#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// The byte stream under the XML archive: a buffered stdio file, or a block of
// memory so that tests and fuzzers read and write documents without files.
//
// One object serves one stream at a time; it is not copyable. Not thread-safe.
class CFileBuffer
{
public:
    CFileBuffer() = default;
    ~CFileBuffer(); // closes a stream that is still open
    CFileBuffer(const CFileBuffer&) = delete;
    CFileBuffer& operator=(const CFileBuffer&) = delete;

    // Opens `path` with an fopen mode ("wb" to write a document, "r" to read
    // one). On failure returns false and, when `errorText` is given, copies the
    // system's text for the error into it (at most errorTextSize bytes
    // including the terminating NUL; the documents pass a 100-byte buffer).
    bool Open(const std::string& path, const char* mode, char* errorText = nullptr,
              size_t errorTextSize = 100);

    // Writes to a duplicate of the open descriptor `fd` (the caller keeps
    // and closes its own); `path` only names the stream in messages. The
    // caller syncs the file when it is complete: the disk starts on each
    // megabyte as it is written, so that the sync waits for the last one
    // only.
    bool OpenDescriptor(int fd, const std::string& path);

    // Reads from `size` bytes at `data`, which the caller keeps alive and
    // unchanged until Close(). The bytes are not copied.
    void OpenMemory(const void* data, size_t size);

    // Writes into memory; GetMemoryOutput() returns what was written so far.
    void OpenMemoryOutput();
    const std::string& GetMemoryOutput() const { return m_output; }

    // Reads up to `size` bytes; returns how many were read (0 at the end or
    // on an error).
    size_t Read(void* buffer, size_t size);

    // Writes all `size` bytes; false when the stream could not take them.
    // Large blocks go to the file at once, without a copy.
    bool Write(const void* data, size_t size);

    // Bytes left to read, or UINT64_MAX when the stream cannot tell (a pipe).
    uint64_t GetRemaining() const;

    // Closes the stream; false when buffered data could not be written.
    // Closing a closed buffer does nothing and returns true.
    bool Close();

    bool IsOpen() const { return m_file != nullptr || m_kind != Kind::None; }
    const std::string& GetPath() const { return m_path; }

private:
    void StartFile();
    enum class Kind { None, File, MemoryIn, MemoryOut };

    // stdio's own buffer is one block (4 KiB), and the archive hands over
    // 4 KiB at a time: a results file of megabytes would take a system call
    // per 4 KiB. Files get this larger buffer instead.
    static constexpr size_t kFileBufferSize = 256 * 1024;
    // 1 MiB measured the shortest final sync for the least processor time
    // (4 MiB: a longer wait; 512 KiB: more time asking).
    static constexpr uint64_t kWriteBackStep = 1024 * 1024;
    // Writes of at least this size bypass stdio's buffer.
    static constexpr size_t kDirectWrite = 64 * 1024;

    std::string m_path;
    FILE* m_file = nullptr;
    std::unique_ptr<char[]> m_fileBuffer; // outlives m_file's use of it
    Kind m_kind = Kind::None;
    uint64_t m_fileSize = UINT64_MAX; // of a file opened for reading, when known
    uint64_t m_consumed = 0;          // bytes read so far
    bool m_writeBack = false;         // start the disk on written data early
    uint64_t m_written = 0;           // bytes written so far
    uint64_t m_writtenBack = 0;       // of which the disk has been asked to take
    const unsigned char* m_memory = nullptr;
    size_t m_memorySize = 0;
    std::string m_output;
};
