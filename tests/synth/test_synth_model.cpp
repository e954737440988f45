/*
 * These tests check a synthetic recording model: a Hill dose–response curve, a normal noise
 * source, an AD quantizer, and plates of wells whose rendered signals must agree with the per-dose
 * truth each well reports. The local helpers build well plans and settings and render a whole
 * recording of one dose. The plate tests then render only the components a check needs (Beats,
 * Noise, Hum or All) through CSynthWell::Render. They compare the samples with CSynthDoseTruth
 * fields, with each other across seeds, plate widths and block sizes, or with statistical bounds.
 */
#include <gtest/gtest.h>

#include "CHillCurve.h"
#include "CSynthNoise.h"
#include "CSynthPlate.h"
#include "CSynthQuantizer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Names each well by row letter and column: the letter advances every 12 wells and the column is i
// % 12 + 1, so i = 0 gives "A1", 11 gives "A12" and 13 gives "B2".
std::vector<CSynthWellPlan> Wells(int n)
{
    std::vector<CSynthWellPlan> wells;
    for (int i = 0; i < n; ++i)
        wells.push_back({i, std::string(1, static_cast<char>('A' + i / 12)) + std::to_string(i % 12 + 1)});
    return wells;
}

// Defaults are a 100 us tick and a 10 s recording, with six doses rising by factors of ten from 0.
// A dose index d in the tests indexes this list.
CSynthSettings Settings(uint64_t seed, int64_t tickUs = 100, int64_t timeUs = 10'000'000)
{
    CSynthSettings s;
    s.seed = seed;
    s.tickUs = tickUs;
    s.recordingTimeUs = timeUs;
    s.dosesPm = {0, 100, 1000, 10000, 100000, 1000000};
    return s;
}

// The buffer holds SampleCount() samples and is rendered from sample 0. The settings are used only
// for that count, so a plate built with another seed can be rendered with these settings.
std::vector<double> RenderAll(const CSynthWell& well, size_t dose, const CSynthSettings& s, unsigned parts)
{
    std::vector<double> v(static_cast<size_t>(s.SampleCount()));
    well.Render(dose, 0, v.size(), v.data(), parts);
    return v;
}

// Least-squares slope of y over x.
double FitSlope(const std::vector<double>& x, const std::vector<double>& y)
{
    // Example: x = {0, 1, 2} and y = {0, 2, 4} give n = 3, sx = 3, sy = 6, sxx = 5 and sxy = 10,
    // so the slope is (30 - 18) / (15 - 9) = 2.
    const double n = static_cast<double>(x.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    // The denominator is zero when all x are equal, so callers pass at least two distinct x
    // values.
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

} // namespace

TEST(HillCurve, FractionAtHandPickedDoses)
{
    // The expectations match d^h / (c^h + d^h) for the fraction and the first value times that
    // fraction for the effect. For example, 300 / (100 + 300) = 0.75 with h = 1, 300² / (100² +
    // 300²) = 0.9 with h = 2, and -0.1 × 0.9 = -0.09.
    const CHillCurve linear{0.4, 100.0, 1.0};
    EXPECT_EQ(linear.Fraction(0), 0.0);
    EXPECT_DOUBLE_EQ(linear.Fraction(100), 0.5);
    EXPECT_DOUBLE_EQ(linear.Fraction(300), 0.75);
    EXPECT_DOUBLE_EQ(linear.Effect(100), 0.2);
    const CHillCurve steep{-0.1, 100.0, 2.0};
    EXPECT_DOUBLE_EQ(steep.Fraction(300), 0.9);
    EXPECT_DOUBLE_EQ(steep.Effect(300), -0.09);
}

TEST(SynthNoise, QuantilesAndLevel)
{
    // These are standard normal quantiles at the centre, at the two-sided 95 % point, and far into
    // both tails, each checked to 1e-6.
    EXPECT_NEAR(CSynthNoise::NormalQuantile(0.5), 0.0, 1e-9);
    EXPECT_NEAR(CSynthNoise::NormalQuantile(0.975), 1.959964, 1e-6);
    EXPECT_NEAR(CSynthNoise::NormalQuantile(0.001), -3.090232, 1e-6);
    EXPECT_NEAR(CSynthNoise::NormalQuantile(0.9999), 3.719016, 1e-6);

    std::vector<double> v(200000, 0.0);
    // Noise is added to a zeroed buffer of 200000 samples with an RMS of 3e-6. The tolerance on
    // the mean, 0.05e-6, is about seven standard errors, since 3e-6 / sqrt(200000) is about
    // 6.7e-9.
    CSynthNoise::Add(42, 0, v.size(), 3e-6, v.data());
    double sum = 0, sumSq = 0, beyond2 = 0;
    for (double x : v) {
        sum += x;
        sumSq += x * x;
        // 6e-6 is twice the requested RMS, so this counts samples beyond two sigma.
        beyond2 += std::abs(x) > 6e-6 ? 1 : 0;
    }
    EXPECT_NEAR(sum / v.size(), 0.0, 0.05e-6);
    EXPECT_NEAR(std::sqrt(sumSq / v.size()), 3e-6, 0.03e-6);
    // A normal distribution has 4.55 % beyond two sigma.
    EXPECT_NEAR(beyond2 / v.size(), 0.0455, 0.003);
}

TEST(SynthQuantizer, ConvertsVoltsToADValues)
{
    // The values are the AD zero, the volts per step and the top code, and conversion rounds to
    // the nearest step. For example, 2.4e-6 V is 2.4 steps and gives 2050, 2.6e-6 V gives 2051,
    // -2.6e-6 V gives 2045 and -1e-3 V gives 2048 - 1000.
    const CSynthQuantizer twelveBit{2048, 1e-6, 4095};
    const double volts[] = {0.0, -1e-3, 2.4e-6, 2.6e-6, -2.6e-6, 1.0, -1.0};
    uint16_t ad[7];
    twelveBit.Convert(volts, 7, ad);
    EXPECT_EQ(ad[0], 2048);
    EXPECT_EQ(ad[1], 1048);
    EXPECT_EQ(ad[2], 2050);
    EXPECT_EQ(ad[3], 2051);
    EXPECT_EQ(ad[4], 2045);
    EXPECT_EQ(ad[5], 4095); // clipped at the top of the range
    EXPECT_EQ(ad[6], 0);    // and at the bottom
    // 1e-3 V at 62.5 nV per step is 16000 steps above 32768. -2.1e-3 V would be 33600 steps below
    // zero, so it clips to 0.
    const CSynthQuantizer sixteenBit{32768, 62.5e-9, 65535};
    const double mv[] = {1e-3, -2.1e-3};
    sixteenBit.Convert(mv, 2, ad);
    EXPECT_EQ(ad[0], 32768 + 16000);
    EXPECT_EQ(ad[1], 0);
}

// The truth of every beating well matches its noise-free signal: Na fall, slope,
// beat times and the T-wave extremum.
struct TruthCase
{
    uint64_t seed;
    int64_t tickUs;
    enSynthTWave tWave;

    // GoogleTest calls PrintTo to show a parameter, so a failing case names its seed, tick and
    // T-wave shape.
    friend void PrintTo(const TruthCase& c, std::ostream* os)
    {
        *os << "seed " << c.seed << ", tick " << c.tickUs << " us, T wave " << static_cast<int>(c.tWave);
    }
};

class SynthTruth : public testing::TestWithParam<TruthCase>
{
};

TEST_P(SynthTruth, MatchesTheNoiseFreeSignal)
{
    const TruthCase c = GetParam();
    CSynthSettings s = Settings(c.seed, c.tickUs);
    s.tWave = c.tWave;
    // Two irregular wells are set so that uneven beat intervals also have to match their truth.
    s.irregularWells = 2;
    const CSynthPlate plate(s, Wells(8));
    const double tick = static_cast<double>(s.tickUs);
    for (size_t w = 0; w < plate.WellCount(); ++w) {
        const CSynthWell& well = plate.Well(w);
        for (size_t d = 0; d < well.DoseCount(); ++d) {
            SCOPED_TRACE("well " + std::to_string(w) + " dose " + std::to_string(d));
            const CSynthDoseTruth& t = well.Truth(d);
            // Only the Beats part is rendered, with no noise or hum, so thresholds and extrema can
            // be compared to within 1e-12.
            const std::vector<double> v = RenderAll(well, d, s, CSynthWell::Beats);
            ASSERT_FALSE(t.beatTimesUs.empty());

            // Spikes found independently: runs of steep sample-to-sample falls end at the beat times.
            std::vector<int64_t> bottoms;
            // The threshold is 20 % of the per-sample drop of a straight fall. For 1e-3 V falling
            // over 400 us at a 100 us tick, the drop is 2.5e-4 V per sample and the threshold is
            // -5e-5. A beat time is the last sample of a run of steeper steps.
            const double steep = -0.2 * t.naAmplitudeV * tick / static_cast<double>(t.naFallTimeUs);
            for (size_t i = 1; i < v.size(); ++i)
                if (v[i] - v[i - 1] < steep && (i + 1 == v.size() || v[i + 1] - v[i] >= steep))
                    bottoms.push_back(static_cast<int64_t>(i) * s.tickUs);
            // Exact equality requires every truth beat time to be a whole number of ticks.
            EXPECT_EQ(bottoms, t.beatTimesUs);

            for (int64_t beat : t.beatTimesUs) {
                // Beat times are multiples of the tick, as checked above, so this division lands
                // exactly on the spike bottom.
                const auto b = static_cast<size_t>(beat / s.tickUs);
                // Top of the fall: walk back while the signal rises.
                size_t top = b;
                // Walking backwards while the earlier sample is higher finds the first sample of
                // the fall. Its height above the bottom must be the stated amplitude, and its
                // distance must be the stated fall time.
                while (top > 0 && v[top - 1] > v[top])
                    --top;
                EXPECT_NEAR(v[top] - v[b], t.naAmplitudeV, 1e-12);
                EXPECT_EQ(static_cast<int64_t>(b - top) * s.tickUs, t.naFallTimeUs);
                // A fit needs at least two samples. With b == top, all x values would be equal and
                // FitSlope would divide by zero.
                if (b - top >= 1) {
                    std::vector<double> x, y;
                    for (size_t k = top; k <= b; ++k) {
                        x.push_back(static_cast<double>(k) * tick);
                        // y is in microvolts and x in microseconds, so the fitted slope is in uV
                        // per us (equal to V per s) and is compared with a relative tolerance of
                        // 1e-9.
                        y.push_back(v[k] * 1e6);
                    }
                    EXPECT_NEAR(FitSlope(x, y), t.naSlope, 1e-9 * std::abs(t.naSlope));
                }

                // T-wave extremum near the stated FPD (when the recording holds it).
                const double fpd = static_cast<double>(t.fpdUs);
                // The search window is centred on beat + FPD and is one half-width wide. For
                // example, with FPD 400000 us and a half-width of 100000 us at a 100 us tick, it
                // runs from sample (beat + 350000) / 100 to sample (beat + 450000) / 100.
                const auto lo = static_cast<size_t>((beat + t.fpdUs - t.tHalfWidthUs / 2) / s.tickUs);
                const auto hi = static_cast<size_t>((beat + t.fpdUs + t.tHalfWidthUs / 2) / s.tickUs);
                // A beat whose window runs past the end of the recording is skipped entirely,
                // including the whole-beat check below.
                if (hi >= v.size())
                    continue;
                size_t ext = lo;
                for (size_t k = lo; k <= hi; ++k) {
                    // The sign of the stated extremum decides whether the search looks for the
                    // highest or the lowest sample, which covers negative and biphasic shapes.
                    const bool better = t.tWaveExtremumV > 0 ? v[k] > v[ext] : v[k] < v[ext];
                    if (better)
                        ext = k;
                }
                // Half a tick plus 1e-6 lets the extremum fall on whichever sample is nearest to
                // beat + FPD.
                EXPECT_LE(std::abs(static_cast<double>(ext) * tick - (static_cast<double>(beat) + fpd)),
                          tick / 2 + 1e-6);
                EXPECT_NEAR(v[ext], t.tWaveExtremumV, 0.01 * std::abs(t.tWaveExtremumV));
                // It is the extremum of the whole beat after the spike has recovered.
                const auto end =
                    std::min(v.size(), b + static_cast<size_t>((t.fpdUs + t.tHalfWidthUs) / s.tickUs) + 1);
                // The scan starts 100 ms after the spike so that the Na fall and its recovery,
                // which are larger than the T wave, are excluded. It ends one half-width past the
                // FPD or at the end of the recording.
                for (size_t k = b + static_cast<size_t>(100000 / s.tickUs); k < end; ++k)
                    ASSERT_LE(std::abs(v[k]), std::abs(v[ext]) + 1e-15) << "sample " << k;
            }
        }
    }
}

// The cases cover ticks from 50 us to 1000 us and each T-wave shape once.
INSTANTIATE_TEST_SUITE_P(Shapes, SynthTruth,
                         testing::Values(TruthCase{1, 100, enSynthTWave::Positive},
                                         TruthCase{2, 50, enSynthTWave::Negative},
                                         TruthCase{3, 100, enSynthTWave::Biphasic},
                                         TruthCase{4, 200, enSynthTWave::Mixed},
                                         TruthCase{5, 1000, enSynthTWave::Positive}));

TEST(SynthWell, ControlValuesLieInTheirRanges)
{
    // A 600 s recording with only the control dose gives a few hundred beats per well, enough for
    // a stable interval spread.
    CSynthSettings s = Settings(11, 100, 600'000'000);
    s.dosesPm = {0};
    const CSynthPlate plate(s, Wells(40));
    for (size_t w = 0; w < plate.WellCount(); ++w) {
        SCOPED_TRACE("well " + std::to_string(w));
        const CSynthWell& well = plate.Well(w);
        const CSynthDoseTruth& t = well.Truth(0);
        EXPECT_GE(t.beatPeriodUs, 750000);
        EXPECT_LE(t.beatPeriodUs, 2100000);
        EXPECT_GE(t.naAmplitudeV, 0.3e-3);
        EXPECT_LE(t.naAmplitudeV, 1.5e-3);
        EXPECT_GE(t.naFallTimeUs, 300);
        EXPECT_LE(t.naFallTimeUs, 600);
        EXPECT_GE(t.fpdUs, 250000);
        EXPECT_LE(t.fpdUs, 700000);
        EXPECT_GE(t.tWaveExtremumV, 10e-6);
        EXPECT_LE(t.tWaveExtremumV, 99e-6);

        // Beat-to-beat jitter of about 2 %, measured over ten minutes.
        double sum = 0, sumSq = 0;
        const auto& times = t.beatTimesUs;
        // Sums of intervals and their squares give the population mean and variance, so cv =
        // sqrt(E[d²] - mean²) / mean.
        for (size_t i = 1; i < times.size(); ++i) {
            const double d = static_cast<double>(times[i] - times[i - 1]);
            sum += d;
            sumSq += d * d;
        }
        const double n = static_cast<double>(times.size() - 1);
        const double mean = sum / n;
        EXPECT_NEAR(mean, static_cast<double>(t.beatPeriodUs), 0.01 * mean);
        const double cv = std::sqrt(sumSq / n - mean * mean) / mean;
        EXPECT_GT(cv, 0.01);
        EXPECT_LT(cv, 0.03);

        // A few microvolts RMS of noise.
        std::vector<double> noise(100000);
        // 100000 samples of the Noise part alone, which is 10 s at this tick, estimate the well's
        // noise RMS.
        well.Render(0, 0, noise.size(), noise.data(), CSynthWell::Noise);
        double ss = 0;
        for (double x : noise)
            ss += x * x;
        const double rms = std::sqrt(ss / noise.size());
        EXPECT_GT(rms, 1.5e-6);
        EXPECT_LT(rms, 7e-6);
    }
}

TEST(SynthWell, DoseEffectsAreMonotoneOverTheSeries)
{
    for (uint64_t seed : {1u, 7u, 99u, 1234u}) {
        CSynthSettings s = Settings(seed);
        // Eight doses span eight decades, so each test compares seven successive steps.
        s.dosesPm = {0, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
        const CSynthPlate plate(s, Wells(12));
        const double periodEmax = plate.Compound().beatPeriod.Emax;
        for (size_t w = 0; w < plate.WellCount(); ++w) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " well " + std::to_string(w));
            const CSynthWell& well = plate.Well(w);
            for (size_t d = 1; d < well.DoseCount(); ++d) {
                const CSynthDoseTruth& a = well.Truth(d - 1);
                const CSynthDoseTruth& b = well.Truth(d);
                EXPECT_GE(b.fpdUs, a.fpdUs);
                EXPECT_LT(b.naAmplitudeV, a.naAmplitudeV);
                EXPECT_GT(b.naSlope, a.naSlope); // less steep (slopes are negative)
                EXPECT_GE(b.naFallTimeUs, a.naFallTimeUs);
                EXPECT_LE(std::abs(b.tWaveExtremumV), std::abs(a.tWaveExtremumV));
                // The direction of the beat-period change follows the sign of the compound's Emax
                // for the period. The other measures have a fixed direction at every step.
                if (periodEmax > 0)
                    EXPECT_GE(b.beatPeriodUs, a.beatPeriodUs);
                else
                    EXPECT_LE(b.beatPeriodUs, a.beatPeriodUs);
            }
            // The highest dose has a visible effect on repolarisation and on the Na spike.
            const CSynthDoseTruth& first = well.Truth(0);
            const CSynthDoseTruth& last = well.Truth(well.DoseCount() - 1);
            // Beyond monotonicity, the top dose must lengthen FPD by more than 5 % and cut the Na
            // amplitude by more than 10 % relative to dose 0.
            EXPECT_GT(last.fpdUs, first.fpdUs * 1.05);
            EXPECT_LT(last.naAmplitudeV, first.naAmplitudeV * 0.9);
        }
    }
}

TEST(SynthWell, TWaveEndsBeforeTheNextBeat)
{
    for (uint64_t seed = 20; seed < 30; ++seed) {
        CSynthSettings s = Settings(seed, 100, 60'000'000);
        s.irregularWells = 3;
        const CSynthPlate plate(s, Wells(12));
        for (size_t w = 0; w < plate.WellCount(); ++w)
            for (size_t d = 0; d < plate.Well(w).DoseCount(); ++d) {
                const CSynthDoseTruth& t = plate.Well(w).Truth(d);
                // Each interval must leave room for the Na fall, the FPD and the T-wave
                // half-width, so one beat's waveform never reaches into the next beat.
                for (size_t i = 1; i < t.beatTimesUs.size(); ++i)
                    ASSERT_GT(t.beatTimesUs[i] - t.beatTimesUs[i - 1],
                              t.fpdUs + t.tHalfWidthUs + t.naFallTimeUs)
                        << "seed " << seed << " well " << w << " dose " << d << " beat " << i;
            }
    }
}

TEST(SynthPlate, QuiescentAndIrregularWells)
{
    CSynthSettings s = Settings(5, 100, 120'000'000);
    // With six wells, the test expects the quiescent well last (index 5), the irregular wells just
    // before it (3 and 4), and the rest regular.
    s.quiescentWells = 1;
    s.irregularWells = 2;
    const CSynthPlate plate(s, Wells(6));
    ASSERT_EQ(plate.WellCount(), 6u);
    const CSynthWell& quiet = plate.Well(5);
    EXPECT_EQ(quiet.Params().rhythm, enSynthRhythm::Quiescent);
    for (size_t d = 0; d < quiet.DoseCount(); ++d) {
        EXPECT_FALSE(quiet.Truth(d).beating);
        EXPECT_TRUE(quiet.Truth(d).beatTimesUs.empty());
        const std::vector<double> v = RenderAll(quiet, d, s, CSynthWell::Beats);
        EXPECT_TRUE(std::all_of(v.begin(), v.end(), [](double x) { return x == 0.0; }));
    }
    // This computes the same population coefficient of variation as the jitter check above. It
    // needs at least two beat times, otherwise n is zero.
    auto intervalCV = [](const std::vector<int64_t>& t) {
        double sum = 0, sumSq = 0;
        for (size_t i = 1; i < t.size(); ++i) {
            const double d = static_cast<double>(t[i] - t[i - 1]);
            sum += d;
            sumSq += d * d;
        }
        const double n = static_cast<double>(t.size() - 1);
        return std::sqrt(sumSq / n - (sum / n) * (sum / n)) / (sum / n);
    };
    for (size_t w : {3u, 4u}) {
        EXPECT_EQ(plate.Well(w).Params().rhythm, enSynthRhythm::Irregular);
        EXPECT_GT(intervalCV(plate.Well(w).Truth(0).beatTimesUs), 0.12);
    }
    for (size_t w : {0u, 1u, 2u}) {
        EXPECT_EQ(plate.Well(w).Params().rhythm, enSynthRhythm::Regular);
        EXPECT_LT(intervalCV(plate.Well(w).Truth(0).beatTimesUs), 0.04);
    }
}

TEST(SynthPlate, SameSeedSamePlateOtherSeedOtherPlate)
{
    const CSynthSettings s = Settings(77);
    const CSynthPlate a(s, Wells(3));
    const CSynthPlate b(s, Wells(3));
    const CSynthPlate c(Settings(78), Wells(3));
    // A well keeps its values when the plate holds more wells.
    const CSynthPlate wider(s, Wells(12));
    for (size_t w = 0; w < 3; ++w)
        for (size_t d = 0; d < a.Well(w).DoseCount(); ++d) {
            // Equal vectors require bit-identical samples, not merely close ones, for the same
            // seed.
            const std::vector<double> va = RenderAll(a.Well(w), d, s, CSynthWell::All);
            EXPECT_EQ(va, RenderAll(b.Well(w), d, s, CSynthWell::All));
            // The first three wells of a twelve-well plate must render the same samples, so a
            // well's draws do not depend on how many wells follow it.
            EXPECT_EQ(va, RenderAll(wider.Well(w), d, s, CSynthWell::All));
            EXPECT_NE(va, RenderAll(c.Well(w), d, s, CSynthWell::All));
            EXPECT_EQ(a.Well(w).Truth(d).beatTimesUs, b.Well(w).Truth(d).beatTimesUs);
            EXPECT_NE(a.Well(w).Truth(d).beatTimesUs, c.Well(w).Truth(d).beatTimesUs);
        }
}

TEST(SynthWell, BlocksOfAnySizeGiveTheSameSamples)
{
    CSynthSettings s = Settings(9);
    // Hum is switched on so that the phase of a sinusoid must also carry over correctly between
    // blocks.
    s.humHz = 50.0;
    const CSynthPlate plate(s, Wells(2));
    const CSynthWell& well = plate.Well(1);
    const std::vector<double> whole = RenderAll(well, 3, s, CSynthWell::All);
    for (size_t block : {1u, 333u, 1000u, 4096u}) {
        std::vector<double> pieces(whole.size());
        for (size_t first = 0; first < whole.size(); first += block) {
            // The last block is cut to what remains, so block sizes that do not divide the sample
            // count are covered as well.
            const size_t n = std::min(block, whole.size() - first);
            well.Render(3, static_cast<int64_t>(first), n, pieces.data() + first, CSynthWell::All);
        }
        EXPECT_EQ(pieces, whole) << "block " << block;
    }
}

TEST(SynthWell, HumOnlyWhenAsked)
{
    for (double hz : {0.0, 50.0, 60.0}) {
        CSynthSettings s = Settings(3);
        s.humHz = hz;
        const CSynthPlate plate(s, Wells(1));
        const CSynthWell& well = plate.Well(0);
        const std::vector<double> v = RenderAll(well, 0, s, CSynthWell::Hum);
        // Amplitude of the 50 Hz and 60 Hz components over the recording.
        for (double f : {50.0, 60.0}) {
            double re = 0, im = 0;
            for (size_t i = 0; i < v.size(); ++i) {
                // The sample spacing is fixed at 100e-6 s, matching the default tick. Over the 10
                // s recording, 50 Hz and 60 Hz each complete whole cycles, so a hum at one
                // frequency sums to almost nothing at the other.
                const double a = 2 * std::numbers::pi * f * static_cast<double>(i) * 100e-6;
                re += v[i] * std::cos(a);
                im += v[i] * std::sin(a);
            }
            // Doubling the magnitude of the correlation and dividing by the sample count recovers
            // a sinusoid's peak amplitude.
            const double amp = 2 * std::hypot(re, im) / static_cast<double>(v.size());
            if (f == hz) {
                EXPECT_NEAR(amp, well.Params().hum[0].amplitudeV, 0.01e-6) << hz;
            } else {
                EXPECT_LT(amp, 0.01e-6) << "hum " << hz << " at " << f;
            }
        }
        if (hz == 0.0) {
            EXPECT_TRUE(std::all_of(v.begin(), v.end(), [](double x) { return x == 0.0; }));
        }
    }
}

TEST(SynthWell, FixedNoiseWiderTWavesAndNoTWave)
{
    const CSynthSettings plain = Settings(5);
    CSynthSettings changed = plain;
    changed.noiseRmsV = 7e-6;
    changed.tWidthFactor = 2.0;
    const CSynthPlate a(plain, Wells(4));
    const CSynthPlate b(changed, Wells(4));
    for (size_t w = 0; w < 4; ++w) {
        const CSynthWellParams& p = a.Well(w).Params();
        const CSynthWellParams& q = b.Well(w).Params();
        EXPECT_EQ(q.noiseRmsV, 7e-6);
        // Only these two parameters change. Equality of the others shows that overriding them does
        // not shift the random draws used for the rest.
        EXPECT_DOUBLE_EQ(q.tHalfWidthFraction, 2.0 * p.tHalfWidthFraction);
        // Everything else is drawn as before.
        EXPECT_EQ(q.beatPeriodUs, p.beatPeriodUs);
        EXPECT_EQ(q.naAmplitudeV, p.naAmplitudeV);
        EXPECT_EQ(q.tAmplitudeV, p.tAmplitudeV);
        EXPECT_EQ(q.wander[1].frequencyHz, p.wander[1].frequencyHz);
    }
    const std::vector<double> noise = RenderAll(b.Well(0), 0, changed, CSynthWell::Noise);
    double ss = 0.0;
    for (double x : noise)
        ss += x * x;
    EXPECT_NEAR(std::sqrt(ss / static_cast<double>(noise.size())), 7e-6, 0.1e-6);

    CSynthSettings flat = plain;
    flat.tWave = enSynthTWave::None;
    const CSynthPlate c(flat, Wells(2));
    for (size_t w = 0; w < 2; ++w) {
        const CSynthDoseTruth& t = c.Well(w).Truth(0);
        EXPECT_EQ(t.tWaveExtremumV, 0.0);
        // Between the Na recovery and the next beat the noise-free signal is flat.
        const std::vector<double> v = RenderAll(c.Well(w), 0, flat, CSynthWell::Beats);
        const size_t first = static_cast<size_t>(t.beatTimesUs[0] / 100);
        // The indices assume the 100 us tick. The loop checks from 100 ms after the first beat to
        // 200 ms before the nominal next beat, where only the T wave could have been.
        for (size_t i = first + 1000; i < first + static_cast<size_t>(t.beatPeriodUs / 100) - 2000; ++i)
            ASSERT_LT(std::abs(v[i]), 1e-9) << "sample " << i;
        EXPECT_NEAR(t.naAmplitudeV, a.Well(w).Truth(0).naAmplitudeV, 1e-15);
    }
}
