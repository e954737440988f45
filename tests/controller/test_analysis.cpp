#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "ControllerFixture.h"

namespace {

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
    m.n = static_cast<unsigned>(v.size());
    if (v.empty())
        return m;
    for (double x : v)
        m.mean += x;
    m.mean /= static_cast<double>(v.size());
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
    Analysis() : m_Plate("plate"), m_Control(m_UI, HeadlessOptions()) {}

    void OpenAndAnalyse()
    {
        ASSERT_TRUE(m_Control.OpenRawDataFile(m_Plate.RawPath())) << Messages();
        RunAnalysis(m_Control);
        ASSERT_EQ(m_Control.GetAnalysisError(), "");
    }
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
            if (!truth.beating)
                continue;
            const CResultsWell* r =
                results.GetWellResults(TaskSeries, static_cast<int>(d), well.Params().wellID);
            ASSERT_NE(r, nullptr);
            ASSERT_TRUE(r->ResultsExist(ResponseNaAmplitude, ValueResponse));
            const double amp = r->GetResults(ResponseNaAmplitude, ValueResponse);
            worstAmp = std::max(worstAmp, std::abs(amp - truth.naAmplitudeV) / truth.naAmplitudeV);

            const bool qtMeasurable =
                truth.fpdUs < searchEnd - 20000 && truth.beatPeriodUs > analyzer.GetFPAverageTime();
            if (!qtMeasurable)
                continue;
            ++measurable;
            if (!r->ResultsExist(ResponseQTInterval, ValueResponse))
                continue;
            ++found;
            const double qt = r->GetResults(ResponseQTInterval, ValueResponse);
            worstQt = std::max(worstQt, std::abs(qt - static_cast<double>(truth.fpdUs)));
        }
    }
    std::printf("measurable QT %d, found %d, worst QT error %.1f ms, worst Na amplitude error %.2f %%\n",
                measurable, found, worstQt / 1000.0, worstAmp * 100.0);
    ASSERT_GT(measurable, 0);
    EXPECT_LE(worstQt, 15000.0);
    EXPECT_LE(worstAmp, 0.03);
    EXPECT_GE(found * 10, measurable * 7);
}

TEST_F(Analysis, ResponsesAreNormalisedToTheFirstRecordingAndSummarisedPerDose)
{
    OpenAndAnalyse();
    const CResults results = m_Control.CopyResults();
    const int recordings = results.GetRecordingCount(TaskSeries);
    ASSERT_EQ(recordings, 4);
    for (int r = 0; r < recordings; ++r) {
        for (enResponseType type : GetResponseTypes()) {
            std::vector<double> normalized;
            for (int id : results.GetWellIDs(TaskSeries, r)) {
                const CResultsWell* well = results.GetWellResults(TaskSeries, r, id);
                const CResultsWell* reference = results.GetWellResults(TaskSeries, 0, id);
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
    const unsigned before = m_Control.CopyResults()
                                .GetRecording(TaskSeries, 2)
                                ->NormalizedResponses.at(ResponseNaAmplitude)
                                .Samples;

    CPropAnalyzer analyzer = Record<CPropAnalyzer>(m_Control);
    analyzer.SetSelection(TaskSeries, 2, deselected, ResponseNaAmplitude, SelectionDeselected);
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
    OpenAndAnalyse();
    CPropAnalyzer analyzer = Record<CPropAnalyzer>(m_Control);
    for (int id : m_Control.CopyResults().GetWellIDs(TaskSeries, 1))
        analyzer.SetSelection(TaskSeries, 1, id, ResponseNaSlope, SelectionDeselected);

    EventLog log(&m_Control);
    m_Control.SetProperty(analyzer);

    const CResults results = m_Control.CopyResults();
    EXPECT_FALSE(results.GetRecording(TaskSeries, 1)->ResultsExist(ResponseNaSlope));
    EXPECT_TRUE(results.GetRecording(TaskSeries, 1)->ResultsExist(ResponseNaAmplitude));

    std::lock_guard lock(log.Mutex);
    ASSERT_EQ(log.ResponseDoses.size(), 3u);
    const std::vector<uint64_t> allDoses = {0, 10000, 100000, 1000000};
    for (const CEvtResponseDose& e : log.ResponseDoses) {
        if (e.m_ResponseType == ResponseNaSlope) {
            EXPECT_EQ(e.m_Doses, (std::vector<uint64_t>{0, 100000, 1000000}));
        } else {
            EXPECT_EQ(e.m_Doses, allDoses);
        }
        ASSERT_EQ(e.m_Means.size(), e.m_Doses.size());
        ASSERT_EQ(e.m_SDs.size(), e.m_Doses.size());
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
    EXPECT_EQ(settings.GetQTMethod(), QTMethodSlopeRuns);

    CPropAnalyzer peakFit = settings;
    peakFit.SetQTMethod(QTMethodPeakFit);
    m_Control.SetProperty(peakFit);
    RunAnalysis(m_Control);
    ASSERT_EQ(m_Control.GetAnalysisError(), "");
    const CResults fitted = m_Control.CopyResults();
    EXPECT_EQ(m_Control.CopyAnalyzer().GetQTMethod(), QTMethodPeakFit);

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
            ASSERT_EQ(c->ResultsExist(ResponseQTInterval, ValueResponse), max.found);
            if (max.found) {
                EXPECT_EQ(c->GetResults(ResponseQTInterval, ValueResponse), static_cast<double>(max.time));
                EXPECT_EQ(c->FPmaxType, static_cast<enFPmaxType>(max.type));
            }

            const CSynthDoseTruth& truth = plate.Well(w).Truth(d);
            if (truth.fpdUs + truth.tHalfWidthUs / 2 >= settings.GetFPmaxSearchEnd())
                continue; // the wave's second half lies beyond the average
            ++inside;
            ASSERT_TRUE(f->ResultsExist(ResponseQTInterval, ValueResponse))
                << "well " << wellID << " dose " << d;
            EXPECT_NEAR(f->GetResults(ResponseQTInterval, ValueResponse), static_cast<double>(truth.fpdUs),
                        2000.0)
                << "well " << wellID << " dose " << d;
            EXPECT_EQ(f->FPmaxType, truth.tWaveExtremumV < 0.0 ? FPmaxNegativePeak : FPmaxPositivePeak);
        }
    }
    EXPECT_GT(inside, 12);
}
