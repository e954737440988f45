#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "CFPCalculator.h"
#include "CMyotrace.h"
#include "CSlidingFit.h"

namespace {

struct AverageCase
{
    std::string name;
    std::vector<double> values;
    int clip;
    double mean;
    double sd;
    int count;
};

class AverageTest : public testing::TestWithParam<AverageCase>
{
};

} // namespace

TEST_P(AverageTest, MeanSdAndCount)
{
    const AverageCase& c = GetParam();
    const CAve ave = CMyotrace().Average(c.values, c.clip);
    EXPECT_DOUBLE_EQ(ave.mean, c.mean);
    EXPECT_DOUBLE_EQ(ave.stdDev, c.sd);
    EXPECT_EQ(ave.count, c.count);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AverageTest,
    testing::Values(
        AverageCase{"Empty", {}, 0, 0.0, 0.0, 0}, AverageCase{"EmptyClipped", {}, 3, 0.0, 0.0, 0},
        AverageCase{
            "One", {5.5}, 0, 5.5, 0.0, 1}, // Equal values have sd 0 and all lie on the (exclusive) bounds.
        AverageCase{"EqualValuesClippedLeaveNothing", {5.5, 5.5}, 3, 0.0, 0.0, 0},
        AverageCase{"Four", {1, 2, 3, 4}, 0, 2.5, 1.2909944487358056, 4},
        AverageCase{"NegativeClipIsPlain", {1, 2, 3, 4}, -1, 2.5, 1.2909944487358056, 4},
        // mean 0, sd 1: with k = 1 the values at exactly mean +- sd are dropped.
        AverageCase{"BoundsAreExclusive", {-1, 0, 1}, 1, 0.0, 0.0, 1},
        AverageCase{"InsideTheBounds", {-1, 0, 1}, 2, 0.0, 1.0, 3},
        AverageCase{"FarOutlierDropped",
                    {10, 11, 9, 10, 11, 9, 1000, 10, 11, 9, 10, 11, 9, 10},
                    3,
                    10.0,
                    0.816496580927726,
                    13}),
    [](const testing::TestParamInfo<AverageCase>& info) { return info.param.name; });

TEST(Normalize, DividesByTheReferenceThenScalesToPercent)
{
    const CMyotrace engine;
    EXPECT_EQ(engine.Normalize(50.0, {50.0, 100.0, 25.0}), (std::vector<double>{100.0, 200.0, 50.0}));
    // (1 / 3) * 100 differs in the last bit from 100 / 3.
    EXPECT_EQ(engine.Normalize(3.0, {1.0}), (std::vector<double>{33.33333333333333}));
    EXPECT_TRUE(engine.Normalize(2.0, {}).empty());
}

TEST(LineFit, FitsALineAndGivesZeroWhenUndetermined)
{
    struct Case
    {
        std::vector<double> x;
        std::vector<double> y;
        double slope;
        double intercept;
    };
    const std::vector<Case> cases = {
        {{0, 1, 2, 3}, {1, 3, 5, 7}, 2.0, 1.0},
        {{-2, 0, 2}, {4, 0, -4}, -2.0, 0.0},
        {{2, 2, 2}, {1, 2, 3}, 0.0, 0.0}, // all x equal
        {{1}, {1}, 0.0, 0.0},             // one point
        {{1, 2, 3}, {1, 2}, 0.0, 0.0},    // lengths differ
    };
    for (const Case& c : cases) {
        double slope = 99.0;
        double intercept = 99.0;
        CFPCalculator::LineFit(c.x, c.y, slope, intercept);
        EXPECT_DOUBLE_EQ(slope, c.slope);
        EXPECT_DOUBLE_EQ(intercept, c.intercept);
    }
}

TEST(Derivative, DifferencesSlidingFitAndZeros)
{
    EXPECT_EQ(CFPCalculator::Derivative({1, 4, 9}, 1, 0), (std::vector<double>{3, 5, 0}));
    // Half width 1 on a ramp of 2 per step: 2 inside; at the ends the clamped
    // points fit {0, 0, 2} and {4, 6, 6}, slope 1.
    EXPECT_EQ(CFPCalculator::Derivative({0, 2, 4, 6}, 1, 1), (std::vector<double>{1, 2, 2, 1}));
    // The time step scales the slope.
    EXPECT_EQ(CFPCalculator::Derivative({0, 2, 4, 6}, 10, 1), (std::vector<double>{0.1, 0.2, 0.2, 0.1}));
    EXPECT_EQ(CFPCalculator::Derivative({1, 2, 3}, 1, -1), (std::vector<double>{0, 0, 0}));
    EXPECT_TRUE(CFPCalculator::Derivative({}, 1, 50).empty());
}

// The sliding fit is the line fit of every clamped window, to the last bit:
// FPmax's choice of runs depends on the signs of these values.
TEST(Derivative, EqualsTheLineFitOfEveryWindowBitForBit)
{
    std::mt19937 rng(42);
    std::normal_distribution<double> noise(0.0, 5.0);
    // Lengths around the window (101 points at half width 50) and around the
    // blocks of points fitted together.
    for (const size_t size : {700, 108, 109, 101, 30})
        for (const int halfWidth : {1, 7, 50}) {
            std::vector<double> v(size);
            for (size_t i = 0; i < v.size(); ++i)
                v[i] = 40.0 * std::sin(static_cast<double>(i) / 60.0) + noise(rng);
            const int64_t dt = 100;
            const std::vector<double> d = CFPCalculator::Derivative(v, dt, halfWidth);
            const auto last = static_cast<int64_t>(v.size()) - 1;
            std::vector<double> x(2 * halfWidth + 1);
            std::vector<double> y(x.size());
            for (size_t j = 0; j < x.size(); ++j)
                x[j] = static_cast<double>(static_cast<int64_t>(j) * dt);
            for (int64_t k = 0; k <= last; ++k) {
                for (size_t j = 0; j < y.size(); ++j)
                    y[j] = v[static_cast<size_t>(
                        std::clamp<int64_t>(k - halfWidth + static_cast<int64_t>(j), 0, last))];
                double slope = 0.0;
                double intercept = 0.0;
                CFPCalculator::LineFit(x, y, slope, intercept);
                ASSERT_EQ(d[static_cast<size_t>(k)], slope)
                    << "size " << size << ", half width " << halfWidth << ", point " << k;
            }
        }
}

// Every path of the sliding fit gives the bits of the plain sum, term by term
// from 0, for window counts around the blocks that the paths sum side by side
// and for values of every size (a fused multiply-add or a changed order would
// show in the last bits).
TEST(Derivative, EveryPathGivesTheBitsOfThePlainSum)
{
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (const CSlidingFit::enPath path :
         {CSlidingFit::enPath::Portable, CSlidingFit::enPath::Avx2, CSlidingFit::enPath::Avx512}) {
        if (!CSlidingFit::Supported(path)) {
            std::printf("this processor lacks path %d: it is not tested\n", static_cast<int>(path));
            continue;
        }
        for (const size_t points : {size_t{3}, size_t{15}, size_t{101}})
            for (const size_t count :
                 {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{31}, size_t{32},
                  size_t{33}, size_t{63}, size_t{64}, size_t{65}, size_t{95}, size_t{96}, size_t{97},
                  size_t{127}, size_t{128}, size_t{129}, size_t{1000}}) {
                std::vector<double> y(count + points - 1);
                for (double& value : y)
                    value = std::ldexp(mantissa(rng), exponent(rng));
                std::vector<double> w(points);
                for (double& weight : w)
                    weight = mantissa(rng) * 1000.0;
                const double st2 = 12345.678;
                std::vector<double> slopes(count + 1, -7.0);
                CSlidingFit::Slopes(y.data(), w.data(), points, st2, slopes.data(), count, path);
                for (size_t i = 0; i < count; ++i) {
                    volatile double sum = 0.0; // one rounding per product and per sum
                    for (size_t j = 0; j < points; ++j) {
                        volatile double product = w[j] * y[i + j];
                        sum = sum + product;
                    }
                    const double expected = sum / st2;
                    ASSERT_EQ(std::bit_cast<uint64_t>(slopes[i]), std::bit_cast<uint64_t>(expected))
                        << "path " << static_cast<int>(path) << ", " << points << " points, window " << i
                        << " of " << count;
                }
                EXPECT_EQ(slopes[count], -7.0) << "nothing is written past the last slope";
            }
    }
}

TEST(FPmaxRuns, SplitsByTheSignOfTheDerivative)
{
    const std::vector<CFPRun> runs =
        CFPCalculator::MonotoneRuns({0, 1, -1, -2, 3, 0, -4}, {0, 10, 20, 30, 40, 50, 60});
    ASSERT_EQ(runs.size(), 4u);
    const double sums[] = {1, -3, 3, -4};
    const int64_t firsts[] = {0, 20, 40, 60};
    const int64_t lasts[] = {10, 30, 50, 60};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(runs[i].sum, sums[i]) << i;
        EXPECT_EQ(runs[i].firstTime, firsts[i]) << i;
        EXPECT_EQ(runs[i].lastTime, lasts[i]) << i;
    }
    EXPECT_TRUE(CFPCalculator::MonotoneRuns({}, {}).empty());
}

// Runs of any length and at any place, the values summed one after the other
// from the first of each run: the same bits as a plain scan, however the
// values are split for speed.
TEST(FPmaxRuns, SameRunsAsAPlainScanForAnyLength)
{
    std::mt19937_64 rng(23);
    std::normal_distribution<double> step(0.0, 1.0);
    for (const size_t n : {size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{5}, size_t{17}, size_t{200},
                           size_t{201}, size_t{8001}}) {
        for (int round = 0; round < 20; ++round) {
            // A smooth random walk: runs of many values; one round in five
            // with a single sign throughout.
            std::vector<double> d(n);
            std::vector<int64_t> times(n);
            double level = step(rng);
            for (size_t i = 0; i < n; ++i) {
                level += 0.2 * step(rng);
                d[i] = round % 5 == 0 ? std::fabs(level) * 1e-3 : level * 1e-3;
                times[i] = static_cast<int64_t>(i) * 100 - 50000;
            }
            // Zeros of either sign: neither is below 0.
            if (round % 4 == 3) {
                for (size_t i = 0; i < n; i += 1 + rng() % 7)
                    d[i] = rng() % 2 ? -0.0 : 0.0;
            }
            std::vector<CFPRun> expected;
            for (size_t i = 0; i < n; ++i) {
                if (i == 0 || (d[i] < 0) != (d[i - 1] < 0))
                    expected.push_back({d[i], times[i], times[i]});
                else
                    expected.back().sum += d[i];
                expected.back().lastTime = times[i];
            }
            const std::vector<CFPRun> runs = CFPCalculator::MonotoneRuns(d, times);
            ASSERT_EQ(runs.size(), expected.size()) << n << " values, round " << round;
            for (size_t r = 0; r < runs.size(); ++r) {
                ASSERT_EQ(std::bit_cast<uint64_t>(runs[r].sum), std::bit_cast<uint64_t>(expected[r].sum))
                    << n << " values, run " << r;
                ASSERT_EQ(runs[r].firstTime, expected[r].firstTime) << n << " values, run " << r;
                ASSERT_EQ(runs[r].lastTime, expected[r].lastTime) << n << " values, run " << r;
            }
        }
    }
}

TEST(FPmaxRuns, KeepsRunsBeyondTwiceTheSd)
{
    std::vector<CFPRun> runs;
    for (int i = 0; i < 9; ++i)
        runs.push_back({i % 2 ? -1.0 : 1.0, i * 100, i * 100 + 50});
    runs.push_back({100.0, 900, 950});
    runs.push_back({-100.0, 1000, 1050});
    runs.push_back({1.0, 1100, 1150});
    const std::vector<CFPRun> kept = CFPCalculator::OutstandingRuns(runs);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].firstTime, 900);
    EXPECT_EQ(kept[1].firstTime, 1000);
    // Equal sums have sd 0: nothing lies beyond.
    EXPECT_TRUE(CFPCalculator::OutstandingRuns({{1.0, 0, 0}, {1.0, 1, 1}}).empty());
}

namespace {

struct ChoiceCase
{
    std::string name;
    std::vector<CFPRun> kept;
    bool found;
    int type;
    int64_t time;
};

class FPmaxChoice : public testing::TestWithParam<ChoiceCase>
{
};

} // namespace

TEST_P(FPmaxChoice, PicksTheSignChangeNextToTheStrongestRun)
{
    const ChoiceCase& c = GetParam();
    const CFPmax r = CFPCalculator::ChooseExtremum(c.kept);
    EXPECT_EQ(r.found, c.found);
    EXPECT_EQ(r.type, c.type);
    EXPECT_EQ(r.time, c.time);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FPmaxChoice,
    testing::Values(
        ChoiceCase{"None", {}, false, 0, 0}, ChoiceCase{"One", {{5, 0, 100}}, false, 0, 0},
        ChoiceCase{"TwoRiseFall", {{5, 0, 100}, {-5, 10099, 20000}}, true, 1, 10099},
        ChoiceCase{"TwoFallRise", {{-5, 0, 100}, {5, 200, 300}}, true, 2, 200},
        ChoiceCase{"TwoGapAtTheLimit", {{5, 0, 100}, {-5, 10100, 20000}}, false, 0, 0},
        ChoiceCase{"TwoSameSign", {{5, 0, 100}, {6, 200, 300}}, false, 0, 0},
        // Three runs: both pairs around the strongest qualify, the later wins.
        ChoiceCase{"ThreeLaterPairWins", {{5, 0, 1000}, {-50, 1100, 2000}, {5, 2100, 3000}}, true, 2, 2100},
        // The 20000 limit: the later pair is too far apart, the earlier stands.
        ChoiceCase{
            "ThreeGapAtTheLimit", {{5, 0, 1000}, {-50, 16000, 20000}, {5, 40000, 50000}}, true, 1, 16000},
        ChoiceCase{"ThreeBothTooFar", {{5, 0, 1000}, {-50, 21000, 22000}, {5, 42000, 50000}}, false, 0, 0},
        // Ties for the strongest go to the first: only the pair (0, 1) counts.
        ChoiceCase{"ThreeTieTakesTheFirst", {{-50, 0, 100}, {50, 200, 300}, {-5, 400, 500}}, true, 2, 200},
        ChoiceCase{"FiveStrongestLast",
                   {{5, 0, 100}, {-5, 200, 300}, {5, 400, 500}, {6, 600, 700}, {-60, 800, 900}},
                   true,
                   1,
                   800},
        ChoiceCase{
            "SixRuns",
            {{5, 0, 100}, {-50, 200, 300}, {5, 400, 500}, {-5, 600, 700}, {5, 800, 900}, {-5, 1000, 1100}},
            false,
            0,
            0}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return info.param.name; });

namespace {

// 600 ms of average FP (10 kHz, pre-peak 50 ms): a small wiggle (0.5 uV,
// period 40 ms) that gives many weak runs, plus a T wave of the given height
// (Gaussian, 30 ms wide) whose extremum lies 300 ms after the Na peak.
std::vector<double> TWaveSignal(double height)
{
    const double pi = std::acos(-1.0);
    std::vector<double> v(6000);
    for (size_t i = 0; i < v.size(); ++i) {
        const double t = static_cast<double>(i) * 100.0 - 50000.0;
        v[i] = 0.5e-6 * std::sin(2 * pi * t / 40000.0) +
               height * std::exp(-std::pow((t - 300000.0) / 30000.0, 2) / 2);
    }
    return v;
}

} // namespace

TEST(FPmax, FindsThePositiveOrNegativeTWave)
{
    const CMyotrace engine;
    const CFPmax up = engine.FPmax(TWaveSignal(100e-6), 100, 50000, 50000, 550000);
    EXPECT_TRUE(up.found);
    EXPECT_EQ(up.type, 1);
    EXPECT_NEAR(static_cast<double>(up.time), 300000.0, 1500.0);

    const CFPmax down = engine.FPmax(TWaveSignal(-100e-6), 100, 50000, 50000, 550000);
    EXPECT_TRUE(down.found);
    EXPECT_EQ(down.type, 2);
    EXPECT_NEAR(static_cast<double>(down.time), 300000.0, 1500.0);
}

TEST(FPmax, NotFoundWithoutAnExtremumOrWithoutSamples)
{
    const CMyotrace engine;
    std::vector<double> ramp(6000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<double>(i) * 1e-8;
    const CFPmax single = engine.FPmax(ramp, 100, 50000, 50000, 550000);
    EXPECT_FALSE(single.found);
    EXPECT_EQ(single.type, 0);
    // The search window lies beyond the signal, or is empty.
    EXPECT_FALSE(engine.FPmax(TWaveSignal(100e-6), 100, 50000, 600000, 700000).found);
    EXPECT_FALSE(engine.FPmax(TWaveSignal(100e-6), 100, 50000, 300000, 200000).found);
    EXPECT_FALSE(engine.FPmax({}, 100, 50000, 0, 500000).found);
}

// The search takes the samples whose times lie from begin to end, both
// included: the same result as the search over exactly those samples cut out
// beforehand, with bounds on a sample's time, a microsecond either side of
// one, and beyond either end of the signal.
TEST(FPmax, SearchesTheSamplesFromBeginToEndIncluded)
{
    const CMyotrace engine;
    const std::vector<double> v = TWaveSignal(100e-6);
    const int64_t dt = 100;
    const int64_t t0 = 50000;
    for (const int64_t begin : {int64_t{-900000}, int64_t{-50000}, int64_t{49999}, int64_t{50000},
                                int64_t{50001}, int64_t{250050}, int64_t{299999}})
        for (const int64_t end : {int64_t{299999}, int64_t{300000}, int64_t{300001}, int64_t{360099},
                                  int64_t{549999}, int64_t{550000}, int64_t{9000000}}) {
            std::vector<double> cut;
            int64_t firstTime = 0;
            for (size_t i = 0; i < v.size(); ++i) {
                const int64_t t = static_cast<int64_t>(i) * dt - t0;
                if (t >= begin && t <= end) {
                    if (cut.empty())
                        firstTime = t;
                    cut.push_back(v[i]);
                }
            }
            const CFPmax whole = engine.FPmax(v, dt, t0, begin, end);
            const CFPmax alone = engine.FPmax(cut, dt, -firstTime, firstTime, INT64_MAX / 2);
            EXPECT_EQ(whole.found, alone.found) << begin << " to " << end;
            EXPECT_EQ(whole.type, alone.type) << begin << " to " << end;
            EXPECT_EQ(whole.time, alone.time) << begin << " to " << end;
        }
}

namespace {

// A small fall (indexes 1-2), then the Na fall from index 5 (top, 20 uV) to
// index 15 (bottom, -80 uV), which is straight between indexes 7 and 14.
std::vector<double> NaSpike()
{
    const double uV[] = {0, 3, 0, 0, 0, 20, 13, 5, -5, -15, -25, -35, -45, -55, -65, -80, -40, 0, 0, 0};
    std::vector<double> v;
    for (double x : uV)
        v.push_back(x * 1e-6);
    return v;
}

} // namespace

TEST(FPfast, MeasuresTheDeepestFallAndFitsItsSlope)
{
    struct Case
    {
        enFPfastSlopeRange range;
        double x0, x1, slope, intercept, y0, y1;
    };
    const std::vector<Case> cases = {
        // Full fall, indexes 5 to 15 (least squares worked out by hand).
        {SlopeRangeFull, -500, 500, -0.09927272727272728, -26.09090909090909, 23.54545454545455,
         -75.72727272727273},
        // Without the first and last 10 % (10 uV): indexes 7 to 14, a straight line.
        {SlopeRange10to90, -300, 400, -0.1, -25.0, 5.0, -65.0},
        // Without 30 % (30 uV) at each end: indexes 9 to 12.
        {SlopeRange30to70, -100, 200, -0.1, -25.0, -15.0, -45.0},
        // Unknown ranges count as the full fall.
        {static_cast<enFPfastSlopeRange>(7), -500, 500, -0.09927272727272728, -26.09090909090909,
         23.54545454545455, -75.72727272727273},
    };
    const CMyotrace engine;
    for (const Case& c : cases) {
        const CFPfast r = engine.FPfast(NaSpike(), 100, 1000, c.range);
        EXPECT_TRUE(r.detected);
        EXPECT_DOUBLE_EQ(r.minAmp, -80e-6);
        EXPECT_EQ(r.minTime, 500);
        EXPECT_DOUBLE_EQ(r.maxAmp, 20e-6);
        EXPECT_EQ(r.maxTime, -500);
        EXPECT_EQ(r.slopeX0, c.x0) << c.range;
        EXPECT_EQ(r.slopeX1, c.x1) << c.range;
        EXPECT_NEAR(r.slope, c.slope, 1e-12) << c.range;
        EXPECT_NEAR(r.intercept, c.intercept, 1e-9) << c.range;
        EXPECT_NEAR(r.slopeY0, c.y0, 1e-9) << c.range;
        EXPECT_NEAR(r.slopeY1, c.y1, 1e-9) << c.range;
    }
}

TEST(FPfast, TopWalkStopsBeforeIndexZeroAndEqualFallsKeepTheFirst)
{
    const CMyotrace engine;
    // Falls from index 0: the top is index 1, never index 0.
    const CFPfast fromStart = engine.FPfast({10, 5, 0, 5}, 1, 0, SlopeRangeFull);
    EXPECT_EQ(fromStart.maxTime, 1);
    EXPECT_EQ(fromStart.maxAmp, 5);
    EXPECT_EQ(fromStart.minTime, 2);
    // Two falls of the same depth: the first is measured.
    const CFPfast equal = engine.FPfast({0, 5, 0, 0, 5, 0, 0}, 10, 0, SlopeRangeFull);
    EXPECT_EQ(equal.minTime, 20);
    EXPECT_EQ(equal.maxTime, 10);
    EXPECT_EQ(equal.slope, -0.5e6);
}

// The bottom of the deepest fall, wherever it lies and however long the
// signal: the same sample as a plain scan that sums every falling run from its
// start, keeps the first of equal depths and stops at nothing else. Noisy
// signals with falls of equal depth planted in both halves and one deeper
// fall placed at random.
TEST(FPfast, BottomIsThatOfAPlainScanForAnyLength)
{
    std::mt19937_64 rng(29);
    std::normal_distribution<double> noise(0.0, 1e-6);
    for (const size_t n : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{8}, size_t{9}, size_t{100},
                           size_t{101}, size_t{9000}}) {
        for (int round = 0; round < 30; ++round) {
            std::vector<double> v(n);
            for (double& value : v)
                value = noise(rng);
            const auto plant = [&](size_t at, double depth) {
                for (size_t k = 0; k < 4 && at + k + 1 < n; ++k)
                    v[at + k + 1] = v[at + k] - depth / 4;
                if (at + 5 < n)
                    v[at + 5] = v[at + 4] + 1e-6;
            };
            if (n > 20 && round % 3 != 0) {
                // Equal falls in several parts of the signal (the search
                // splits it into up to eight): the first must be measured.
                plant(n / 4, 50e-6);
                plant(3 * n / 4, 50e-6);
                if (round % 3 == 1 && n > 100) {
                    plant(n / 8 + 7, 50e-6);
                    plant(5 * n / 8, 50e-6);
                    plant(n - 9, 50e-6);
                }
                if (round % 3 == 2)
                    plant(rng() % (n - 6), 60e-6);
            }
            size_t expected = 0;
            double best = 0.0;
            double sum = 0.0;
            for (size_t i = 0; i < n; ++i) {
                const double d = i + 1 < n ? v[i + 1] - v[i] : 0.0;
                if (!(d < 0)) {
                    if (sum < best) {
                        best = sum;
                        expected = i;
                    }
                    sum = 0.0;
                } else {
                    sum += d;
                }
            }
            const CFPfast r = CMyotrace().FPfast(v, 100, 0, SlopeRangeFull);
            ASSERT_EQ(r.minTime, static_cast<int64_t>(expected) * 100) << n << " samples, round " << round;
            ASSERT_EQ(r.minAmp, best < 0 ? v[expected] : 0.0) << n << " samples, round " << round;
        }
    }
}

TEST(FPfast, EmptySignalGivesTheZeroedRecord)
{
    const CFPfast r = CMyotrace().FPfast({}, 100, 0, SlopeRange10to90);
    EXPECT_FALSE(r.detected);
    EXPECT_EQ(r.slope, 0.0);
    EXPECT_EQ(r.minAmp, 0.0);
    EXPECT_EQ(r.maxAmp, 0.0);
    EXPECT_EQ(r.minTime, 0);
    EXPECT_EQ(r.maxTime, 0);
    EXPECT_EQ(r.slopeX1, 0.0);
}
