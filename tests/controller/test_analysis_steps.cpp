/*
 * Unit tests for the free functions in AnalysisSteps, called directly on hand-built records
 * without a controller. SmallPlate builds a three-well, two-recording Series; each case changes
 * its amplitudes or selections, runs one step, and checks the resulting fields. The steps covered
 * are response normalisation and per-recording summaries, dose-response events, the mean beat
 * interval, per-well engine channel setup, cursor corrections, and the limits on engine intervals.
 * Expected figures are worked out by hand in the cases.
 */
#include <gtest/gtest.h>

#include <optional>

#include "CAnalysisSteps.h"

using namespace AnalysisSteps;

namespace {

// Three wells, two recordings of the Series; Na amplitudes set by each case.
struct SmallPlate
{
    SmallPlate()
    {
        // Series with doses 0 and 10000, wells 1 to 3 named A1 to A3, as in the results the
        // controller builds.
        results.Init(0, TaskSeries, "Series", {0, 10000}, {1, 2, 3}, {"A1", "A2", "A3"});
        // Two recordings for the same three wells, so selection and analysis flags exist for every
        // recording and well pair.
        analyzer.InitTask(TaskSeries, 2, {1, 2, 3});
    }
    // Writes the raw Na amplitude that the normalisation step divides.
    void Amplitude(int recording, int well, double value)
    {
        results.GetWellResults(TaskSeries, recording, well)
            ->SetResults(ResponseNaAmplitude, ValueResponse, value);
    }
    // Returns nullopt when no normalized value exists, so an absent value is not confused with 0.
    std::optional<double> Normalized(int recording, int well) const
    {
        const CResultsWell* w = results.GetWellResults(TaskSeries, recording, well);
        if (!w->ResultsExist(ResponseNaAmplitude, ValueNormalized))
            return std::nullopt;
        return w->GetResults(ResponseNaAmplitude, ValueNormalized);
    }

    CResults results;
    CPropAnalyzer analyzer;
    // The calculator ComputeResponses takes as its first argument.
    CMyotrace calculator;
};

} // namespace

// Reference amplitudes 2, 4 and 5 V in recording 0, then 3, 2 and 5 V in
// recording 1: 150 %, 50 % and 100 % when every well counts. Means and sample
// standard deviations worked out by hand.
TEST(AnalysisSteps, ResponsesAreNormalisedToRecordingZeroAndSummarised)
{
    struct Case
    {
        const char* name;
        void (*change)(SmallPlate&);
        std::optional<double> expected[3]; // normalized of wells 1..3 in recording 1
        bool summary;
        double mean, sd;
        unsigned n;
    };
    // Worked values are 3 / 2 = 150 %, 2 / 4 = 50 % and 5 / 5 = 100 %. Dropping well 2 leaves 150
    // and 100, with mean 125 and SD sqrt(625 + 625) = 35.36. Dropping well 3 leaves 150 and 50,
    // with SD sqrt(2500 + 2500) = 70.71. A 0 V reference gives no value for well 1.
    const Case cases[] = {
        {"all wells", [](SmallPlate&) {}, {150.0, 50.0, 100.0}, true, 100.0, 50.0, 3},
        {"well 2 deselected",
         [](SmallPlate& p) {
             p.analyzer.SetSelection(TaskSeries, 1, 2, ResponseNaAmplitude, SelectionDeselected);
         },
         {150.0, std::nullopt, 100.0},
         true,
         125.0,
         35.355339059327378,
         2},
        {"well 3 not analysed",
         [](SmallPlate& p) { p.analyzer.SetAnalyze(TaskSeries, 1, 3, false); },
         {150.0, 50.0, std::nullopt},
         true,
         100.0,
         70.710678118654755,
         2},
        {"reference 0 V",
         [](SmallPlate& p) { p.Amplitude(0, 1, 0.0); },
         {std::nullopt, 50.0, 100.0},
         true,
         75.0,
         35.355339059327378,
         2},
        {"one well left",
         [](SmallPlate& p) {
             p.analyzer.SetSelection(TaskSeries, 1, 2, ResponseNaAmplitude, SelectionDeselected);
             p.analyzer.SetSelection(TaskSeries, 1, 3, ResponseNaAmplitude, SelectionDeselected);
         },
         {150.0, std::nullopt, std::nullopt},
         true,
         150.0,
         0.0,
         1},
        {"none left",
         [](SmallPlate& p) {
             for (int well : {1, 2, 3})
                 p.analyzer.SetSelection(TaskSeries, 1, well, ResponseNaAmplitude, SelectionDeselected);
         },
         {std::nullopt, std::nullopt, std::nullopt},
         false,
         0.0,
         0.0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallPlate p;
        // Every well is analysed by default after InitTask, so only the cases that switch a well
        // off change this.
        ASSERT_TRUE(p.analyzer.GetAnalyze(TaskSeries, 1, 1));
        const double reference[] = {2.0, 4.0, 5.0};
        const double current[] = {3.0, 2.0, 5.0};
        for (int w = 0; w < 3; ++w) {
            p.Amplitude(0, w + 1, reference[w]);
            p.Amplitude(1, w + 1, current[w]);
        }
        c.change(p);
        // A value left over from an earlier pass must be cleared.
        p.results.GetWellResults(TaskSeries, 1, 3)->SetResults(ResponseNaAmplitude, ValueNormalized, 1.0);
        // Only recording 1 is computed; recording 0 serves as the reference and gets no normalized
        // values here.
        ComputeResponses(p.calculator, p.analyzer, TaskSeries, 1, p.results);

        for (int w = 0; w < 3; ++w) {
            const std::optional<double> got = p.Normalized(1, w + 1);
            ASSERT_EQ(got.has_value(), c.expected[w].has_value()) << "well " << w + 1;
            if (got) {
                EXPECT_DOUBLE_EQ(*got, *c.expected[w]) << "well " << w + 1;
            }
        }
        const CResultsRecording* recording = p.results.GetRecording(TaskSeries, 1);
        ASSERT_EQ(recording->ResultsExist(ResponseNaAmplitude), c.summary);
        // No QT response was set, so no QT summary may appear.
        EXPECT_FALSE(recording->ResultsExist(ResponseQTInterval));
        if (!c.summary)
            continue;
        const CResponseMean& mean = recording->NormalizedResponses.at(ResponseNaAmplitude);
        EXPECT_DOUBLE_EQ(mean.normMean, c.mean);
        EXPECT_NEAR(mean.normStdDev, c.sd, 1e-12);
        EXPECT_EQ(mean.Samples, c.n);
    }
}

// Only well 1 has an amplitude in both recordings, so each amplitude point has one sample: means
// 100 and 150, each with SD 0.
TEST(AnalysisSteps, TheDoseResponseHoldsOnlyRecordingsWithCompoundResults)
{
    SmallPlate p;
    p.Amplitude(0, 1, 2.0);
    p.Amplitude(1, 1, 3.0);
    p.results.GetWellResults(TaskSeries, 1, 2)->SetResults(ResponseNaSlope, ValueResponse, 1.0);
    // Recording 0 is computed too, otherwise the 0 dose point with its 100 % would be missing.
    for (int r : {0, 1})
        ComputeResponses(p.calculator, p.analyzer, TaskSeries, r, p.results);

    CEventList events;
    ResponseDoseEvents(p.results, TaskSeries, events);
    // One event per response type, even when a type has no points, in the order amplitude, slope,
    // QT.
    ASSERT_EQ(events.size(), 3u);
    const auto* amplitude = dynamic_cast<const CEvtResponseDose*>(events[0].get());
    const auto* slope = dynamic_cast<const CEvtResponseDose*>(events[1].get());
    const auto* qt = dynamic_cast<const CEvtResponseDose*>(events[2].get());
    ASSERT_TRUE(amplitude && slope && qt);
    EXPECT_EQ(amplitude->m_ResponseType, ResponseNaAmplitude);
    EXPECT_EQ(amplitude->m_Doses, (std::vector<uint64_t>{0, 10000}));
    EXPECT_EQ(amplitude->m_Means, (std::vector<double>{100.0, 150.0}));
    EXPECT_EQ(amplitude->m_SDs, (std::vector<double>{0.0, 0.0}));
    // Well 2 has a slope in recording 1 only: no reference, no point.
    EXPECT_TRUE(slope->m_Doses.empty());
    EXPECT_EQ(qt->m_ResponseType, ResponseQTInterval);
    EXPECT_TRUE(qt->m_Means.empty());
}

// The mean interval equals (last - first) / (count - 1), cut to an integer. {100, 300, 600} gives
// 500 / 2 = 250, and {-1000, 0, 1000, 2500} gives 3500 / 3 = 1166.
TEST(AnalysisSteps, MeanBeatIntervalInIntegerMicroseconds)
{
    struct Case
    {
        std::vector<int64_t> times;
        int64_t mean;
    };
    const Case cases[] = {
        {{100, 300}, 200},
        {{100, 300, 600}, 250},
        {{0, 7, 9}, 4}, // 4.5 truncated
        {{-1000, 0, 1000, 2500}, 1166},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeanIsi(c.times), c.mean) << c.times.size() << " times";
}

// EngineSetup makes one channel per well in use, copying the recording's tick and AD scaling and
// the analyzer's FPfast and averaging settings into each channel.
TEST(AnalysisSteps, EngineChannelsForTheWellsInUse)
{
    CPropRecordPlate plate;
    std::vector<CPlateWell> wells(3);
    for (int i = 0; i < 3; ++i) {
        wells[i].WellID = i + 1;
        // Wells 1 and 3 are in use, so exactly two channels are expected, in well order.
        wells[i].State = i; // 0 and 2 are in use, 1 is not
    }
    plate.SetWells(wells);
    CPropRecording recording;
    recording.SetTick(100);
    recording.SetADZero(2048);
    recording.SetVoltPerADStep(1e-6);
    CPropAnalyzer analyzer;
    analyzer.SetFPfastAmplitude(0.0005);
    analyzer.SetFPfastAutoAdjustFactor(4.0);
    analyzer.SetFPfastAutoAdjustTime(2000000);
    analyzer.SetFPfastRiseTimeMin(100);
    analyzer.SetFPfastRiseTimeMax(2000);
    analyzer.SetPreFPfastTime(50000);
    analyzer.SetFPAverageTime(900000);

    for (bool autoAdjust : {false, true}) {
        SCOPED_TRACE(autoAdjust ? "self-adjusting" : "fixed");
        analyzer.SetFPfastAutoAdjust(autoAdjust);
        const std::vector<CChannelSetup> channels = EngineSetup(plate, recording, analyzer);
        ASSERT_EQ(channels.size(), 2u);
        EXPECT_EQ(channels[0].Well, 1);
        EXPECT_EQ(channels[1].Well, 3);
        const CChannelSetup& c = channels[1];
        EXPECT_EQ(c.Tick, 100);
        EXPECT_EQ(c.ADZero, 2048);
        EXPECT_EQ(c.VoltPerADStep, 1e-6);
        EXPECT_EQ(c.AutoAdjust, autoAdjust);
        // Auto-adjust mode zeroes the fixed amplitude, and fixed mode zeroes the adjust factor and
        // time, so each channel carries only the settings of its mode.
        EXPECT_EQ(c.Amplitude, autoAdjust ? 0.0 : 0.0005);
        EXPECT_EQ(c.AutoAdjustFactor, autoAdjust ? 4.0 : 0.0);
        EXPECT_EQ(c.AutoAdjustTime, autoAdjust ? 2000000 : 0);
        EXPECT_EQ(c.RiseTimeMin, 100);
        EXPECT_EQ(c.RiseTimeMax, 2000);
        // None of the setters above sets 10000, so EngineSetup supplies this value itself.
        EXPECT_EQ(c.DeadTime, 10000);
        EXPECT_EQ(c.PrePeakTime, 50000);
        EXPECT_EQ(c.AverageTime, 900000);
    }
}

TEST(AnalysisSteps, CursorCorrectionsSetTheRawValueByHand)
{
    struct Case
    {
        int kind;
        enResponseType type;
        double position, amplitude;
        double raw;            // expected raw value of the type
        double maxAmp, minAmp; // expected markers
        int64_t maxTime, minTime;
    };
    // The well starts with its Na fall from 3 mV at 10 us down to -1 mV at 40 us.
    const Case cases[] = {
        {1, ResponseQTInterval, 480000.0, 0.0, 480000.0, 0.003, -0.001, 10, 40},
        {2, ResponseNaAmplitude, 123.9, 0.004, 0.005, 0.004, -0.001, 123, 40},
        {3, ResponseNaAmplitude, -45.0, -0.002, 0.005, 0.003, -0.002, 10, -45},
        {7, ResponseNaSlope, 1.0, 1.0, 0.0, 0.003, -0.001, 10, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        SmallPlate p;
        CResultsWell& well = *p.results.GetWellResults(TaskSeries, 1, 2);
        well.FPfastMaxAmp = 0.003;
        well.FPfastMaxAmpTimeStamp = 10;
        well.FPfastMinAmp = -0.001;
        well.FPfastMinAmpTimeStamp = 40;
        CPropCursorMoved cursor;
        cursor.m_Kind = c.kind;
        cursor.m_Recording = 1;
        cursor.m_ResponseType = c.type;
        cursor.m_Position = c.position;
        cursor.m_Amplitude = c.amplitude;
        // Returns true when the well and recording exist in the results.
        ASSERT_TRUE(ApplyCursorCorrection(cursor, TaskSeries, 2, p.results, p.analyzer));
        EXPECT_DOUBLE_EQ(well.GetResults(c.type, ValueResponse), c.raw);
        EXPECT_EQ(well.FPfastMaxAmp, c.maxAmp);
        EXPECT_EQ(well.FPfastMinAmp, c.minAmp);
        EXPECT_EQ(well.FPfastMaxAmpTimeStamp, c.maxTime);
        EXPECT_EQ(well.FPfastMinAmpTimeStamp, c.minTime);
        // A correction marks only the corrected well and type as set by hand; well 3 in the same
        // recording keeps its selection.
        EXPECT_EQ(p.analyzer.GetSelection(TaskSeries, 1, 2, c.type), SelectionManually);
        EXPECT_NE(p.analyzer.GetSelection(TaskSeries, 1, 3, c.type), SelectionManually);
    }
    // No such well in the results: nothing changes.
    SmallPlate p;
    CPropCursorMoved cursor;
    cursor.m_Kind = 1;
    cursor.m_Recording = 1;
    cursor.m_ResponseType = ResponseQTInterval;
    // Well 9 does not exist in the results, so the correction is refused.
    EXPECT_FALSE(ApplyCursorCorrection(cursor, TaskSeries, 9, p.results, p.analyzer));
    cursor.m_Recording = 5;
    // Recording 5 does not exist either; the plate has recordings 0 and 1 only.
    EXPECT_FALSE(ApplyCursorCorrection(cursor, TaskSeries, 2, p.results, p.analyzer));
}

TEST(AnalysisSteps, IntervalsTheEngineCannotHoldAreRefused)
{
    struct Case
    {
        int64_t window, riseTime;
        const char* start; // of the refusal, empty when accepted
    };
    // The averaging window is accepted from 1 to 60000000 us; 0, negative values and 60000001 are
    // refused. The maximum rise time is refused at 60000001.
    const Case cases[] = {
        {900000, 2000, ""},
        {60000000, 60000000, ""},
        {0, 2000, "The averaging interval of "},
        {-5, 2000, "The averaging interval of "},
        {60000001, 2000, "The averaging interval of "},
        {900000, 60000001, "The maximum rise time of "},
    };
    for (const Case& c : cases) {
        CPropAnalyzer analyzer;
        // Pre-FPfast time is fixed at 0, so each case differs only in window and rise time.
        analyzer.SetPreFPfastTime(0);
        analyzer.SetFPAverageTime(c.window);
        analyzer.SetFPfastRiseTimeMax(c.riseTime);
        const std::string refusal = CheckEngineIntervals(analyzer);
        if (std::string(c.start).empty()) {
            EXPECT_EQ(refusal, "") << c.window << " " << c.riseTime;
        } else {
            // rfind at position 0 checks the refusal begins with the expected text, whatever
            // numbers follow.
            EXPECT_EQ(refusal.rfind(c.start, 0), 0u) << refusal;
        }
    }
}
