#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The file header of a raw data file (".pvd"), as written by CIRawDataWriter
// and read by CIRawDataReader. Offsets are absolute byte positions in the file.
class CRawDataFileHdr
{
public:
    std::string Identifier;                  // must begin with "ZRV Tessaplex" for the file to be read
    std::int64_t FPosFirstRecordingHdr = -1; // offset of the first recording header, -1 while none
    std::string FileType;
    std::string ProgramVersion;
    int FileVersion = 0; // 2 or more: recording headers carry "RecordingStartTime"
    std::string Guid;
    std::string PlateID;
    int CompoundID = -1;
    std::string CompoundName;
    // Per task, the values the recording program passed to UpdateFileHdr.
    std::vector<std::int64_t> PreQC;
    std::vector<std::int64_t> CompoundTest;
    std::vector<std::int64_t> PostQC;
    std::string CheckSum;
    std::string Reserved;
};
