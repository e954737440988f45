/*
 * Checks that FormatFileTime turns a count of 100-nanosecond ticks since 1601-01-01 UTC into
 * "YYYY-MM-DD hh:mm:ss" text, and that GetFileTimeNow agrees with the C clock. A table of TimeCase
 * values drives one parameterised test, and a plain test brackets the current time between two
 * std::time reads.
 */
#include "FileTime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

namespace {

struct TimeCase
{
    // Ticks of 100 ns since 1601 (10000000 per second); the cases cover the whole unsigned range,
    // up to UINT64_MAX.
    uint64_t fileTime;
    const char* text;
};

class FileTimeFormat : public testing::TestWithParam<TimeCase>
{
};

TEST_P(FileTimeFormat, FormatsAsUtcCalendarTime)
{
    EXPECT_EQ(FormatFileTime(GetParam().fileTime), GetParam().text);
}

// Tick counts from GNU date: (date -u -d "<text>" +%s + 11644473600) * 10^7.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileTimeFormat,
    testing::Values(TimeCase{0, "1601-01-01 00:00:00"},
                    TimeCase{9999999, "1601-01-01 00:00:00"}, // fractions of a second are cut off
                    TimeCase{10000000, "1601-01-01 00:00:01"},
                    TimeCase{315359990000000, "1601-12-31 23:59:59"},
                    TimeCase{94405823990000000, "1900-02-28 23:59:59"}, // 1900 has no leap day
                    TimeCase{94405824000000000, "1900-03-01 00:00:00"},
                    TimeCase{116444736000000000, "1970-01-01 00:00:00"},
                    TimeCase{125963012960000000, "2000-02-29 12:34:56"},
                    TimeCase{128817723090000000, "2009-03-17 14:05:09"},
                    TimeCase{133537247990000000, "2024-02-29 23:59:59"},
                    TimeCase{137919572480000000, "2038-01-19 03:14:08"}, // past 32-bit Unix time
                    TimeCase{157520160000000000, "2100-03-01 00:00:00"},
                    TimeCase{252190588280000000, "2400-02-29 06:07:08"},
                    TimeCase{UINT64_C(0x7FFFFFFFFFFFFFFF), "30828-09-14 02:48:05"},
                    TimeCase{UINT64_MAX, "60056-05-28 05:36:10"}));

TEST(FileTime, NowMatchesTheSystemClock)
{
    // Reading the clock before and after lets a second boundary fall between the calls without
    // failing the test.
    const std::time_t before = std::time(nullptr);
    const uint64_t now = GetFileTimeNow();
    const std::time_t after = std::time(nullptr);
    // Dividing by 10^7 truncates to whole seconds, and 11644473600 seconds separate 1601 from
    // 1970: 116444736000000000 ticks gives 11644473600 - 11644473600 = 0, the Unix epoch.
    const int64_t unixSeconds = static_cast<int64_t>(now / 10000000) - INT64_C(11644473600);
    EXPECT_GE(unixSeconds, static_cast<int64_t>(before));
    EXPECT_LE(unixSeconds, static_cast<int64_t>(after));
}

} // namespace
