/*
 * Exercises the controller end to end on a synthetic plate whose true FPD, Na amplitude and T-wave
 * shape are known per well and dose. Each test writes a plate to a temporary folder, opens its raw
 * data, runs the averaging analysis through RunAnalysis, and reads results back as copies via
 * CopyResults and CopyAnalyzer. Some tests edit an analyzer copy and hand it back with
 * SetProperty, which reruns the analysis steps, and then compare the new results. Measured values
 * are checked against the plate's truth, or against FPmax and means recomputed in the test itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "ControllerFixture.h"

namespace {

// Summary of one set of normalized values, in the same three figures as the controller's
// per-recording CResponseMean: mean, sample SD and sample count.
struct Mean
{
    double mean = 0.0;
    double sd = 0.0;
    unsigned n = 0;
};

// Mean and sample standard deviation, written out here rather than taken from the engine.
Mean MeanOf(const std::vector<double>& v)
{
    Mean m;
    // The count is set before the empty check, so an empty input yields n 0 with mean and SD left
    // at 0; callers use n 0 to mean no summary should exist.
    m.n = static_cast<unsigned>(v.size());
    if (v.empty())
        return m;
    for (double x : v)
        m.mean += x;
    m.mean /= static_cast<double>(v.size());
    // A single value keeps SD 0 rather than dividing by zero. Example: {150, 50, 100} gives mean
    // 100, squared deviations 2500 + 2500 + 0 = 5000, 5000 / 2 = 2500, SD 50.
    if (v.size() > 1) {
        double ss = 0.0;
        for (double x : v)
            ss += (x - m.mean) * (x - m.mean);
        m.sd = std::sqrt(ss / static_cast<double>(v.size() - 1));
    }
    return m;
}

class Analysis : public ::testing::Test
{
protected:
    // Members initialise in declaration order (plate, UI, controller), so m_UI exists before the
    // controller takes it. They are destroyed in reverse, so the controller goes before the UI and
    // the plate folder.
    Analysis() : m_Plate("plate"), m_Control(m_UI, HeadlessOptions()) {}

    void OpenAndAnalyse()
    {
        // On failure, prints every message the controller showed, so a refused open explains
        // itself.
        ASSERT_TRUE(m_Control.OpenRawDataFile(m_Plate.RawPath())) << Messages();
        RunAnalysis(m_Control);
        // An empty analysis error means the averaging run completed.
        ASSERT_EQ(m_Control.GetAnalysisError(), "");
    }
    // Joins the ScriptedUI messages one per line, for failure output.
    std::string Messages()
    {
        std::string all;
        for (const auto& m : m_UI.GetMessages())
            all += m + "\n";
        return all;
    }

    PlateFolder m_Plate;
    ScriptedUI m_UI;
    CCorvaneControl m_Control;
};

} // namespace

// The synthetic plate knows the true FPD and Na amplitude of every well and
// dose. A QT can be measured only where the T wave lies inside the search
// window and the next beat does not: the comparison covers those cases.
// The tolerances come from 12-well plates of seeds 1 to 5 with a 900 ms
// window: QT within 15 ms (the largest error seen was 12.2 ms, on broad, flat
// T waves), Na amplitude within 3 % (seen: 1.9 %), and at least 70 % of the
// measurable QTs found (seen: 74 % to 91 %; the T-wave search gives up on
// broad T waves whose derivative splits into many runs).
TEST_F(Analysis, MeasurementsAgreeWithTheTruthOfThePlate)
{
    OpenAndAnalyse();
    const CResults results = m_Control.CopyResults();
    const CPropAnalyzer analyzer = m_Control.CopyAnalyzer();
    // Upper end of the T-wave search, in microseconds from the start of the average; used below to
    // decide which true QTs can be measured at all.
    const int64_t searchEnd = analyzer.GetFPmaxSearchEnd();
    const CSynthPlate& plate = m_Plate.Files().Plate();

    int measurable = 0;
    int found = 0;
    double worstQt = 0.0;
    double worstAmp = 0.0;
    for (size_t w = 0; w < plate.WellCount(); ++w) {
        const CSynthWell& well = plate.Well(w);
        for (size_t d = 0; d < well.DoseCount(); ++d) {
            const CSynthDoseTruth& truth = well.Truth(d);
            // A well that does not beat at this dose has no truth to compare, so it is left out of
            // every count.
            if (!truth.beating)
                continue;
            // The recording index is the dose index d, and results are keyed by the well's ID, not
            // its position on the plate.
            const CResultsWell* r =
                results.GetWellResults(TaskSeries, static_cast<int>(d), well.Params().wellID);
            ASSERT_NE(r, nullptr);
            ASSERT_TRUE(r->ResultsExist(ResponseNaAmplitude, ValueResponse));
            const double amp = r->GetResults(ResponseNaAmplitude, ValueResponse);
            // Relative amplitude error. For example, 0.98 measured against a true 1.0 gives 0.02,
            // i.e. 2 %.
            worstAmp = std::max(worstAmp, std::abs(amp - truth.naAmplitudeV) / truth.naAmplitudeV);

            // A QT counts as measurable only if it ends at least 20 ms before the search end and
            // the next beat comes after the averaging window. For example, an 800 ms FPD needs a
            // search end beyond 820 ms.
            const bool qtMeasurable =
                truth.fpdUs < searchEnd - 20000 && truth.beatPeriodUs > analyzer.GetFPAverageTime();
            if (!qtMeasurable)
                continue;
            ++measurable;
            // A missed QT lowers the found ratio but adds nothing to the worst error.
            if (!r->ResultsExist(ResponseQTInterval, ValueResponse))
                continue;
            ++found;
            const double qt = r->GetResults(ResponseQTInterval, ValueResponse);
            // Errors are kept in microseconds and divided by 1000 only for printing.
            worstQt = std::max(worstQt, std::abs(qt - static_cast<double>(truth.fpdUs)));
        }
    }
    // Printed on every run, so the observed figures behind the tolerances can be rechecked.
    std::printf("measurable QT %d, found %d, worst QT error %.1f ms, worst Na amplitude error %.2f %%\n",
                measurable, found, worstQt / 1000.0, worstAmp * 100.0);
    ASSERT_GT(measurable, 0);
    EXPECT_LE(worstQt, 15000.0);
    EXPECT_LE(worstAmp, 0.03);
    // Integer form of found / measurable >= 0.7; for example, 20 measurable cases need at least 14
    // found.
    EXPECT_GE(found * 10, measurable * 7);
}

// Checks that each normalized value is response / reference * 100, where the reference is the same
// well's response in recording 0, and that each recording's summary matches MeanOf over the wells
// that have a value.
TEST_F(Analysis, ResponsesAreNormalisedToTheFirstRecordingAndSummarisedPerDose)
{
    OpenAndAnalyse();
    const CResults results = m_Control.CopyResults();
    const int recordings = results.GetRecordingCount(TaskSeries);
    // One recording per dose of the default plate's four doses.
    ASSERT_EQ(recordings, 4);
    for (int r = 0; r < recordings; ++r) {
        for (enResponseType type : GetResponseTypes()) {
            std::vector<double> normalized;
            for (int id : results.GetWellIDs(TaskSeries, r)) {
                const CResultsWell* well = results.GetWellResults(TaskSeries, r, id);
                const CResultsWell* reference = results.GetWellResults(TaskSeries, 0, id);
                // Wells without a normalized value for this type are left out of the expected mean
                // too, as the controller must leave them out.
                if (!well->ResultsExist(type, ValueNormalized))
                    continue;
                const double value = well->GetResults(type, ValueNormalized);
                EXPECT_NEAR(value,
                            well->GetResults(type, ValueResponse) /
                                reference->GetResults(type, ValueResponse) * 100.0,
                            1e-9);
                if (r == 0) {
                    EXPECT_NEAR(value, 100.0, 1e-9);
                }
                normalized.push_back(value);
            }
            const Mean expected = MeanOf(normalized);
            const CResultsRecording* recording = results.GetRecording(TaskSeries, r);
            // With no qualifying well the recording must hold no summary at all, not a zero one.
            if (expected.n == 0) {
                EXPECT_FALSE(recording->ResultsExist(type));
                continue;
            }
            ASSERT_TRUE(recording->ResultsExist(type));
            const CResponseMean& mean = recording->NormalizedResponses.at(type);
            EXPECT_NEAR(mean.normMean, expected.mean, 1e-9);
            EXPECT_NEAR(mean.normStdDev, expected.sd, 1e-9);
            EXPECT_EQ(mean.Samples, expected.n);
        }
    }
}

TEST_F(Analysis, DeselectedResponsesAndWellsNotAnalysedAreLeftOut)
{
    OpenAndAnalyse();
    const std::vector<int> wells = m_Control.CopyResults().GetWellIDs(TaskSeries, 2);
    ASSERT_GE(wells.size(), 3u);
    const int deselected = wells[0];
    const int skipped = wells[1];
    // Sample count of recording 2's Na-amplitude summary before any change. The final check
    // expects exactly two fewer, so both chosen wells must have counted here.
    const unsigned before = m_Control.CopyResults()
                                .GetRecording(TaskSeries, 2)
                                ->NormalizedResponses.at(ResponseNaAmplitude)
                                .Samples;

    // Copies the controller's record; the edits below take effect only when the copy is handed
    // back through SetProperty.
    CPropAnalyzer analyzer = Record<CPropAnalyzer>(m_Control);
    analyzer.SetSelection(TaskSeries, 2, deselected, ResponseNaAmplitude, SelectionDeselected);
    // Deselecting removes one response type for a well; switching off analysis removes every type
    // for that well.
    analyzer.SetAnalyze(TaskSeries, 2, skipped, false);
    m_Control.SetProperty(analyzer); // runs the Analyze step

    const CResults results = m_Control.CopyResults();
    const CResultsWell* d = results.GetWellResults(TaskSeries, 2, deselected);
    EXPECT_FALSE(d->ResultsExist(ResponseNaAmplitude, ValueNormalized));
    EXPECT_TRUE(d->ResultsExist(ResponseNaSlope, ValueNormalized));
    const CResultsWell* s = results.GetWellResults(TaskSeries, 2, skipped);
    for (enResponseType type : GetResponseTypes())
        EXPECT_FALSE(s->ResultsExist(type, ValueNormalized));
    EXPECT_EQ(results.GetRecording(TaskSeries, 2)->NormalizedResponses.at(ResponseNaAmplitude).Samples,
              before - 2);
    // The other recordings keep both wells.
    EXPECT_TRUE(results.GetWellResults(TaskSeries, 1, deselected)
                    ->ResultsExist(ResponseNaAmplitude, ValueNormalized));
}

TEST_F(Analysis, ARecordingWithoutQualifyingWellsHasNoPointInTheDoseResponse)
{
    // Deselecting Na slope in every well of recording 1 empties that recording's slope summary.
    // The dose response for slope must then skip the 10 nM point, while the other types keep all
    // four doses.
    OpenAndAnalyse();
    CPropAnalyzer analyzer = Record<CPropAnalyzer>(m_Control);
    for (int id : m_Control.CopyResults().GetWellIDs(TaskSeries, 1))
        analyzer.SetSelection(TaskSeries, 1, id, ResponseNaSlope, SelectionDeselected);

    // Attached only after the analysis, so it records just the events caused by this SetProperty.
    EventLog log(&m_Control);
    m_Control.SetProperty(analyzer);

    const CResults results = m_Control.CopyResults();
    EXPECT_FALSE(results.GetRecording(TaskSeries, 1)->ResultsExist(ResponseNaSlope));
    EXPECT_TRUE(results.GetRecording(TaskSeries, 1)->ResultsExist(ResponseNaAmplitude));

    // Hold the log's mutex while reading the vectors that OnNotify fills.
    std::lock_guard lock(log.Mutex);
    // One dose-response event per response type, in the order Na amplitude, Na slope, QT interval.
    ASSERT_EQ(log.ResponseDoses.size(), 3u);
    // The plate's doses 0 pM, 10 nM, 100 nM and 1 µM expressed in pM.
    const std::vector<uint64_t> allDoses = {0, 10000, 100000, 1000000};
    for (const CEvtResponseDose& e : log.ResponseDoses) {
        if (e.m_ResponseType == ResponseNaSlope) {
            EXPECT_EQ(e.m_Doses, (std::vector<uint64_t>{0, 100000, 1000000}));
        } else {
            EXPECT_EQ(e.m_Doses, allDoses);
        }
        ASSERT_EQ(e.m_Means.size(), e.m_Doses.size());
        ASSERT_EQ(e.m_SDs.size(), e.m_Doses.size());
        // The first point is recording 0, where every normalized value is 100.
        EXPECT_NEAR(e.m_Means[0], 100.0, 1e-9);
    }
    EXPECT_EQ(log.ResponseDoses[0].m_ResponseType, ResponseNaAmplitude);
    EXPECT_EQ(log.ResponseDoses[2].m_ResponseType, ResponseQTInterval);
}

// The analyzer's QT method decides how the Detect step measures: the slope-run
// search stores exactly what FPmax gives on the stored average, the peak fit
// finds every T wave that lies inside the averaging window, close to the truth.
TEST_F(Analysis, TheAnalyzersQTMethodMeasuresTheQT)
{
    ASSERT_TRUE(m_Control.OpenRawDataFile(m_Plate.RawPath())) << Messages();
    RunAnalysis(m_Control);
    ASSERT_EQ(m_Control.GetAnalysisError(), "");
    const CResults classic = m_Control.CopyResults();
    const CPropAnalyzer settings = m_Control.CopyAnalyzer();
    // Slope runs is the analyzer's QT method right after opening the file.
    EXPECT_EQ(settings.GetQTMethod(), QTMethodSlopeRuns);

    CPropAnalyzer peakFit = settings;
    peakFit.SetQTMethod(QTMethodPeakFit);
    // Handing back the changed method takes effect on the second RunAnalysis below.
    m_Control.SetProperty(peakFit);
    RunAnalysis(m_Control);
    ASSERT_EQ(m_Control.GetAnalysisError(), "");
    const CResults fitted = m_Control.CopyResults();
    EXPECT_EQ(m_Control.CopyAnalyzer().GetQTMethod(), QTMethodPeakFit);

    // Recomputes FPmax on each stored average with the same bounds, so the slope-run results can
    // be compared exactly, not within a tolerance.
    const CFPCalculator calculator;
    const CSynthPlate& plate = m_Plate.Files().Plate();
    int inside = 0;
    for (size_t w = 0; w < plate.WellCount(); ++w) {
        for (size_t d = 0; d < plate.Well(w).DoseCount(); ++d) {
            const int wellID = plate.Well(w).Params().wellID;
            const CResultsWell* c = classic.GetWellResults(TaskSeries, static_cast<int>(d), wellID);
            const CResultsWell* f = fitted.GetWellResults(TaskSeries, static_cast<int>(d), wellID);
            ASSERT_TRUE(c && f && c->AverageExist());
            const CFPmax max = calculator.FPmax(c->Average, c->AverageTick, settings.GetPreFPfastTime(),
                                                settings.GetFPmaxSearchBegin(), settings.GetFPmaxSearchEnd());
            // A QT result exists exactly when FPmax finds a peak, in both directions.
            ASSERT_EQ(c->ResultsExist(ResponseQTInterval, ValueResponse), max.found);
            if (max.found) {
                EXPECT_EQ(c->GetResults(ResponseQTInterval, ValueResponse), static_cast<double>(max.time));
                EXPECT_EQ(c->FPmaxType, static_cast<enFPmaxType>(max.type));
            }

            const CSynthDoseTruth& truth = plate.Well(w).Truth(d);
            // For example, an FPD of 500 ms with a half-width of 100 ms reaches 500 + 50 = 550 ms;
            // a search ending at 550 ms excludes it.
            if (truth.fpdUs + truth.tHalfWidthUs / 2 >= settings.GetFPmaxSearchEnd())
                continue; // the wave's second half lies beyond the average
            ++inside;
            ASSERT_TRUE(f->ResultsExist(ResponseQTInterval, ValueResponse))
                << "well " << wellID << " dose " << d;
            EXPECT_NEAR(f->GetResults(ResponseQTInterval, ValueResponse), static_cast<double>(truth.fpdUs),
                        2000.0)
                << "well " << wellID << " dose " << d;
            // The sign of the true T-wave extremum decides which peak type the fit must report.
            EXPECT_EQ(f->FPmaxType, truth.tWaveExtremumV < 0.0 ? FPmaxNegativePeak : FPmaxPositivePeak);
        }
    }
    // More than 12 of the plate's 24 well-and-dose cases must lie inside the window, so the check
    // covers most of the plate.
    EXPECT_GT(inside, 12);
}

// The peak fit measures the T wave on the engine pass's long average of every
// beat, which runs on to the next beat: broad T waves that a 600 ms average cuts
// off or leaves out entirely are still measured within 2 ms. The stored
// average stays the 600 ms one, and the slope runs on the same plate still
// search that alone.
TEST(AnalysisLongAverage, PeakFitMeasuresTWavesBeyondTheAveragingWindow)
{
    // Seed 5, six wells, the default four doses, and T waves twice as wide as the default.
    PlateFolder plate("broad", 5, 6, "0pM 10nM 100nM 1\xB5M", 2.0);
    ScriptedUI ui;
    CCorvaneControl control(ui, HeadlessOptions());
    ASSERT_TRUE(control.OpenRawDataFile(plate.RawPath()));
    CPropAnalyzer analyzer = control.CopyAnalyzer();
    // The peak-fit method is set before the first analysis, so that analysis uses it.
    analyzer.SetQTMethod(QTMethodPeakFit);
    control.SetProperty(analyzer);
    // 50 ms before the peak and a 600 ms average.
    RunAnalysis(control, 50000, 600000);
    ASSERT_EQ(control.GetAnalysisError(), "");
    const CResults results = control.CopyResults();
    const CPropAnalyzer settings = control.CopyAnalyzer();
    ASSERT_EQ(settings.GetQTMethod(), QTMethodPeakFit);
    const int64_t windowEnd = settings.GetFPmaxSearchEnd();
    // The search ends at 600000 - 50000 = 550000 us, the end of the average measured from the
    // peak.
    ASSERT_EQ(windowEnd, 550000);

    const CSynthPlate& synth = plate.Files().Plate();
    int beyond = 0;
    for (size_t w = 0; w < synth.WellCount(); ++w) {
        for (size_t d = 0; d < synth.Well(w).DoseCount(); ++d) {
            const int wellID = synth.Well(w).Params().wellID;
            const CResultsWell* well = results.GetWellResults(TaskSeries, static_cast<int>(d), wellID);
            ASSERT_TRUE(well && well->AverageExist());
            // The stored average still spans exactly 600 ms (samples × tick), even though the fit
            // used a longer one.
            EXPECT_EQ(static_cast<int64_t>(well->Average.size()) * well->AverageTick, 600000);
            const CSynthDoseTruth& truth = synth.Well(w).Truth(d);
            const std::string where = "well " + std::to_string(wellID) + " dose " + std::to_string(d) +
                                      ", FPD " + std::to_string(truth.fpdUs);
            ASSERT_TRUE(well->ResultsExist(ResponseQTInterval, ValueResponse)) << where;
            EXPECT_NEAR(well->GetResults(ResponseQTInterval, ValueResponse), static_cast<double>(truth.fpdUs),
                        2000.0)
                << where;
            EXPECT_EQ(well->FPmaxType, truth.tWaveExtremumV < 0.0 ? FPmaxNegativePeak : FPmaxPositivePeak)
                << where;
            // Counts cases whose T wave reaches past the search end, which the stored average
            // alone could not measure.
            if (truth.fpdUs + truth.tHalfWidthUs / 2 > windowEnd)
                ++beyond;
        }
    }
    // More than 6 of the 24 cases must lie beyond the window, so this test depends on the long
    // average.
    EXPECT_GT(beyond, 6); // cut off by the 600 ms average or beyond it

    // The slope runs on the same plate search the stored average only: no QT beyond its end.
    analyzer = control.CopyAnalyzer();
    // The same plate is run again with slope runs, with the same intervals as the peak-fit run.
    analyzer.SetQTMethod(QTMethodSlopeRuns);
    control.SetProperty(analyzer);
    RunAnalysis(control, 50000, 600000);
    ASSERT_EQ(control.GetAnalysisError(), "");
    const CResults classic = control.CopyResults();
    const CFPCalculator calculator;
    // Outer loop over recording 0's well IDs, inner loop over every recording of the Series.
    for (int wellID : classic.GetWellIDs(TaskSeries, 0)) {
        for (int d = 0; d < classic.GetRecordingCount(TaskSeries); ++d) {
            const CResultsWell* well = classic.GetWellResults(TaskSeries, d, wellID);
            ASSERT_TRUE(well);
            // 50000 is the pre-peak time given to RunAnalysis above; the slope-run QT must equal
            // FPmax on the stored 600 ms average.
            const CFPmax max = calculator.FPmax(well->Average, well->AverageTick, 50000,
                                                settings.GetFPmaxSearchBegin(), windowEnd);
            ASSERT_EQ(well->ResultsExist(ResponseQTInterval, ValueResponse), max.found);
            if (max.found) {
                EXPECT_EQ(well->GetResults(ResponseQTInterval, ValueResponse), static_cast<double>(max.time));
            }
        }
    }
}
