#include <gtest/gtest.h>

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
