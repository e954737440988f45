#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>

#include "CNotifyResult.h"
#include "EngineRecorder.h"

namespace {

constexpr int kChannel = 3;
constexpr int64_t kInterval = 100;
constexpr uint16_t kZero = 2000;
constexpr double kFactor = 0.25; // volts per AD step; exact in binary

// Baseline 2000 with a small pattern (+-5 steps, below the detector's
// threshold of 60 steps) so that windows differ, and single-sample dips of 100
// steps, each detected exactly at its sample.
Trace AveragerTrace(size_t length, std::initializer_list<int> dips)
{
    Trace trace(length, kZero);
    for (size_t i = 0; i < length; ++i)
        trace.v[i] = static_cast<uint16_t>(kZero - 5 + static_cast<int>((i * 7) % 11));
    for (int n : dips)
        trace.Add(n, {-100});
    return trace;
}

// The mean of the windows around the given Na peak samples, in volts.
std::vector<double> MeanOfWindows(const Trace& trace, const std::vector<int>& peaks, int preSamples,
                                  int samples)
{
    std::vector<double> mean(static_cast<size_t>(samples), 0.0);
    for (int p : peaks) {
        for (int i = 0; i < samples; ++i)
            mean[static_cast<size_t>(i)] += (trace.At(p - preSamples + i) - kZero) * kFactor;
    }
    for (double& m : mean)
        m /= static_cast<double>(peaks.size());
    return mean;
}

void ExpectData(const std::vector<double>& actual, const std::vector<double>& expected, const char* what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-9) << what << " sample " << i;
}

struct AveragerEngine
{
    AveragerEngine(int64_t prePeak, int64_t averageTime, bool averagerFirst = false)
    {
        recorder.Attach(engine);
        engine.SetChannels({kChannel});
        if (averagerFirst)
            engine.SetFPAverager(kChannel, prePeak, averageTime);
        engine.SetSignal(kChannel, kInterval, kZero, kFactor);
        engine.SetFPfastDetector(kChannel, -15.0, 100, 700, 10000); // -60 steps
        if (!averagerFirst)
            engine.SetFPAverager(kChannel, prePeak, averageTime);
    }
    CMyotrace engine;
    EngineRecorder recorder;
};

} // namespace

// Windows of 30 samples starting 10 samples before each Na peak. The detector
// handles a whole block before the averager reads it, so of several peaks in
// one block only the first opens a window. A window completes in the block that
// opened it or in a later one, reads its pre-peak part back from earlier
// blocks, and every emission is the running mean of all windows so far, sent
// after the Na peak that opened it. Each peak is emitted one sample after its
// bottom, when the signal rises again.
TEST(FPAverager, RunningAverageOfWindowsForAnyBlockLengths)
{
    const Trace trace = AveragerTrace(1000, {200, 500, 800});
    struct Case
    {
        std::vector<int> blocks;
        std::vector<int> averaged; // peaks that open a window
        bool averagerFirst = false;
    };
    const std::vector<Case> cases = {
        {{1000}, {200}},                    // one block: the later peaks come while the window is open
        {{300}, {200, 500, 800}},           // every window completes in its opening block
        {{300}, {200, 500, 800}, true},     // averager set up before the signal
        {{1}, {200, 500, 800}},             //
        {{17}, {200, 500, 800}},            //
        {{205, 100, 300}, {200, 500, 800}}, // the first window completes in the next block
        {{219, 300}, {200, 500, 800}},      // block ends on the window's last sample
        {{201, 1}, {200, 500, 800}},        // opened by the block's last sample
        {{200, 300}, {200, 500, 800}},      // peak emitted in the next block: pre-peak part read back
        {{205, 1000}, {200}},               // 500 and 800 come before that block completes 200's window
    };
    for (const Case& c : cases) {
        AveragerEngine a(1000, 3000, c.averagerFirst);
        FeedInBlocks(a.engine, kChannel, trace.v, c.blocks);
        std::string what = "blocks";
        for (int b : c.blocks)
            what += " " + std::to_string(b);
        ASSERT_EQ(a.recorder.PeakTimes(), (std::vector<int64_t>{20000, 50000, 80000})) << what;
        ASSERT_EQ(a.recorder.averages.size(), c.averaged.size()) << what;
        for (size_t k = 0; k < c.averaged.size(); ++k) {
            const EngineRecorder::Average& ave = a.recorder.averages[k];
            const std::vector<int> windows(c.averaged.begin(), c.averaged.begin() + static_cast<long>(k) + 1);
            EXPECT_EQ(ave.channel, kChannel);
            EXPECT_EQ(ave.count, static_cast<int>(k + 1)) << what;
            // Sent after the peak that opened the window.
            const std::vector<int64_t> times = a.recorder.PeakTimes();
            const auto opening =
                std::find(times.begin(), times.end(), c.averaged[k] * kInterval) - times.begin();
            EXPECT_GT(static_cast<long>(ave.peaksBefore), opening) << what;
            ExpectData(ave.data, MeanOfWindows(trace, windows, 10, 30), what.c_str());
        }
    }
}

// A Na peak that arrives while a window is open opens no window of its own,
// whether it lies in the same block or in a later one.
TEST(FPAverager, PeakDuringAnOpenWindowIsSkipped)
{
    const Trace trace = AveragerTrace(1000, {200, 350, 600});
    for (int block : {300, 1}) {
        AveragerEngine a(1000, 30000); // 300 samples: 190 .. 489
        FeedInBlocks(a.engine, kChannel, trace.v, {block});
        EXPECT_EQ(a.recorder.PeakTimes(), (std::vector<int64_t>{20000, 35000, 60000}));
        ASSERT_EQ(a.recorder.averages.size(), 2u) << block;
        EXPECT_EQ(a.recorder.averages[0].count, 1);
        EXPECT_EQ(a.recorder.averages[1].count, 2);
        ExpectData(a.recorder.averages[1].data, MeanOfWindows(trace, {200, 600}, 10, 300), "second");
    }
}

// A window must start at or after the first sample (time = interval): a peak
// whose window would begin at time 0 or earlier is skipped.
TEST(FPAverager, WindowBeforeTheFirstSampleIsSkipped)
{
    struct Case
    {
        int64_t prePeak;
        int dip;
        bool averaged;
    };
    const std::vector<Case> cases = {
        {10100, 101, false}, // start 0: would read the sample before the first
        {10200, 101, false}, // start -100
        {10100, 102, true},  // start 100: the first sample
        {10000, 101, true},
    };
    for (const Case& c : cases) {
        const Trace trace = AveragerTrace(400, {c.dip});
        AveragerEngine a(c.prePeak, 20000);
        FeedInBlocks(a.engine, kChannel, trace.v, {400});
        ASSERT_EQ(a.recorder.PeakTimes(), (std::vector<int64_t>{c.dip * kInterval}));
        ASSERT_EQ(a.recorder.averages.size(), c.averaged ? 1u : 0u) << c.prePeak << " " << c.dip;
        if (c.averaged) {
            const int pre = static_cast<int>(c.prePeak / kInterval);
            ExpectData(a.recorder.averages[0].data, MeanOfWindows(trace, {c.dip}, pre, 200), "window");
        }
    }
}

// A reset clears the sums and the count.
TEST(FPAverager, ResetStartsANewAverage)
{
    const Trace first = AveragerTrace(1000, {200, 500});
    const Trace second = AveragerTrace(1000, {300});
    AveragerEngine a(1000, 3000);
    FeedInBlocks(a.engine, kChannel, first.v, {300});
    ASSERT_EQ(a.recorder.averages.size(), 2u);
    a.engine.Reset();
    FeedInBlocks(a.engine, kChannel, second.v, {150});
    ASSERT_EQ(a.recorder.averages.size(), 3u);
    EXPECT_EQ(a.recorder.averages[2].count, 1);
    ExpectData(a.recorder.averages[2].data, MeanOfWindows(second, {300}, 10, 30), "after reset");
}

// A reset in the middle of a window drops it.
TEST(FPAverager, ResetDropsAnOpenWindow)
{
    const Trace trace = AveragerTrace(1000, {200, 600});
    AveragerEngine a(1000, 3000);
    FeedInBlocks(a.engine, kChannel, {trace.v.begin(), trace.v.begin() + 210}, {210});
    EXPECT_TRUE(a.recorder.averages.empty());
    a.engine.Reset();
    FeedInBlocks(a.engine, kChannel, trace.v, {300});
    ASSERT_EQ(a.recorder.averages.size(), 2u);
    EXPECT_EQ(a.recorder.averages[0].count, 1);
    ExpectData(a.recorder.averages[0].data, MeanOfWindows(trace, {200}, 10, 30), "first after reset");
}

// The averager shows its own buffer in the result it sends; a handler that
// keeps a copy of the result keeps the values, not a view of that buffer.
TEST(FPAverager, CopyOfAResultOwnsItsValues)
{
    static std::vector<double> buffer;
    buffer = {1.5, -2.5};
    CResFPAve sent(3, 2);
    sent.ShowData([](const void*) -> const std::vector<double>& { return buffer; }, nullptr);
    const CResFPAve kept(sent);
    CResFPAve assigned(0, 0);
    assigned = sent;
    buffer.assign({9.0, 9.0, 9.0});
    EXPECT_EQ(sent.GetData(), buffer);
    EXPECT_EQ(kept.GetData(), (std::vector<double>{1.5, -2.5}));
    EXPECT_EQ(assigned.GetData(), (std::vector<double>{1.5, -2.5}));
    EXPECT_EQ(kept.GetChID(), 3);
    EXPECT_EQ(kept.GetCount(), 2);
}

// The average in volts is (sum / count - AD zero) * volts per step for every
// sample of the window, to the bit, however many samples the processor
// converts at a time: with a factor inexact in binary and counts that do not
// divide the sums, every rounding shows.
TEST(FPAverager, VoltsAreTheSumsConvertedToTheBit)
{
    constexpr uint16_t zero = 32768;
    constexpr double factor = 6.2485694666971844e-08;
    std::vector<int> peaks;
    for (int n = 300; n < 4000; n += 400)
        peaks.push_back(n);
    Trace trace(4000, zero);
    for (size_t i = 0; i < trace.v.size(); ++i)
        trace.v[i] = static_cast<uint16_t>(zero - 15 + static_cast<int>((i * i * 7) % 31));
    for (int n : peaks)
        trace.Add(n, {-100});
    CMyotrace engine;
    EngineRecorder recorder;
    recorder.Attach(engine);
    engine.SetChannels({kChannel});
    engine.SetSignal(kChannel, kInterval, zero, factor);
    engine.SetFPfastDetector(kChannel, -60 * factor, 100, 700, 10000);
    engine.SetFPAverager(kChannel, 1000, 4700); // 47 samples from 10 before the peak
    FeedInBlocks(engine, kChannel, trace.v, {250});
    ASSERT_EQ(recorder.averages.size(), peaks.size());
    for (size_t k = 0; k < peaks.size(); ++k) {
        const EngineRecorder::Average& ave = recorder.averages[k];
        ASSERT_EQ(ave.count, static_cast<int>(k + 1));
        ASSERT_EQ(ave.data.size(), 47u);
        for (int i = 0; i < 47; ++i) {
            int64_t sum = 0;
            for (size_t w = 0; w <= k; ++w)
                sum += trace.At(peaks[w] - 10 + i);
            const double expected = (static_cast<double>(sum) / ave.count - zero) * factor;
            EXPECT_EQ(std::bit_cast<uint64_t>(ave.data[static_cast<size_t>(i)]),
                      std::bit_cast<uint64_t>(expected))
                << "window " << k << ", sample " << i << ": " << ave.data[static_cast<size_t>(i)]
                << " against " << expected;
        }
    }
}

// Sums of many windows of samples near the top of the AD range: beyond what
// 32 bits hold (70000 windows of values near 65500), so the sums must not wrap
// however they are kept. The average is asked for at the end only, as the
// analysis asks for every well but the one on show.
TEST(FPAverager, SumsOfManyWindowsOfLargeSamplesStayExact)
{
    constexpr uint16_t zero = 32768;
    constexpr double factor = 6.2485694666971844e-08;
    constexpr int kBeats = 70000;
    constexpr int kSpacing = 20; // samples between Na peaks
    std::vector<int> peaks;
    for (int b = 0; b < kBeats; ++b)
        peaks.push_back(30 + b * kSpacing);
    Trace trace(static_cast<size_t>(peaks.back() + 40), zero);
    for (size_t i = 0; i < trace.v.size(); ++i)
        trace.v[i] = static_cast<uint16_t>(65500 + static_cast<int>((i * 7) % 31));
    for (int n : peaks)
        trace.Add(n, {-300});
    CMyotrace engine;
    int averages = 0;
    engine.SetDataHandler(
        [](void* user, const CNotifyResult& result) {
            if (dynamic_cast<const CResFPAve*>(&result))
                ++*static_cast<int*>(user);
        },
        &averages);
    engine.SetChannels({kChannel});
    engine.SetSignal(kChannel, kInterval, zero, factor);
    engine.SetFPfastDetector(kChannel, -200 * factor, 100, 700, 1000); // dead time 10 samples
    engine.SetFPAverager(kChannel, 500, 1000);                         // 10 samples from 5 before the peak
    // One peak per block: of several peaks in one block only the first opens a window.
    FeedInBlocks(engine, kChannel, trace.v, {kSpacing});
    ASSERT_EQ(averages, kBeats);
    std::vector<double> volts;
    ASSERT_EQ(engine.GetFPAverage(kChannel, volts), kBeats);
    ASSERT_EQ(volts.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        int64_t sum = 0;
        for (int p : peaks)
            sum += trace.At(p - 5 + i);
        ASSERT_GT(sum, int64_t{1} << 32);
        const double expected = (static_cast<double>(sum) / kBeats - zero) * factor;
        EXPECT_EQ(std::bit_cast<uint64_t>(volts[static_cast<size_t>(i)]), std::bit_cast<uint64_t>(expected))
            << "sample " << i << ": " << volts[static_cast<size_t>(i)] << " against " << expected;
    }
}
