// Accuracy of the two QT searches against the generator's ground truth.
//
// For every condition (T-wave shape, averaging window, sampling rate, noise
// level) it generates plates of 6 wells x 4 doses x 3 seeds with the pvsynth
// signal model, digitises them as the recording system does (16 bit), runs the
// engine as the controller sets it up (auto-adjusting detector, 50 ms before the
// Na peak, a 600, 900 or 1200 ms average, and with the peak fit the long average
// of every beat), and measures every average as the Detect step does
// (AnalysisSteps::MeasureWell): FPfast and the slope-run search (FPmax) on the
// stored average, the peak fit on the long average of every beat.
// Prints per condition and method how many QTs were found, the mean and largest
// error against the truth, the bias, and the Na amplitude error; what an ideal
// estimate at the Cramer-Rao bound would make of the same well-doses; the peak
// fit's scatter against that bound in white noise alone; then the cost of
// the measurements on the pvsynth --big plate (96 wells, 8 doses).
//
// Usage: bench_qt_accuracy [--quick] [--cases] [--only SHAPE] [--no-big]
//   --quick: one seed, fewer noise levels; --cases: list every error of the peak
//   fit above 2 ms, every QT missed and every false one; --only: the rows whose
//   T-wave name holds SHAPE; --no-big: without the big plate.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "CAnalysisSteps.h"
#include "CFPmaxFit.h"
#include "CMyotrace.h"
#include "CNotifyResult.h"
#include "CPropRecording.h"
#include "CSynthPlate.h"
#include "CSynthQuantizer.h"

namespace {

constexpr int64_t kPrePeak = 50000;
constexpr int64_t kAverage = 900000; // unless a condition says otherwise
constexpr int64_t kSearchBegin = 50000;

bool g_listCases = false; // --cases: list the peak fit's errors above 2 ms and false QTs

struct CCondition
{
    const char* shape;
    enSynthTWave tWave;
    double widthFactor;
    int64_t rateHz;
    double noiseUv;
    int64_t averageUs;
};

// One well and dose after the engine pass.
struct CMeasured
{
    CSynthDoseTruth truth;
    bool averaged = false;
    std::vector<double> average;
    std::vector<int64_t> detections;
    int64_t tick = 0;
    int64_t searchEnd = 0; // the end of the averaging window, from the Na peak
    int averagedBeats = 0;
    std::vector<double> longAverage; // the engine's long average of every beat
    std::vector<double> moreBeats;   // with the last beat cut short, over the samples it reaches
    int longBeats = 0;
};

struct CCollector
{
    std::vector<int> ids;
    std::vector<std::vector<int64_t>> detections;
    std::vector<std::vector<double>> averages;
    std::vector<int> counts;

    size_t Slot(int id) const
    {
        return static_cast<size_t>(std::find(ids.begin(), ids.end(), id) - ids.begin());
    }
};

void OnResult(void* user, const CNotifyResult& result)
{
    auto* c = static_cast<CCollector*>(user);
    if (const auto* peak = dynamic_cast<const CResFPfast*>(&result))
        c->detections[c->Slot(peak->GetChID())].push_back(peak->GetTime());
    else if (const auto* ave = dynamic_cast<const CResFPAve*>(&result)) {
        c->averages[c->Slot(ave->GetChID())] = ave->GetData();
        c->counts[c->Slot(ave->GetChID())] = ave->GetCount();
    }
}

// Generates one plate and runs the engine over every dose, as the controller does.
// engineSeconds (optional) adds the time spent in the engine; longAverage false:
// without the long average (as with the slope runs).
std::vector<CMeasured> RunPlate(const CSynthSettings& settings, int wells, int64_t averageUs,
                                bool longAverage = true, double* engineSeconds = nullptr)
{
    std::vector<CSynthWellPlan> specs;
    for (int w = 0; w < wells; ++w)
        specs.push_back({w + 1, "A" + std::to_string(w + 1)});
    const CSynthPlate plate(settings, specs);

    CPropRecording rec;
    rec.SetDefaults();
    rec.SetSamplingRate(1000000 / settings.tickUs);
    rec.SetDataFormat(16);
    const CSynthQuantizer quantizer{rec.GetADZero(), rec.GetVoltPerADStep(), rec.GetADMax()};
    const int64_t tick = settings.tickUs;

    CMyotrace engine;
    CCollector collector;
    engine.SetDataHandler(&OnResult, &collector);
    for (const CSynthWellPlan& s : specs)
        collector.ids.push_back(s.wellID);
    engine.SetChannels(collector.ids);
    for (int id : collector.ids) {
        engine.SetSignal(id, tick, quantizer.adZero, quantizer.voltPerADStep);
        engine.SetFPfastDetector(id, -10.0, 1000000, 100, 700, 10000);
        engine.SetFPAverager(id, kPrePeak, averageUs);
        if (longAverage)
            engine.SetFPLongAverager(id, kPrePeak, AnalysisSteps::kLongAverageTime);
    }

    const int64_t n = settings.SampleCount();
    const int64_t block = 100000 / tick; // 100 ms segments
    std::vector<double> volts(static_cast<size_t>(block));
    std::vector<uint16_t> samples(static_cast<size_t>(block));
    std::vector<CMeasured> out;
    for (size_t d = 0; d < settings.dosesPm.size(); ++d) {
        engine.Reset();
        collector.detections.assign(specs.size(), {});
        collector.averages.assign(specs.size(), {});
        collector.counts.assign(specs.size(), 0);
        for (int64_t first = 0; first < n; first += block) {
            const auto count = static_cast<size_t>(std::min(block, n - first));
            for (size_t w = 0; w < specs.size(); ++w) {
                plate.Well(w).Render(d, first, count, volts.data());
                quantizer.Convert(volts.data(), count, samples.data());
                const auto start = std::chrono::steady_clock::now();
                engine.NewRawData(specs[w].wellID, samples.data(), static_cast<int>(count));
                if (engineSeconds)
                    *engineSeconds +=
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
        }
        for (size_t w = 0; w < specs.size(); ++w) {
            CMeasured m;
            m.truth = plate.Well(w).Truth(d);
            m.averaged = !collector.averages[w].empty();
            m.average = std::move(collector.averages[w]);
            m.detections = std::move(collector.detections[w]);
            m.tick = tick;
            m.averagedBeats = collector.counts[w];
            m.searchEnd = averageUs - kPrePeak;
            m.longBeats = engine.GetFPLongAverage(specs[w].wellID, m.longAverage, &m.moreBeats);
            out.push_back(std::move(m));
        }
    }
    return out;
}

// What a well-dose's average should give: a QT when the T wave lies in the
// search window with its fall to half height; either when the window cuts the
// wave off after its extremum (a reported QT still counts with its error);
// none when the extremum lies beyond the window or there is no T wave.
enum class enExpect { QT, CutOff, None };

enExpect Expect(const CSynthDoseTruth& t, int64_t searchEnd)
{
    if (t.tWaveExtremumV == 0.0 || t.fpdUs > searchEnd)
        return enExpect::None;
    return t.fpdUs + t.tHalfWidthUs / 2 > searchEnd ? enExpect::CutOff : enExpect::QT;
}

struct CTally
{
    int cases = 0; // well-doses that should give a QT
    int found = 0;
    int cutCases = 0; // T wave cut off by the window
    int cutFound = 0;
    int noneCases = 0; // no T wave in the window
    int falseFound = 0;
    int reported = 0; // QTs with an error (found plus cut off found)
    int wrongType = 0;
    int over2ms = 0;
    double sumAbs = 0.0;
    double sumErr = 0.0;
    double maxAbs = 0.0;

    void Add(enExpect expect, const CFPmax& r, const CSynthDoseTruth& t)
    {
        if (expect == enExpect::None) {
            ++noneCases;
            falseFound += r.found ? 1 : 0;
            return;
        }
        if (expect == enExpect::QT)
            ++cases;
        else
            ++cutCases;
        if (!r.found)
            return;
        if (expect == enExpect::QT)
            ++found;
        else
            ++cutFound;
        ++reported;
        const int want = t.tWaveExtremumV < 0.0 ? 2 : 1;
        if (r.type != want)
            ++wrongType;
        const double err = static_cast<double>(r.time - t.fpdUs) / 1000.0;
        sumAbs += std::abs(err);
        sumErr += err;
        maxAbs = std::max(maxAbs, std::abs(err));
        if (std::abs(err) > 2.0)
            ++over2ms;
    }

    void Merge(const CTally& o)
    {
        cases += o.cases;
        found += o.found;
        cutCases += o.cutCases;
        cutFound += o.cutFound;
        noneCases += o.noneCases;
        falseFound += o.falseFound;
        reported += o.reported;
        wrongType += o.wrongType;
        over2ms += o.over2ms;
        sumAbs += o.sumAbs;
        sumErr += o.sumErr;
        maxAbs = std::max(maxAbs, o.maxAbs);
    }

    double MeanAbs() const { return reported > 0 ? sumAbs / reported : 0.0; }

    // The targets: QT found in at least 99 % of the well-doses that should
    // give one, mean error at most 0.5 ms, none above 2 ms (nor of the wrong
    // polarity), and a QT where there is none in at most 1 in 100.
    bool MeetsTargets() const
    {
        return 100 * found >= 99 * cases && MeanAbs() <= 0.5 && over2ms + wrongType == 0 &&
               100 * falseFound <= noneCases;
    }

    // found | mean / max error, bias | > 2 ms | cut off | no T wave
    std::string Text() const
    {
        char buf[240];
        int at = 0;
        if (cases > 0)
            at = std::snprintf(buf, sizeof buf, "%d/%d", found, cases);
        else
            at = std::snprintf(buf, sizeof buf, "-");
        if (reported == 0)
            at += std::snprintf(buf + at, sizeof buf - static_cast<size_t>(at), " | - | -");
        else
            at +=
                std::snprintf(buf + at, sizeof buf - static_cast<size_t>(at), " | %.2f / %.2f ms, %+.2f | %d",
                              MeanAbs(), maxAbs, sumErr / reported, over2ms + wrongType);
        at += cutCases > 0 ? std::snprintf(buf + at, sizeof buf - static_cast<size_t>(at), " | %d/%d",
                                           cutFound, cutCases)
                           : std::snprintf(buf + at, sizeof buf - static_cast<size_t>(at), " | -");
        if (noneCases > 0)
            std::snprintf(buf + at, sizeof buf - static_cast<size_t>(at), " | %d/%d", falseFound, noneCases);
        else
            std::snprintf(buf + at, sizeof buf - static_cast<size_t>(at), " | -");
        return buf;
    }
};

struct CNaTally
{
    int count = 0;
    double sumRel = 0.0;
    double maxRel = 0.0;
};

// Besides the two methods as the program runs them: the peak fit on the stored
// average alone (a results file reopened and measured again), and how many of
// the detected beats the two averages hold.
struct CExtra
{
    CTally fitStored;
    long detected = 0;
    long averagedBeats = 0;
    long longBeats = 0;
    // The peak fit's misses and errors above 2 ms, and how many of them lie in
    // well-doses where no unbiased estimate can hold 2 ms surely (bound > 2/3 ms).
    int bad = 0;
    int hard = 0;
    int hardBad = 0;
    // An ideal estimate, unbiased and as sure as the bound allows, on the same
    // well-doses: its expected number of errors above 2 ms, and the logarithm of
    // the probability that it makes none.
    double idealOver = 0.0;
    double idealLogNone = 0.0;
};

// The Cramer-Rao bound (standard deviation of any unbiased estimate) of the
// time of a raised-cosine T wave of the truth's height and width at half
// height w, sampled every dt, in white noise of the given RMS averaged over
// the given beats: var = 4 sigma^2 dt w / (pi^2 A^2). Microseconds.
double TimeBound(const CSynthDoseTruth& t, double noiseV, int beats, int64_t dt)
{
    if (t.tWaveExtremumV == 0.0 || beats < 1)
        return 0.0;
    const double sigma = noiseV / std::sqrt(static_cast<double>(beats));
    return 2.0 / std::numbers::pi * sigma *
           std::sqrt(static_cast<double>(dt) * static_cast<double>(t.tHalfWidthUs)) /
           std::abs(t.tWaveExtremumV);
}

// The analyzer record and the results of one well-dose as the Detect step sees them.
CPropAnalyzer PeakFitAnalyzer(int64_t averageUs)
{
    CPropAnalyzer analyzer;
    analyzer.SetDefaults();
    analyzer.SetPreFPfastTime(kPrePeak);
    analyzer.SetFPAverageTime(averageUs);
    analyzer.SetFPmaxSearchBegin(kSearchBegin);
    analyzer.SetQTMethod(QTMethodPeakFit);
    return analyzer;
}

CResultsWell StoredWell(const CMeasured& m)
{
    CResultsWell well;
    well.Average = m.average;
    well.AverageTick = m.tick;
    well.AveragePreFPfastTime = kPrePeak;
    well.AverageCount = static_cast<unsigned int>(m.averagedBeats);
    well.FPfastDetectionTimes = m.detections;
    return well;
}

// The Detect step's measurement of one well-dose with the peak fit, as the
// program makes it; longAverage false: the stored average alone.
CFPmax MeasurePeakFit(const CMeasured& m, const CPropAnalyzer& analyzer, CResultsWell& well, bool longAverage)
{
    static const CMyotrace calculator;
    CEventList events;
    AnalysisSteps::MeasureWell(calculator, analyzer, TaskSeries, 0, 1, false, well, events,
                               longAverage && m.longBeats > 0 ? &m.longAverage : nullptr,
                               longAverage && !m.moreBeats.empty() ? &m.moreBeats : nullptr);
    CFPmax r;
    r.found = well.ResultsExist(ResponseQTInterval, ValueResponse);
    if (r.found) {
        r.time = static_cast<int64_t>(well.GetResults(ResponseQTInterval, ValueResponse));
        r.type = well.FPmaxType;
    }
    return r;
}

CFPmax MeasurePeakFit(const CMeasured& m, int64_t averageUs, bool longAverage)
{
    CResultsWell well = StoredWell(m);
    return MeasurePeakFit(m, PeakFitAnalyzer(averageUs), well, longAverage);
}

// Where the peak fit searches: to the end of the long average, which runs on to
// the next beat.
int64_t FitSearchEnd(const CMeasured& m)
{
    return m.longBeats > 0 ? static_cast<int64_t>(m.longAverage.size() - 1) * m.tick - kPrePeak : m.searchEnd;
}

void RunCondition(const CCondition& c, int seeds, CTally& old, CTally& fit, CExtra& extra, CNaTally& na,
                  int& averaged, int& total)
{
    const CFPmaxFit fitter;
    CFPCalculator calc;
    for (int seed = 1; seed <= seeds; ++seed) {
        CSynthSettings s;
        s.seed = static_cast<uint64_t>(seed);
        s.tickUs = 1000000 / c.rateHz;
        s.recordingTimeUs = 10'000'000;
        s.dosesPm = {0, 1000, 100000, 1000000};
        s.tWave = c.tWave;
        s.noiseRmsV = c.noiseUv * 1e-6;
        s.tWidthFactor = c.widthFactor;
        for (const CMeasured& m : RunPlate(s, 6, c.averageUs)) {
            ++total;
            if (!m.averaged)
                continue;
            ++averaged;
            const CFPfast fast = calc.FPfast(m.average, m.tick, kPrePeak, SlopeRange10to90);
            if (fast.detected && m.truth.naAmplitudeV > 0.0) {
                const double rel = std::abs((fast.maxAmp - fast.minAmp) / m.truth.naAmplitudeV - 1.0);
                ++na.count;
                na.sumRel += rel;
                na.maxRel = std::max(na.maxRel, rel);
            }
            const enExpect expect = Expect(m.truth, m.searchEnd);
            old.Add(expect, calc.FPmax(m.average, m.tick, kPrePeak, kSearchBegin, m.searchEnd), m.truth);
            const enExpect expectFit = Expect(m.truth, FitSearchEnd(m));
            const CFPmax measured = MeasurePeakFit(m, c.averageUs, true);
            fit.Add(expectFit, measured, m.truth);
            extra.fitStored.Add(expect, MeasurePeakFit(m, c.averageUs, false), m.truth);
            // The details of the same fit, for the listing.
            const CFPmaxFitResult r = fitter.Measure(
                m.longBeats > 0 ? m.longAverage : m.average, m.tick, kPrePeak, kSearchBegin, FitSearchEnd(m),
                CFPmaxFit::NextBeat(m.detections), m.moreBeats.empty() ? nullptr : &m.moreBeats);
            extra.detected += static_cast<long>(m.detections.size());
            extra.averagedBeats += m.averagedBeats;
            extra.longBeats += m.longBeats;
            // With the last beat where the fit may take it: the bound at its lowest.
            const double bound =
                TimeBound(m.truth, c.noiseUv * 1e-6, m.longBeats + (m.moreBeats.empty() ? 0 : 1), m.tick);
            const bool bad = measured.found != (expectFit == enExpect::QT) ||
                             (measured.found && std::abs(measured.time - m.truth.fpdUs) > 2000);
            if (expectFit == enExpect::QT) {
                const bool hard = bound > 2000.0 / 3.0;
                extra.bad += bad ? 1 : 0;
                extra.hard += hard ? 1 : 0;
                extra.hardBad += hard && bad ? 1 : 0;
                if (bound > 0.0) {
                    const double over = std::erfc(2000.0 / (std::numbers::sqrt2 * bound));
                    extra.idealOver += over;
                    extra.idealLogNone += std::log1p(-over);
                }
            }
            if (g_listCases && bad)
                std::printf(
                    "    seed %d, %s: QT %.2f ms (+-%.2f, bound %.2f), truth %.2f ms (T %.1f uV, width %.0f "
                    "ms), amplitude %.1f uV, SNR %.1f, width %.0f ms, %zu beats (%d averaged), search end "
                    "%.0f ms\n",
                    seed,
                    expectFit == enExpect::None     ? "false"
                    : expectFit == enExpect::CutOff ? (measured.found ? "cut off" : "cut off, none")
                    : measured.found                ? "error"
                                                    : "missed",
                    measured.time / 1000.0, r.sigma / 1000.0, bound / 1000.0, m.truth.fpdUs / 1000.0,
                    m.truth.tWaveExtremumV * 1e6, m.truth.tHalfWidthUs / 1000.0, r.amplitude * 1e6, r.snr,
                    r.width / 1000.0, m.detections.size(), m.longBeats, r.searchEnd / 1000.0);
        }
    }
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The pvsynth --big plate (8 compounds of 12 wells, 8 doses, 10 s at 10 kHz):
// both methods against the truth, and the cost of the measurements.
void BigPlate()
{
    std::vector<CMeasured> all;
    double engineWith = 0.0, engineWithout = 0.0;
    for (int compound = 0; compound < 8; ++compound) {
        CSynthSettings s;
        s.seed = 1;
        s.compoundIndex = compound;
        s.tickUs = 100;
        s.recordingTimeUs = 10'000'000;
        s.dosesPm = {0, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
        std::vector<CMeasured> plate = RunPlate(s, 12, kAverage, true, &engineWith);
        RunPlate(s, 12, kAverage, false, &engineWithout);
        all.insert(all.end(), std::make_move_iterator(plate.begin()), std::make_move_iterator(plate.end()));
    }
    CTally old, fit;
    CFPCalculator calc;
    const CFPmaxFit fitter;
    int averaged = 0;
    for (const CMeasured& m : all) {
        if (!m.averaged)
            continue;
        ++averaged;
        const enExpect expect = Expect(m.truth, m.searchEnd);
        old.Add(expect, calc.FPmax(m.average, m.tick, kPrePeak, kSearchBegin, m.searchEnd), m.truth);
        const CFPmax measured = MeasurePeakFit(m, kAverage, true);
        fit.Add(Expect(m.truth, FitSearchEnd(m)), measured, m.truth);
        const CFPmaxFitResult r = fitter.Measure(
            m.longBeats > 0 ? m.longAverage : m.average, m.tick, kPrePeak, kSearchBegin, FitSearchEnd(m),
            CFPmaxFit::NextBeat(m.detections), m.moreBeats.empty() ? nullptr : &m.moreBeats);
        if (g_listCases && (!measured.found || std::abs(measured.time - m.truth.fpdUs) > 2000))
            std::printf("    big plate: QT %s %.2f ms, truth %.2f ms (T %.1f uV, half width %.0f ms), "
                        "amplitude %.1f uV, "
                        "SNR %.1f, width %.0f ms, %zu beats (period %.0f ms), search end %.0f ms\n",
                        measured.found ? "" : "not found,", measured.time / 1000.0, m.truth.fpdUs / 1000.0,
                        m.truth.tWaveExtremumV * 1e6, m.truth.tHalfWidthUs / 1000.0, r.amplitude * 1e6, r.snr,
                        r.width / 1000.0, m.detections.size(), m.truth.beatPeriodUs / 1000.0,
                        r.searchEnd / 1000.0);
    }
    std::printf("\npvsynth --big plate (%zu well-doses, %d averaged; mixed noise 2-6 uV, 900 ms average):\n",
                all.size(), averaged);
    std::printf("| method | found | mean / max error, bias | above 2 ms | cut off: reported | beyond the "
                "window: reported |\n|---|---|---|---|---|---|\n");
    std::printf("| FPmax (slope runs) | %s |\n| peak fit | %s |\n", old.Text().c_str(), fit.Text().c_str());

    // Cost: the Detect step's measurements per average, best of 5 rounds.
    const CPropAnalyzer analyzer = PeakFitAnalyzer(kAverage);
    std::vector<CResultsWell> wells;
    for (const CMeasured& m : all)
        wells.push_back(StoredWell(m));
    double tOld = 1e9, tFit = 1e9;
    long guard = 0;
    for (int round = 0; round < 5; ++round) {
        auto start = std::chrono::steady_clock::now();
        for (const CMeasured& m : all) {
            if (!m.averaged)
                continue;
            guard += calc.FPfast(m.average, m.tick, kPrePeak, SlopeRange10to90).detected;
            guard += calc.FPmax(m.average, m.tick, kPrePeak, kSearchBegin, m.searchEnd).found;
        }
        tOld = std::min(tOld, Seconds(start));
        start = std::chrono::steady_clock::now();
        for (size_t k = 0; k < all.size(); ++k) {
            if (!all[k].averaged)
                continue;
            // MeasureWell: FPfast on the stored average, the peak fit on the long one.
            guard += MeasurePeakFit(all[k], analyzer, wells[k], true).found;
        }
        tFit = std::min(tFit, Seconds(start));
    }
    std::printf("\nDetect step measurements on the big plate (best of 5, %ld):\n", guard);
    std::printf("  FPfast + FPmax:     %.1f ms\n  FPfast + peak fit:  %.1f ms\n  ratio: %.2f\n", tOld * 1e3,
                tFit * 1e3, tFit / tOld);
    std::printf("Engine pass (detection and averaging) on the big plate: %.1f ms without, %.1f ms with the "
                "long average; peak fit and long average together cost %.2f x the Detect step with FPmax.\n",
                engineWithout * 1e3, engineWith * 1e3, (tFit + engineWith - engineWithout) / tOld);
}

// The fit's scatter against the Cramer-Rao bound on a raised-cosine T wave
// (16 uV, 94 ms wide at half height, at 734 ms) in white noise alone, 10 kHz:
// how much any better fit could gain.
void FitEfficiency()
{
    constexpr double kHeight = 16e-6, kWidth = 94000.0, kCentre = 734000.0;
    constexpr int64_t kDt = 100;
    constexpr int kTrials = 400;
    const CFPmaxFit fitter;
    std::mt19937_64 rng(1);
    std::normal_distribution<double> normal;
    std::printf("\nThe peak fit in white noise alone (T wave of 16 uV, 94 ms wide; %d trials each):\n",
                kTrials);
    for (double noiseUv : {2.0, 5.0, 10.0}) {
        int found = 0;
        double sumSq = 0.0;
        std::vector<double> v(19500);
        for (int k = 0; k < kTrials; ++k) {
            for (size_t i = 0; i < v.size(); ++i) {
                const double t = static_cast<double>(static_cast<int64_t>(i) * kDt - kPrePeak);
                const double x = std::abs(t - kCentre) / kWidth;
                const double wave = x >= 1.0 ? 0.0 : 0.5 * (1.0 + std::cos(std::numbers::pi * x));
                v[i] = kHeight * wave + noiseUv * 1e-6 * normal(rng);
            }
            const CFPmaxFitResult r = fitter.Measure(v, kDt, kPrePeak, kSearchBegin, 1900000, 1990000);
            if (r.extremum.found) {
                ++found;
                const double e = static_cast<double>(r.extremum.time) - kCentre;
                sumSq += e * e;
            }
        }
        const double bound = 2.0 / std::numbers::pi * noiseUv * 1e-6 * std::sqrt(kDt * kWidth) / kHeight;
        const double sd = std::sqrt(sumSq / std::max(1, found));
        std::printf("  %4.0f uV: found %d, scatter %.3f ms, bound %.3f ms, ratio %.2f\n", noiseUv, found,
                    sd / 1000.0, bound / 1000.0, sd / bound);
    }
}

} // namespace

int main(int argc, char** argv)
{
    bool quick = false;
    bool big = true;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        quick = quick || std::strcmp(argv[i], "--quick") == 0;
        g_listCases = g_listCases || std::strcmp(argv[i], "--cases") == 0;
        big = big && std::strcmp(argv[i], "--no-big") != 0;
        if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            only = argv[++i];
    }
    const int seeds = quick ? 1 : 3;
    std::vector<CCondition> conditions;
    const double noises[] = {0.0, 2.0, 5.0, 10.0, 20.0};
    struct CShape
    {
        const char* name;
        enSynthTWave tWave;
        double width;
    };
    const CShape shapes[] = {{"positive", enSynthTWave::Positive, 1.0},
                             {"negative", enSynthTWave::Negative, 1.0},
                             {"broad (2x)", enSynthTWave::Positive, 2.0},
                             {"biphasic", enSynthTWave::Biphasic, 1.0},
                             {"none (flat)", enSynthTWave::None, 1.0}};
    // Broad T waves reach past the end of a 900 ms average: the same plates
    // averaged over 1.2 s too; a 600 ms average cuts many waves off (not the
    // biphasic ones: with the main lobe beyond the window the leading lobe is
    // the T wave's extremum in it).
    for (int64_t average : {kAverage, int64_t{600000}, int64_t{1200000}})
        for (const CShape& shape : shapes)
            for (int64_t rate : {10000, 20000})
                for (double noise : noises)
                    if ((!quick || noise == 0.0 || noise == 10.0 || noise == 20.0) &&
                        (average != 1200000 || shape.width != 1.0) &&
                        (average != 600000 || shape.tWave != enSynthTWave::Biphasic) &&
                        (only.empty() || std::strstr(shape.name, only.c_str()) != nullptr))
                        conditions.push_back({shape.name, shape.tWave, shape.width, rate, noise, average});

    std::printf("Plates of 6 wells x 4 doses x %d seed(s) per row, 50 ms before the Na peak.\n", seeds);
    std::printf(
        "found: QTs found / well-doses whose T wave lies in the search window with its fall to half height; "
        "error: QT - truth; \"> 2 ms\": errors above 2 ms plus wrong polarity; cut off: QTs reported / "
        "T waves cut off after their extremum by the window's end (their errors count above); "
        "no T wave: QTs reported / well-doses without a T wave in the window.\n\n");
    std::printf(
        "| T wave | average | rate | noise (uV RMS) | FPmax found | mean / max error, bias | > 2 ms | cut "
        "off | no T wave | peak fit found | mean / max error, bias | > 2 ms | cut off | no T wave |\n"
        "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    CNaTally na;
    int notAveraged = 0;
    CTally allFit, allOld, allFitStored;
    CExtra extra;
    // The 900 ms rows of the shapes the targets name (positive, negative, twice
    // as wide): the peak fit's errors above 2 ms there against the ideal's.
    CExtra targetExtra;
    int targetOver = 0;
    std::vector<std::string> missed;
    for (const CCondition& c : conditions) {
        CTally old, fit;
        CExtra conditionExtra;
        int averaged = 0, total = 0;
        RunCondition(c, seeds, old, fit, conditionExtra, na, averaged, total);
        extra.detected += conditionExtra.detected;
        extra.averagedBeats += conditionExtra.averagedBeats;
        extra.longBeats += conditionExtra.longBeats;
        extra.bad += conditionExtra.bad;
        extra.hard += conditionExtra.hard;
        extra.hardBad += conditionExtra.hardBad;
        if (c.averageUs == kAverage && c.tWave != enSynthTWave::Biphasic && c.tWave != enSynthTWave::None) {
            targetExtra.idealOver += conditionExtra.idealOver;
            targetExtra.idealLogNone += conditionExtra.idealLogNone;
            targetOver += fit.over2ms + fit.wrongType;
        }
        notAveraged += total - averaged;
        char row[200];
        std::snprintf(row, sizeof row, "%s | %lld ms | %lld kHz | %g", c.shape,
                      static_cast<long long>(c.averageUs / 1000), static_cast<long long>(c.rateHz / 1000),
                      c.noiseUv);
        std::printf("| %s | %s | %s |\n", row, old.Text().c_str(), fit.Text().c_str());
        allFit.Merge(fit);
        allOld.Merge(old);
        allFitStored.Merge(conditionExtra.fitStored);
        if (!fit.MeetsTargets())
            missed.push_back(row);
        std::fflush(stdout);
    }
    std::printf("\nAll rows: FPmax %s; peak fit %s (found | mean / max error, bias | > 2 ms | cut off | no T "
                "wave).\n",
                allOld.Text().c_str(), allFit.Text().c_str());
    std::printf(
        "Peak fit: %zu of %zu rows meet the targets (found >= 99 %%, mean error <= 0.5 ms, none above 2 "
        "ms, QTs without a T wave <= 1 %%).\n",
        conditions.size() - missed.size(), conditions.size());
    for (const std::string& row : missed)
        std::printf("  misses the targets: %s\n", row.c_str());
    std::printf(
        "Peak fit: %d misses and errors above 2 ms of well-doses with a T wave; %d of them in the %d "
        "well-doses whose Cramer-Rao bound exceeds 2/3 ms (from the truth's T wave, the noise and the "
        "beats averaged; there an error above 2 ms lies within 3 standard deviations of any unbiased "
        "estimate).\n",
        extra.bad, extra.hardBad, extra.hard);
    if (targetExtra.idealOver > 0.0)
        std::printf("An ideal estimate (unbiased, its error normal with the Cramer-Rao bound as standard "
                    "deviation, and always reporting) on the 900 ms rows of the target's shapes: %.1f errors "
                    "above 2 ms expected (the peak fit: %d, with the misses above), none at all with a "
                    "probability of %.1f %%.\n",
                    targetExtra.idealOver, targetOver, 100.0 * std::exp(targetExtra.idealLogNone));
    std::printf("Peak fit on the stored average alone (a results file measured again): %s; the stored "
                "averages hold %ld, the long averages %ld of %ld detected beats.\n",
                allFitStored.Text().c_str(), extra.averagedBeats, extra.longBeats, extra.detected);
    std::printf(
        "Na amplitude (FPfast on the average): mean error %.2f %%, largest %.2f %% over %d well-doses.\n",
        100.0 * na.sumRel / std::max(1, na.count), 100.0 * na.maxRel, na.count);
    std::printf("Well-doses without an average (no beat detected): %d.\n", notAveraged);
    FitEfficiency();
    if (big)
        BigPlate();
    return 0;
}
