#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One channel of a recording: a well (its ID is the well ID) or an auxiliary
// channel. Volts = (sample - ADZero) * UnitsPerAD; Ticks is the sample
// interval in microseconds.
class CRawDataChannelInfo
{
public:
    int ID = -1;
    int ADZero = 0;
    double UnitsPerAD = 0.0;
    std::int64_t Ticks = 0;
};

// The header of one recording (one dose of a task) in a raw data file.
// Offsets are absolute byte positions in the file, -1 when not set.
class CRawDataRecordingHdr
{
public:
    std::string TaskName;
    int Recording = -1;    // number of the recording within its task, 0, 1, 2, ...
    std::int64_t Dose = 0; // picomolar
    std::int64_t FPosRecordingData = -1;
    std::int64_t FPosRecordingTrailer = -1;
    std::int64_t FPosNextRecordingHdr = -1;
    std::uint64_t RecordingStartTime = 0; // stored only when the file's FileVersion is 2 or more
    std::int64_t RecordingTime = 0;
    std::vector<CRawDataChannelInfo> WellChannels;
    std::vector<CRawDataChannelInfo> AuxChannels; // read from files; never written
};
