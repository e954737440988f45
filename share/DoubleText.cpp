#include "DoubleText.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define CORVANE_X86 1
#endif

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

// The text of a number of six significant digits, m * 10^(x - 5): negative
// for a minus sign, digits the six digit characters of m (the first in the
// lowest byte), kept how many are left once trailing zeros go. Every form is:
// a prefix ("0.000" before small numbers), the digits with a point after
// `point` of them (none when no digit follows it), and a suffix (the
// exponent). Each part is one store of 8 bytes.
inline char* Emit(char* first, bool negative, int x, uint64_t digits, int kept)
{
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
    out += negative ? 1 : 0;
    Store(out, 0x3030303030302E30u); // "0.000000"
    out += prefix;
    Store(out, digits);
    Store(out + point + 1, digits >> (8 * point));
    out[point] = '.';
    out += kept > point ? kept + 1 : point;
    Store(out, exponent);
    return out + suffix;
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

    return Emit(first, bits >> 63 != 0, x, digits, kept);
}

namespace {

char* SingleBlock(char* first, const double* values, char separator)
{
    for (std::ptrdiff_t i = 0; i < kWriteDouble6Block; ++i) {
        first = WriteDouble6(first, first + kWriteDouble6Room, values[i]);
        *first++ = separator;
    }
    return first;
}

#ifdef CORVANE_X86
// GCC 12's headers leave the pass-through of unmasked intrinsics undefined,
// which -Wuninitialized reports inside functions compiled for AVX-512.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// WriteDouble6 for eight values at once, in vector registers, with the same
// operations in the same order, so the same bits and the same characters; only
// the stores are made lane by lane (EmitLanes). A value off the common case, or outside
// 10^-10 to 10^5 (whose scalings would need more powers or divide), goes to
// WriteDouble6 on its own.
// Eight numbers worked out: which lanes took the common case, and for those
// the offsets and 8-byte words of Emit's stores.
struct CLanes
{
    alignas(64) int64_t word[8][8];
    unsigned fast;
};

__attribute__((target("avx512f,avx512dq,avx512cd"), always_inline)) inline void
Decompose(const double* values, CLanes& lanes)
{
    const __m512i bits = _mm512_loadu_si512(values);
    const __m512i biased = _mm512_and_si512(_mm512_srli_epi64(bits, 52), _mm512_set1_epi64(0x7FF));
    const __m512d a = _mm512_castsi512_pd(_mm512_and_si512(bits, _mm512_set1_epi64(0x7FFFFFFFFFFFFFFF)));
    // (n * 78913) >> 18 on the low 32 bits, signed, as WriteDouble6 computes it.
    __m512i x = _mm512_srai_epi64(
        _mm512_mul_epi32(_mm512_sub_epi64(biased, _mm512_set1_epi64(1023)), _mm512_set1_epi64(78913)), 18);
    __mmask8 fast = _mm512_cmpneq_epi64_mask(biased, _mm512_setzero_si512()) &
                    _mm512_cmpneq_epi64_mask(biased, _mm512_set1_epi64(0x7FF)) &
                    _mm512_cmple_epi64_mask(x, _mm512_set1_epi64(4)) &
                    _mm512_cmpge_epi64_mask(x, _mm512_set1_epi64(-10));
    // Both scalings multiply by 10^0 to 10^15, picked from two registers.
    const __m512d powers0 = _mm512_loadu_pd(kPowers);
    const __m512d powers8 = _mm512_loadu_pd(kPowers + 8);
    const __m512i lowPower = _mm512_sub_epi64(_mm512_set1_epi64(5), x);
    const __m512i highPower = _mm512_sub_epi64(_mm512_set1_epi64(4), x);
    const __m512d low = _mm512_mul_pd(a, _mm512_permutex2var_pd(powers0, lowPower, powers8));
    const __m512d high = _mm512_mul_pd(a, _mm512_permutex2var_pd(powers0, highPower, powers8));
    const __mmask8 up = _mm512_cmp_pd_mask(low, _mm512_set1_pd(1000000.0), _CMP_GE_OQ);
    const __m512d scaled = _mm512_mask_blend_pd(up, low, high);
    const __m512i one = _mm512_set1_epi64(1);
    x = _mm512_mask_add_epi64(x, up, x, one);
    __m512i m = _mm512_cvttpd_epu64(scaled);
    const __m512d fraction = _mm512_sub_pd(scaled, _mm512_cvtepu64_pd(m));
    const __m512d offTie = _mm512_abs_pd(_mm512_sub_pd(fraction, _mm512_set1_pd(0.5)));
    fast &= _mm512_cmp_pd_mask(offTie, _mm512_set1_pd(1e-9), _CMP_NLT_UQ);
    m = _mm512_mask_add_epi64(m, _mm512_cmp_pd_mask(fraction, _mm512_set1_pd(0.5), _CMP_GT_OQ), m, one);
    const __mmask8 carry = _mm512_cmpeq_epi64_mask(m, _mm512_set1_epi64(1000000));
    m = _mm512_mask_mov_epi64(m, carry, _mm512_set1_epi64(100000));
    x = _mm512_mask_add_epi64(x, carry, x, one);
    fast &= _mm512_cmpge_epu64_mask(m, _mm512_set1_epi64(100000)) &
            _mm512_cmple_epu64_mask(m, _mm512_set1_epi64(999999));

    // The six digits of m (below 2^20 in the lanes used) by multiplying and
    // shifting: n / 10000 = (n * 109951163) >> 40 up to 10^6, n / 100 =
    // (n * 5243) >> 19 below 10^4, n / 10 = (n * 103) >> 10 below 100.
    const __m512i n = _mm512_maskz_mov_epi64(fast, m);
    const __m512i q4 = _mm512_srli_epi64(_mm512_mul_epu32(n, _mm512_set1_epi64(109951163)), 40);
    const __m512i r4 = _mm512_sub_epi64(n, _mm512_mul_epu32(q4, _mm512_set1_epi64(10000)));
    const __m512i q2 = _mm512_srli_epi64(_mm512_mul_epu32(r4, _mm512_set1_epi64(5243)), 19);
    const __m512i r2 = _mm512_sub_epi64(r4, _mm512_mul_epu32(q2, _mm512_set1_epi64(100)));
    const __m512i ten = _mm512_set1_epi64(10);
    const __m512i tensOf = _mm512_set1_epi64(103);
    // The pairs q4, q2, r2 as tens and ones, each digit a byte.
    const __m512i t4 = _mm512_srli_epi64(_mm512_mul_epu32(q4, tensOf), 10);
    const __m512i t2 = _mm512_srli_epi64(_mm512_mul_epu32(q2, tensOf), 10);
    const __m512i t0 = _mm512_srli_epi64(_mm512_mul_epu32(r2, tensOf), 10);
    const __m512i o4 = _mm512_sub_epi64(q4, _mm512_mul_epu32(t4, ten));
    const __m512i o2 = _mm512_sub_epi64(q2, _mm512_mul_epu32(t2, ten));
    const __m512i o0 = _mm512_sub_epi64(r2, _mm512_mul_epu32(t0, ten));
    const __m512i raw = _mm512_or_si512(
        _mm512_or_si512(_mm512_or_si512(t4, _mm512_slli_epi64(o4, 8)),
                        _mm512_or_si512(_mm512_slli_epi64(t2, 16), _mm512_slli_epi64(o2, 24))),
        _mm512_or_si512(_mm512_slli_epi64(t0, 32), _mm512_slli_epi64(o0, 40)));
    // (63 - leading zeros) / 8 + 1: the digits left once trailing zeros go.
    const __m512i kept = _mm512_add_epi64(
        _mm512_srli_epi64(_mm512_sub_epi64(_mm512_set1_epi64(63), _mm512_lzcnt_epi64(raw)), 3), one);
    const __m512i digits = _mm512_or_si512(raw, _mm512_set1_epi64(0x303030303030));

    // Emit's layout (x is below 100 here), as offsets from the number's start.
    const __m512i zero = _mm512_setzero_si512();
    const __mmask8 negativeX = _mm512_cmplt_epi64_mask(x, zero);
    const __mmask8 fixed =
        _mm512_cmpge_epi64_mask(x, zero) & _mm512_cmplt_epi64_mask(x, _mm512_set1_epi64(6));
    const __mmask8 small = _mm512_cmpge_epi64_mask(x, _mm512_set1_epi64(-4)) & negativeX;
    const __m512i sign = _mm512_srli_epi64(bits, 63);
    const __m512i prefix = _mm512_maskz_sub_epi64(small, one, x);
    const __m512i point =
        _mm512_mask_blend_epi64(fixed, _mm512_mask_blend_epi64(small, one, kept), _mm512_add_epi64(x, one));
    const __m512i advance =
        _mm512_mask_blend_epi64(_mm512_cmpgt_epi64_mask(kept, point), point, _mm512_add_epi64(kept, one));
    const __m512i suffix =
        _mm512_maskz_mov_epi64(static_cast<__mmask8>(~(fixed | small)), _mm512_set1_epi64(4));
    const __m512i ax = _mm512_abs_epi64(x);
    const __m512i axTens = _mm512_srli_epi64(_mm512_mul_epu32(ax, tensOf), 10);
    const __m512i axOnes = _mm512_sub_epi64(ax, _mm512_mul_epu32(axTens, ten));
    const __m512i exponent =
        _mm512_or_si512(_mm512_mask_blend_epi64(negativeX, _mm512_set1_epi64(0x303030302B65),
                                                _mm512_set1_epi64(0x303030302D65)),
                        _mm512_or_si512(_mm512_slli_epi64(axTens, 16), _mm512_slli_epi64(axOnes, 24)));
    const __m512i digitsAt = _mm512_add_epi64(sign, prefix);
    const __m512i pointAt = _mm512_add_epi64(digitsAt, point);
    const __m512i exponentAt = _mm512_add_epi64(digitsAt, advance);
    const __m512i end = _mm512_add_epi64(exponentAt, suffix);
    const __m512i rest = _mm512_srlv_epi64(digits, _mm512_slli_epi64(point, 3));

    _mm512_store_si512(lanes.word[0], sign);
    _mm512_store_si512(lanes.word[1], digitsAt);
    _mm512_store_si512(lanes.word[2], pointAt);
    _mm512_store_si512(lanes.word[3], exponentAt);
    _mm512_store_si512(lanes.word[4], end);
    _mm512_store_si512(lanes.word[5], digits);
    _mm512_store_si512(lanes.word[6], rest);
    _mm512_store_si512(lanes.word[7], exponent);
    lanes.fast = fast;
}

// The text of the eight numbers, each followed by separator.
inline char* EmitLanes(char* first, const double* values, const CLanes& lanes, char separator)
{
    for (int i = 0; i < 8; ++i) {
        if ((lanes.fast >> i & 1) != 0) {
            // Emit's stores, in its order.
            *first = '-';
            Store(first + lanes.word[0][i], 0x3030303030302E30u);
            Store(first + lanes.word[1][i], static_cast<uint64_t>(lanes.word[5][i]));
            Store(first + lanes.word[2][i] + 1, static_cast<uint64_t>(lanes.word[6][i]));
            first[lanes.word[2][i]] = '.';
            Store(first + lanes.word[3][i], static_cast<uint64_t>(lanes.word[7][i]));
            first += lanes.word[4][i];
        } else {
            first = WriteDouble6(first, first + kWriteDouble6Room, values[i]);
        }
        *first++ = separator;
    }
    return first;
}

// Two sets of eight, both worked out before either is written: the steps of
// one set wait for each other, those of the two sets do not.
__attribute__((target("avx512f,avx512dq,avx512cd"))) char* VectorBlock(char* first, const double* values,
                                                                       char separator)
{
    static_assert(kWriteDouble6Block == 16);
    CLanes a;
    CLanes b;
    Decompose(values, a);
    Decompose(values + 8, b);
    first = EmitLanes(first, values, a, separator);
    return EmitLanes(first, values + 8, b, separator);
}
#pragma GCC diagnostic pop
#endif

} // namespace

char* WriteDouble6Block(char* first, const double* values, char separator)
{
#ifdef CORVANE_X86
    static const bool vector = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                               __builtin_cpu_supports("avx512cd");
    if (vector)
        return VectorBlock(first, values, separator);
#endif
    return SingleBlock(first, values, separator);
}
