#include <gtest/gtest.h>

#include <random>
#include <string>

#include "EngineRecorder.h"

namespace {

constexpr int kChannel = 7;
constexpr int64_t kInterval = 100; // 10 kHz, times in microseconds

// One channel, AD factor 0.5 V per step so that amplitudes map exactly to AD
// steps; window 7 samples (700), dead time 100 samples (10000).
struct DetectorEngine
{
    explicit DetectorEngine(double amplitude = -30.0)
    {
        recorder.Attach(engine);
        engine.SetChannels({kChannel});
        engine.SetSignal(kChannel, kInterval, 0, 0.5);
        engine.SetFPfastDetector(kChannel, amplitude, 100, 700, 10000);
    }
    CMyotrace engine;
    EngineRecorder recorder;
};

std::vector<int64_t> Times(std::initializer_list<int> sampleNumbers)
{
    std::vector<int64_t> times;
    for (int n : sampleNumbers)
        times.push_back(n * kInterval);
    return times;
}

// 70 s of baseline with noise of at most +-3 steps and a spike every second:
// offsets -30, -70, -100, -60, -30, -10 from the sample number on; the bottom
// (third sample) is the only minimum, whatever the noise.
struct SpikeTrain
{
    SpikeTrain() : trace(700000, 2000)
    {
        std::mt19937 random(1234);
        std::uniform_int_distribution<int> noise(-3, 3);
        for (uint16_t& s : trace.v)
            s = static_cast<uint16_t>(s + noise(random));
        for (int k = 0; k < 70; ++k) {
            const int start = 10000 * k + 123;
            trace.Add(start, {-30, -70, -100, -60, -30, -10});
            expected.push_back({kChannel, (start + 2) * kInterval, trace.At(start + 2)});
        }
    }
    Trace trace;
    std::vector<Peak> expected;
};

} // namespace

// Every spike is found at its bottom, whatever the block lengths: single
// samples, blocks that end on the trigger sample so the fall is followed into
// the next block, odd sizes, and blocks of the ring's full capacity (60 s),
// which also takes the stream past the ring's first wrap.
TEST(FPfastDetector, FindsEverySpikeOfANoisyTrainForAnyBlockLengths)
{
    static const SpikeTrain train;
    const std::vector<std::vector<int>> patterns = {
        {1}, {7}, {124, 10000}, {125, 10000}, {3, 999, 10007, 4096}, {600000}, {599999, 2},
    };
    for (const auto& blocks : patterns) {
        DetectorEngine d;
        FeedInBlocks(d.engine, kChannel, train.trace.v, blocks);
        EXPECT_EQ(d.recorder.peaks, train.expected) << "first block " << blocks.front();
    }
}

struct ShapeCase
{
    std::string name;
    double amplitude;                                      // threshold in volts (0.5 V per step)
    std::vector<std::pair<int, std::vector<int>>> samples; // values from a sample number on
    std::vector<Peak> expected;
};

class FPfastShape : public testing::TestWithParam<ShapeCase>
{
};

// Flat baseline of 1000 with hand-made shapes; window 7, dead time 100 samples.
TEST_P(FPfastShape, ReportsTheBottomByTheTieAndTriggerRules)
{
    const ShapeCase& c = GetParam();
    Trace trace(1000, 1000);
    for (const auto& [n, values] : c.samples) {
        int i = n;
        for (int value : values)
            trace.Set(i++, {value});
    }
    for (int blockLength : {1000, 1, 3}) {
        DetectorEngine d(c.amplitude);
        FeedInBlocks(d.engine, kChannel, trace.v, {blockLength});
        EXPECT_EQ(d.recorder.peaks, c.expected) << "blocks of " << blockLength;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FPfastShape,
    testing::Values(
        // Following a fall forward, an equal value moves the peak later.
        ShapeCase{
            "ForwardTieTakesTheLatest", -30.0, {{200, {950, 900, 880, 880, 950}}}, {{kChannel, 20300, 880}}},
        // The first sample after the first dead time (t = 10100) already
        // rises, but the window still holds a fall of 80: walking back, an
        // equal value moves the peak earlier.
        ShapeCase{"WalkBackTakesTheEarliest",
                  -30.0,
                  {{95, {900, 880, 880, 890, 900, 910, 920, 930, 940, 950, 960, 970}}},
                  {{kChannel, 9600, 880}}},
        // The window sum falls below the threshold when a jump up leaves the
        // window, on a sample with a zero difference: reported right there.
        ShapeCase{"ZeroDifferenceTriggerIsReportedAtTheTrigger",
                  -30.0,
                  {{301, {1100, 1030, 1030, 1030, 1030, 1030, 1030, 1030}}},
                  {{kChannel, 30800, 1030}}},
        // A window sum equal to the threshold does not trigger.
        ShapeCase{"FallEqualToTheThresholdIsIgnored", -30.0, {{300, {940, 940, 940, 940}}}, {}},
        ShapeCase{
            "FallBeyondTheThresholdTriggers", -30.0, {{300, {939, 939, 939, 939}}}, {{kChannel, 30300, 939}}},
        // -30.45 V / 0.5 V per step = -60.9 steps, truncated toward zero to -60.
        ShapeCase{"ThresholdTruncatesTowardZero", -30.45, {{300, {940, 940, 940}}}, {}},
        ShapeCase{"TruncatedThresholdStillTriggers", -30.45, {{300, {939}}}, {{kChannel, 30000, 939}}}),
    [](const testing::TestParamInfo<ShapeCase>& info) { return info.param.name; });

struct DeadTimeCase
{
    std::vector<int> dips;     // sample numbers of single-sample dips of 100 steps
    std::vector<int> detected; // sample numbers expected as Na peaks
};

// The dead time (100 samples) runs from time 0 after a reset and from every
// detection, and blocks strictly: a sample exactly 10000 after the last
// detection is not examined.
TEST(FPfastDetector, DeadTimeBlocksTriggersStrictly)
{
    const std::vector<DeadTimeCase> cases = {
        {{100}, {}},
        {{101}, {101}},
        {{200, 250, 300}, {200}},
        {{200, 301}, {200, 301}},
        {{200, 250, 400}, {200, 400}},
    };
    for (const DeadTimeCase& c : cases) {
        Trace trace(1000, 1000);
        for (int n : c.dips)
            trace.Set(n, {900});
        DetectorEngine d;
        FeedInBlocks(d.engine, kChannel, trace.v, {1000});
        std::vector<int64_t> expected;
        for (int n : c.detected)
            expected.push_back(n * kInterval);
        EXPECT_EQ(d.recorder.PeakTimes(), expected) << "first dip at " << c.dips.front();
    }
}

// With a positive threshold a flat signal "falls below" it everywhere: one
// detection on the first sample after every dead time.
TEST(FPfastDetector, PositiveThresholdTriggersOnAFlatSignal)
{
    DetectorEngine d(5.0);
    FeedInBlocks(d.engine, kChannel, Trace(350, 1000).v, {350});
    EXPECT_EQ(d.recorder.PeakTimes(), Times({101, 202, 303}));
}

// The walk back may reach into the previous block.
TEST(FPfastDetector, WalkBackReadsSamplesOfEarlierBlocks)
{
    Trace trace(1000, 1000);
    trace.Set(95, {900, 880, 880, 890, 900, 910, 920, 930, 940, 950, 960, 970});
    for (int firstBlock : {96, 97, 99, 100}) {
        DetectorEngine d;
        FeedInBlocks(d.engine, kChannel, trace.v, {firstBlock, 1000});
        EXPECT_EQ(d.recorder.peaks, (std::vector<Peak>{{kChannel, 9600, 880}})) << firstBlock;
    }
}

// A stream of one sample has no difference at all; the next block's first
// difference is taken against that sample, read back from the ring.
TEST(FPfastDetector, FirstDifferenceIsBetweenSamplesOneAndTwo)
{
    DetectorEngine d;
    d.engine.SetFPfastDetector(kChannel, -30.0, 100, 100, 0); // window 1, no dead time
    Trace trace(10, 1000);
    trace.Set(2, {900});
    FeedInBlocks(d.engine, kChannel, trace.v, {1, 9});
    EXPECT_EQ(d.recorder.peaks, (std::vector<Peak>{{kChannel, 200, 900}}));
}

namespace {

// 3 s of baseline 1000 +- 2 (alternating) with one far outlier at sample 5000,
// which the 3-sd clip removes: learned threshold -10 * 2.0 = -20 steps (without
// the clip it would be about -800). Dips: 30 steps at 3000 (inside the learning
// second), 10500 and 20000; 15 steps at 25000 (never above the threshold).
Trace LearningTrace()
{
    Trace trace(30000, 1000);
    for (size_t i = 0; i < trace.v.size(); ++i)
        trace.v[i] = static_cast<uint16_t>(i % 2 ? 1002 : 998);
    trace.Set(5000, {9000});
    trace.Add(3000, {-30});
    trace.Add(10500, {-30});
    trace.Add(20000, {-30});
    trace.Add(25000, {-15});
    return trace;
}

void SetUpLearning(CMyotrace& engine)
{
    engine.SetChannels({kChannel});
    engine.SetSignal(kChannel, kInterval, 0, 0.5);
    engine.SetFPfastDetector(kChannel, -10.0, 1000000, 100, 700, 10000);
}

} // namespace

// Nothing is detected before one second of signal has been learned from, and
// the rest of the block in which learning completes is not examined.
TEST(FPfastDetector, LearnsTheThresholdFromTheFirstSecond)
{
    struct Case
    {
        std::vector<int> blocks;
        std::vector<int> detected;
    };
    const std::vector<Case> cases = {
        {{1}, {10500, 20000}}, {{10000}, {10500, 20000}},     {{10001}, {10500, 20000}},
        {{15000}, {20000}},    {{9999, 501, 10000}, {20000}}, // learning ends on the first sample of the
                                                              // block holding 10500
    };
    const Trace trace = LearningTrace();
    for (const Case& c : cases) {
        CMyotrace engine;
        EngineRecorder recorder;
        recorder.Attach(engine);
        SetUpLearning(engine);
        FeedInBlocks(engine, kChannel, trace.v, c.blocks);
        std::vector<int64_t> expected;
        for (int n : c.detected)
            expected.push_back(n * kInterval);
        EXPECT_EQ(recorder.PeakTimes(), expected) << "first block " << c.blocks.front();
    }
}

// A reset keeps the learned threshold: the next recording is examined from
// its start (after the first dead time), and a new set-up learns again. In the
// second pass the outlier is no longer inside the learning time: when it leaves
// the window (sample 5007) the window holds a fall of 8002 steps.
TEST(FPfastDetector, LearnedThresholdOutlivesAResetButNotASetUp)
{
    const Trace trace = LearningTrace();
    CMyotrace engine;
    EngineRecorder recorder;
    recorder.Attach(engine);
    SetUpLearning(engine);
    FeedInBlocks(engine, kChannel, trace.v, {15000});
    EXPECT_EQ(recorder.PeakTimes(), Times({20000}));

    recorder.peaks.clear();
    engine.Reset();
    FeedInBlocks(engine, kChannel, trace.v, {15000});
    EXPECT_EQ(recorder.PeakTimes(), Times({3000, 5007, 10500, 20000}));

    recorder.peaks.clear();
    SetUpLearning(engine); // SetSignal resets the ring, the set-up starts learning again
    engine.Reset();
    FeedInBlocks(engine, kChannel, trace.v, {15000});
    EXPECT_EQ(recorder.PeakTimes(), Times({20000}));
}
