// Throughput of the analysis engine on a plate-sized load: 96 channels of a
// field-potential signal at 10 kHz (10 s each, a beat about every second, noise),
// detector learning its threshold (factor -10 over 1 s, rise times 100/700 us,
// dead time 10 ms), averaging 600 ms windows starting 50 ms before each Na peak,
// fed in 1 s blocks. Prints engine samples per second, a baseline (one plain pass
// that reads and sums every sample of the same buffers) and their ratio.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

#include "CMyotrace.h"

namespace {

constexpr int kChannels = 96;
constexpr int64_t kTick = 100; // microseconds per sample
constexpr int kRate = 10000;   // samples per second
constexpr int kSeconds = 10;   // per channel
constexpr int kBlock = kRate;  // 1 s blocks
constexpr uint16_t kAdZero = 32768;
constexpr double kVoltPerStep = 1e-7; // 0.1 uV per AD step

// Baseline with noise, a Na spike (about -1 mV within 0.3 ms, back within 3 ms)
// every 0.9 to 1.1 s, and a T wave (+100 uV, 40 ms wide) 300 ms after it.
// beatsAfterLearning: beats past the first (learning) second, which the
// detector should report.
std::vector<uint16_t> MakeChannel(unsigned seed, long& beatsAfterLearning)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 60.0); // 6 uV rms
    std::uniform_int_distribution<int> beatGap(9000, 11000);
    std::vector<double> v(kRate * kSeconds, kAdZero);
    for (double& x : v)
        x += noise(random);
    for (size_t beat = static_cast<size_t>(beatGap(random)) / 2; beat + 8000 < v.size();
         beat += static_cast<size_t>(beatGap(random))) {
        if (beat >= static_cast<size_t>(kRate))
            ++beatsAfterLearning;
        const double fall[] = {-3000, -7000, -10000, -8000, -6000, -4500, -3200, -2200, -1500,
                               -1000, -700,  -500,   -350,  -250,  -150,  -100,  -50};
        for (size_t k = 0; k < std::size(fall); ++k)
            v[beat + k] += fall[k];
        for (int k = -1500; k <= 1500; ++k) {
            const double t = k / 400.0;
            v[beat + 3000 + static_cast<size_t>(k + 1500) - 1500] += 1000.0 * std::exp(-t * t / 2);
        }
    }
    std::vector<uint16_t> samples(v.size());
    for (size_t i = 0; i < v.size(); ++i)
        samples[i] = static_cast<uint16_t>(std::clamp(std::lround(v[i]), 0L, 65535L));
    return samples;
}

struct Counts
{
    long peaks = 0;
    long averages = 0;
};

void CountResults(void* userData, const CNotifyResult& result)
{
    auto* counts = static_cast<Counts*>(userData);
    if (dynamic_cast<const CResFPfast*>(&result))
        ++counts->peaks;
    else if (dynamic_cast<const CResFPAve*>(&result))
        ++counts->averages;
}

// CPU time of this thread: the machine may be shared, and the figure of
// interest is what one core does.
double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

} // namespace

int main()
{
    std::vector<std::vector<uint16_t>> channels;
    long beats = 0;
    for (int c = 0; c < kChannels; ++c)
        channels.push_back(MakeChannel(1000u + static_cast<unsigned>(c), beats));
    const double samples = static_cast<double>(kChannels) * kRate * kSeconds;

    CMyotrace engine;
    Counts counts;
    engine.SetDataHandler(&CountResults, &counts);
    std::vector<int> ids;
    for (int c = 0; c < kChannels; ++c)
        ids.push_back(c);
    engine.SetChannels(ids);
    for (int c = 0; c < kChannels; ++c) {
        engine.SetSignal(c, kTick, kAdZero, kVoltPerStep);
        engine.SetFPAverager(c, 50000, 600000);
    }

    constexpr int kRuns = 7;
    std::vector<double> engineTimes;
    std::vector<double> baselineTimes;
    uint64_t checksum = 0;
    for (int run = 0; run < kRuns; ++run) {
        // Each run is a fresh recording with a fresh learning second.
        for (int c = 0; c < kChannels; ++c)
            engine.SetFPfastDetector(c, -10.0, 1000000, 100, 700, 10000);
        engine.Reset();
        counts = Counts();
        double start = CpuSeconds();
        for (int block = 0; block < kSeconds; ++block) {
            for (int c = 0; c < kChannels; ++c)
                engine.NewRawData(c, channels[static_cast<size_t>(c)].data() + block * kBlock, kBlock);
        }
        engineTimes.push_back(CpuSeconds() - start);

        start = CpuSeconds();
        uint64_t sum = 0;
        for (int block = 0; block < kSeconds; ++block) {
            for (int c = 0; c < kChannels; ++c) {
                const uint16_t* p = channels[static_cast<size_t>(c)].data() + block * kBlock;
                for (int i = 0; i < kBlock; ++i)
                    sum += p[i];
            }
        }
        baselineTimes.push_back(CpuSeconds() - start);
        checksum += sum;
    }
    std::sort(engineTimes.begin(), engineTimes.end());
    std::sort(baselineTimes.begin(), baselineTimes.end());
    const double engineRate = samples / engineTimes[kRuns / 2];
    const double baselineRate = samples / baselineTimes[kRuns / 2];

    std::printf("channels %d, %d s at %d Hz each, 1 s blocks, %d runs (median, thread CPU time)\n", kChannels,
                kSeconds, kRate, kRuns);
    std::printf("results per run: %ld Na peaks (%ld beats after the learning second), %ld averages\n",
                counts.peaks, beats, counts.averages);
    std::printf("engine:   %8.1f M samples/s  (best %.1f)\n", engineRate / 1e6,
                samples / engineTimes[0] / 1e6);
    std::printf("baseline: %8.1f M samples/s  (best %.1f, checksum %llu)\n", baselineRate / 1e6,
                samples / baselineTimes[0] / 1e6, static_cast<unsigned long long>(checksum));
    std::printf("ratio engine/baseline: %.3f\n", engineRate / baselineRate);
    return 0;
}
