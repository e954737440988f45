#pragma once

#include <cstdint>
#include <string>

// File times: unsigned 64-bit counts of 100-nanosecond ticks since
// 1601-01-01 00:00:00 UTC (the Windows FILETIME value stored in the documents).

// The current system time (UTC) as a file time.
uint64_t GetFileTimeNow();

// "yyyy-MM-dd HH:mm:ss" of the file time taken as UTC, without any time-zone
// conversion, e.g. "2009-03-17 14:05:09". Valid for every value of the type;
// years above 9999 get as many digits as they need.
std::string FormatFileTime(uint64_t fileTime);
