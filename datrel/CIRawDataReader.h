#pragma once

#include "CRawDataFileHdr.h"
#include "CRawDataIndex.h"
#include "CRawDataRecordingHdr.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CRawDataReaderImpl;

// Reads a raw data file (".pvd") written by CIRawDataWriter: the file header
// and every recording header at Open, then the data segments of one
// recording at a time through JumpToData and ReadSegment.
//
// Every failure throws CExcPvReader with code -1; a malformed or truncated
// file never makes the reader read or allocate beyond what the file holds.
// Pointers returned stay owned by the reader. One thread at a time.
class CIRawDataReader
{
public:
    CIRawDataReader();
    ~CIRawDataReader();
    CIRawDataReader(const CIRawDataReader&) = delete;
    CIRawDataReader& operator=(const CIRawDataReader&) = delete;

    // Opens and validates the file at `path` (bytes passed to the system
    // unchanged), reads its headers and builds the index.
    void Open(const std::string& path);
    // The same for the `size` bytes at `data`, which are copied.
    void Open(const void* data, std::size_t size);

    const CRawDataFileHdr* GetFileHdr() const;
    const CRawDataIndex* GetIndex() const;
    // The distinct task names in order of first appearance.
    std::vector<std::string> GetTasks() const;
    // The well IDs of the file's first recording header (the task name is
    // not consulted); empty without recordings.
    std::vector<int> GetWellIDs(const std::string& taskName) const;
    // The well IDs of every header of that task and recording, in file order.
    std::vector<int> GetWellIDs(const std::string& taskName, int recording) const;
    // For every header of the task in file order, its dose (picomolar) once
    // per well channel with that ID.
    std::vector<std::int64_t> GetDoses(const std::string& taskName, int wellID) const;
    // The first header of that task and recording, or null.
    const CRawDataRecordingHdr* GetRecordingHdr(const std::string& taskName, int recording) const;

    // Restricts ReadSegment to one well; -1 (the initial value) reads all.
    void SelectWellID(int wellID);
    // Positions the segment cursor at the first segment of the recording (the
    // last matching header with data wins). False when there is none.
    bool JumpToData(const std::string& taskName, int recording);
    // The next segment (of the selected well): times in microseconds, `timeTo`
    // inclusive, `count` samples at `samples`. The samples stay valid until the
    // next call of the reader (they may lie in its read buffer).
    // False when the chain is exhausted.
    bool ReadSegment(int& wellID, std::int64_t& timeFrom, std::int64_t& timeTo, unsigned int& count,
                     const std::uint16_t*& samples);

private:
    CRawDataReaderImpl* m_pImpl;
};
