#include <gtest/gtest.h>

#include <random>

#include "EngineRecorder.h"
#include "ReferenceChannel.h"

namespace {

constexpr int64_t kInterval = 100;

// Single-sample dips of 100 steps below 1000 at the given sample numbers.
std::vector<uint16_t> Dips(size_t length, std::initializer_list<int> dips)
{
    Trace trace(length, 1000);
    for (int n : dips)
        trace.Set(n, {900});
    return trace.v;
}

void SetUpChannel(CMyotrace& engine, int channel, int64_t interval = kInterval, int64_t riseTimeMax = 700,
                  int64_t deadTime = 10000)
{
    engine.SetSignal(channel, interval, 1000, 0.5);
    engine.SetFPfastDetector(channel, -30.0, 0, riseTimeMax, deadTime);
    engine.SetFPAverager(channel, 1000, 3000);
}

std::vector<Peak> PeaksAt(int channel, int64_t interval, std::initializer_list<int> samples)
{
    std::vector<Peak> peaks;
    for (int n : samples)
        peaks.push_back({channel, n * interval, 900});
    return peaks;
}

} // namespace

TEST(Myotrace, UndeclaredChannelsAreIgnored)
{
    CMyotrace engine;
    EngineRecorder recorder;
    recorder.Attach(engine);
    engine.SetChannels({1});
    SetUpChannel(engine, 1);
    SetUpChannel(engine, 2); // not declared: nothing happens
    const std::vector<uint16_t> samples = Dips(1000, {200, 500});
    engine.NewRawData(2, samples.data(), 1000);
    EXPECT_TRUE(recorder.peaks.empty());
    EXPECT_TRUE(recorder.averages.empty());
    engine.NewRawData(1, samples.data(), 1000);
    EXPECT_EQ(recorder.peaks, PeaksAt(1, kInterval, {200, 500}));
}

// Declaring channels again keeps every existing channel with its settings and
// history: a fall that straddles the call is still found.
TEST(Myotrace, SetChannelsKeepsExistingChannels)
{
    CMyotrace engine;
    EngineRecorder recorder;
    recorder.Attach(engine);
    engine.SetChannels({4});
    SetUpChannel(engine, 4);
    Trace trace(1000, 1000);
    trace.Set(300, {950, 900, 880, 950});
    engine.NewRawData(4, trace.v.data(), 301);
    engine.SetChannels({5});
    engine.SetChannels({4, 5});
    SetUpChannel(engine, 5);
    engine.NewRawData(4, trace.v.data() + 301, 699);
    engine.NewRawData(5, trace.v.data(), 1000);
    EXPECT_EQ(recorder.peaks, (std::vector<Peak>{{4, 30200, 880}, {5, 30200, 880}}));
    ASSERT_EQ(recorder.averages.size(), 2u);
    EXPECT_EQ(recorder.averages[0].channel, 4);
    EXPECT_EQ(recorder.averages[1].channel, 5);
}

TEST(Myotrace, ResetStartsEveryChannelAtTimeInterval)
{
    CMyotrace engine;
    EngineRecorder recorder;
    recorder.Attach(engine);
    engine.SetChannels({1, 2});
    SetUpChannel(engine, 1);
    SetUpChannel(engine, 2);
    const std::vector<uint16_t> samples = Dips(1000, {150, 400});
    engine.NewRawData(1, samples.data(), 1000);
    engine.NewRawData(2, samples.data(), 600);
    engine.Reset();
    recorder.peaks.clear();
    // The dead time counts from time 0 again: a dip at sample 100 is ignored.
    const std::vector<uint16_t> again = Dips(1000, {100, 150, 400});
    engine.NewRawData(2, again.data(), 1000);
    engine.NewRawData(1, again.data(), 1000);
    std::vector<Peak> expected = PeaksAt(2, kInterval, {150, 400});
    for (const Peak& p : PeaksAt(1, kInterval, {150, 400}))
        expected.push_back(p);
    EXPECT_EQ(recorder.peaks, expected);
}

TEST(Myotrace, DataHandlerCanBeReplacedOrCleared)
{
    CMyotrace engine;
    EngineRecorder first;
    EngineRecorder second;
    engine.SetChannels({1});
    SetUpChannel(engine, 1);
    const std::vector<uint16_t> samples = Dips(1000, {200, 500});
    engine.NewRawData(1, samples.data(), 1000); // no handler yet: results are dropped
    first.Attach(engine);
    engine.NewRawData(1, samples.data(), 1000);
    second.Attach(engine);
    engine.NewRawData(1, samples.data(), 1000);
    engine.SetDataHandler(nullptr, &first);
    engine.NewRawData(1, samples.data(), 1000);
    EXPECT_EQ(first.PeakTimes(), (std::vector<int64_t>{120000, 150000}));
    EXPECT_EQ(second.PeakTimes(), (std::vector<int64_t>{220000, 250000}));
    // Both Na peaks lie in one block: only the first is averaged.
    EXPECT_EQ(first.averages.size(), 1u);
    EXPECT_EQ(second.averages.size(), 1u);
    EXPECT_EQ(first.others + second.others, 0);
}

// A block longer than the ring (10 samples at 6 s per sample) goes in as
// consecutive blocks; samples before SetSignal have no time base and are dropped.
TEST(Myotrace, BlocksLongerThanTheRingAreSplitAndBlocksWithoutSignalDropped)
{
    constexpr int64_t slow = 6000000;
    const std::vector<uint16_t> samples = Dips(25, {5, 15, 22});
    for (const std::vector<int>& blocks : std::vector<std::vector<int>>{{25}, {10}, {1}, {11, 14}}) {
        CMyotrace engine;
        EngineRecorder recorder;
        recorder.Attach(engine);
        engine.SetChannels({1});
        engine.NewRawData(1, samples.data(), 25);
        EXPECT_TRUE(recorder.peaks.empty());
        SetUpChannel(engine, 1, slow, slow, 0); // window 1, no dead time
        FeedInBlocks(engine, 1, samples, blocks);
        EXPECT_EQ(recorder.peaks, PeaksAt(1, slow, {5, 15, 22})) << blocks.front();
    }
}

// A block of the ring's whole capacity overwrites the sample before it; the
// block's first difference must still be taken against that sample. Here the
// overwriting value (1100, sample 13) differs from the true predecessor (1000,
// sample 3): taking it would fake a fall of 100 at sample 4.
TEST(Myotrace, FullCapacityBlockKeepsItsPredecessor)
{
    constexpr int64_t slow = 6000000; // the ring holds 10 samples
    Trace trace(30, 1000);
    for (int n = 13; n <= 30; ++n)
        trace.Set(n, {1100});
    trace.Set(20, {1000}); // one true fall, at sample 20
    for (const std::vector<int>& blocks : std::vector<std::vector<int>>{{3, 10}, {10}, {7, 10}, {30}}) {
        CMyotrace engine;
        EngineRecorder recorder;
        recorder.Attach(engine);
        engine.SetChannels({1});
        engine.SetSignal(1, slow, 1000, 0.5);
        engine.SetFPfastDetector(1, -30.0, 0, slow, 0); // window 1, no dead time
        FeedInBlocks(engine, 1, trace.v, blocks);
        EXPECT_EQ(recorder.peaks, (std::vector<Peak>{{1, 20 * slow, 1000}})) << blocks.front();
    }
}

// A pre-peak time longer than the ring holds cannot be averaged: the beat is
// skipped instead of reading outside the history. Fed sample by sample, the
// ring (10 samples) holds samples 22 to 31 when the dip at sample 30 is
// reported (on sample 31).
TEST(Myotrace, WindowStartingBeforeTheHeldHistoryIsSkipped)
{
    constexpr int64_t slow = 6000000;
    const std::vector<uint16_t> samples = Dips(40, {30});
    struct Case
    {
        int preSamples;
        size_t averages;
    };
    for (const Case& c : {Case{8, 1}, Case{9, 0}, Case{20, 0}}) {
        CMyotrace engine;
        EngineRecorder recorder;
        recorder.Attach(engine);
        engine.SetChannels({1});
        SetUpChannel(engine, 1, slow, slow, 0);
        engine.SetFPAverager(1, c.preSamples * slow, (c.preSamples + 2) * slow);
        FeedInBlocks(engine, 1, samples, {1});
        EXPECT_EQ(recorder.PeakTimes(), (std::vector<int64_t>{30 * slow}));
        ASSERT_EQ(recorder.averages.size(), c.averages) << c.preSamples;
        if (c.averages == 1) {
            // Samples 22 to 31 in volts: (value - 1000) * 0.5.
            std::vector<double> expected(10, 0.0);
            expected[8] = -50.0;
            EXPECT_EQ(recorder.averages[0].data, expected);
        }
    }
}

namespace {

// A long noisy recording: slow baseline wander, noise, and beats at irregular
// intervals with falls of random depth and length, some with flat bottoms.
std::vector<uint16_t> NoisyRecording(size_t length, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 4.0);
    std::uniform_int_distribution<int> beatGap(6000, 14000);
    std::uniform_int_distribution<int> depth(20, 300);
    std::uniform_int_distribution<int> fallLength(1, 6);
    std::uniform_int_distribution<int> flat(0, 2);
    std::vector<double> v(length);
    const double pi = std::acos(-1.0);
    for (size_t i = 0; i < length; ++i)
        v[i] = 30000.0 + 50.0 * std::sin(2 * pi * static_cast<double>(i) / 170000.0) + noise(random);
    for (size_t beat = static_cast<size_t>(beatGap(random)); beat + 100 < length; beat += beatGap(random)) {
        const int d = depth(random);
        const int fall = fallLength(random);
        const int bottom = flat(random);
        size_t i = beat;
        for (int k = 1; k <= fall; ++k)
            v[i++] -= d * k / fall;
        for (int k = 0; k < bottom; ++k)
            v[i++] -= d;
        for (int k = 1; k <= 20; ++k)
            v[i++] -= d - d * k / 20;
    }
    std::vector<uint16_t> samples(length);
    for (size_t i = 0; i < length; ++i)
        samples[i] = static_cast<uint16_t>(std::lround(v[i]));
    return samples;
}

struct EquivalenceCase
{
    const char* name;
    bool autoAdjust;
    double amplitudeOrFactor; // volts (fixed) or factor (auto-adjust)
    int64_t riseTimeMax;
    int64_t deadTime;
    int64_t prePeak;
    int64_t averageTime;
};

} // namespace

// The engine reads the ring by stepping indexes and keeps the detector's window
// sum running; the plain reference reads every sample by time and re-sums the
// window. On 130 s of noisy signal (the ring wraps twice), fed in random block
// lengths from 1 sample to the ring's capacity (and blocks of exactly the
// capacity) with a reset in between, every
// Na peak and every average must come out identical, bit for bit.
TEST(Myotrace, MatchesThePlainReferenceBitForBit)
{
    const std::vector<EquivalenceCase> cases = {
        {"Corvane defaults", true, -10.0, 700, 10000, 50000, 600000},
        {"fixed threshold", false, -30 * 0.25e-6, 700, 10000, 50000, 600000},
        {"sensitive learned threshold", true, -2.0, 700, 2000, 1000, 30000},
        {"zero threshold", false, 0.0, 300, 500, 200, 700},
        // A window of 50 samples, longer than many blocks, and no dead time:
        // the detector's skipping ahead starts and ends everywhere.
        {"long window, no dead time", false, -40 * 0.25e-6, 5000, 0, 200, 700},
    };
    const std::vector<uint16_t> recording = NoisyRecording(1300000, 77);
    for (const EquivalenceCase& c : cases) {
        ReferenceChannel reference(kInterval, 30000, 0.25e-6);
        CMyotrace engine;
        EngineRecorder recorder;
        recorder.Attach(engine);
        engine.SetChannels({9});
        engine.SetSignal(9, kInterval, 30000, 0.25e-6);
        if (c.autoAdjust) {
            engine.SetFPfastDetector(9, c.amplitudeOrFactor, 1000000, 100, c.riseTimeMax, c.deadTime);
            reference.SetAutoAdjust(c.amplitudeOrFactor, 1000000, c.riseTimeMax, c.deadTime);
        } else {
            engine.SetFPfastDetector(9, c.amplitudeOrFactor, 100, c.riseTimeMax, c.deadTime);
            reference.SetFixed(c.amplitudeOrFactor, c.riseTimeMax, c.deadTime);
        }
        engine.SetFPAverager(9, c.prePeak, c.averageTime);
        reference.SetAverager(c.prePeak, c.averageTime);

        std::mt19937 random(5);
        std::uniform_int_distribution<int> kind(0, 9);
        std::uniform_int_distribution<int> small(1, 20);
        std::uniform_int_distribution<int> medium(21, 30000);
        std::uniform_int_distribution<int> large(30001, 600000);
        for (int pass = 0; pass < 2; ++pass) {
            size_t done = pass == 0 ? 0 : 400000; // the second recording is shorter
            while (done < recording.size()) {
                const int k = kind(random);
                int n = k < 4 ? small(random) : k < 8 ? medium(random) : k < 9 ? large(random) : 600000;
                n = static_cast<int>(std::min<size_t>(static_cast<size_t>(n), recording.size() - done));
                engine.NewRawData(9, recording.data() + done, n);
                reference.Feed(recording.data() + done, n);
                done += static_cast<size_t>(n);
            }
            engine.Reset();
            reference.Reset();
        }

        std::vector<Peak> expectedPeaks;
        std::vector<EngineRecorder::Average> expectedAverages;
        for (const ReferenceChannel::Result& r : reference.results) {
            if (r.isPeak)
                expectedPeaks.push_back({9, r.time, r.amplitude});
            else
                expectedAverages.push_back({9, r.count, r.data, expectedPeaks.size()});
        }
        EXPECT_GT(expectedPeaks.size(), 100u) << c.name;
        EXPECT_GT(expectedAverages.size(), 10u) << c.name;
        EXPECT_EQ(recorder.peaks, expectedPeaks) << c.name;
        ASSERT_EQ(recorder.averages.size(), expectedAverages.size()) << c.name;
        for (size_t i = 0; i < expectedAverages.size(); ++i) {
            EXPECT_EQ(recorder.averages[i].count, expectedAverages[i].count) << c.name << " " << i;
            EXPECT_EQ(recorder.averages[i].peaksBefore, expectedAverages[i].peaksBefore)
                << c.name << " " << i;
            EXPECT_EQ(recorder.averages[i].data, expectedAverages[i].data) << c.name << " " << i;
        }
    }
}

// The final average can be taken from the engine once, instead of copied at
// every beat: it is the last average sent, bit for bit, also while the next
// window is still open, and nothing after a reset.
TEST(Myotrace, FinalAverageIsTheLastOneSent)
{
    const std::vector<uint16_t> recording = NoisyRecording(300000, 12);
    struct Channel
    {
        Channel()
        {
            recorder.Attach(engine);
            engine.SetChannels({4});
            engine.SetSignal(4, kInterval, 30000, 0.25e-6);
            engine.SetFPfastDetector(4, -30 * 0.25e-6, 100, 700, 10000);
            engine.SetFPAverager(4, 5000, 60000); // from 50 samples before the peak, 600 samples
        }
        CMyotrace engine;
        EngineRecorder recorder;
    };
    Channel whole;
    const std::vector<double> untouched = {7.0};
    std::vector<double> average = untouched;
    EXPECT_EQ(whole.engine.GetFPAverage(4, average), 0);
    EXPECT_EQ(average, untouched) << "no average yet: left as it was";
    FeedInBlocks(whole.engine, 4, recording, {997});
    ASSERT_GT(whole.recorder.peaks.size(), 10u);

    // Up to 100 samples after the sixth peak: its window is open.
    const auto cut = static_cast<size_t>(whole.recorder.peaks[5].time / kInterval + 100);
    Channel part;
    FeedInBlocks(part.engine, 4, std::vector<uint16_t>(recording.begin(), recording.begin() + cut), {997});
    ASSERT_EQ(part.recorder.peaks.size(), 6u);
    ASSERT_EQ(part.recorder.averages.size(), 5u);
    EXPECT_EQ(part.engine.GetFPAverage(4, average), 5);
    EXPECT_EQ(average, part.recorder.averages.back().data);

    EXPECT_EQ(whole.engine.GetFPAverage(4, average), whole.recorder.averages.back().count);
    EXPECT_EQ(average, whole.recorder.averages.back().data);
    average = untouched;
    EXPECT_EQ(whole.engine.GetFPAverage(5, average), 0) << "a channel that was not declared";
    EXPECT_EQ(average, untouched);
    whole.engine.Reset();
    EXPECT_EQ(whole.engine.GetFPAverage(4, average), 0);
    EXPECT_EQ(average, untouched);
}
