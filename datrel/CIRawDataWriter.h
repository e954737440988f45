#pragma once

#include "CRawDataFileHdr.h"
#include "CRawDataRecordingHdr.h"

#include <cstdint>
#include <string>
#include <vector>

class CRawDataWriterImpl;

// Writes a raw data file (".pvd"): the file header, then per recording a
// header followed by its chain of data segments. Link fields are patched in
// place as data is appended, so the file is complete only after Close.
//
// Calling order: Open, WriteFileHdr, any number of (WriteRecordingHdr, then
// any number of WriteData), UpdateFileHdr at any time after WriteFileHdr,
// Close. Errors throw CExcPvReader with code -1. One thread at a time.
class CIRawDataWriter
{
public:
    CIRawDataWriter();
    ~CIRawDataWriter(); // performs Close; never throws
    CIRawDataWriter(const CIRawDataWriter&) = delete;
    CIRawDataWriter& operator=(const CIRawDataWriter&) = delete;

    // Creates or truncates the file (a file still open is closed first).
    // Throws "Cannot open file " + path.
    void Open(const std::string& path);
    // Writes the 14 file-header fields at offset 0.
    void WriteFileHdr(const CRawDataFileHdr& hdr);
    // Rewrites the "PreQC", "CompoundTest" or "PostQC" list of the file
    // header with `values` joined by ":"; other task names change nothing.
    void UpdateFileHdr(const std::string& taskName, const std::vector<std::string>& values);
    // Links a new recording into the file and writes its header. The
    // auxiliary channels of `hdr` are not written.
    void WriteRecordingHdr(const CRawDataRecordingHdr& hdr);
    // Appends one segment of well `wellID` to the current recording: times in
    // microseconds, `timeTo` inclusive, `ticks` the sample interval; `samples`
    // holds (timeTo - timeFrom) / ticks + 1 values.
    void WriteData(int wellID, std::int64_t timeFrom, std::int64_t timeTo, std::int64_t ticks,
                   const std::uint16_t* samples);
    // Completes the last recording's links and closes the file; nothing
    // happens when no file is open.
    void Close();

private:
    CRawDataWriterImpl* m_pImpl;
};
