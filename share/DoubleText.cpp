#include "DoubleText.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// 10^0 to 10^22, every one exact in a double.
constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxPower = 22;

// "00" to "99", each pair as the two bytes of a little-endian integer.
struct CDigitPairs
{
    uint16_t pair[100];
    constexpr CDigitPairs() : pair()
    {
        for (int i = 0; i < 100; ++i)
            pair[i] = static_cast<uint16_t>(('0' + i / 10) | ('0' + i % 10) << 8);
    }
};
constexpr CDigitPairs kPairs;

char* Slow(char* first, char* last, double value)
{
    const auto result = std::to_chars(first, last, value, std::chars_format::general, 6);
    return result.ec == std::errc() ? result.ptr : last;
}

// a * 10^k, rounded once: the power is exact.
double Scale(double a, int k)
{
    return k >= 0 ? a * kPowers[k] : a / kPowers[-k];
}

void Store(char* at, uint64_t bytes)
{
    std::memcpy(at, &bytes, 8);
}

} // namespace

char* WriteDouble6(char* first, char* last, double value)
{
    // The digits are handled as the bytes of an integer, in little-endian order,
    // and every part of the text is one store of 8 bytes: the caller's 32 bytes
    // hold the longest text, "-1.23457e-308", and the scratch past its end.
    if (std::endian::native != std::endian::little || last - first < kWriteDouble6Room)
        return Slow(first, last, value);
    const auto bits = std::bit_cast<uint64_t>(value);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    if (biased == 0 || biased == 0x7FF)
        return Slow(first, last, value); // zero, subnormal, infinite, NaN
    const double a = std::bit_cast<double>(bits & ~(uint64_t{1} << 63));

    // The decimal exponent x of a, or one less: a lies in [2^n, 2^(n+1)) with
    // n = biased - 1023, and (n * 78913) >> 18 is floor(n * log10(2)) for the
    // exponents a double has. Both scalings are computed and one is chosen,
    // so that the guess being one short costs no mispredicted branch.
    int x = ((biased - 1023) * 78913) >> 18;
    if (5 - x > kMaxPower || 4 - x < -kMaxPower)
        return Slow(first, last, value);
    const double low = Scale(a, 5 - x);
    const double high = Scale(a, 4 - x);
    const bool up = low >= 1000000.0;
    const double scaled = up ? high : low;
    x += up ? 1 : 0;
    // scaled is below 10^6 and off a * 10^(5 - x) by at most half a unit in
    // its last place, under 1e-9: only a value that close to a tie between
    // two six-digit numbers could round the wrong way.
    auto m = static_cast<uint64_t>(scaled);
    const double fraction = scaled - static_cast<double>(m);
    // One comparison: a fraction below or above 0.5 at random would make two
    // a branch that the processor guesses wrong half of the time.
    if (std::fabs(fraction - 0.5) < 1e-9)
        return Slow(first, last, value);
    m += fraction > 0.5 ? 1 : 0;
    const bool carry = m == 1000000;
    m = carry ? 100000 : m;
    x += carry ? 1 : 0;
    if (m < 100000 || m > 999999)
        return Slow(first, last, value);

    // The six digit characters, the first in the lowest byte, and how many
    // are left once trailing zeros go (the first digit is never 0).
    const auto n = static_cast<uint32_t>(m);
    const uint32_t hundreds = n / 100;
    const uint64_t digits = uint64_t{kPairs.pair[hundreds / 100]} |
                            uint64_t{kPairs.pair[hundreds % 100]} << 16 |
                            uint64_t{kPairs.pair[n % 100]} << 32;
    const int kept = (63 - std::countl_zero(digits ^ 0x303030303030u)) / 8 + 1;

    // Every form is: a prefix ("0.000" before small numbers), the digits with
    // a point after `point` of them (none when no digit follows it), and a
    // suffix (the exponent).
    const bool fixed = x >= 0 && x < 6;
    const bool small = x >= -4 && x < 0;
    const int prefix = small ? 1 - x : 0;
    const int point = fixed ? x + 1 : small ? kept : 1;
    const int ax = x < 0 ? -x : x;
    const uint64_t tens = kPairs.pair[ax % 100];
    const uint64_t exponent = 'e' | uint64_t(x < 0 ? '-' : '+') << 8 |
                              (ax >= 100 ? (('0' + uint64_t(ax / 100)) | tens << 8) : tens) << 16;
    const int suffix = fixed || small ? 0 : ax >= 100 ? 5 : 4;

    char* out = first;
    *out = '-';
    out += bits >> 63;
    Store(out, 0x3030303030302E30u); // "0.000000"
    out += prefix;
    Store(out, digits);
    Store(out + point + 1, digits >> (8 * point));
    out[point] = '.';
    out += kept > point ? kept + 1 : point;
    Store(out, exponent);
    return out + suffix;
}
