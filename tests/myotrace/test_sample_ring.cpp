#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CSampleRing.h"

namespace {

// 60 s / 6 s: a ring of 10 samples.
constexpr int64_t kSlow = 6000000;

std::vector<uint16_t> Numbered(int from, int count)
{
    std::vector<uint16_t> v;
    for (int i = 0; i < count; ++i)
        v.push_back(static_cast<uint16_t>(from + i));
    return v;
}

} // namespace

TEST(SampleRing, CapacityIsSixtySecondsOfSamples)
{
    struct Case
    {
        int64_t interval;
        int capacity;
    };
    const std::vector<Case> cases = {
        {100, 600000},
        {1000, 60000},
        {kSlow, 10},
        {60000000, 1},
        {7, 8571428},
        // Only the interval's low 32 bits count.
        {(int64_t{1} << 32) + 100, 600000},
        // No time base: the ring takes no samples.
        {0, 0},
        {-100, 0},
        {60000001, 0},
    };
    for (const Case& c : cases) {
        CSampleRing ring;
        ring.SetInterval(c.interval);
        EXPECT_EQ(ring.GetCapacity(), c.capacity) << c.interval;
    }
}

// Sample n holds the value n; after every block the ring must hold exactly the
// newest min(n, 10) samples, readable by time, whatever the block lengths.
TEST(SampleRing, HoldsTheNewestSixtySecondsForAnyBlockLengths)
{
    const std::vector<std::vector<int>> patterns = {
        {1}, {3}, {10}, {9, 1, 10}, {7, 10, 2, 5}, {10, 10, 1}, {4, 4, 4, 4, 4, 9, 10, 6},
    };
    for (const auto& blocks : patterns) {
        CSampleRing ring;
        ring.SetInterval(kSlow);
        int written = 0;
        for (int round = 0; round < 12; ++round) {
            const int count = blocks[static_cast<size_t>(round) % blocks.size()];
            ring.Append(Numbered(written + 1, count).data(), count);
            written += count;
            const std::string what =
                "block " + std::to_string(round) + " of pattern " + std::to_string(blocks[0]);
            EXPECT_EQ(ring.GetFirstTime(), (written - count + 1) * kSlow) << what;
            EXPECT_EQ(ring.GetLastTime(), written * kSlow) << what;
            const int oldest = std::max(1, written - 9);
            ASSERT_EQ(ring.GetOldestTime(), oldest * kSlow) << what;
            for (int n = oldest; n <= written; ++n)
                ASSERT_EQ(ring.SampleAt(n * kSlow), n) << what << " sample " << n;
        }
    }
}

TEST(SampleRing, ResetStartsANewTimeBase)
{
    CSampleRing ring;
    ring.SetInterval(kSlow);
    ring.Append(Numbered(1, 10).data(), 10);
    ring.Append(Numbered(11, 4).data(), 4);
    ring.Reset();
    EXPECT_EQ(ring.GetOldestTime(), kSlow);
    ring.Append(Numbered(101, 3).data(), 3);
    EXPECT_EQ(ring.GetFirstTime(), kSlow);
    EXPECT_EQ(ring.GetLastTime(), 3 * kSlow);
    EXPECT_EQ(ring.SampleAt(kSlow), 101);
    EXPECT_EQ(ring.SampleAt(3 * kSlow), 103);
}

TEST(SampleRing, IgnoresBlocksItCannotHold)
{
    CSampleRing ring;
    ring.SetInterval(kSlow);
    ring.Append(Numbered(1, 11).data(), 11);
    ring.Append(Numbered(1, 0).data(), 0);
    EXPECT_EQ(ring.GetLastTime(), 0);
    CSampleRing unset;
    unset.Append(Numbered(1, 1).data(), 1);
    EXPECT_EQ(unset.GetLastTime(), 0);
}

// A ring of 60 000 samples takes room as the samples come: the samples written
// before it grew, and those across its wrap, read back unchanged, and so do
// those of a recording after a reset.
TEST(SampleRing, KeepsEverySampleWhileItGrowsAndWraps)
{
    constexpr int64_t interval = 1000;
    CSampleRing ring;
    ring.SetInterval(interval);
    ASSERT_EQ(ring.GetCapacity(), 60000);
    const auto value = [](int n) { return static_cast<uint16_t>(n * 7 % 65521); };
    for (const int length : {150000, 20000}) {
        ring.Reset();
        int written = 0;
        for (int block : {1, 16383, 1, 7001, 60000, 333}) {
            while (written < length) {
                const int count = std::min(block, length - written);
                std::vector<uint16_t> samples;
                for (int i = 1; i <= count; ++i)
                    samples.push_back(value(written + i));
                ring.Append(samples.data(), count);
                written += count;
                const int oldest = std::max(1, written - 59999);
                ASSERT_EQ(ring.GetOldestTime(), oldest * interval) << written;
                for (int n : {oldest, (oldest + written) / 2, written - count + 1, written})
                    ASSERT_EQ(ring.SampleAt(n * interval), value(n)) << "sample " << n << " of " << written;
                if (written % 5 == 0)
                    break; // the next block length
            }
        }
        for (int n = std::max(1, written - 59999); n <= written; ++n)
            ASSERT_EQ(ring.SampleAt(n * interval), value(n)) << "sample " << n << " of " << written;
    }
}
