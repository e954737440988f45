#include "DoubleText.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace {

// 10^0 to 10^22, every one exact in a double.
constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxPower = 22;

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

} // namespace

char* WriteDouble6(char* first, char* last, double value)
{
    // The longest text is "-1.23457e-308", 13 characters. The digits are
    // stored as the bytes of an integer, in little-endian order.
    if (std::endian::native != std::endian::little || last - first < 16)
        return Slow(first, last, value);
    const auto bits = std::bit_cast<uint64_t>(value);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    if (biased == 0 || biased == 0x7FF)
        return Slow(first, last, value); // zero, subnormal, infinite, NaN
    const double a = std::bit_cast<double>(bits & ~(uint64_t{1} << 63));

    // The decimal exponent x of a, or one less: a lies in [2^n, 2^(n+1)) with
    // n = biased - 1023, and (n * 78913) >> 18 is floor(n * log10(2)) for the
    // exponents a double has.
    int x = ((biased - 1023) * 78913) >> 18;
    if (5 - x > kMaxPower || 4 - x < -kMaxPower)
        return Slow(first, last, value);
    double scaled = Scale(a, 5 - x);
    if (scaled >= 1000000.0) {
        ++x;
        scaled = Scale(a, 5 - x);
    }
    // scaled is below 10^7 and off a * 10^(5 - x) by at most half a unit in
    // its last place, under 1e-9: only a value that close to a tie between
    // two six-digit numbers could round the wrong way.
    auto m = static_cast<uint64_t>(scaled);
    const double fraction = scaled - static_cast<double>(m);
    if (fraction > 0.5 - 1e-9 && fraction < 0.5 + 1e-9)
        return Slow(first, last, value);
    if (fraction > 0.5)
        ++m;
    if (m == 1000000) {
        m = 100000;
        ++x;
    }
    if (m < 100000 || m > 999999)
        return Slow(first, last, value);

    // The six digit characters in one register, the first in the lowest byte:
    // each part of the text is then one store of fixed length, and no byte is
    // read back from memory it was just written to. Bytes stored past the
    // text's end are scratch within the 16 the caller gave.
    const uint64_t high = m / 10000;
    const uint64_t middle = m / 100 % 100;
    const uint64_t low = m % 100;
    const uint64_t digits = 0x303030303030u | (high / 10) | (high % 10) << 8 | (middle / 10) << 16 |
                            (middle % 10) << 24 | (low / 10) << 32 | (low % 10) << 40;
    int kept = 6; // significant digits left once trailing zeros go
    while (kept > 1 && ((digits >> (8 * (kept - 1))) & 0xFF) == '0')
        --kept;
    const auto store = [](char* at, uint64_t bytes) { std::memcpy(at, &bytes, 8); };

    char* out = first;
    *out = '-';
    out += value < 0 ? 1 : 0;
    if (x >= -4 && x < 6) {
        if (x >= 0) {
            // x + 1 digits, then the point and the rest where there is a rest.
            store(out, digits);
            store(out + x + 2, digits >> (8 * (x + 1)));
            out[x + 1] = '.';
            return out + (kept > x + 1 ? kept + 1 : x + 1);
        }
        // "0." and -x - 1 zeros before the digits.
        store(out, 0x3030303030302E30u); // "0.000000"
        out += 1 - x;
        store(out, digits);
        return out + kept;
    }
    out[0] = static_cast<char>(digits & 0xFF);
    out[1] = '.';
    store(out + 2, digits >> 8);
    out += kept > 1 ? kept + 1 : 1;
    *out++ = 'e';
    *out++ = x < 0 ? '-' : '+';
    const int ax = x < 0 ? -x : x;
    if (ax >= 100)
        *out++ = static_cast<char>('0' + ax / 100);
    *out++ = static_cast<char>('0' + ax / 10 % 10);
    *out++ = static_cast<char>('0' + ax % 10);
    return out;
}
