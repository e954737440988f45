#pragma once

#include "CExcPvReader.h"
#include "CIRawDataWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Helpers shared by the raw data file tests.

// A path in the test scratch folder (created when missing).
std::string TempPath(const std::string& name);

std::vector<unsigned char> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes);

// The `width` bytes at `offset` as a string (shorter at the end of the data).
std::string BytesAt(const std::vector<unsigned char>& bytes, std::size_t offset, std::size_t width);

// A field as the file stores it, spelled out: the text, NULs, then CR LF.
std::string Field(const std::string& text, std::size_t width);

// Overwrites the field at `offset` with Field(text, width).
void PatchField(std::vector<unsigned char>& bytes, std::size_t offset, const std::string& text,
                std::size_t width);

// The samples of the small sample file: well w in recording r holds
// w * 1000 + r * 100 + i at index i.
std::uint16_t SampleValue(int well, int recording, int index);

// The small sample file: task "CompoundTest", recordings 0 (dose 0) and 1
// (dose 10000 pM), wells 5 and 9; per recording one segment of well 5 from
// 1000 to 1990 us at 10 us (100 samples), then one of well 9 at 1000 us
// (1 sample). With FileVersion 2 the bytes lie at:
//   0 file header, 1190 recording 0, 3650 and 4150 its segments,
//   4452 recording 1, 6912 and 7412 its segments, 7714 the end.
// With FileVersion 1 the recording headers are 50 bytes shorter:
//   1190 recording 0, 3600 and 4100, 4402 recording 1, 6812 and 7312, 7614.
CRawDataFileHdr SampleFileHdr(int fileVersion);
CRawDataRecordingHdr SampleRecordingHdr(int recording);
void WriteSampleFile(const std::string& path, int fileVersion);
std::vector<unsigned char> SampleFileBytes(int fileVersion);

// Expects `action` to throw CExcPvReader with code -1 and exactly `message`.
template <class F> void ExpectPvError(F action, const std::string& message)
{
    try {
        action();
        ADD_FAILURE() << "no exception; expected: " << message;
    } catch (const CExcPvReader& e) {
        EXPECT_EQ(e.GetCode(), -1);
        EXPECT_EQ(e.GetMsg(), message);
    }
}
