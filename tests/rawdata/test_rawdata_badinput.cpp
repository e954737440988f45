// Malformed files: every one gives CExcPvReader with a message that names the
// problem, never a crash or an allocation beyond what the file holds.

#include "CIRawDataReader.h"
#include "RawDataTestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace {

// Opens the bytes and reads every segment of every recording, as the analysis
// program does; throws what the reader throws.
void ReadEverything(const std::vector<unsigned char>& bytes, int wellFilter = -1)
{
    CIRawDataReader reader;
    reader.Open(bytes.data(), bytes.size());
    reader.SelectWellID(wellFilter);
    const CRawDataIndex* index = reader.GetIndex();
    for (int i = 0; i < index->GetCount(); ++i) {
        if (!reader.JumpToData(index->GetEntry(i)->TaskName, index->GetEntry(i)->Recording))
            continue;
        int well;
        std::int64_t from, to;
        unsigned int count;
        const std::uint16_t* samples;
        while (reader.ReadSegment(well, from, to, count, samples)) {
            // What a segment delivers lies inside the file.
            ASSERT_LE(static_cast<std::size_t>(count) * 2 + 300, bytes.size());
            if (count > 0) {
                ASSERT_NE(samples, nullptr);
            }
        }
    }
}

// Files of every shape the writer produces read back in full. They are also
// left in the scratch folder as seeds for the raw data reader's fuzz target.
TEST(RawDataSeeds, WriterFilesReadBack)
{
    std::filesystem::path dir = std::filesystem::path(TempPath("x")).parent_path() / "fuzz_seeds";
    std::filesystem::create_directories(dir);
    std::vector<std::pair<std::string, std::vector<unsigned char>>> seeds = {
        {"sample_v2.pvd", SampleFileBytes(2)},
        {"sample_v1.pvd", SampleFileBytes(1)},
    };
    {
        // Three wells in two headers of one recording, an empty recording, a
        // task list and segments of 1 to 3 samples.
        std::string path = TempPath("seed.pvd");
        CIRawDataWriter writer;
        writer.Open(path);
        writer.WriteFileHdr(SampleFileHdr(3));
        writer.UpdateFileHdr("PreQC", {"5", "-6"});
        CRawDataRecordingHdr hdr = SampleRecordingHdr(0);
        writer.WriteRecordingHdr(hdr);
        hdr.WellChannels.erase(hdr.WellChannels.begin());
        hdr.WellChannels[0].ID = 11;
        writer.WriteRecordingHdr(hdr);
        const std::uint16_t samples[] = {1, 0xFFFF, 0x8000};
        for (int n = 1; n <= 3; ++n)
            for (int well : {5, 9, 11})
                writer.WriteData(well, 100 * n, 100 * n + 10 * (n - 1), 10, samples);
        writer.WriteRecordingHdr(SampleRecordingHdr(1));
        writer.Close();
        seeds.emplace_back("split_v3.pvd", ReadBytes(path));
        std::filesystem::remove(path);
    }
    for (const auto& [name, bytes] : seeds) {
        SCOPED_TRACE(name);
        EXPECT_NO_THROW(ReadEverything(bytes));
        EXPECT_NO_THROW(ReadEverything(bytes, 9));
        WriteBytes((dir / name).string(), bytes);
    }
    EXPECT_EQ(seeds[2].second.size(), 1190u + 3 * 2460u + 9 * 300u + 3 * (1 + 2 + 3) * 2u);
}

// One header field of the FileVersion 2 sample file replaced (offsets in
// RawDataTestFiles.h); the file is 7714 bytes long.
struct Mutation
{
    const char* name;
    std::size_t offset;
    std::size_t width;
    const char* text;
    const char* message;
};

const Mutation kMutations[] = {
    {"ForeignIdentifier", 0, 50, "ZRV Tesaplex", "Opened file is not a Tessaplex file."},
    {"NoRecordings", 50, 50, "FPosFirstRecordingHdr=-1", "Opened file is empty."},
    {"FirstHeaderOutside", 50, 50, "FPosFirstRecordingHdr=7714",
     "\"FPosFirstRecordingHdr\" at offset 50 points outside the file (to 7714; the file has 7714 bytes)."},
    {"FirstHeaderNegative", 50, 50, "FPosFirstRecordingHdr=-2",
     "\"FPosFirstRecordingHdr\" at offset 50 points outside the file (to -2; the file has 7714 bytes)."},
    {"FirstHeaderInFileHeader", 50, 50, "FPosFirstRecordingHdr=0",
     "\"FPosFirstRecordingHdr\" at offset 50 points back to offset 0 (a loop)."},
    {"NotARecordingHeader", 1190, 50, "Taskname=CompoundTest", "Error reading Recording Header"},
    {"SecondHeaderNotAHeader", 1440, 50, "FPosNextRecordingHdr=3650", "Error reading Recording Header"},
    {"NextHeaderIsItself", 1440, 50, "FPosNextRecordingHdr=1190",
     "\"FPosNextRecordingHdr\" at offset 1440 points back to offset 1190 (a loop)."},
    {"NextHeaderInsideThisOne", 1440, 50, "FPosNextRecordingHdr=3649",
     "\"FPosNextRecordingHdr\" at offset 1440 points back to offset 3649 (a loop)."},
    {"LastHeaderBackToFirst", 4702, 50, "FPosNextRecordingHdr=1190",
     "\"FPosNextRecordingHdr\" at offset 4702 points back to offset 1190 (a loop)."},
    {"NextHeaderOutside", 1440, 50, "FPosNextRecordingHdr=99999999999",
     "\"FPosNextRecordingHdr\" at offset 1440 points outside the file (to 99999999999; the file has 7714 "
     "bytes)."},
    {"MoreWellsThanListed", 1590, 30, "NumberOfWells=3",
     "\"WellIDs\" at offset 1620 holds 2 of the 3 entries that \"NumberOfWells\" announces."},
    {"NegativeWellCount", 1590, 30, "NumberOfWells=-1", "Invalid \"NumberOfWells\" -1 at offset 1590."},
    {"HugeWellCount", 1590, 30, "NumberOfWells=2147483647",
     "\"WellIDs\" at offset 1620 holds 2 of the 2147483647 entries that \"NumberOfWells\" announces."},
    {"ShortTicks", 1820, 200, "Ticks=10",
     "\"Ticks\" at offset 1820 holds 1 of the 2 entries that \"NumberOfWells\" announces."},
    {"ShortUnits", 2020, 400, "UnitsPerADs=1.5e-07",
     "\"UnitsPerADs\" at offset 2020 holds 1 of the 2 entries that \"NumberOfWells\" announces."},
    {"NoADZeros", 2420, 200, "ADZeros",
     "\"ADZeros\" at offset 2420 holds 0 of the 2 entries that \"NumberOfWells\" announces."},
    {"AuxCountWithoutList", 2620, 30, "NumberOfAuxCh=1",
     "\"AuxIDs\" at offset 2650 holds 0 of the 1 entries that \"NumberOfAuxCh\" announces."},
    {"DataOutside", 1340, 50, "FPosRecordingData=7714",
     "\"FPosRecordingData\" at offset 1340 points outside the file (to 7714; the file has 7714 bytes)."},
    {"DataInsideItsHeader", 1340, 50, "FPosRecordingData=1190",
     "\"FPosRecordingData\" at offset 1340 points back to offset 1190 (a loop)."},
    {"NotASegment", 3650, 50, "Typ=Well", "Error reading Data Segment Header"},
    {"DataPointsAtAHeader", 1340, 50, "FPosRecordingData=4452", "Error reading Data Segment Header"},
    {"SegmentLoopsToItself", 3750, 50, "FPosNextSegmentHdr=3650",
     "\"FPosNextSegmentHdr\" at offset 3750 points back to offset 3650 (a loop)."},
    {"SegmentLoopsBack", 7512, 50, "FPosNextSegmentHdr=6912",
     "\"FPosNextSegmentHdr\" at offset 7512 points back to offset 6912 (a loop)."},
    {"SegmentOutside", 3750, 50, "FPosNextSegmentHdr=8000",
     "\"FPosNextSegmentHdr\" at offset 3750 points outside the file (to 8000; the file has 7714 bytes)."},
    {"SizeBeyondFile", 3900, 50, "Size=1883",
     "\"Size\" 1883 at offset 3900 needs more than the 3764 bytes left in the file."},
    {"SizeNegative", 3900, 50, "Size=-1", "Invalid \"Size\" -1 at offset 3900."},
    {"SizeHuge", 3900, 50, "Size=9223372036854775807",
     "\"Size\" 9223372036854775807 at offset 3900 needs more than the 3764 bytes left in the file."},
};

class RawDataMutation : public ::testing::TestWithParam<Mutation>
{
};

TEST_P(RawDataMutation, GivesItsMessage)
{
    const Mutation& m = GetParam();
    std::vector<unsigned char> bytes = SampleFileBytes(2);
    ASSERT_EQ(bytes.size(), 7714u);
    PatchField(bytes, m.offset, m.text, m.width);
    ExpectPvError([&] { ReadEverything(bytes); }, m.message);
}

INSTANTIATE_TEST_SUITE_P(HeaderFields, RawDataMutation, ::testing::ValuesIn(kMutations),
                         [](const ::testing::TestParamInfo<Mutation>& info) { return info.param.name; });

// The largest segment the file can hold is still read: 1882 samples need
// 3764 bytes, exactly what is left after the first segment header.
TEST(RawDataBadInput, SizeAtTheLimitIsRead)
{
    std::vector<unsigned char> bytes = SampleFileBytes(2);
    PatchField(bytes, 3900, "Size=1882", 50);
    CIRawDataReader reader;
    reader.Open(bytes.data(), bytes.size());
    ASSERT_TRUE(reader.JumpToData("CompoundTest", 0));
    int well;
    std::int64_t from, to;
    unsigned int count;
    const std::uint16_t* samples;
    ASSERT_TRUE(reader.ReadSegment(well, from, to, count, samples));
    EXPECT_EQ(count, 1882u);
    EXPECT_EQ(samples[0], 5000);
    EXPECT_EQ(samples[1881], 9100); // the file's last sample: well 9 in recording 1
}

// The sample file cut short at a given length.
struct Truncation
{
    std::size_t length;
    const char* message;
};

class RawDataTruncation : public ::testing::TestWithParam<Truncation>
{
};

TEST_P(RawDataTruncation, GivesItsMessage)
{
    std::vector<unsigned char> bytes = SampleFileBytes(2);
    bytes.resize(GetParam().length);
    ExpectPvError([&] { ReadEverything(bytes); }, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, RawDataTruncation,
    ::testing::Values(
        Truncation{0, "Opened file is not a Tessaplex file."},
        Truncation{12, "Opened file is not a Tessaplex file."},
        Truncation{30, "Unexpected end of file in \"identifier\" at offset 0."},
        Truncation{99, "Unexpected end of file in \"FPosFirstRecordingHdr\" at offset 50."},
        Truncation{1189, "Unexpected end of file in \"Reserved\" at offset 990."},
        Truncation{1190, "\"FPosFirstRecordingHdr\" at offset 50 points outside the file (to 1190; "
                         "the file has 1190 bytes)."},
        Truncation{2000, "Unexpected end of file in \"Ticks\" at offset 1820."},
        Truncation{3649, "Unexpected end of file in \"ADZeros\" at offset 3450."},
        Truncation{3650, "\"FPosNextRecordingHdr\" at offset 1440 points outside the file (to "
                         "4452; the file has 3650 bytes)."},
        // Cut inside the data of the last recording: Open succeeds, reading fails.
        Truncation{6912, "\"FPosRecordingData\" at offset 4602 points outside the file (to 6912; "
                         "the file has 6912 bytes)."},
        Truncation{6962, "Unexpected end of file in \"ID\" at offset 6962."},
        Truncation{7300, "\"Size\" 100 at offset 7162 needs more than the 88 bytes left in the file."},
        Truncation{7713, "\"Size\" 1 at offset 7662 needs more than the 1 bytes left in the file."}),
    [](const ::testing::TestParamInfo<Truncation>& info) {
        return "Length" + std::to_string(info.param.length);
    });

// Seeded random damage to valid files: bytes overwritten, numbers written
// into link and count fields, the file cut short. Each case either reads or
// throws CExcPvReader; anything else (a crash, another exception, a sanitizer
// report) fails.
TEST(RawDataBadInput, RandomMutationsNeverCrash)
{
    const std::vector<unsigned char> v2 = SampleFileBytes(2);
    const std::vector<unsigned char> v1 = SampleFileBytes(1);
    // Field positions of the FileVersion 2 file whose values steer the reader.
    const std::size_t numericFields[] = {50,   200,  1340, 1440, 1590, 2620, 3750,
                                         3900, 4250, 4400, 4602, 4702, 7012};
    const char* numbers[] = {"-1",
                             "0",
                             "1",
                             "-2",
                             "300",
                             "1190",
                             "3650",
                             "4452",
                             "7713",
                             "7714",
                             "2147483647",
                             "-2147483648",
                             "9223372036854775807",
                             "18446744073709551615",
                             "1e9",
                             "x"};
    std::mt19937 rng(20261215);
    int opened = 0;
    int rejected = 0;
    for (int iteration = 0; iteration < 3000; ++iteration) {
        std::vector<unsigned char> bytes = (iteration % 4 == 3) ? v1 : v2;
        switch (rng() % 3) {
        case 0: // a few bytes overwritten anywhere
            for (unsigned k = 0, n = 1 + rng() % 8; k < n; ++k)
                bytes[rng() % bytes.size()] = static_cast<unsigned char>(rng());
            break;
        case 1: { // a number written into a field
            std::size_t at = numericFields[rng() % std::size(numericFields)];
            std::string text = std::string(reinterpret_cast<const char*>(bytes.data()) + at);
            text = text.substr(0, text.find('=') == std::string::npos ? text.size() : text.find('=') + 1);
            PatchField(bytes, at, text + numbers[rng() % std::size(numbers)],
                       at == 200 || at == 1590 || at == 2620 ? 30 : 50);
            break;
        }
        default: // cut short
            bytes.resize(rng() % bytes.size());
            break;
        }
        try {
            ReadEverything(bytes, (iteration % 5 == 0) ? 9 : -1);
            ++opened;
        } catch (const CExcPvReader& e) {
            ASSERT_EQ(e.GetCode(), -1);
            ASSERT_FALSE(e.GetMsg().empty());
            ++rejected;
        }
        if (HasFatalFailure())
            FAIL() << "iteration " << iteration;
    }
    // Both outcomes occur, so the damage reaches the reader's checks.
    EXPECT_GT(opened, 0);
    EXPECT_GT(rejected, 0);
}

} // namespace
