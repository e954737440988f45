/*
 * Converts between the system clock and 100-nanosecond file times counted from 1601, and renders a
 * file time as UTC calendar text. GetFileTimeNow shifts the Unix-epoch clock by the fixed offset
 * of DaysFrom1601To1970 days. FormatFileTime removes that offset in whole days and passes the day
 * count to CivilFromDays to get the year, month and day.
 */
#include "FileTime.h"

#include <chrono>
#include <cstdio>

namespace {

constexpr uint64_t TicksPerSecond = 10000000;
constexpr int64_t SecondsPerDay = 86400;
// Days from 1601-01-01 to 1970-01-01.
constexpr int64_t DaysFrom1601To1970 = 134774;

struct CivilDate
{
    int64_t year;
    unsigned month;
    unsigned day;
};

// Proleptic Gregorian date of a day count since 1970-01-01 (H. Hinnant's
// civil_from_days), exact for any count that fits the arithmetic.
CivilDate CivilFromDays(int64_t z)
{
    z += 719468;
    // C++ division truncates toward zero, so for negative z the subtraction makes the quotient
    // round down, which keeps doe in its stated range.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;                                      // [0, 146096]
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365; // [0, 399]
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);               // [0, 365]
    const int64_t mp = (5 * doy + 2) / 153;                                    // [0, 11]
    const unsigned d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    const unsigned m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return {y, m, d};
}

} // namespace

uint64_t GetFileTimeNow()
{
    using namespace std::chrono;
    const auto sinceUnix = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    // The integer division drops nanoseconds that do not make up a whole tick.
    const int64_t ticks = sinceUnix / 100;
    return static_cast<uint64_t>(ticks) +
           static_cast<uint64_t>(DaysFrom1601To1970 * SecondsPerDay) * TicksPerSecond;
}

std::string FormatFileTime(uint64_t fileTime)
{
    const uint64_t totalSeconds = fileTime / TicksPerSecond;
    // Splitting into days and second of day before the epoch shift keeps the arithmetic unsigned
    // up to here. At most 2^64 / 10^7 / 86400 days can occur, so the count always fits int64_t.
    const int64_t days = static_cast<int64_t>(totalSeconds / SecondsPerDay);
    const unsigned secondOfDay = static_cast<unsigned>(totalSeconds % SecondsPerDay);
    // The seconds of the day are taken before the shift, and the shift moves by whole days, so the
    // time of day is unchanged.
    const CivilDate date = CivilFromDays(days - DaysFrom1601To1970);
    char text[48];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02u:%02u:%02u", static_cast<long long>(date.year),
                  date.month, date.day, secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60);
    return text;
}
