#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CNotifyResult.h"
#include "EngineRecorder.h"

namespace {

constexpr int kChannel = 5;
constexpr int64_t kInterval = 100;
constexpr uint16_t kZero = 2000;
constexpr double kFactor = 0.25; // volts per AD step; exact in binary
constexpr int kPre = 10;         // samples before each Na peak

// Baseline 2000 with a pattern below the detector's threshold, so that the
// windows differ, and single-sample dips of 100 steps, each detected exactly at
// its sample (sample n has the time n * interval).
Trace LongTrace(size_t length, std::initializer_list<int> dips)
{
    Trace trace(length, kZero);
    for (size_t i = 0; i < length; ++i)
        trace.v[i] = static_cast<uint16_t>(kZero - 6 + static_cast<int>((i * 5) % 13));
    for (int n : dips)
        trace.Add(n, {-100});
    return trace;
}

// Per sample the mean over the windows (first sample, length) that reach it, in volts.
struct Window
{
    int first;
    int length;
};
std::vector<double> MeanOf(const Trace& trace, const std::vector<Window>& windows, int samples)
{
    std::vector<double> mean(static_cast<size_t>(samples), 0.0);
    for (int i = 0; i < samples; ++i) {
        int count = 0;
        for (const Window& w : windows) {
            if (i < w.length) {
                mean[static_cast<size_t>(i)] += (trace.At(w.first + i) - kZero) * kFactor;
                ++count;
            }
        }
        mean[static_cast<size_t>(i)] /= count;
    }
    return mean;
}

struct LongEngine
{
    explicit LongEngine(int64_t maxTime, int pre = kPre, uint16_t zero = kZero)
    {
        recorder.Attach(engine);
        engine.SetChannels({kChannel});
        engine.SetSignal(kChannel, kInterval, zero, kFactor);
        engine.SetFPfastDetector(kChannel, -15.0, 100, 700, 10000); // -60 steps, 100 samples dead time
        engine.SetFPAverager(kChannel, pre * kInterval, 3000);
        engine.SetFPLongAverager(kChannel, pre * kInterval, maxTime);
    }
    CMyotrace engine;
    EngineRecorder recorder;
};

} // namespace

// Each beat's window runs from 10 samples before its Na peak to 10 samples
// before the next; the average is as long as the shortest window (a window
// shorter than half the median does not count) and holds the last beat's open
// window only when that reaches this length. Any block lengths give the same.
// (The open window runs to the last sample: first + length - 1 = the trace's length.)
TEST(FPLongAverager, EveryBeatUpToTheNextBeat)
{
    struct Case
    {
        const char* what;
        size_t length;
        std::vector<int> dips;
        int64_t maxTime;
        std::vector<Window> windows; // expected, first sample number and length
        int samples;
        int pre = kPre;
    };
    const std::vector<Case> cases = {
        {"last window long enough",
         1000,
         {200, 450, 720},
         2000000,
         {{190, 250}, {440, 270}, {710, 291}},
         250},
        {"last window cut off by the end", 900, {200, 450, 720}, 2000000, {{190, 250}, {440, 270}}, 250},
        {"double detection does not shorten it",
         1300,
         {200, 320, 600, 880},
         2000000,
         {{190, 120}, {310, 280}, {590, 280}, {870, 431}},
         280},
        {"windows capped at the longest time",
         1000,
         {200, 450, 720},
         20000,
         {{190, 200}, {440, 200}, {710, 200}},
         200},
        {"one beat only", 600, {200}, 2000000, {{190, 411}}, 411},
        // A window must start at or after the first sample (time = interval), as the averager's.
        {"first beat too early for its pre-peak part",
         1000,
         {101, 400, 700},
         2000000,
         {{299, 300}, {599, 402}},
         300,
         101},
    };
    for (const Case& c : cases) {
        Trace trace = LongTrace(c.length, {});
        for (int n : c.dips)
            trace.Add(n, {-100});
        for (const std::vector<int>& blocks : {std::vector<int>{100000}, std::vector<int>{1},
                                               std::vector<int>{17}, std::vector<int>{205, 100, 300}}) {
            LongEngine e(c.maxTime, c.pre);
            FeedInBlocks(e.engine, kChannel, trace.v, blocks);
            const std::string what = std::string(c.what) + ", first block " + std::to_string(blocks[0]);
            ASSERT_EQ(e.recorder.PeakTimes().size(), c.dips.size()) << what;
            std::vector<double> average{1.0};
            EXPECT_EQ(e.engine.GetFPLongAverage(kChannel, average), static_cast<int>(c.windows.size()))
                << what;
            const std::vector<double> expected = MeanOf(trace, c.windows, c.samples);
            ASSERT_EQ(average.size(), expected.size()) << what;
            for (size_t i = 0; i < average.size(); ++i)
                ASSERT_NEAR(average[i], expected[i], 1e-9) << what << " sample " << i;
        }
    }
}

// A last window too short for the average is not in it (the average would
// step where it ends), but is handed out as the average of one beat more over
// the samples it reaches; with a long enough last window there is none.
TEST(FPLongAverager, ShortLastWindowGivesTheAverageOfOneBeatMore)
{
    const Trace cut = LongTrace(900, {200, 450, 720}); // last window: samples 710-900, 191 long
    LongEngine e(2000000);
    FeedInBlocks(e.engine, kChannel, cut.v, {64});
    std::vector<double> average, moreBeats{1.0};
    ASSERT_EQ(e.engine.GetFPLongAverage(kChannel, average, &moreBeats), 2);
    const std::vector<double> expected = MeanOf(cut, {{190, 250}, {440, 270}, {710, 191}}, 191);
    ASSERT_EQ(average.size(), 250u);
    ASSERT_EQ(moreBeats.size(), expected.size());
    for (size_t i = 0; i < moreBeats.size(); ++i)
        ASSERT_NEAR(moreBeats[i], expected[i], 1e-9) << "sample " << i;

    const Trace whole = LongTrace(1000, {200, 450, 720}); // last window long enough: in the average
    LongEngine w(2000000);
    FeedInBlocks(w.engine, kChannel, whole.v, {64});
    EXPECT_EQ(w.engine.GetFPLongAverage(kChannel, average, &moreBeats), 3);
    EXPECT_TRUE(moreBeats.empty());
}

// More windows than 32-bit sums of 16-bit samples near full scale hold
// (65535 of them): the average stays exact.
TEST(FPLongAverager, ManyWindowsOfLargeSamples)
{
    constexpr int kBeats = 66000;
    constexpr int kSpacing = 150; // samples between Na peaks, above the detector's dead time
    constexpr uint16_t kHighZero = 60000;
    Trace trace(static_cast<size_t>(kBeats + 1) * kSpacing, 0);
    for (size_t i = 0; i < trace.v.size(); ++i)
        trace.v[i] = static_cast<uint16_t>(65400 - 6 + static_cast<int>((i * 5) % 13));
    std::vector<Window> windows;
    for (int b = 1; b <= kBeats; ++b) {
        trace.Add(b * kSpacing, {-100});
        windows.push_back({b * kSpacing - kPre, kSpacing});
    }
    LongEngine e(2000000, kPre, kHighZero);
    FeedInBlocks(e.engine, kChannel, trace.v, {1000});
    ASSERT_EQ(e.recorder.PeakTimes().size(), static_cast<size_t>(kBeats));

    std::vector<double> average;
    ASSERT_EQ(e.engine.GetFPLongAverage(kChannel, average), kBeats);
    ASSERT_EQ(average.size(), static_cast<size_t>(kSpacing));
    for (int i = 0; i < kSpacing; ++i) {
        int64_t sum = 0;
        for (const Window& w : windows)
            sum += trace.At(w.first + i);
        const double expected = (static_cast<double>(sum) / kBeats - kHighZero) * kFactor;
        ASSERT_NEAR(average[static_cast<size_t>(i)], expected, 1e-9) << "sample " << i;
    }
}

// The long average changes nothing of the engine's own average and results;
// after a Reset it starts over; without it (or for an undeclared channel) the
// engine reports none.
TEST(FPLongAverager, LeavesTheAverageAloneAndResets)
{
    const Trace trace = LongTrace(1000, {200, 450, 720});
    LongEngine with(2000000);
    CMyotrace plain;
    EngineRecorder plainRecorder;
    plainRecorder.Attach(plain);
    plain.SetChannels({kChannel});
    plain.SetSignal(kChannel, kInterval, kZero, kFactor);
    plain.SetFPfastDetector(kChannel, -15.0, 100, 700, 10000);
    plain.SetFPAverager(kChannel, kPre * kInterval, 3000);
    FeedInBlocks(with.engine, kChannel, trace.v, {64});
    FeedInBlocks(plain, kChannel, trace.v, {64});
    EXPECT_EQ(with.recorder.PeakTimes(), plainRecorder.PeakTimes());
    ASSERT_EQ(with.recorder.averages.size(), plainRecorder.averages.size());
    for (size_t k = 0; k < plainRecorder.averages.size(); ++k)
        EXPECT_EQ(with.recorder.averages[k].data, plainRecorder.averages[k].data);

    std::vector<double> average;
    EXPECT_EQ(plain.GetFPLongAverage(kChannel, average), 0);
    EXPECT_TRUE(average.empty());
    EXPECT_EQ(with.engine.GetFPLongAverage(kChannel + 1, average), 0);

    // After a Reset only the new recording counts: one beat, its window to the end.
    with.engine.Reset();
    const Trace second = LongTrace(500, {300});
    FeedInBlocks(with.engine, kChannel, second.v, {128});
    ASSERT_EQ(with.engine.GetFPLongAverage(kChannel, average), 1);
    const std::vector<double> expected = MeanOf(second, {{290, 211}}, 211);
    ASSERT_EQ(average.size(), expected.size());
    for (size_t i = 0; i < average.size(); ++i)
        ASSERT_NEAR(average[i], expected[i], 1e-9) << "sample " << i;

    // Turned off: nothing is kept.
    with.engine.SetFPLongAverager(kChannel, kPre * kInterval, 0);
    FeedInBlocks(with.engine, kChannel, second.v, {128});
    EXPECT_EQ(with.engine.GetFPLongAverage(kChannel, average), 0);
    EXPECT_TRUE(average.empty());
}
