/*
 * Feeds CIResultsReader broken results documents and checks that it stops cleanly: list sizes it
 * cannot honour, every prefix of a small document, and thousands of random mutations. Documents
 * are written from the shared samples, altered as text with Replace or MutateDocument, read with
 * ReadMemory, and then checked by ExpectSoundResults. A list can hold at most as many items as the
 * document has bytes, so any larger count shows that something was allocated or kept that the text
 * never held.
 */
#include <gtest/gtest.h>

#include <random>

#include "DocumentMutation.h"
#include "ResultsSamples.h"

namespace {

// What a reader that stopped early may hold at most, and the loader's own
// invariant: every response is stored under the type its label names.
void ExpectSoundResults(const CResults& results, size_t documentSize)
{
    // Each item needs at least one byte of text, so no list read from documentSize bytes can be
    // longer than that; a longer one means an announced size was taken as given.
    for (enTask task : results.GetTasks()) {
        const CResultsTask& t = *results.GetTaskResults(task);
        ASSERT_LE(t.Recordings.size(), documentSize);
        for (const CResultsRecording& rec : t.Recordings) {
            for (const auto& [type, mean] : rec.NormalizedResponses)
                EXPECT_EQ(type, StringToResponseType(mean.Label));
            ASSERT_LE(rec.Wells.size(), documentSize);
            for (const auto& [id, well] : rec.Wells) {
                ASSERT_LE(well.Average.size(), documentSize);
                ASSERT_LE(well.FPfastDetectionTimes.size(), documentSize);
                for (const auto& [type, response] : well.Responses)
                    EXPECT_EQ(type, StringToResponseType(response.Label));
                for (const auto& [type, response] : well.NormalizedResponses)
                    EXPECT_EQ(type, StringToResponseType(response.Label));
            }
        }
    }
}

// Replaces the first match at or after `after`. A missing pattern fails the test, naming the
// pattern, and the document is returned unchanged.
std::string Replace(std::string doc, const std::string& from, const std::string& to, size_t after)
{
    size_t pos = doc.find(from, after);
    EXPECT_NE(pos, std::string::npos) << from;
    if (pos != std::string::npos)
        doc.replace(pos, from.size(), to);
    return doc;
}

} // namespace

// A list size read from the Series task that the document cannot hold ends
// the load there: the tasks before it stay complete, nothing after it is read,
// and nothing of the announced size is allocated.
struct SizeCase
{
    // Also serves as the suffix of the generated test name.
    const char* name;
    const char* from; // first occurrence inside the Series task
    const char* to;
    int recordings; // Series recordings read
    size_t wells;   // wells of its first recording
};

class ResultsSizeAttribute : public ::testing::TestWithParam<SizeCase>
{
};

// The search starts at the Series task, so the same Size text in CompoundTest or Washin is left
// alone, and those tasks must read completely.
TEST_P(ResultsSizeAttribute, EndsTheLoadWithoutAllocating)
{
    const SizeCase& c = GetParam();
    const std::string good = WriteDocument(RichResults());
    const size_t series = good.find("<TaskName>Series</TaskName>");
    ASSERT_NE(series, std::string::npos);
    const std::string doc = Replace(good, c.from, c.to, series);

    CIResultsReader reader;
    reader.ReadMemory(doc.data(), doc.size());
    const CResults& read = *reader.GetResults();
    EXPECT_EQ(read.GetRecordingCount(TaskCompoundTest), 1);
    EXPECT_EQ(read.GetWellIDs(TaskCompoundTest, 0), std::vector<int>{1});
    EXPECT_EQ(read.GetRecordingCount(TaskWashin), 2);
    // The Series task itself exists even when its recordings list was refused.
    ASSERT_NE(read.GetTaskResults(TaskSeries), nullptr);
    EXPECT_EQ(read.GetRecordingCount(TaskSeries), c.recordings);
    // Wells can only be counted when at least one recording was read.
    if (c.recordings > 0) {
        EXPECT_EQ(read.GetRecording(TaskSeries, 0)->Wells.size(), c.wells);
    }
    ExpectSoundResults(read, doc.size());
}

// Each case hits one list level. A bad recordings size stops before any Series recording (0, 0); a
// bad means or wells size keeps the recording but no wells (1, 0); a bad size inside the first
// well keeps that well (1, 1). AverageLongerThanItsText asks for 500 samples where the text holds
// 5, which also ends the load, unlike the fitting size in the next test.
INSTANTIATE_TEST_SUITE_P(
    Results, ResultsSizeAttribute,
    ::testing::Values(
        SizeCase{"NegativeRecordings", "<Recordings Size=\"3\">", "<Recordings Size=\"-1\">", 0, 0},
        SizeCase{"HugeRecordings", "<Recordings Size=\"3\">", "<Recordings Size=\"2147483647\">", 0, 0},
        SizeCase{"BeyondIntRecordings", "<Recordings Size=\"3\">", "<Recordings Size=\"99999999999\">", 0, 0},
        SizeCase{"HugeMeans", "<NormalizedResponses Size=\"2\">", "<NormalizedResponses Size=\"1000000000\">",
                 1, 0},
        SizeCase{"NegativeWells", "<Wells Size=\"3\">", "<Wells Size=\"-5\">", 1, 0},
        SizeCase{"HugeWells", "<Wells Size=\"3\">", "<Wells Size=\"2000000000\">", 1, 0},
        SizeCase{"HugeDetectionTimes", "<FPfastDetectionTimes Size=\"3\">",
                 "<FPfastDetectionTimes Size=\"2000000000\">", 1, 1},
        SizeCase{"NegativeAverage", "<Average Size=\"5\">", "<Average Size=\"-1\">", 1, 1},
        SizeCase{"HugeAverage", "<Average Size=\"5\">", "<Average Size=\"2147483647\">", 1, 1},
        SizeCase{"AverageLongerThanItsText", "<Average Size=\"5\">", "<Average Size=\"500\">", 1, 1},
        SizeCase{"NegativeResponses", "<Responses Size=\"3\">", "<Responses Size=\"-2\">", 1, 1},
        SizeCase{"HugeResponses", "<Responses Size=\"3\">", "<Responses Size=\"1500000000\">", 1, 1}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

TEST(ResultsMalformed, AverageSizeFitsItsText)
{
    // A size up to what the text can hold reads; the missing samples are zeros.
    const std::string doc =
        "<?xml version=\"1.0\" "
        "?><Tessaplex><Header><Guid>h</Guid></Header><Results><Task><TaskName>Series</TaskName>"
        "<Recordings Size=\"1\"><Recording><Wells Size=\"1\"><Well><WellID>1</WellID>"
        "<Average Size=\"3\"><Ave>0;0;</Ave></Average><AverageCount>2</AverageCount>"
        "</Well></Wells></Recording></Recordings></Task></Results></Tessaplex>";
    CIResultsReader reader;
    reader.ReadMemory(doc.data(), doc.size());
    const CResultsWell* well = reader.GetResults()->GetWellResults(TaskSeries, 0, 1);
    ASSERT_NE(well, nullptr);
    // Three samples, although the text gives two values: the third is a zero, and the AverageCount
    // that follows the Average still reads.
    EXPECT_EQ(well->Average, std::vector<double>(3, 0.0));
    EXPECT_EQ(well->AverageCount, 2u);
}

// Cuts a written document at every length from 0 upward; each prefix must read without throwing
// and hold nothing beyond its bytes.
TEST(ResultsMalformed, EveryTruncationReadsWhatCameBefore)
{
    const std::string doc = WriteDocument(SmallResults());
    // Offsets where the two wells begin; they decide what each prefix must contain.
    const size_t wellFive = doc.find("<Well><WellID>5</WellID>");
    const size_t wellSeven = doc.find("<Well><WellID>7</WellID>");
    for (size_t size = 0; size < doc.size(); ++size) {
        SCOPED_TRACE("bytes " + std::to_string(size));
        CIResultsReader reader;
        ASSERT_NO_THROW(reader.ReadMemory(doc.data(), size));
        const CResults& read = *reader.GetResults();
        ExpectSoundResults(read, size);
        // The well that lies wholly before the cut is complete.
        if (size >= wellSeven) {
            const CResultsWell* well = read.GetWellResults(TaskWashin, 0, 5);
            ASSERT_NE(well, nullptr);
            EXPECT_EQ(well->Average, (std::vector<double>{0.5, -0.25, 1e-06}));
            EXPECT_EQ(well->GetResults(ResponseQTInterval, ValueResponse), 300000.5);
        }
        // Before well 5 begins, nothing of it may appear, not even a half-filled entry.
        if (size < wellFive) {
            EXPECT_EQ(read.GetWellResults(TaskWashin, 0, 5), nullptr);
        }
    }
}

// Seeded random mutations of a written document: the reader never crashes,
// never throws and never holds more than the document could.
TEST(ResultsMalformed, RandomMutationsReadSafely)
{
    // Starts from RichResults, so every kind of element is present to be mutated.
    const std::string good = WriteDocument(RichResults());
    // Markup characters, digits, separators, entity starts and the letters of Size, so that
    // mutations strike the syntax and the list sizes the reader parses.
    const std::string_view alphabet = "<>/\"=;-0123456789 &#xSize";
    // A fixed seed gives the same 3000 documents on every run, so a failure can be reproduced.
    std::mt19937 random(20261215);
    for (int round = 0; round < 3000; ++round) {
        const std::string doc = MutateDocument(good, random, alphabet);
        SCOPED_TRACE("round " + std::to_string(round));
        CIResultsReader reader;
        ASSERT_NO_THROW(reader.ReadMemory(doc.data(), doc.size()));
        ExpectSoundResults(*reader.GetResults(), doc.size());
        // Stop at the first fatal failure rather than repeat it for the remaining rounds.
        if (HasFatalFailure())
            return;
    }
}
