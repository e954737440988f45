/*
 * Tests the results model: CResults holds one CResultsTask per enTask, each task holds one
 * CResultsRecording per dose, and each recording holds CResultsWell entries keyed by well ID. A
 * well carries an averaged trace, whose shape is sample count, tick and pre-FPfast time, together
 * with raw and normalized responses keyed by response kind. A recording carries the compound
 * means. CResults keeps a compound ID and an average shape that it hands to wells as Init creates
 * them. That shape must therefore be set before Init; changing it later leaves existing wells as
 * they are.
 */
#include <gtest/gtest.h>

#include "CResults.h"

namespace {

// A compound of three doses on wells 7, 2 and 40 (given out of order on purpose).
class ResultsFixture : public ::testing::Test
{
protected:
    // SetFPAverage comes first because wells take their average shape when Init creates them, not
    // when they are read.
    void SetUp() override
    {
        results.SetFPAverage(6, 100, 1000);
        // Doses and wells are paired by position: recording 0 is dose 0, recording 1 is 10000 and
        // recording 2 is 100000. Well IDs and labels pair up as 7 with A8, 2 with A3 and 40 with
        // D5.
        results.Init(3, TaskSeries, "Series", {0, 10000, 100000}, {7, 2, 40}, {"A8", "A3", "D5"});
    }
    CResults results;
};

} // namespace

TEST(ResultsWell, ConstructorShapesTheAverageAndZeroesTheRest)
{
    // The arguments give a dose of 10000, label C7, 4 average samples, a tick of 100 and a
    // pre-FPfast time of 50000, as the expectations below confirm.
    CResultsWell well(10000, "C7", 4, 100, 50000);
    EXPECT_EQ(well.WellLabel, "C7");
    EXPECT_EQ(well.Dose, 10000u);
    EXPECT_EQ(well.AverageTick, 100);
    EXPECT_EQ(well.AveragePreFPfastTime, 50000);
    EXPECT_EQ(well.Average, std::vector<double>(4, 0.0));
    EXPECT_EQ(well.GetAveSamples(), 4u);
    EXPECT_EQ(well.AverageCount, 0u);
    // AverageExist is false even though Average has four entries, so it does not go by the
    // vector's size; here AverageCount is 0.
    EXPECT_FALSE(well.AverageExist());
    EXPECT_TRUE(well.FPfastDetectionTimes.empty());
    EXPECT_FALSE(well.FPfastDetected);
    EXPECT_EQ(well.FPmaxType, FPmaxUndefined);
    EXPECT_TRUE(well.Responses.empty());
    EXPECT_TRUE(well.NormalizedResponses.empty());
}

TEST(ResultsWell, RawAndNormalizedResponsesAreKeptApart)
{
    CResultsWell well;
    well.SetResults(ResponseNaSlope, ValueResponse, -0.25);
    // Only the raw value exists: the normalized one reads as 0.0 and does not exist.
    EXPECT_DOUBLE_EQ(well.GetResults(ResponseNaSlope, ValueResponse), -0.25);
    EXPECT_DOUBLE_EQ(well.GetResults(ResponseNaSlope, ValueNormalized), 0.0);
    EXPECT_TRUE(well.ResultsExist(ResponseNaSlope, ValueResponse));
    EXPECT_FALSE(well.ResultsExist(ResponseNaSlope, ValueNormalized));
    // Any value type other than 1 means the raw response.
    EXPECT_DOUBLE_EQ(well.GetResults(ResponseNaSlope, 7), -0.25);

    // Setting the same kind twice replaces the value rather than adding an entry, so one entry
    // holding 0.8 remains.
    well.SetResults(ResponseNaSlope, ValueNormalized, 1.0);
    well.SetResults(ResponseNaSlope, ValueNormalized, 0.8);
    ASSERT_EQ(well.NormalizedResponses.size(), 1u);
    // The label is filled in from the response kind; the caller never passes it.
    EXPECT_EQ(well.NormalizedResponses.at(ResponseNaSlope).Label, "Na-Slope");
    EXPECT_DOUBLE_EQ(well.GetResults(ResponseNaSlope, ValueNormalized), 0.8);

    well.SetResults(ResponseQTInterval, ValueResponse, 350000.0);
    EXPECT_EQ(well.Responses.at(ResponseQTInterval).Label, "QT-Interval");

    // Clearing the normalized map leaves the raw map untouched, and the reverse holds for
    // ClearResponses.
    well.ClearNormalizedResponses();
    EXPECT_FALSE(well.ResultsExist(ResponseNaSlope, ValueNormalized));
    EXPECT_TRUE(well.ResultsExist(ResponseNaSlope, ValueResponse));
    well.ClearResponses();
    EXPECT_TRUE(well.Responses.empty());
}

TEST(ResultsWell, AverageTimeStampsAreRelativeToTheFPfast)
{
    CResultsWell well(0, "A1", 10, 100, 1000);
    // The expected values fit (index + 1) × tick − pre-FPfast time: (0 + 1) × 100 − 1000 = −900
    // and (9 + 1) × 100 − 1000 = 0, so the last sample sits at the FPfast.
    EXPECT_EQ(well.GetAveTimeStamp(0), -900);
    EXPECT_EQ(well.GetAveTimeStamp(9), 0);
    // No 32-bit overflow for long windows with large ticks.
    CResultsWell wide(0, "A1", 0, 1000000000, 0);
    // (9 + 1) × 1e9 = 1e10, which does not fit in 32 bits. The well has 0 samples here, so the
    // time stamp is computed without checking the index against the average size.
    EXPECT_EQ(wide.GetAveTimeStamp(9), 10000000000LL);
}

TEST(ResultsWell, AverageVoltageOutsideTheAverageIsZero)
{
    CResultsWell well(0, "A1", 3, 100, 0);
    well.Average = {0.5, -0.25, 1e-6};
    EXPECT_DOUBLE_EQ(well.GetAveVoltage(1), -0.25);
    // Index 3 equals the size of the three-sample average, and 4000000000 is near the top of the
    // unsigned range. Both return 0.0 instead of reading past the vector.
    EXPECT_DOUBLE_EQ(well.GetAveVoltage(3), 0.0);
    EXPECT_DOUBLE_EQ(well.GetAveVoltage(4000000000u), 0.0);
}

TEST(ResultsWell, ClearResetsEveryMember)
{
    // Clear must also reset the label, dose and shape passed to the constructor, not just the
    // values set afterwards.
    CResultsWell well(5, "B2", 3, 100, 200);
    well.FPfastDetectionTimes = {1, 2};
    well.AverageCount = 4;
    well.FPfastDetected = true;
    well.FPfastMaxAmp = 1.0;
    well.FPfastSlopeY1 = 2.0;
    well.FPmaxType = FPmaxNegativePeak;
    well.SetResults(ResponseNaAmplitude, ValueResponse, 1.0);
    well.Clear();
    EXPECT_TRUE(well.WellLabel.empty());
    EXPECT_EQ(well.Dose, 0u);
    EXPECT_EQ(well.AverageTick, 0);
    EXPECT_EQ(well.AveragePreFPfastTime, 0);
    EXPECT_TRUE(well.Average.empty());
    EXPECT_TRUE(well.FPfastDetectionTimes.empty());
    EXPECT_EQ(well.AverageCount, 0u);
    EXPECT_FALSE(well.FPfastDetected);
    EXPECT_EQ(well.FPfastMaxAmp, 0.0);
    EXPECT_EQ(well.FPfastSlopeY1, 0.0);
    EXPECT_EQ(well.FPmaxType, FPmaxUndefined);
    EXPECT_TRUE(well.Responses.empty());
}

TEST_F(ResultsFixture, InitBuildsOneRecordingPerDoseAndOneWellPerID)
{
    EXPECT_EQ(results.GetCompoundID(), 3);
    EXPECT_EQ(results.GetTasks(), std::vector<enTask>{TaskSeries});
    ASSERT_NE(results.GetTaskResults(TaskSeries), nullptr);
    EXPECT_EQ(results.GetTaskResults(TaskSeries)->TaskName, "Series");
    ASSERT_EQ(results.GetRecordingCount(TaskSeries), 3);
    EXPECT_EQ(results.GetRecording(TaskSeries, 1)->Dose, 10000u);
    // The IDs come back sorted as 2, 7, 40, not in the order 7, 2, 40 given to Init.
    EXPECT_EQ(results.GetWellIDs(TaskSeries, 2), (std::vector<int>{2, 7, 40}));

    const CResultsWell* well = results.GetWellResults(TaskSeries, 2, 40);
    ASSERT_NE(well, nullptr);
    EXPECT_EQ(well->WellLabel, "D5");
    EXPECT_EQ(well->Dose, 100000u);
    EXPECT_EQ(well->GetAveSamples(), 6u);
    EXPECT_EQ(well->AverageTick, 100);
    EXPECT_EQ(well->AveragePreFPfastTime, 1000);
    // Well 2 was second in the input and still gets the second label, A3, so labels follow the
    // input position, not the sorted order.
    EXPECT_EQ(results.GetWellResults(TaskSeries, 0, 2)->WellLabel, "A3");
}

TEST_F(ResultsFixture, LookupsOutsideTheResultsGiveNothing)
{
    // Every lookup outside the data returns 0, null or empty instead of throwing: a task never
    // initialised, a recording index of −1 or equal to the count, and a well ID or recording index
    // that does not exist.
    EXPECT_EQ(results.GetRecordingCount(TaskWashin), 0);
    EXPECT_EQ(results.GetTaskResults(TaskWashin), nullptr);
    EXPECT_EQ(results.GetRecording(TaskSeries, 3), nullptr); // index equal to the count
    EXPECT_EQ(results.GetRecording(TaskSeries, -1), nullptr);
    EXPECT_EQ(results.GetRecording(TaskWashin, 0), nullptr);
    EXPECT_TRUE(results.GetWellIDs(TaskSeries, 3).empty());
    EXPECT_TRUE(results.GetWellIDs(TaskWashin, 0).empty());
    EXPECT_EQ(results.GetWellResults(TaskSeries, 0, 3), nullptr);
    EXPECT_EQ(results.GetWellResults(TaskSeries, 3, 2), nullptr);
}

TEST_F(ResultsFixture, InitAgainDiscardsTheTaskResults)
{
    results.GetWellResults(TaskSeries, 0, 7)->SetResults(ResponseQTInterval, ValueResponse, 300000.0);
    // Calling Init again for the same task replaces all its recordings and wells and updates the
    // compound ID. Well 7 disappears, and the new well 1 starts without results.
    results.Init(4, TaskSeries, "Series", {0, 500}, {1}, {"A2"});
    EXPECT_EQ(results.GetCompoundID(), 4);
    EXPECT_EQ(results.GetRecordingCount(TaskSeries), 2);
    EXPECT_EQ(results.GetWellResults(TaskSeries, 0, 7), nullptr);
    EXPECT_FALSE(results.GetWellResults(TaskSeries, 0, 1)->ResultsExist(ResponseQTInterval, ValueResponse));
}

TEST_F(ResultsFixture, TasksAreListedInEnumerationOrder)
{
    results.Init(3, TaskWashin, "Washin", {0}, {1}, {"A2"});
    results.Init(3, TaskCompoundTest, "CompoundTest", {0}, {1}, {"A2"});
    // The tasks were added as Series, Washin, CompoundTest, but they are listed by enTask value,
    // so TaskCompoundTest < TaskWashin < TaskSeries.
    EXPECT_EQ(results.GetTasks(), (std::vector<enTask>{TaskCompoundTest, TaskWashin, TaskSeries}));
}

TEST_F(ResultsFixture, SetFPAverageShapesOnlyWellsCreatedLater)
{
    // The new shape of 2 samples, tick 50 and pre-FPfast time 300 is not applied to wells that
    // already exist.
    results.SetFPAverage(2, 50, 300);
    const CResultsWell* old = results.GetWellResults(TaskSeries, 0, 2);
    EXPECT_EQ(old->GetAveSamples(), 6u);
    EXPECT_EQ(old->AverageTick, 100);
    EXPECT_EQ(old->AveragePreFPfastTime, 1000);

    results.Init(3, TaskWashin, "Washin", {0}, {2}, {"A3"});
    const CResultsWell* fresh = results.GetWellResults(TaskWashin, 0, 2);
    EXPECT_EQ(fresh->GetAveSamples(), 2u);
    EXPECT_EQ(fresh->AverageTick, 50);
    EXPECT_EQ(fresh->AveragePreFPfastTime, 300);
}

TEST_F(ResultsFixture, ClearRemovesTasksButKeepsCompoundAndAverageShape)
{
    // Clear drops the tasks only. The compound ID stays 3, and the fixture's 6-sample shape still
    // reaches wells created afterwards.
    results.Clear();
    EXPECT_TRUE(results.GetTasks().empty());
    EXPECT_EQ(results.GetCompoundID(), 3);
    results.Init(3, TaskWashin, "Washin", {0}, {2}, {"A3"});
    EXPECT_EQ(results.GetWellResults(TaskWashin, 0, 2)->GetAveSamples(), 6u);
}

TEST_F(ResultsFixture, CompoundMeansAreReplacedAndCleared)
{
    results.SetCompoundResults(TaskSeries, 1, ResponseNaAmplitude, 0.9, 0.1, 3);
    // The second call replaces the mean, standard deviation and sample count together; the earlier
    // three samples are not merged in.
    results.SetCompoundResults(TaskSeries, 1, ResponseNaAmplitude, 0.8, 0.2, 2);
    const CResultsRecording* rec = results.GetRecording(TaskSeries, 1);
    ASSERT_EQ(rec->NormalizedResponses.size(), 1u);
    const CResponseMean& mean = rec->NormalizedResponses.at(ResponseNaAmplitude);
    EXPECT_EQ(mean.Label, "Na-Amplitude");
    EXPECT_DOUBLE_EQ(mean.normMean, 0.8);
    EXPECT_DOUBLE_EQ(mean.normStdDev, 0.2);
    EXPECT_EQ(mean.Samples, 2u);
    EXPECT_TRUE(rec->ResultsExist(ResponseNaAmplitude));
    EXPECT_FALSE(rec->ResultsExist(ResponseNaSlope));

    // Absent recordings and tasks are left alone.
    results.SetCompoundResults(TaskSeries, 3, ResponseNaAmplitude, 1.0, 0.0, 1);
    results.SetCompoundResults(TaskWashin, 0, ResponseNaAmplitude, 1.0, 0.0, 1);
    results.ClearCompoundResults(TaskSeries, 3, ResponseNaAmplitude);
    // Setting a mean on the absent Washin task did not create it.
    EXPECT_EQ(results.GetRecordingCount(TaskWashin), 0);

    results.ClearCompoundResults(TaskSeries, 1, ResponseNaSlope); // no such entry
    EXPECT_TRUE(rec->ResultsExist(ResponseNaAmplitude));
    results.ClearCompoundResults(TaskSeries, 1, ResponseNaAmplitude);
    EXPECT_FALSE(rec->ResultsExist(ResponseNaAmplitude));
}

TEST(ResultsRecording, ClearAndClearResponses)
{
    // The recording is built from a dose of 1000 and two wells. ClearResponses drops only the
    // compound means and keeps both wells, while Clear also resets the dose and removes the wells.
    CResultsRecording rec(1000, {1, 2}, {"A2", "A3"}, 0, 0, 0);
    rec.NormalizedResponses[ResponseQTInterval] = CResponseMean{"QT-Interval", 1.1, 0.1, 2};
    rec.ClearResponses();
    EXPECT_TRUE(rec.NormalizedResponses.empty());
    EXPECT_EQ(rec.Wells.size(), 2u);
    rec.Clear();
    EXPECT_EQ(rec.Dose, 0u);
    EXPECT_TRUE(rec.Wells.empty());
}

TEST(ResultsRecording, MissingLabelsLeaveTheWellUnlabelled)
{
    // There are three IDs but one label. The label goes to the first ID, and the others get an
    // empty label without an error.
    CResultsRecording rec(0, {4, 5, 6}, {"A5"}, 0, 0, 0);
    ASSERT_EQ(rec.Wells.size(), 3u);
    EXPECT_EQ(rec.Wells.at(4).WellLabel, "A5");
    EXPECT_EQ(rec.Wells.at(6).WellLabel, "");
}

TEST(ResultsTask, ClearKeepsTheName)
{
    CResultsTask task({0, 1}, {1}, {"A2"}, 0, 0, 0);
    task.TaskName = "Washin";
    // The task name survives Clear while the recordings go, so a cleared task can be filled again
    // under the same name.
    task.Clear();
    EXPECT_TRUE(task.Recordings.empty());
    EXPECT_EQ(task.TaskName, "Washin");
}
