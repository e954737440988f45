#include "DoubleText.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace {

__extension__ typedef unsigned __int128 uint128; // GCC and Clang on 64-bit targets

struct CPowers
{
    uint128 value[23];
    constexpr CPowers() : value()
    {
        uint128 p = 1;
        for (uint128& v : value) {
            v = p;
            p *= 10;
        }
    }
};

constexpr CPowers kPowers;

char* Slow(char* first, char* last, double value)
{
    const auto result = std::to_chars(first, last, value, std::chars_format::general, 6);
    return result.ec == std::errc() ? result.ptr : last;
}

} // namespace

char* WriteDouble6(char* first, char* last, double value)
{
    // The longest text is "-1.23457e-308", 13 characters.
    if (last - first < 16)
        return Slow(first, last, value);
    // value = mantissa * 2^power exactly, for normal numbers.
    const auto bits = std::bit_cast<uint64_t>(value);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    if (biased == 0 || biased == 0x7FF)
        return Slow(first, last, value); // zero, subnormal, infinite, NaN
    const uint64_t mantissa = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    const int power = biased - 1075;
    if (power >= 0)
        return Slow(first, last, value); // 2^52 and more: far beyond six digits

    // The decimal exponent x of |value|, or one less: |value| lies in
    // [2^(e-1), 2^e) with e = biased - 1022, and (n * 78913) >> 18 is
    // floor(n * log10(2)) for the exponents a double has.
    int x = ((biased - 1023) * 78913) >> 18;
    // m = |value| * 10^(5 - x), a six-digit integer part and the exact rest.
    uint64_t m = 0;
    uint128 rest = 0;
    uint128 half = 0;
    for (int attempt = 0;; ++attempt) {
        const int k = 5 - x;
        // mantissa < 2^53 and 10^22 < 2^74 keep the product below 2^127.
        if (k < 0 || k > 22 || -power > 127)
            return Slow(first, last, value);
        const uint128 product = static_cast<uint128>(mantissa) * kPowers.value[k];
        const int shift = -power;
        const uint128 whole = product >> shift;
        rest = product & ((uint128{1} << shift) - 1);
        half = uint128{1} << (shift - 1);
        if (whole < 1000000 || attempt > 0) {
            m = static_cast<uint64_t>(whole);
            break;
        }
        ++x;
    }
    if (rest == half)
        return Slow(first, last, value); // an exact tie: to_chars decides
    if (rest > half)
        ++m;
    if (m == 1000000) {
        m = 100000;
        ++x;
    }
    if (m < 100000 || m > 999999)
        return Slow(first, last, value);

    char digits[6];
    for (int i = 5; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + m % 10);
        m /= 10;
    }
    int kept = 6; // significant digits left once trailing zeros go
    while (kept > 1 && digits[kept - 1] == '0')
        --kept;

    char* out = first;
    if (value < 0)
        *out++ = '-';
    if (x >= -4 && x < 6) {
        if (x >= 0) {
            std::memcpy(out, digits, static_cast<size_t>(x) + 1);
            out += x + 1;
            if (kept > x + 1) {
                *out++ = '.';
                std::memcpy(out, digits + x + 1, static_cast<size_t>(kept - x - 1));
                out += kept - x - 1;
            }
        } else {
            *out++ = '0';
            *out++ = '.';
            for (int i = 0; i < -x - 1; ++i)
                *out++ = '0';
            std::memcpy(out, digits, static_cast<size_t>(kept));
            out += kept;
        }
        return out;
    }
    *out++ = digits[0];
    if (kept > 1) {
        *out++ = '.';
        std::memcpy(out, digits + 1, static_cast<size_t>(kept - 1));
        out += kept - 1;
    }
    *out++ = 'e';
    *out++ = x < 0 ? '-' : '+';
    const int ax = x < 0 ? -x : x;
    if (ax >= 100)
        *out++ = static_cast<char>('0' + ax / 100);
    *out++ = static_cast<char>('0' + ax / 10 % 10);
    *out++ = static_cast<char>('0' + ax % 10);
    return out;
}
