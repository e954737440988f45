// The bytes a writer produces, checked against the layout spelled out by hand.

#include "CExcPvReader.h"
#include "CIRawDataReader.h"
#include "CIRawDataWriter.h"
#include "RawDataTestFiles.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>

namespace {

// One expected header field: its offset in the file, its fixed width and the text before its NUL
// padding.
struct ExpectedField
{
    std::size_t offset;
    std::size_t width;
    std::string text;
};

// Each field is compared as a whole, padding and CR LF included, so a shifted offset or a wrong
// width fails too.
void ExpectFields(const std::vector<unsigned char>& bytes, const std::vector<ExpectedField>& fields)
{
    for (const ExpectedField& f : fields)
        EXPECT_EQ(BytesAt(bytes, f.offset, f.width), Field(f.text, f.width))
            << "field at offset " << f.offset;
}

TEST(RawDataLayout, FileHeaderFieldsSitAtTheirOffsets)
{
    std::vector<unsigned char> bytes = SampleFileBytes(2);
    // 1190 bytes of file header, two recording headers of 2460 bytes, and per recording segments
    // of 300 + 200 and 300 + 2 bytes: 1190 + 2 × (2460 + 502 + 302) = 7714.
    ASSERT_EQ(bytes.size(), 7714u);
    // The identifier field, spelled out byte by byte: text, NULs, CR LF.
    std::string ident = "ZRV Tessaplex Raw Data File" + std::string(21, '\0') + "\r\n";
    ASSERT_EQ(ident.size(), 50u);
    EXPECT_EQ(BytesAt(bytes, 0, 50), ident);
    // No task list has been set, so the fields from 540 to 990 hold only their key.
    ExpectFields(bytes, {
                            {50, 50, "FPosFirstRecordingHdr=1190"}, // patched by the first recording
                            {100, 50, "FileType=RawData"},
                            {150, 50, "ProgramVersion=2.1.0.0"},
                            {200, 30, "FileVersion=2"},
                            {230, 50, "Guid={6F9619FF-8B86-D011-B42D-00C04FC964FF}"},
                            {280, 30, "PlateID=PL0042"},
                            {310, 30, "CompoundID=17"},
                            {340, 200, "CompoundName=Dofetilide"},
                            {540, 100, "PreQC"},
                            {640, 150, "CompoundTest"},
                            {790, 100, "PostQC"},
                            {890, 100, "CheckSum=0"},
                            {990, 200, "Reserved"},
                        });
}

TEST(RawDataLayout, RecordingHeadersAreLinkedAndListTheirChannels)
{
    std::vector<unsigned char> bytes = SampleFileBytes(2);
    // Recording 0 fills 1190 to 3650 and its data starts right after it; its next link, 4452, is
    // 3650 + 502 + 302, the end of its two segments.
    ExpectFields(bytes, {
                            {1190, 50, "TaskName=CompoundTest"},
                            {1240, 50, "Recording=0"},
                            {1290, 50, "Dose=0"},
                            {1340, 50, "FPosRecordingData=3650"},
                            {1390, 50, "FPosRecordingTrailer=-1"},
                            {1440, 50, "FPosNextRecordingHdr=4452"},
                            {1490, 50, "RecordingStartTime=132000000000000000"},
                            {1540, 50, "RecordingTime=10000000"},
                            {1590, 30, "NumberOfWells=2"},
                            {1620, 200, "WellIDs=5:9"},
                            {1820, 200, "Ticks=10:10"},
                            {2020, 400, "UnitsPerADs=1.5e-07:0.000125"},
                            {2420, 200, "ADZeros=32768:2048"},
                            {2620, 30, "NumberOfAuxCh=0"},
                            {2650, 200, "AuxIDs"},
                            {2850, 200, "Ticks"},
                            {3050, 400, "UnitsPerADs"},
                            {3450, 200, "ADZeros"},
                            // The second and last recording.
                            {4452, 50, "TaskName=CompoundTest"},
                            {4502, 50, "Recording=1"},
                            {4552, 50, "Dose=10000"},
                            {4602, 50, "FPosRecordingData=6912"},
                            {4702, 50, "FPosNextRecordingHdr=-1"},
                            {4752, 50, "RecordingStartTime=132000000000000001"},
                        });
}

TEST(RawDataLayout, SegmentsFormOneChainPerRecording)
{
    std::vector<unsigned char> bytes = SampleFileBytes(2);
    // Each segment header has six fields of 50 bytes: 3650 + 300 + 100 × 2 = 4150 for the second
    // segment, whose link of -1 ends the chain of recording 0.
    ExpectFields(bytes, {
                            {3650, 50, "Type=Well"},
                            {3700, 50, "ID=5"},
                            {3750, 50, "FPosNextSegmentHdr=4150"},
                            {3800, 50, "TimeFrom=1000"},
                            {3850, 50, "TimeTo=1990"},
                            {3900, 50, "Size=100"},
                            {4150, 50, "Type=Well"},
                            {4200, 50, "ID=9"},
                            {4250, 50, "FPosNextSegmentHdr=-1"}, // last of recording 0
                            {4400, 50, "Size=1"},
                            {6912, 50, "Type=Well"},
                            {7012, 50, "FPosNextSegmentHdr=7412"},
                            {7512, 50, "FPosNextSegmentHdr=-1"},
                        });
    // Samples follow the header little-endian: 5000 = 0x1388, 5099 = 0x13EB,
    // and the single sample of well 9 is 9000 = 0x2328.
    EXPECT_EQ(BytesAt(bytes, 3950, 2), "\x88\x13");
    // The last of 100 samples sits at 3950 + 99 × 2 = 4148.
    EXPECT_EQ(BytesAt(bytes, 4148, 2), "\xEB\x13");
    // The second segment's samples start at 4150 + 300 = 4450.
    EXPECT_EQ(BytesAt(bytes, 4450, 2), "\x28\x23");
    // Recording 1 starts at 5100 = 0x13EC.
    EXPECT_EQ(BytesAt(bytes, 7212, 2), "\xEC\x13");
}

TEST(RawDataLayout, FileVersion1HeadersHaveNoStartTimeAndReadBack)
{
    std::vector<unsigned char> bytes = SampleFileBytes(1);
    // Each header is 50 bytes shorter, so 7714 - 2 × 50 = 7614, and the first segment moves from
    // 3650 to 3600.
    ASSERT_EQ(bytes.size(), 7614u); // two recording headers of 2410 bytes
    // Without RecordingStartTime every later field moves up by 50: RecordingTime lands at 1490 and
    // NumberOfWells at 1540, while the link fields at 1340 and 1440 keep their offsets.
    ExpectFields(bytes, {
                            {200, 30, "FileVersion=1"},
                            {1340, 50, "FPosRecordingData=3600"},
                            {1440, 50, "FPosNextRecordingHdr=4402"},
                            {1490, 50, "RecordingTime=10000000"},
                            {1540, 30, "NumberOfWells=2"},
                            {3600, 50, "Type=Well"},
                            {4402, 50, "TaskName=CompoundTest"},
                            {4552, 50, "FPosRecordingData=6812"},
                        });

    CIRawDataReader reader;
    reader.Open(bytes.data(), bytes.size());
    ASSERT_EQ(reader.GetIndex()->GetCount(), 2);
    const CRawDataRecordingHdr* hdr = reader.GetRecordingHdr("CompoundTest", 1);
    ASSERT_NE(hdr, nullptr);
    // A FileVersion 1 header has no start time, so the reader leaves it at 0.
    EXPECT_EQ(hdr->RecordingStartTime, 0u);
    EXPECT_EQ(hdr->RecordingTime, 10000000);
    EXPECT_EQ(hdr->FPosRecordingData, 6812);
    ASSERT_TRUE(reader.JumpToData("CompoundTest", 1));
    int well = 0;
    std::int64_t from = 0, to = 0;
    unsigned int count = 0;
    const std::uint16_t* samples = nullptr;
    ASSERT_TRUE(reader.ReadSegment(well, from, to, count, samples));
    EXPECT_EQ(well, 5);
    EXPECT_EQ(count, 100u);
    EXPECT_EQ(samples[0], 5100);
}

// Doubles are written with 6 significant digits in the shorter of fixed and
// exponent notation, with a decimal point whatever the locale.
TEST(RawDataLayout, DoublesUseGeneralNotationWithSixDigits)
{
    struct Case
    {
        double value;
        const char* text;
        double readBack;
    };
    const Case cases[] = {
        {1.5e-07, "1.5e-07", 1.5e-07},
        {0.000125, "0.000125", 0.000125},
        {1.23456789, "1.23457", 1.23457},
        {100000.0, "100000", 100000.0},
        {1234567.0, "1.23457e+06", 1234570.0},
        {0.0001, "0.0001", 0.0001},
        {0.00001, "1e-05", 0.00001},
        {-2.5, "-2.5", -2.5},
        {0.0, "0", 0.0},
        {3.0517578125e-05, "3.05176e-05", 3.05176e-05},
    };
    // The current LC_NUMERIC name is copied before setlocale changes it, so it can be restored
    // after the loop.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = previous != nullptr ? previous : "C";
    // Prove locale independence where a decimal-comma locale is installed.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // Each case writes a fresh file with just a file header and one recording header at the same
    // path, then deletes it.
    for (const Case& c : cases) {
        std::string path = TempPath("double.pvd");
        {
            CIRawDataWriter writer;
            writer.Open(path);
            writer.WriteFileHdr(SampleFileHdr(2));
            CRawDataRecordingHdr hdr = SampleRecordingHdr(0);
            // A single channel makes UnitsPerADs hold exactly one value, so the field text can be
            // compared whole.
            hdr.WellChannels.resize(1);
            hdr.WellChannels[0].UnitsPerAD = c.value;
            writer.WriteRecordingHdr(hdr);
        }
        std::vector<unsigned char> bytes = ReadBytes(path);
        // Offset 2020 is the UnitsPerADs field of the first FileVersion 2 recording header.
        EXPECT_EQ(BytesAt(bytes, 2020, 400), Field(std::string("UnitsPerADs=") + c.text, 400)) << c.text;
        CIRawDataReader reader;
        reader.Open(path);
        // The reader parses the 6-digit text, not the original double: 1234567 comes back as
        // 1234570.
        EXPECT_EQ(reader.GetRecordingHdr("CompoundTest", 0)->WellChannels.at(0).UnitsPerAD, c.readBack)
            << c.text;
        std::filesystem::remove(path);
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(RawDataLayout, UpdateFileHdrRewritesOnlyTheNamedTaskList)
{
    std::string path = TempPath("update.pvd");
    CIRawDataWriter writer;
    writer.Open(path);
    writer.WriteFileHdr(SampleFileHdr(2));
    writer.UpdateFileHdr("PostQC", {"1", "2"});
    std::vector<unsigned char> afterPostQC = ReadBytes(path);
    // Only the PostQC field changes; its values are joined with ":" after an "=".
    EXPECT_EQ(BytesAt(afterPostQC, 790, 100), Field("PostQC=1:2", 100));
    EXPECT_EQ(BytesAt(afterPostQC, 540, 100), Field("PreQC", 100));
    EXPECT_EQ(BytesAt(afterPostQC, 640, 150), Field("CompoundTest", 150));

    // "Washout" names no task list field, so the file stays byte for byte as it was.
    writer.UpdateFileHdr("Washout", {"7"});
    EXPECT_EQ(ReadBytes(path), afterPostQC);

    // Later data is appended at the end, not where the update wrote.
    writer.UpdateFileHdr("CompoundTest", {"-3", "123456789012"});
    // The recording header still goes to 1190, right after the file header, even though the last
    // update wrote at 640.
    writer.WriteRecordingHdr(SampleRecordingHdr(0));
    writer.Close();
    std::vector<unsigned char> bytes = ReadBytes(path);
    EXPECT_EQ(BytesAt(bytes, 640, 150), Field("CompoundTest=-3:123456789012", 150));
    EXPECT_EQ(BytesAt(bytes, 1190, 50), Field("TaskName=CompoundTest", 50));

    CIRawDataReader reader;
    reader.Open(path);
    // The task lists read back as 64-bit integers, so 123456789012 survives.
    EXPECT_EQ(reader.GetFileHdr()->PostQC, (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(reader.GetFileHdr()->CompoundTest, (std::vector<std::int64_t>{-3, 123456789012}));
    // A task list field holding only its key reads back as an empty list.
    EXPECT_TRUE(reader.GetFileHdr()->PreQC.empty());
    EXPECT_EQ(reader.GetFileHdr()->CheckSum, "0");
    EXPECT_EQ(reader.GetFileHdr()->Reserved, "");
    std::filesystem::remove(path);
}

TEST(RawDataLayout, SegmentSizeFollowsFromTimesAndTicks)
{
    struct Case
    {
        std::int64_t from, to, ticks;
        const char* size;
    };
    const Case cases[] = {
        {1000, 1990, 10, "Size=100"}, {1000, 1000, 10, "Size=1"},  {0, 99, 100, "Size=1"},
        {0, 100, 100, "Size=2"},      {-500, -300, 100, "Size=3"},
    };
    std::vector<std::uint16_t> samples(8, 0xBEEF);
    for (const Case& c : cases) {
        std::string path = TempPath("size.pvd");
        {
            CIRawDataWriter writer;
            writer.Open(path);
            writer.WriteFileHdr(SampleFileHdr(2));
            writer.WriteRecordingHdr(SampleRecordingHdr(0));
            // The buffer holds (to - from) / ticks + 1 samples, the count the writer stores.
            std::vector<std::uint16_t> data(static_cast<std::size_t>((c.to - c.from) / c.ticks + 1), 0xBEEF);
            writer.WriteData(5, c.from, c.to, c.ticks, data.data());
        }
        std::vector<unsigned char> bytes = ReadBytes(path);
        // Size uses integer division: 0 to 99 at 100 gives 99 / 100 + 1 = 1, and -500 to -300 at
        // 100 gives 200 / 100 + 1 = 3.
        EXPECT_EQ(BytesAt(bytes, 3900, 50), Field(c.size, 50)) << c.from << ".." << c.to << " / " << c.ticks;
        std::filesystem::remove(path);
    }
}

TEST(RawDataLayout, WriterRefusesWhatCannotBeStored)
{
    std::string path = TempPath("refuse.pvd");
    CIRawDataWriter writer;
    writer.Open(path);
    CRawDataFileHdr fh = SampleFileHdr(2);
    fh.PlateID = std::string(22, 'P'); // "PlateID=" + 22 = 30 bytes: no room for CR LF
    ExpectPvError([&] { writer.WriteFileHdr(fh); },
                  "The value of \"PlateID\" does not fit into its field of 30 bytes: " + fh.PlateID);
    // A refused file header leaves nothing in the file.
    EXPECT_TRUE(ReadBytes(path).empty());
    fh.PlateID = std::string(20, 'P'); // exactly 28 bytes of text
    writer.WriteFileHdr(fh);
    // 28 bytes of text plus CR LF fill the 30-byte field with no NUL.
    EXPECT_EQ(BytesAt(ReadBytes(path), 280, 30), "PlateID=" + std::string(20, 'P') + "\r\n");

    // 40 channels with five-digit AD zeros need 247 bytes in a 200-byte field;
    // the file stays as it was.
    CRawDataRecordingHdr big = SampleRecordingHdr(0);
    // Forty copies of the channel with AD zero 32768 give 40 × 5 + 39 separators = 239 bytes of
    // values, plus "ADZeros=" = 247 bytes.
    big.WellChannels.assign(40, big.WellChannels[0]);
    std::vector<unsigned char> before = ReadBytes(path);
    std::string zeros = "32768";
    for (int i = 1; i < 40; ++i)
        zeros += ":32768";
    ExpectPvError([&] { writer.WriteRecordingHdr(big); },
                  "The value of \"ADZeros\" does not fit into its field of 200 bytes: " + zeros);
    // A refused recording header leaves the file unchanged, so the next WriteRecordingHdr still
    // goes at 1190.
    EXPECT_EQ(ReadBytes(path), before);

    writer.WriteRecordingHdr(SampleRecordingHdr(0));
    std::uint16_t sample = 1;
    struct Bad
    {
        std::int64_t from, to, ticks;
    };
    // A zero interval, a negative interval and an end before the start are all refused, and the
    // message quotes the three values.
    for (Bad b : {Bad{0, 100, 0}, Bad{0, 100, -10}, Bad{100, 0, 10}})
        ExpectPvError([&] { writer.WriteData(5, b.from, b.to, b.ticks, &sample); },
                      "Cannot write a segment of well 5 from " + std::to_string(b.from) + " to " +
                          std::to_string(b.to) + " with sample interval " + std::to_string(b.ticks) + ".");
    writer.Close();
    CIRawDataReader reader;
    reader.Open(path);
    EXPECT_EQ(reader.GetIndex()->GetCount(), 1);
    EXPECT_FALSE(reader.JumpToData("CompoundTest", 0)); // the refused segments left no trace
    std::filesystem::remove(path);
}

TEST(RawDataLayout, RecordingWithoutSegmentsHasNoData)
{
    std::string path = TempPath("nodata.pvd");
    CIRawDataWriter writer;
    writer.Open(path);
    writer.WriteFileHdr(SampleFileHdr(2));
    writer.WriteRecordingHdr(SampleRecordingHdr(0));
    writer.WriteRecordingHdr(SampleRecordingHdr(1));
    std::uint16_t sample = 7;
    writer.WriteData(9, 0, 0, 10, &sample);
    writer.WriteRecordingHdr(SampleRecordingHdr(2));
    writer.Close();

    std::vector<unsigned char> bytes = ReadBytes(path);
    // Three headers of 2460 bytes and one segment of 300 + 2 bytes; recording 1 starts at 1190 +
    // 2460 = 3650, its data at 6110, and recording 2 at 6110 + 302 = 6412.
    ASSERT_EQ(bytes.size(), 1190u + 3 * 2460u + 302u);
    // A recording with no segments keeps FPosRecordingData at -1; the fields of recording 1 sit
    // 150 and 250 bytes into its header at 3650.
    ExpectFields(bytes, {
                            {1340, 50, "FPosRecordingData=-1"},
                            {1440, 50, "FPosNextRecordingHdr=3650"},
                            {3800, 50, "FPosRecordingData=6110"},
                            {3900, 50, "FPosNextRecordingHdr=6412"},
                            {6562, 50, "FPosRecordingData=-1"},
                            {6662, 50, "FPosNextRecordingHdr=-1"},
                        });
    CIRawDataReader reader;
    reader.Open(path);
    // Recordings whose data link is -1 report no data instead of throwing.
    EXPECT_FALSE(reader.JumpToData("CompoundTest", 0));
    EXPECT_FALSE(reader.JumpToData("CompoundTest", 2));
    ASSERT_TRUE(reader.JumpToData("CompoundTest", 1));
    int well = 0;
    std::int64_t from = -1, to = -1;
    unsigned int count = 0;
    const std::uint16_t* samples = nullptr;
    ASSERT_TRUE(reader.ReadSegment(well, from, to, count, samples));
    EXPECT_EQ(well, 9);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(samples[0], 7);
    // The chain of recording 1 has one segment, so the second read reports its end.
    EXPECT_FALSE(reader.ReadSegment(well, from, to, count, samples));
    std::filesystem::remove(path);
}

TEST(RawDataLayout, CloseWithoutRecordingsLeavesAnEmptyFile)
{
    std::string path = TempPath("empty.pvd");
    CIRawDataWriter writer;
    writer.Open(path);
    writer.WriteFileHdr(SampleFileHdr(2));
    writer.Close();
    writer.Close(); // a second Close does nothing
    std::vector<unsigned char> bytes = ReadBytes(path);
    // Only the file header is written, and its first-recording link stays -1.
    ASSERT_EQ(bytes.size(), 1190u);
    EXPECT_EQ(BytesAt(bytes, 50, 50), Field("FPosFirstRecordingHdr=-1", 50));
    CIRawDataReader reader;
    // A file with no recordings cannot be opened at all.
    ExpectPvError([&] { reader.Open(path); }, "Opened file is empty.");
    std::filesystem::remove(path);
}

TEST(RawDataLayout, OpeningAnotherFileCompletesTheFirst)
{
    std::string first = TempPath("first.pvd");
    std::string second = TempPath("second.pvd");
    {
        CIRawDataWriter writer;
        writer.Open(first);
        writer.WriteFileHdr(SampleFileHdr(2));
        writer.WriteRecordingHdr(SampleRecordingHdr(0));
        std::uint16_t sample = 3;
        writer.WriteData(5, 0, 0, 10, &sample);
        writer.Open(second); // the destructor then completes the second
        writer.WriteFileHdr(SampleFileHdr(2));
        writer.WriteRecordingHdr(SampleRecordingHdr(0));
        writer.WriteData(9, 0, 0, 10, &sample);
    }
    for (const std::string& path : {first, second}) {
        std::vector<unsigned char> bytes = ReadBytes(path);
        // Both files have one recording at 1190 and one segment at 3650, so each was finished: its
        // data link is set and its next link is -1.
        EXPECT_EQ(BytesAt(bytes, 1340, 50), Field("FPosRecordingData=3650", 50)) << path;
        EXPECT_EQ(BytesAt(bytes, 1440, 50), Field("FPosNextRecordingHdr=-1", 50)) << path;
        std::filesystem::remove(path);
    }
}

TEST(RawDataLayout, UnfinishedFileHasNoDataForItsLastRecording)
{
    std::string path = TempPath("unfinished.pvd");
    CIRawDataWriter writer;
    writer.Open(path);
    writer.WriteFileHdr(SampleFileHdr(2));
    writer.WriteRecordingHdr(SampleRecordingHdr(0));
    std::uint16_t sample = 42;
    writer.WriteData(5, 0, 0, 10, &sample);

    // Every byte written so far is in the file: the reader sees it at once.
    std::vector<unsigned char> bytes = ReadBytes(path);
    // The file header, one recording header and one segment of one sample: 1190 + 2460 + 302.
    ASSERT_EQ(bytes.size(), 1190u + 2460u + 302u);
    // The open recording still has no data link in the file, so the reader below finds no data for
    // it.
    EXPECT_EQ(BytesAt(bytes, 1340, 50), Field("FPosRecordingData=-1", 50));
    CIRawDataReader reader;
    reader.Open(path);
    EXPECT_EQ(reader.GetIndex()->GetCount(), 1);
    // The recording is already in the index but its data cannot be reached yet.
    EXPECT_FALSE(reader.JumpToData("CompoundTest", 0));

    writer.Close();
    // After Close the data link is patched, and reopening the same reader sees it.
    reader.Open(path);
    EXPECT_TRUE(reader.JumpToData("CompoundTest", 0));
    std::filesystem::remove(path);
}

} // namespace
