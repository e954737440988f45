// Files written by the writer read back through every reader operation.

#include "CIRawDataReader.h"
#include "CIRawDataWriter.h"
#include "RawDataTestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// One segment as written or as read back: well ID, time of the first and of the last sample, and
// the raw samples. ExpectSegments compares all four fields.
struct Segment
{
    int well;
    std::int64_t from;
    std::int64_t to;
    std::vector<std::uint16_t> samples;
};

// Pairs a recording header with its segments in write order. ReadAll must return the segments in
// this same order.
struct Recording
{
    CRawDataRecordingHdr hdr;
    std::vector<Segment> segments;
};

// Ticks is fixed at 100, the same sample spacing that WritePlan passes to WriteData and that Plan
// uses to derive each segment's end time.
CRawDataChannelInfo Channel(int id, int adZero, double unitsPerAD)
{
    CRawDataChannelInfo c;
    c.ID = id;
    c.ADZero = adZero;
    c.UnitsPerAD = unitsPerAD;
    c.Ticks = 100;
    return c;
}

// Two PreQC recordings of wells 1 and 2, then three CompoundTest recordings of
// wells 1, 2 and 3; per recording three rounds of interleaved segments whose
// lengths change from round to round.
std::vector<Recording> Plan()
{
    // A single generator state runs through every segment of every recording, so no two segments
    // share samples. The fixed seed makes each call return an identical plan, which lets the tests
    // compare against m_Plan.
    std::vector<Recording> plan;
    std::uint32_t noise = 12345;
    const std::int64_t doses[] = {0, 30000, 300000};
    // t == 0 gives PreQC with recordings 0 and 1; t == 1 gives CompoundTest with recordings 0, 1
    // and 2.
    for (int t = 0; t < 2; ++t) {
        for (int r = 0; r < (t == 0 ? 2 : 3); ++r) {
            Recording rec;
            rec.hdr.TaskName = t == 0 ? "PreQC" : "CompoundTest";
            rec.hdr.Recording = r;
            // CompoundTest doses come from the table by recording number, for example recording 2
            // gets 300000, as HeadersAndIndexReadBack checks.
            rec.hdr.Dose = t == 0 ? 0 : doses[r];
            // For example, CompoundTest recording 2 starts at 1000 + 10 + 2 = 1012, the value
            // checked in HeadersAndIndexReadBack.
            rec.hdr.RecordingStartTime = 1000u + static_cast<std::uint64_t>(10 * t + r);
            rec.hdr.RecordingTime = 3000000;
            rec.hdr.WellChannels = {Channel(1, 32768, 1.5e-07), Channel(2, 32760, 2.5e-07)};
            // Only CompoundTest carries well 3, which makes the per-task well and dose queries
            // differ.
            if (t == 1)
                rec.hdr.WellChannels.push_back(Channel(3, 32700, 0.000125));
            // Each round writes one segment per channel in header order, so the file interleaves
            // wells 1, 2 (and 3) three times per recording.
            for (int round = 0; round < 3; ++round) {
                for (const CRawDataChannelInfo& ch : rec.hdr.WellChannels) {
                    Segment s;
                    s.well = ch.ID;
                    s.from = round * 100000;
                    // Worked example: well 2 in round 1 has 10 + 7 + 2 = 19 samples, from 100000
                    // to 100000 + 1900 - 100 = 101800, the time of the last sample at 100 per
                    // tick.
                    s.to = s.from + (10 + round * 7 + ch.ID) * 100 - 100;
                    s.samples.resize(static_cast<std::size_t>(10 + round * 7 + ch.ID));
                    for (std::uint16_t& v : s.samples) {
                        // Linear congruential step; the uint32_t state wraps modulo 2^32, and each
                        // sample takes the upper 16 bits.
                        noise = noise * 1103515245u + 12345u;
                        v = static_cast<std::uint16_t>(noise >> 16);
                    }
                    rec.segments.push_back(s);
                }
            }
            plan.push_back(rec);
        }
    }
    return plan;
}

CRawDataFileHdr FileHdr()
{
    // Fields other than CompoundName come from SampleFileHdr; HeadersAndIndexReadBack checks them.
    CRawDataFileHdr hdr = SampleFileHdr(3);
    hdr.CompoundName = "Compound \xB5-42"; // Windows-1252 bytes pass unchanged
    return hdr;
}

void WritePlan(const std::string& path, const std::vector<Recording>& plan)
{
    // Calls run in this order: open, file header, then each recording header followed by its data,
    // then the file-header update, then close.
    CIRawDataWriter writer;
    writer.Open(path);
    writer.WriteFileHdr(FileHdr());
    for (const Recording& rec : plan) {
        writer.WriteRecordingHdr(rec.hdr);
        for (const Segment& s : rec.segments)
            writer.WriteData(s.well, s.from, s.to, 100, s.samples.data());
    }
    // HeadersAndIndexReadBack expects these texts back as the PreQC numbers 0 and 1, while the
    // CompoundTest list stays empty.
    writer.UpdateFileHdr("PreQC", {"0", "1"});
    writer.Close();
}

// Reads every segment of one recording through the current well filter.
std::vector<Segment> ReadAll(CIRawDataReader& reader, const std::string& task, int recording)
{
    std::vector<Segment> got;
    // A task or recording that JumpToData cannot find yields no segments.
    if (!reader.JumpToData(task, recording))
        return got;
    Segment s;
    unsigned int count = 0;
    const std::uint16_t* samples = nullptr;
    while (reader.ReadSegment(s.well, s.from, s.to, count, samples)) {
        // The samples are copied into the Segment right away, so the result does not rely on the
        // reader's pointer after later calls.
        s.samples.assign(samples, samples + count);
        got.push_back(s);
        // The largest expected result is 160 segments, in RawDataLargeFile, so this cap only stops
        // a chain that never ends.
        if (got.size() > 1000)
            break; // a runaway chain fails the comparison below
    }
    return got;
}

void ExpectSegments(const std::vector<Segment>& got, const std::vector<Segment>& expected)
{
    // ASSERT_EQ returns from this function on a size mismatch, so the loop never indexes past
    // either vector.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].well, expected[i].well) << "segment " << i;
        EXPECT_EQ(got[i].from, expected[i].from) << "segment " << i;
        EXPECT_EQ(got[i].to, expected[i].to) << "segment " << i;
        EXPECT_EQ(got[i].samples, expected[i].samples) << "segment " << i;
    }
}

// The parameter picks the source: false opens the path, true opens the file's bytes from memory.
// Every test runs once for each.
class RawDataRoundTrip : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        // Every test writes its own file from a freshly built plan; TearDown deletes that file.
        m_Plan = Plan();
        m_Path = TempPath("roundtrip.pvd");
        WritePlan(m_Path, m_Plan);
        if (GetParam()) {
            std::vector<unsigned char> bytes = ReadBytes(m_Path);
            m_Reader.Open(bytes.data(), bytes.size());
        } else {
            m_Reader.Open(m_Path);
        }
    }
    void TearDown() override { std::filesystem::remove(m_Path); }

    std::vector<Recording> m_Plan;
    std::string m_Path;
    CIRawDataReader m_Reader;
};

TEST_P(RawDataRoundTrip, HeadersAndIndexReadBack)
{
    const CRawDataFileHdr* fh = m_Reader.GetFileHdr();
    EXPECT_EQ(fh->Identifier, "ZRV Tessaplex Raw Data File");
    // Expected byte offset of the first recording header in a file written this way.
    EXPECT_EQ(fh->FPosFirstRecordingHdr, 1190);
    EXPECT_EQ(fh->FileType, "RawData");
    EXPECT_EQ(fh->ProgramVersion, "2.1.0.0");
    EXPECT_EQ(fh->FileVersion, 3);
    EXPECT_EQ(fh->Guid, "{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    EXPECT_EQ(fh->PlateID, "PL0042");
    EXPECT_EQ(fh->CompoundID, 17);
    EXPECT_EQ(fh->CompoundName, "Compound \xB5-42");
    EXPECT_EQ(fh->PreQC, (std::vector<std::int64_t>{0, 1}));
    EXPECT_TRUE(fh->CompoundTest.empty());

    // Each task appears once, in the order it first occurs in the file.
    EXPECT_EQ(m_Reader.GetTasks(), (std::vector<std::string>{"PreQC", "CompoundTest"}));
    const CRawDataIndex* index = m_Reader.GetIndex();
    // One index entry per recording header: 2 PreQC plus 3 CompoundTest.
    ASSERT_EQ(index->GetCount(), 5);
    const char* tasks[] = {"PreQC", "PreQC", "CompoundTest", "CompoundTest", "CompoundTest"};
    const int recordings[] = {0, 1, 0, 1, 2};
    const std::int64_t doses[] = {0, 0, 0, 30000, 300000};
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(index->GetEntry(i), nullptr);
        EXPECT_EQ(index->GetEntry(i)->TaskName, tasks[i]);
        EXPECT_EQ(index->GetEntry(i)->Recording, recordings[i]);
        EXPECT_EQ(index->GetEntry(i)->Dose, doses[i]);
    }
    // Indices past either end give nullptr rather than an entry.
    EXPECT_EQ(index->GetEntry(5), nullptr);
    EXPECT_EQ(index->GetEntry(-1), nullptr);

    const CRawDataRecordingHdr* hdr = m_Reader.GetRecordingHdr("CompoundTest", 2);
    ASSERT_NE(hdr, nullptr);
    EXPECT_EQ(hdr->Dose, 300000);
    EXPECT_EQ(hdr->RecordingStartTime, 1012u);
    EXPECT_EQ(hdr->RecordingTime, 3000000);
    // The last recording of the file reads -1 for both its trailer and its next-header position.
    EXPECT_EQ(hdr->FPosRecordingTrailer, -1);
    EXPECT_EQ(hdr->FPosNextRecordingHdr, -1);
    ASSERT_EQ(hdr->WellChannels.size(), 3u);
    EXPECT_EQ(hdr->WellChannels[2].ID, 3);
    EXPECT_EQ(hdr->WellChannels[2].ADZero, 32700);
    EXPECT_EQ(hdr->WellChannels[2].UnitsPerAD, 0.000125);
    EXPECT_EQ(hdr->WellChannels[2].Ticks, 100);
    EXPECT_EQ(hdr->WellChannels[1].UnitsPerAD, 2.5e-07);
    EXPECT_TRUE(hdr->AuxChannels.empty());
    // A recording past the last one, and a task that is not in the file, both give nullptr.
    EXPECT_EQ(m_Reader.GetRecordingHdr("CompoundTest", 3), nullptr);
    EXPECT_EQ(m_Reader.GetRecordingHdr("Washout", 0), nullptr);
}

TEST_P(RawDataRoundTrip, WellsAndDosesPerTask)
{
    // Without a recording: the wells of the file's first header, whatever the task.
    EXPECT_EQ(m_Reader.GetWellIDs("CompoundTest"), (std::vector<int>{1, 2}));
    // With a recording number, the wells come from that recording's header. PreQC has no recording
    // 2, so that query is empty.
    EXPECT_EQ(m_Reader.GetWellIDs("CompoundTest", 1), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(m_Reader.GetWellIDs("PreQC", 1), (std::vector<int>{1, 2}));
    EXPECT_TRUE(m_Reader.GetWellIDs("PreQC", 2).empty());
    // These expectations treat the second argument as a well ID. Well 3 appears only in
    // CompoundTest, so PreQC gives no doses for it, while well 2 gives one dose per PreQC
    // recording.
    EXPECT_EQ(m_Reader.GetDoses("CompoundTest", 3), (std::vector<std::int64_t>{0, 30000, 300000}));
    EXPECT_EQ(m_Reader.GetDoses("PreQC", 2), (std::vector<std::int64_t>{0, 0}));
    EXPECT_TRUE(m_Reader.GetDoses("PreQC", 3).empty());
}

TEST_P(RawDataRoundTrip, EverySegmentReadsBack)
{
    // No well filter is selected here, so every well's segments are expected.
    for (const Recording& rec : m_Plan) {
        SCOPED_TRACE(rec.hdr.TaskName + " " + std::to_string(rec.hdr.Recording));
        ExpectSegments(ReadAll(m_Reader, rec.hdr.TaskName, rec.hdr.Recording), rec.segments);
    }
    EXPECT_FALSE(m_Reader.JumpToData("CompoundTest", 3));
    EXPECT_FALSE(m_Reader.JumpToData("Washout", 0));
}

TEST_P(RawDataRoundTrip, WellFilterSkipsOtherWells)
{
    // The plan order is PreQC 0, PreQC 1, CompoundTest 0, 1, 2, so index 3 is CompoundTest
    // recording 1.
    const Recording& rec = m_Plan[3]; // CompoundTest 1
    // Well 7 is on no channel, so its expected list is empty.
    for (int well : {1, 3, 7}) {
        SCOPED_TRACE("well " + std::to_string(well));
        std::vector<Segment> expected;
        for (const Segment& s : rec.segments)
            if (s.well == well)
                expected.push_back(s);
        m_Reader.SelectWellID(well);
        ExpectSegments(ReadAll(m_Reader, "CompoundTest", 1), expected);
    }
    // Once the chain is exhausted ReadSegment stays false.
    int well;
    std::int64_t from, to;
    unsigned int count;
    const std::uint16_t* samples;
    EXPECT_FALSE(m_Reader.ReadSegment(well, from, to, count, samples));
    // -1 clears the filter. JumpToData then restarts the chain, so the same recording reads back
    // completely again.
    m_Reader.SelectWellID(-1);
    ExpectSegments(ReadAll(m_Reader, "CompoundTest", 1), rec.segments);
}

INSTANTIATE_TEST_SUITE_P(FileAndMemory, RawDataRoundTrip, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // These names become the suffixes of the instantiated test names.
                             return info.param ? "FromMemory" : "FromFile";
                         });

// A plate with more wells than one header's lists can hold is written as
// several headers of the same recording, followed by the data of all wells.
TEST(RawDataSplitRecording, HeadersOfOneRecordingShareTheDataAfterTheLast)
{
    std::string path = TempPath("split.pvd");
    CIRawDataWriter writer;
    writer.Open(path);
    writer.WriteFileHdr(SampleFileHdr(2));
    CRawDataRecordingHdr first;
    first.TaskName = "CompoundTest";
    first.Recording = 0;
    first.Dose = 100;
    first.WellChannels = {Channel(1, 0, 1.0), Channel(2, 0, 1.0)};
    // The copy keeps task, recording number and dose, so both headers describe CompoundTest
    // recording 0.
    CRawDataRecordingHdr second = first;
    second.WellChannels = {Channel(3, 0, 1.0)};
    writer.WriteRecordingHdr(first);
    writer.WriteRecordingHdr(second);
    std::vector<std::uint16_t> data = {11, 22, 33};
    // The data follows both headers: three samples at 100 per tick, spanning 0 to 200, for each of
    // wells 1 to 3.
    for (int well = 1; well <= 3; ++well)
        writer.WriteData(well, 0, 200, 100, data.data());
    writer.Close();

    CIRawDataReader reader;
    reader.Open(path);
    // The wells of both headers of the recording are merged into one list.
    EXPECT_EQ(reader.GetWellIDs("CompoundTest", 0), (std::vector<int>{1, 2, 3}));
    // Only well 3's header, the second one, matches, and it carries dose 100.
    EXPECT_EQ(reader.GetDoses("CompoundTest", 3), (std::vector<std::int64_t>{100}));
    std::vector<Segment> got = ReadAll(reader, "CompoundTest", 0);
    ExpectSegments(got, {{1, 0, 200, data}, {2, 0, 200, data}, {3, 0, 200, data}});
    std::filesystem::remove(path);
}

TEST(RawDataOpen, FailuresNameThePathAndLeaveNoFileOpen)
{
    // The parent folder does not exist, so neither the reader nor the writer can open this path.
    std::string missing = TempPath("no-such-folder") + "/run1.pvd";
    CIRawDataReader reader;
    ExpectPvError([&] { reader.Open(missing); }, "Cannot open file " + missing);
    std::string folder = TempPath("a-folder.pvd");
    // A directory with a file-like name must also fail to open as a file.
    std::filesystem::create_directories(folder);
    ExpectPvError([&] { reader.Open(folder); }, "Cannot open file " + folder);
    std::filesystem::remove(folder);
    CIRawDataWriter writer;
    ExpectPvError([&] { writer.Open(missing); }, "Cannot open file " + missing);

    // A good file, then a bad one: nothing of the good one remains.
    std::vector<unsigned char> good = SampleFileBytes(2);
    reader.Open(good.data(), good.size());
    ASSERT_TRUE(reader.JumpToData("CompoundTest", 0));
    std::vector<unsigned char> bad = good;
    // Changing the first byte makes the file fail the format check.
    bad[0] = 'X';
    ExpectPvError([&] { reader.Open(bad.data(), bad.size()); }, "Opened file is not a Tessaplex file.");
    // After the failed open, nothing of the good file remains: empty index, no tasks, position -1,
    // and no jump or segment read succeeds.
    EXPECT_EQ(reader.GetIndex()->GetCount(), 0);
    EXPECT_TRUE(reader.GetTasks().empty());
    EXPECT_EQ(reader.GetFileHdr()->FPosFirstRecordingHdr, -1);
    EXPECT_FALSE(reader.JumpToData("CompoundTest", 0));
    int well;
    std::int64_t from, to;
    unsigned int count;
    const std::uint16_t* samples;
    EXPECT_FALSE(reader.ReadSegment(well, from, to, count, samples));
}

} // namespace

namespace {

// Files of several MiB: segments and their samples straddle whatever chunks
// the reader fetches, and the well filter jumps far ahead.
TEST(RawDataLargeFile, EverySampleReadsBackWithAndWithoutFilter)
{
    const int wells[] = {4, 8, 15, 16};
    // Deterministic sample value per well, segment and index, cut to 16 bits. Adding 100 * r to
    // the segment makes the two recordings differ.
    auto value = [](int well, int segment, int i) {
        return static_cast<std::uint16_t>((well * 7919 + segment * 104729 + i * 31) & 0xFFFF);
    };
    // Lengths run from 9000 to 11999 samples. For example, well 4 in segment 0 gets 9000 + 524 %
    // 3000 = 9524.
    auto length = [](int well, int segment) { return 9000 + (well * 131 + segment * 977) % 3000; };
    std::string path = TempPath("large.pvd");
    {
        // The writer's lifetime ends at the closing brace, before the size check and before the
        // reader opens the file.
        CIRawDataWriter writer;
        writer.Open(path);
        writer.WriteFileHdr(SampleFileHdr(2));
        for (int r = 0; r < 2; ++r) {
            CRawDataRecordingHdr hdr = SampleRecordingHdr(r);
            hdr.WellChannels.clear();
            for (int w : wells)
                hdr.WellChannels.push_back(Channel(w, 32768, 1e-7));
            writer.WriteRecordingHdr(hdr);
            for (int seg = 0; seg < 40; ++seg) {
                for (int w : wells) {
                    std::vector<std::uint16_t> data(static_cast<std::size_t>(length(w, seg)));
                    for (std::size_t i = 0; i < data.size(); ++i)
                        data[i] = value(w, seg + 100 * r, static_cast<int>(i));
                    // The end time is the last sample's time: from + (length - 1) * 100.
                    writer.WriteData(w, seg * 1000000LL, seg * 1000000LL + (length(w, seg) - 1) * 100LL, 100,
                                     data.data());
                }
            }
        }
    }
    // 5u << 20 is 5 MiB.
    ASSERT_GT(std::filesystem::file_size(path), 5u << 20);

    CIRawDataReader reader;
    reader.Open(path);
    // Filters are switched in a non-sorted order, and -1 comes last again, so clearing a filter
    // after filtered reads is also covered.
    for (int filter : {-1, 16, 4, 15, 8, -1}) {
        reader.SelectWellID(filter);
        for (int r = 0; r < 2; ++r) {
            SCOPED_TRACE("filter " + std::to_string(filter) + ", recording " + std::to_string(r));
            std::vector<Segment> got = ReadAll(reader, "CompoundTest", r);
            // Unfiltered reads give 40 segments times 4 wells = 160; a single well gives 40.
            ASSERT_EQ(got.size(), filter == -1 ? 160u : 40u);
            for (std::size_t k = 0; k < got.size(); ++k) {
                // Unfiltered, each segment index lists all four wells in array order, so k / 4 is
                // the segment and k % 4 selects the well.
                const int seg = static_cast<int>(filter == -1 ? k / 4 : k);
                const int w = filter == -1 ? wells[k % 4] : filter;
                ASSERT_EQ(got[k].well, w);
                ASSERT_EQ(got[k].from, seg * 1000000LL);
                ASSERT_EQ(got[k].samples.size(), static_cast<std::size_t>(length(w, seg)));
                for (std::size_t i = 0; i < got[k].samples.size(); ++i)
                    ASSERT_EQ(got[k].samples[i], value(w, seg + 100 * r, static_cast<int>(i)))
                        << "segment " << k << " sample " << i;
            }
        }
    }
    std::filesystem::remove(path);
}

} // namespace
