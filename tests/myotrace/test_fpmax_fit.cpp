// The peak-fit T-wave search against generated wells with a known truth, and
// on hand-made averages whose extremum is known by construction.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "CFPmaxFit.h"
#include "CMyotrace.h"
#include "CNotifyResult.h"
#include "CSynthPlate.h"
#include "CSynthQuantizer.h"

namespace {

constexpr int64_t kPre = 50000;     // averaging window: 50 ms before the Na peak
constexpr int64_t kWindow = 900000; // ... 900 ms in all
constexpr int64_t kEnd = kWindow - kPre;

// A raised-cosine lobe of height 1 at 0 and half width w (zero outside).
double Lobe(double x, double w)
{
    return std::abs(x) >= w ? 0.0 : 0.5 * (1.0 + std::cos(std::numbers::pi * x / w));
}

// One generated well and dose, averaged over every beat of the truth whose
// window lies inside the recording (a plain mean, independent of the engine).
struct CAveraged
{
    CSynthDoseTruth truth;
    std::vector<double> average;
    int64_t tick = 0;
};

// Ten seconds of a control and a 1 uM dose of the generator's first compound.
CSynthSettings PlateSettings(enSynthTWave tWave, double widthFactor, int64_t rateHz, double noiseUv,
                             uint64_t seed)
{
    CSynthSettings s;
    s.seed = seed;
    s.tickUs = 1000000 / rateHz;
    s.recordingTimeUs = 10'000'000;
    s.dosesPm = {0, 1000000};
    s.tWave = tWave;
    s.noiseRmsV = noiseUv * 1e-6;
    s.tWidthFactor = widthFactor;
    return s;
}

std::vector<CSynthWellPlan> WellPlans(int wells)
{
    std::vector<CSynthWellPlan> plan;
    for (int w = 1; w <= wells; ++w)
        plan.push_back({w, "A" + std::to_string(w)});
    return plan;
}

std::vector<CAveraged> Generate(enSynthTWave tWave, double widthFactor, int64_t rateHz, double noiseUv,
                                uint64_t seed, int64_t window = kWindow, int wells = 3)
{
    const CSynthSettings s = PlateSettings(tWave, widthFactor, rateHz, noiseUv, seed);
    const CSynthPlate plate(s, WellPlans(wells));
    const int64_t n = s.SampleCount();
    const int64_t pre = kPre / s.tickUs;
    const int64_t len = window / s.tickUs;
    std::vector<CAveraged> out;
    std::vector<double> volts(static_cast<size_t>(n));
    for (size_t w = 0; w < plate.WellCount(); ++w) {
        for (size_t d = 0; d < s.dosesPm.size(); ++d) {
            plate.Well(w).Render(d, 0, volts.size(), volts.data());
            CAveraged a;
            a.truth = plate.Well(w).Truth(d);
            a.tick = s.tickUs;
            a.average.assign(static_cast<size_t>(len), 0.0);
            int count = 0;
            for (int64_t t : a.truth.beatTimesUs) {
                const int64_t first = t / s.tickUs - pre;
                if (first < 0 || first + len > n)
                    continue;
                for (int64_t i = 0; i < len; ++i)
                    a.average[static_cast<size_t>(i)] += volts[static_cast<size_t>(first + i)];
                ++count;
            }
            if (count == 0)
                continue;
            for (double& v : a.average)
                v /= count;
            out.push_back(std::move(a));
        }
    }
    return out;
}

struct CCondition
{
    const char* name;
    enSynthTWave tWave;
    double widthFactor;
    int64_t rateHz;
    double noiseUv;
    int64_t window;    // length of the average
    int minFoundPct;   // of the T waves that lie in the window with their fall to half height
    double maxErrorMs; // bound on |QT - truth| of every QT reported
};

void PrintTo(const CCondition& c, std::ostream* os)
{
    *os << c.name;
}

class FPmaxFitGenerated : public ::testing::TestWithParam<CCondition>
{
};

// Per well and dose the truth says what to expect: a QT where the T wave lies
// in the search window with its fall to half height, none where its extremum
// lies beyond the window's end (or there is no T wave), and where the window's
// end cuts the wave off after its extremum either none or one within the bound.
TEST_P(FPmaxFitGenerated, FindsTheTWaveWithinTheBound)
{
    const CCondition& c = GetParam();
    const CFPmaxFit fit;
    const int64_t end = c.window - kPre;
    int expected = 0, found = 0;
    for (uint64_t seed : {11u, 12u, 13u}) {
        for (const CAveraged& a : Generate(c.tWave, c.widthFactor, c.rateHz, c.noiseUv, seed, c.window)) {
            const CFPmaxFitResult r =
                fit.Measure(a.average, a.tick, kPre, 50000, end, CFPmaxFit::NextBeat(a.truth.beatTimesUs));
            const std::string where = "seed " + std::to_string(seed) + ", FPD " +
                                      std::to_string(a.truth.fpdUs) + ", T wave " +
                                      std::to_string(a.truth.tWaveExtremumV * 1e6) + " uV, " +
                                      std::to_string(a.truth.tHalfWidthUs) + " us wide";
            const bool none = a.truth.tWaveExtremumV == 0.0 || a.truth.fpdUs > end;
            if (none) {
                EXPECT_FALSE(r.extremum.found) << where << ": QT " << r.extremum.time << ", SNR " << r.snr;
                continue;
            }
            const bool whole = a.truth.fpdUs + a.truth.tHalfWidthUs / 2 <= end;
            expected += whole ? 1 : 0;
            if (!r.extremum.found)
                continue;
            found += whole ? 1 : 0;
            EXPECT_EQ(r.extremum.type, a.truth.tWaveExtremumV < 0.0 ? 2 : 1) << where;
            EXPECT_LE(std::abs(static_cast<double>(r.extremum.time - a.truth.fpdUs)), c.maxErrorMs * 1000.0)
                << where << ", found " << r.extremum.time << " +- " << r.sigma;
            EXPECT_GT(r.snr, fit.Settings().minSnr) << where;
            EXPECT_LE(r.sigma, static_cast<double>(fit.Settings().maxSigma)) << where;
            EXPECT_EQ(r.amplitude > 0.0, a.truth.tWaveExtremumV > 0.0) << where;
        }
    }
    EXPECT_GE(100 * found, c.minFoundPct * expected) << found << " of " << expected << " found";
    if (c.tWave != enSynthTWave::None) {
        EXPECT_GT(expected, 0);
    }
}

// Bounds: 2 ms where the average holds the wave whole and the noise leaves
// enough of it; wider where 20 uV of noise on 4-5 beats of a small T wave
// limits any method (about 1-1.5 ms standard error) or where the window cuts
// broad waves off.
INSTANTIATE_TEST_SUITE_P(
    Conditions, FPmaxFitGenerated,
    ::testing::Values(
        CCondition{"positive_10kHz_0uV", enSynthTWave::Positive, 1.0, 10000, 0.0, kWindow, 100, 0.1},
        CCondition{"positive_10kHz_5uV", enSynthTWave::Positive, 1.0, 10000, 5.0, kWindow, 100, 2.0},
        CCondition{"positive_10kHz_20uV", enSynthTWave::Positive, 1.0, 10000, 20.0, kWindow, 90, 4.0},
        CCondition{"positive_20kHz_2uV", enSynthTWave::Positive, 1.0, 20000, 2.0, kWindow, 100, 2.0},
        CCondition{"positive_20kHz_10uV", enSynthTWave::Positive, 1.0, 20000, 10.0, kWindow, 100, 2.0},
        CCondition{"negative_10kHz_10uV", enSynthTWave::Negative, 1.0, 10000, 10.0, kWindow, 100, 2.0},
        CCondition{"negative_20kHz_0uV", enSynthTWave::Negative, 1.0, 20000, 0.0, kWindow, 100, 0.1},
        CCondition{"negative_20kHz_20uV", enSynthTWave::Negative, 1.0, 20000, 20.0, kWindow, 90, 4.0},
        CCondition{"broad_10kHz_0uV", enSynthTWave::Positive, 2.0, 10000, 0.0, kWindow, 100, 1.0},
        CCondition{"broad_10kHz_5uV", enSynthTWave::Positive, 2.0, 10000, 5.0, kWindow, 90, 2.0},
        CCondition{"broad_20kHz_20uV", enSynthTWave::Positive, 2.0, 20000, 20.0, kWindow, 80, 4.0},
        CCondition{"broad_10kHz_10uV_1200ms", enSynthTWave::Positive, 2.0, 10000, 10.0, 1200000, 100, 2.0},
        CCondition{"biphasic_10kHz_5uV", enSynthTWave::Biphasic, 1.0, 10000, 5.0, kWindow, 100, 2.0},
        CCondition{"positive_10kHz_5uV_600ms", enSynthTWave::Positive, 1.0, 10000, 5.0, 600000, 100, 2.0},
        CCondition{"negative_20kHz_10uV_600ms", enSynthTWave::Negative, 1.0, 20000, 10.0, 600000, 100, 2.0},
        CCondition{"broad_10kHz_2uV_600ms", enSynthTWave::Positive, 2.0, 10000, 2.0, 600000, 100, 2.0},
        CCondition{"flat_10kHz_20uV", enSynthTWave::None, 1.0, 10000, 20.0, kWindow, 0, 0.0},
        CCondition{"flat_20kHz_0uV_600ms", enSynthTWave::None, 1.0, 20000, 0.0, 600000, 0, 0.0}),
    [](const ::testing::TestParamInfo<CCondition>& info) { return std::string(info.param.name); });

// Without a T wave nothing is reported, whatever the noise and rate.
TEST(FPmaxFit, FlatTracesReportNoQT)
{
    const CFPmaxFit fit;
    for (int64_t rate : {10000, 20000}) {
        for (double noise : {0.0, 5.0, 20.0}) {
            for (const CAveraged& a : Generate(enSynthTWave::None, 1.0, rate, noise, 21)) {
                const CFPmaxFitResult r = fit.Measure(a.average, a.tick, kPre, 50000, kEnd,
                                                      CFPmaxFit::NextBeat(a.truth.beatTimesUs));
                EXPECT_FALSE(r.extremum.found)
                    << rate << " Hz, " << noise << " uV: found at " << r.extremum.time << ", SNR " << r.snr
                    << ", amplitude " << r.amplitude;
                EXPECT_EQ(r.extremum.type, 0);
            }
        }
    }
}

// Wells beating faster than the averaging window: the average holds the next
// beat, whose Na spike and T wave must not be taken for this beat's T wave.
TEST(FPmaxFit, BeatIntervalShorterThanTheWindow)
{
    const CFPmaxFit fit;
    int fast = 0;
    for (uint64_t seed : {1u, 2u, 3u}) {
        for (const CAveraged& a : Generate(enSynthTWave::Positive, 1.0, 10000, 5.0, seed, kWindow, 8)) {
            const int64_t next = CFPmaxFit::NextBeat(a.truth.beatTimesUs);
            if (next >= kEnd)
                continue;
            ++fast;
            const CFPmaxFitResult r = fit.Measure(a.average, a.tick, kPre, 50000, kEnd, next);
            ASSERT_TRUE(r.extremum.found) << "seed " << seed << ", FPD " << a.truth.fpdUs;
            EXPECT_LT(r.searchEnd, next);
            EXPECT_LE(std::abs(static_cast<double>(r.extremum.time - a.truth.fpdUs)), 2000.0)
                << "seed " << seed << ", next beat " << next;
        }
    }
    EXPECT_GT(fast, 0); // the plates hold such wells
}

// A hand-made average at 10 kHz: Na spike at 50 ms (index 500), a T wave of
// 40 uV at 300 ms, and, 500 ms after the Na peak, the next beat with a larger
// T wave at 800 ms (the window is longer than the beat interval).
std::vector<double> TwoBeats()
{
    std::vector<double> v(9000, 0.0);
    for (size_t i = 0; i < v.size(); ++i) {
        const double t = static_cast<double>(i) * 100.0 - 50000.0;
        v[i] = 40e-6 * Lobe(t - 300000.0, 60000.0) + 90e-6 * Lobe(t - 800000.0, 60000.0);
        if (t >= -400.0 && t <= 0.0)
            v[i] -= 1e-3 * (t + 400.0) / 400.0;
        if (t >= 499600.0 && t <= 500000.0)
            v[i] -= 1e-3 * (t - 499600.0) / 400.0;
    }
    return v;
}

TEST(FPmaxFit, SearchEndsBeforeTheNextBeat)
{
    const CFPmaxFit fit;
    const std::vector<double> v = TwoBeats();
    // Without the beat interval the next beat's larger T wave wins.
    const CFPmaxFitResult blind = fit.Measure(v, 100, kPre, 50000, kEnd, 0);
    ASSERT_TRUE(blind.extremum.found);
    EXPECT_NEAR(static_cast<double>(blind.extremum.time), 800000.0, 100.0);
    // With the next beat 500 ms after the Na peak: the beat's own T wave.
    const CFPmaxFitResult r = fit.Measure(v, 100, kPre, 50000, kEnd, 500000);
    ASSERT_TRUE(r.extremum.found);
    EXPECT_EQ(r.extremum.type, 1);
    EXPECT_NEAR(static_cast<double>(r.extremum.time), 300000.0, 100.0);
    EXPECT_EQ(r.searchEnd, 460000); // 40 ms kept clear before the next Na spike
    EXPECT_NEAR(r.amplitude, 40e-6, 4e-6);
}

TEST(FPmaxFit, NoiseFreeExtremumLiesOnTheTruthForEitherSignAndRate)
{
    const CFPmaxFit fit;
    for (int64_t dt : {50, 100}) {
        for (double sign : {1.0, -1.0}) {
            std::vector<double> v(static_cast<size_t>(kWindow / dt), 0.0);
            for (size_t i = 0; i < v.size(); ++i) {
                const double t = static_cast<double>(static_cast<int64_t>(i) * dt - kPre);
                // Extremum between two samples, on a tilted baseline.
                v[i] = sign * 30e-6 * Lobe(t - 412345.0, 80000.0) + 5e-6 * t / 1e6;
            }
            const CFPmaxFitResult r = fit.Measure(v, dt, kPre, 50000, kEnd, 1200000);
            ASSERT_TRUE(r.extremum.found) << dt << " " << sign;
            EXPECT_EQ(r.extremum.type, sign > 0 ? 1 : 2);
            EXPECT_NEAR(static_cast<double>(r.extremum.time), 412345.0, 150.0) << dt << " " << sign;
            EXPECT_NEAR(r.width, 80000.0, 2000.0);
        }
    }
}

// Hand-made averages at 10 kHz on a tilted baseline (drift under the wave):
// a wave whose extremum is known by construction, of the fit's own shape and of
// another symmetric shape (Gaussian), whole or cut off by the window's end.
std::vector<double> Wave(double centre, double width, bool gaussian, double tilt = 8e-6)
{
    std::vector<double> v(static_cast<size_t>(kWindow / 100), 0.0);
    for (size_t i = 0; i < v.size(); ++i) {
        const double t = static_cast<double>(i) * 100.0 - kPre;
        const double x = t - centre;
        const double bump =
            gaussian ? std::exp(-4.0 * std::log(2.0) * x * x / (width * width)) : Lobe(x, width);
        v[i] = 25e-6 * bump + tilt * t / 1e6;
    }
    return v;
}

// The average of one beat more (a last beat cut short) places the extremum
// found on the average when the fit's range (the wave and 100 ms of baseline
// either side) lies within it; a shorter one, or one holding a NaN, is left alone.
TEST(FPmaxFit, FitsOnTheAverageOfOneBeatMoreWhereItReachesFarEnough)
{
    const CFPmaxFit fit;
    const std::vector<double> v = Wave(403000.0, 80000.0, false, 0.0);
    const std::vector<double> full = Wave(400000.0, 80000.0, false, 0.0);
    auto prefix = [&](double untilUs) {
        return std::vector<double>(full.begin(),
                                   full.begin() + static_cast<std::ptrdiff_t>((untilUs + kPre) / 100));
    };
    struct CCase
    {
        const char* what;
        std::vector<double> moreBeats;
        double expectedUs;
    };
    std::vector<double> withNaN = prefix(650000.0);
    withNaN[100] = std::nan("");
    const std::vector<CCase> cases = {
        {"reaches past the fit", prefix(650000.0), 400000.0},
        {"ends inside the fit's baseline", prefix(540000.0), 403000.0},
        {"holds a NaN", withNaN, 403000.0},
    };
    for (const CCase& c : cases) {
        const CFPmaxFitResult r = fit.Measure(v, 100, kPre, 50000, kEnd, 0, &c.moreBeats);
        ASSERT_TRUE(r.extremum.found) << c.what;
        EXPECT_NEAR(static_cast<double>(r.extremum.time), c.expectedUs, 20.0) << c.what;
    }
}

TEST(FPmaxFit, PlacesTheTopOfWholeAndCutOffWavesOnATiltedBaseline)
{
    const CFPmaxFit fit;
    struct CCase
    {
        double centre;
        double width; // full width at half height
        bool gaussian;
        double toleranceUs;
    };
    // 780 ms with 200 ms width: the window (850 ms) ends 70 ms after the top,
    // before the wave has fallen to half its height.
    for (const CCase& c : {CCase{412345.0, 100000.0, false, 20.0}, CCase{412345.0, 100000.0, true, 200.0},
                           CCase{650000.0, 200000.0, false, 20.0}, CCase{780000.0, 200000.0, false, 200.0},
                           CCase{300000.0, 60000.0, true, 200.0}}) {
        const CFPmaxFitResult r = fit.Measure(Wave(c.centre, c.width, c.gaussian), 100, kPre, 50000, kEnd, 0);
        ASSERT_TRUE(r.extremum.found) << c.centre << " " << c.width << " " << c.gaussian;
        EXPECT_EQ(r.extremum.type, 1);
        EXPECT_NEAR(static_cast<double>(r.extremum.time), c.centre, c.toleranceUs)
            << c.centre << " " << c.width << " " << c.gaussian;
        // Without noise only a shape other than the fit's leaves residuals.
        EXPECT_LT(r.sigma, c.gaussian ? 500.0 : 100.0);
    }
}

TEST(FPmaxFit, NoQTWhenTheTopLiesBeyondTheWindow)
{
    const CFPmaxFit fit;
    // Only the rise of the wave lies in the window.
    EXPECT_FALSE(fit.Measure(Wave(950000.0, 200000.0, false), 100, kPre, 50000, kEnd, 0).extremum.found);
    // The top just inside, but the wave has hardly begun to fall at the end.
    EXPECT_FALSE(fit.Measure(Wave(835000.0, 200000.0, false), 100, kPre, 50000, kEnd, 0).extremum.found);
    // A small ripple on the rise: a local top that is not the wave's.
    std::vector<double> rippled = Wave(950000.0, 200000.0, false, 0.0);
    for (size_t i = 0; i < rippled.size(); ++i) {
        const double t = static_cast<double>(i) * 100.0 - kPre;
        rippled[i] += 0.6e-6 * Lobe(t - 800000.0, 30000.0);
    }
    EXPECT_FALSE(fit.Measure(rippled, 100, kPre, 50000, kEnd, 0).extremum.found);
}

// A biphasic wave: a smaller negative lobe before the main one. The main lobe
// is the T wave; when it cannot be placed surely enough, there is no QT
// rather than the leading lobe's.
TEST(FPmaxFit, BiphasicWaveGivesTheMainLobeOrNothing)
{
    std::vector<double> v(static_cast<size_t>(kWindow / 100), 0.0);
    for (size_t i = 0; i < v.size(); ++i) {
        const double t = static_cast<double>(i) * 100.0 - kPre;
        v[i] = 30e-6 * Lobe(t - 500000.0, 120000.0) - 12e-6 * Lobe(t - 320000.0, 60000.0);
    }
    const CFPmaxFitResult r = CFPmaxFit().Measure(v, 100, kPre, 50000, kEnd, 0);
    ASSERT_TRUE(r.extremum.found);
    EXPECT_EQ(r.extremum.type, 1);
    EXPECT_NEAR(static_cast<double>(r.extremum.time), 500000.0, 200.0);
    CFPmaxFit::CSettings strict;
    strict.maxSigma = 0;
    const CFPmaxFitResult none = CFPmaxFit(strict).Measure(v, 100, kPre, 50000, kEnd, 0);
    EXPECT_FALSE(none.extremum.found) << "reported " << none.extremum.time << ", type " << none.extremum.type;
    EXPECT_GT(none.amplitude, 0.0); // the main lobe was the one measured
}

// A small T wave in strong noise: the fit's standard error says how surely
// the extremum is placed, and above maxSigma no QT is reported.
TEST(FPmaxFit, AnExtremumPlacedLessSurelyThanMaxSigmaIsNotReported)
{
    const std::vector<CAveraged> wells = Generate(enSynthTWave::Positive, 1.0, 10000, 20.0, 11);
    ASSERT_FALSE(wells.empty());
    CFPmaxFit::CSettings strict;
    strict.maxSigma = 100; // 0.1 ms: more than 20 uV of noise leaves
    CFPmaxFit::CSettings lenient;
    lenient.maxSigma = 1000000;
    int reported = 0;
    for (const CAveraged& a : wells) {
        const int64_t next = CFPmaxFit::NextBeat(a.truth.beatTimesUs);
        const CFPmaxFitResult loose = CFPmaxFit(lenient).Measure(a.average, a.tick, kPre, 50000, kEnd, next);
        ASSERT_TRUE(loose.extremum.found) << a.truth.fpdUs;
        EXPECT_GT(loose.sigma, 100.0) << a.truth.fpdUs;
        // The error lies within a few standard errors.
        EXPECT_LE(std::abs(static_cast<double>(loose.extremum.time - a.truth.fpdUs)), 4.0 * loose.sigma)
            << a.truth.fpdUs;
        const CFPmaxFitResult r = CFPmaxFit(strict).Measure(a.average, a.tick, kPre, 50000, kEnd, next);
        EXPECT_FALSE(r.extremum.found) << a.truth.fpdUs << ": sigma " << loose.sigma;
        reported += CFPmaxFit().Measure(a.average, a.tick, kPre, 50000, kEnd, next).extremum.found ? 1 : 0;
    }
    EXPECT_GT(reported, 0);
}

TEST(FPmaxFit, DegenerateInputsFindNothing)
{
    const CFPmaxFit fit;
    const std::vector<double> v = TwoBeats();
    EXPECT_FALSE(fit.Measure({}, 100, kPre, 50000, kEnd, 0).extremum.found);
    EXPECT_FALSE(fit.Measure(v, 0, kPre, 50000, kEnd, 0).extremum.found);
    std::vector<double> broken = v;
    broken[4000] = std::nan("");
    EXPECT_FALSE(fit.Measure(broken, 100, kPre, 50000, kEnd, 500000).extremum.found);
    broken[4000] = HUGE_VAL;
    EXPECT_FALSE(fit.Measure(broken, 100, kPre, 50000, kEnd, 500000).extremum.found);
    // Times from a damaged settings file: no overflow, no QT from nonsense.
    const int64_t huge = std::numeric_limits<int64_t>::max();
    EXPECT_FALSE(fit.Measure(v, huge, kPre, 50000, kEnd, 0).extremum.found);
    EXPECT_FALSE(fit.Measure(v, 100, huge, 50000, kEnd, 0).extremum.found);
    EXPECT_FALSE(fit.Measure(v, 100, -huge, -huge, huge, huge).extremum.found);
    // Limits far outside the average only clip the window to it.
    const CFPmaxFitResult wide = fit.Measure(v, 100, kPre, -huge, huge, 500000);
    ASSERT_TRUE(wide.extremum.found);
    EXPECT_NEAR(static_cast<double>(wide.extremum.time), 300000.0, 100.0);
    // A window shorter than a T wave, or one that the next beat closes at once.
    EXPECT_FALSE(fit.Measure(v, 100, kPre, 290000, 310000, 0).extremum.found);
    EXPECT_FALSE(fit.Measure(v, 100, kPre, 50000, kEnd, 60000).extremum.found);
    // Narrow bumps are noise, not T waves, however large.
    std::vector<double> spiky(9000, 0.0);
    for (size_t i = 3000; i < 3050; ++i)
        spiky[i] = 50e-6;
    EXPECT_FALSE(fit.Measure(spiky, 100, kPre, 50000, kEnd, 0).extremum.found);
}

TEST(FPmaxFit, NextBeatIsTheShortestPlausibleInterval)
{
    EXPECT_EQ(CFPmaxFit::NextBeat({}), 0);
    EXPECT_EQ(CFPmaxFit::NextBeat({5000}), 0);
    EXPECT_EQ(CFPmaxFit::NextBeat({0, 1000000, 1900000, 2950000}), 900000);
    // A double detection 100 ms after a beat is not a beat interval.
    EXPECT_EQ(CFPmaxFit::NextBeat({0, 1000000, 2000000, 2100000, 3100000}), 1000000);
}

} // namespace

namespace {

// One generated well and dose through the engine as the program sets it up for
// the peak fit: 16-bit samples, the self-adjusting detector, and the long
// average of every beat (up to the next beat, at most 2 s).
struct CLongAveraged
{
    CSynthDoseTruth truth;
    std::vector<double> average;
    std::vector<int64_t> detections;
    int64_t tick = 0;
    int beats = 0;
};

void CollectPeaks(void* user, const CNotifyResult& result)
{
    if (const auto* peak = dynamic_cast<const CResFPfast*>(&result))
        static_cast<std::vector<int64_t>*>(user)->push_back(peak->GetTime());
}

std::vector<CLongAveraged> GenerateThroughEngine(enSynthTWave tWave, double widthFactor, int64_t rateHz,
                                                 double noiseUv, uint64_t seed, int wells = 3)
{
    const CSynthSettings s = PlateSettings(tWave, widthFactor, rateHz, noiseUv, seed);
    const CSynthPlate plate(s, WellPlans(wells));
    const CSynthQuantizer quantizer{32768, 2e-7, 65535};
    const int64_t n = s.SampleCount();
    std::vector<double> volts(static_cast<size_t>(n));
    std::vector<uint16_t> samples(static_cast<size_t>(n));
    std::vector<CLongAveraged> out;
    for (size_t w = 0; w < plate.WellCount(); ++w) {
        for (size_t d = 0; d < s.dosesPm.size(); ++d) {
            plate.Well(w).Render(d, 0, volts.size(), volts.data());
            quantizer.Convert(volts.data(), volts.size(), samples.data());
            CLongAveraged a;
            CMyotrace engine;
            engine.SetDataHandler(&CollectPeaks, &a.detections);
            engine.SetChannels({1});
            engine.SetSignal(1, s.tickUs, 32768, quantizer.voltPerADStep);
            engine.SetFPfastDetector(1, -10.0, 1000000, 100, 700, 10000);
            engine.SetFPAverager(1, kPre, kWindow);
            engine.SetFPLongAverager(1, kPre, 2000000);
            const int64_t block = 100000 / s.tickUs;
            for (int64_t first = 0; first < n; first += block)
                engine.NewRawData(1, samples.data() + first, static_cast<int>(std::min(block, n - first)));
            a.truth = plate.Well(w).Truth(d);
            a.tick = s.tickUs;
            a.beats = engine.GetFPLongAverage(1, a.average);
            out.push_back(std::move(a));
        }
    }
    return out;
}

class FPmaxFitLongAverage : public ::testing::TestWithParam<CCondition>
{
};

} // namespace

// The peak fit on the engine's long average of every beat, searched to its end
// as the Detect step does: every T wave is found (whatever averaging window the
// user set: the long average does not depend on it) within the bound, none
// where there is no T wave. The average is never longer than the shortest
// beat interval allows.
TEST_P(FPmaxFitLongAverage, FindsEveryTWaveWithinTheBound)
{
    const CCondition& c = GetParam();
    const CFPmaxFit fit;
    int expected = 0, found = 0;
    for (uint64_t seed : {11u, 12u, 13u}) {
        for (const CLongAveraged& a :
             GenerateThroughEngine(c.tWave, c.widthFactor, c.rateHz, c.noiseUv, seed)) {
            ASSERT_GT(a.beats, 1) << "seed " << seed;
            const int64_t end = static_cast<int64_t>(a.average.size() - 1) * a.tick - kPre;
            const int64_t next = CFPmaxFit::NextBeat(a.detections);
            EXPECT_LE(end, next - kPre) << "seed " << seed;
            const CFPmaxFitResult r = fit.Measure(a.average, a.tick, kPre, 50000, end, next);
            const std::string where =
                "seed " + std::to_string(seed) + ", FPD " + std::to_string(a.truth.fpdUs) + ", T wave " +
                std::to_string(a.truth.tWaveExtremumV * 1e6) + " uV, " +
                std::to_string(a.truth.tHalfWidthUs) + " us wide, " + std::to_string(a.beats) + " beats";
            if (a.truth.tWaveExtremumV == 0.0) {
                EXPECT_FALSE(r.extremum.found) << where << ": QT " << r.extremum.time << ", SNR " << r.snr;
                continue;
            }
            ASSERT_LE(a.truth.fpdUs + a.truth.tHalfWidthUs / 2, end) << where; // the wave lies whole in it
            ++expected;
            if (!r.extremum.found)
                continue;
            ++found;
            EXPECT_EQ(r.extremum.type, a.truth.tWaveExtremumV < 0.0 ? 2 : 1) << where;
            EXPECT_LE(std::abs(static_cast<double>(r.extremum.time - a.truth.fpdUs)), c.maxErrorMs * 1000.0)
                << where << ", found " << r.extremum.time << " +- " << r.sigma;
        }
    }
    EXPECT_GE(100 * found, c.minFoundPct * expected) << found << " of " << expected << " found";
    if (c.tWave != enSynthTWave::None) {
        EXPECT_GT(expected, 0);
    }
}

// The targets (every T wave found, no error above 2 ms) where they are met;
// at 20 uV of noise small T waves on 4-5 beats (a 2.5 s beat period) stay at
// about 1-1.5 ms standard error, so a few are missed or off by up to 4 ms.
INSTANTIATE_TEST_SUITE_P(
    Conditions, FPmaxFitLongAverage,
    ::testing::Values(
        CCondition{"positive_10kHz_0uV", enSynthTWave::Positive, 1.0, 10000, 0.0, 0, 100, 0.1},
        CCondition{"positive_10kHz_5uV", enSynthTWave::Positive, 1.0, 10000, 5.0, 0, 100, 2.0},
        CCondition{"positive_10kHz_10uV", enSynthTWave::Positive, 1.0, 10000, 10.0, 0, 100, 2.0},
        CCondition{"positive_10kHz_20uV", enSynthTWave::Positive, 1.0, 10000, 20.0, 0, 90, 4.0},
        CCondition{"positive_20kHz_10uV", enSynthTWave::Positive, 1.0, 20000, 10.0, 0, 100, 2.0},
        CCondition{"negative_10kHz_10uV", enSynthTWave::Negative, 1.0, 10000, 10.0, 0, 100, 2.0},
        CCondition{"negative_20kHz_0uV", enSynthTWave::Negative, 1.0, 20000, 0.0, 0, 100, 0.1},
        CCondition{"negative_20kHz_20uV", enSynthTWave::Negative, 1.0, 20000, 20.0, 0, 90, 4.0},
        CCondition{"broad_10kHz_0uV", enSynthTWave::Positive, 2.0, 10000, 0.0, 0, 100, 0.5},
        CCondition{"broad_10kHz_5uV", enSynthTWave::Positive, 2.0, 10000, 5.0, 0, 100, 2.0},
        CCondition{"broad_20kHz_10uV", enSynthTWave::Positive, 2.0, 20000, 10.0, 0, 100, 2.0},
        CCondition{"broad_20kHz_20uV", enSynthTWave::Positive, 2.0, 20000, 20.0, 0, 90, 4.0},
        CCondition{"biphasic_10kHz_5uV", enSynthTWave::Biphasic, 1.0, 10000, 5.0, 0, 100, 2.0},
        CCondition{"biphasic_20kHz_10uV", enSynthTWave::Biphasic, 1.0, 20000, 10.0, 0, 100, 2.0},
        CCondition{"flat_10kHz_20uV", enSynthTWave::None, 1.0, 10000, 20.0, 0, 0, 0.0},
        CCondition{"flat_20kHz_0uV", enSynthTWave::None, 1.0, 20000, 0.0, 0, 0, 0.0}),
    [](const ::testing::TestParamInfo<CCondition>& info) { return std::string(info.param.name); });
