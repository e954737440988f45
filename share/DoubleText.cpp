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

// What Decompose works out, in vector registers: per lane the sign bit, the
// decimal exponent x, the six digit characters (first in the lowest byte), how
// many digits are kept and the exponent's text ("e-05"); which lanes took the
// common case.
struct CVectors
{
    __m512i sign, x, digits, kept, exponent;
    __mmask8 fast;
};

__attribute__((target("avx512f,avx512dq,avx512cd"), always_inline)) inline CVectors Work(const double* values)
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

    // The exponent's text (x is below 100 here): "e", its sign, two digits.
    const __m512i zero = _mm512_setzero_si512();
    const __mmask8 negativeX = _mm512_cmplt_epi64_mask(x, zero);
    const __m512i sign = _mm512_srli_epi64(bits, 63);
    const __m512i ax = _mm512_abs_epi64(x);
    const __m512i axTens = _mm512_srli_epi64(_mm512_mul_epu32(ax, tensOf), 10);
    const __m512i axOnes = _mm512_sub_epi64(ax, _mm512_mul_epu32(axTens, ten));
    const __m512i exponent =
        _mm512_or_si512(_mm512_mask_blend_epi64(negativeX, _mm512_set1_epi64(0x303030302B65),
                                                _mm512_set1_epi64(0x303030302D65)),
                        _mm512_or_si512(_mm512_slli_epi64(axTens, 16), _mm512_slli_epi64(axOnes, 24)));
    return {sign, x, digits, kept, exponent, fast};
}

// Emit's layout of the eight numbers, as offsets from each number's start,
// and the words it stores.
__attribute__((target("avx512f,avx512dq,avx512cd"), always_inline)) inline void Store(const CVectors& v,
                                                                                      CLanes& lanes)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i one = _mm512_set1_epi64(1);
    const __mmask8 negativeX = _mm512_cmplt_epi64_mask(v.x, zero);
    const __mmask8 fixed =
        _mm512_cmpge_epi64_mask(v.x, zero) & _mm512_cmplt_epi64_mask(v.x, _mm512_set1_epi64(6));
    const __mmask8 small = _mm512_cmpge_epi64_mask(v.x, _mm512_set1_epi64(-4)) & negativeX;
    const __m512i prefix = _mm512_maskz_sub_epi64(small, one, v.x);
    const __m512i point = _mm512_mask_blend_epi64(fixed, _mm512_mask_blend_epi64(small, one, v.kept),
                                                  _mm512_add_epi64(v.x, one));
    const __m512i advance =
        _mm512_mask_blend_epi64(_mm512_cmpgt_epi64_mask(v.kept, point), point, _mm512_add_epi64(v.kept, one));
    const __m512i suffix =
        _mm512_maskz_mov_epi64(static_cast<__mmask8>(~(fixed | small)), _mm512_set1_epi64(4));
    const __m512i digitsAt = _mm512_add_epi64(v.sign, prefix);
    const __m512i exponentAt = _mm512_add_epi64(digitsAt, advance);
    _mm512_store_si512(lanes.word[0], v.sign);
    _mm512_store_si512(lanes.word[1], digitsAt);
    _mm512_store_si512(lanes.word[2], _mm512_add_epi64(digitsAt, point));
    _mm512_store_si512(lanes.word[3], exponentAt);
    _mm512_store_si512(lanes.word[4], _mm512_add_epi64(exponentAt, suffix));
    _mm512_store_si512(lanes.word[5], v.digits);
    _mm512_store_si512(lanes.word[6], _mm512_srlv_epi64(v.digits, _mm512_slli_epi64(point, 3)));
    _mm512_store_si512(lanes.word[7], v.exponent);
    lanes.fast = v.fast;
}

__attribute__((target("avx512f,avx512dq,avx512cd"), always_inline)) inline void
Decompose(const double* values, CLanes& lanes)
{
    Store(Work(values), lanes);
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

// The text of a number of the common case in 16 bytes: the bytes of the
// number's sources picked by a control of 16 indexes, one per character, the
// unused ones 0x80 (giving 0). The control depends on the sign, x and the
// digits kept only.
// Sources: the six digits at 0 to 5, the exponent's four characters at 8 to
// 11, '-' at 12, '0' at 13, '.' at 14 and the separator at 15.
constexpr int kLowestX = -10; // Work's common case: -10 <= x <= 6
constexpr int kHighestX = 6;
constexpr int kLayouts = (kHighestX - kLowestX + 1) * 6 * 2;

struct CLayouts
{
    alignas(16) unsigned char control[kLayouts][16];
    // Index of the layout of a number: x, the digits kept (1 to 6) and the sign bit.
    static constexpr int Of(int x, int kept, int sign) { return ((x - kLowestX) * 6 + kept - 1) * 2 + sign; }

    constexpr CLayouts() : control()
    {
        for (int x = kLowestX; x <= kHighestX; ++x) {
            for (int kept = 1; kept <= 6; ++kept) {
                for (int sign = 0; sign <= 1; ++sign) {
                    // Emit's text, as source indexes.
                    unsigned char text[16] = {};
                    int n = 0;
                    if (sign != 0)
                        text[n++] = 12;
                    const bool fixed = x >= 0 && x < 6;
                    const bool small = x >= -4 && x < 0;
                    int point = 1;
                    if (small) {
                        text[n++] = 13;
                        text[n++] = 14;
                        for (int z = 0; z < -x - 1; ++z)
                            text[n++] = 13;
                        point = kept;
                    } else if (fixed) {
                        point = x + 1;
                    }
                    for (int d = 0; d < point; ++d)
                        text[n++] = static_cast<unsigned char>(d);
                    if (kept > point) {
                        text[n++] = 14;
                        for (int d = point; d < kept; ++d)
                            text[n++] = static_cast<unsigned char>(d);
                    }
                    if (!fixed && !small) {
                        for (unsigned char e = 8; e < 12; ++e)
                            text[n++] = e;
                    }
                    text[n++] = 15;
                    for (; n < 16; ++n)
                        text[n] = 0x80;
                    for (int i = 0; i < 16; ++i)
                        control[Of(x, kept, sign)][i] = text[i];
                }
            }
        }
    }
};
constexpr CLayouts kLayoutTable;

// Eight numbers of the common case: each number's text is put together in a
// 16-byte lane by one byte shuffle, and four lanes are packed to one run of
// text by dropping the unused bytes; each run is one store of 64 bytes.
__attribute__((target("avx512f,avx512dq,avx512cd,avx512bw,avx512vbmi2"), always_inline)) inline char*
PackEight(char* first, const CVectors& v, char separator)
{
    // The sources of each number: the digits, then the exponent's text and
    // the constant characters.
    const uint64_t constants = uint64_t{'-'} << 32 | uint64_t{'0'} << 40 | uint64_t{'.'} << 48 |
                               uint64_t{static_cast<unsigned char>(separator)} << 56;
    const __m512i more = _mm512_or_si512(_mm512_and_si512(v.exponent, _mm512_set1_epi64(0xFFFFFFFF)),
                                         _mm512_set1_epi64(static_cast<long long>(constants)));
    const __m512i row = _mm512_add_epi64(
        _mm512_mullo_epi64(_mm512_sub_epi64(v.x, _mm512_set1_epi64(kLowestX)), _mm512_set1_epi64(6)),
        _mm512_sub_epi64(v.kept, _mm512_set1_epi64(1)));
    const __m512i layout = _mm512_add_epi64(_mm512_slli_epi64(row, 1), v.sign);
    alignas(64) int64_t layouts[8];
    _mm512_store_si512(layouts, layout);
    const auto control = [&](int k) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(kLayoutTable.control[layouts[k]]));
    };
    // Lane j of the first half takes number j, of the second number 4 + j.
    const __m512i order = _mm512_set_epi64(7, 3, 6, 2, 5, 1, 4, 0);
    const __m512i digits = _mm512_permutexvar_epi64(order, v.digits);
    const __m512i rest = _mm512_permutexvar_epi64(order, more);
    for (int half = 0; half < 2; ++half) {
        const __m512i sources =
            half == 0 ? _mm512_unpacklo_epi64(digits, rest) : _mm512_unpackhi_epi64(digits, rest);
        const int k = 4 * half;
        __m512i controls = _mm512_castsi128_si512(control(k));
        controls = _mm512_inserti32x4(controls, control(k + 1), 1);
        controls = _mm512_inserti32x4(controls, control(k + 2), 2);
        controls = _mm512_inserti32x4(controls, control(k + 3), 3);
        const __m512i text = _mm512_shuffle_epi8(sources, controls);
        // Every character is a nonzero byte.
        const __mmask64 used = _mm512_test_epi8_mask(text, text);
        _mm512_storeu_si512(first, _mm512_maskz_compress_epi8(used, text));
        first += __builtin_popcountll(used);
    }
    return first;
}

// As VectorBlock; eight numbers all of the common case are packed by PackEight.
__attribute__((target("avx512f,avx512dq,avx512cd,avx512bw,avx512vbmi2"))) char*
PackedBlock(char* first, const double* values, char separator)
{
    static_assert(kWriteDouble6Block == 16);
    const CVectors a = Work(values);
    const CVectors b = Work(values + 8);
    CLanes lanes;
    if (a.fast == 0xFF) {
        first = PackEight(first, a, separator);
    } else {
        Store(a, lanes);
        first = EmitLanes(first, values, lanes, separator);
    }
    if (b.fast == 0xFF)
        return PackEight(first, b, separator);
    Store(b, lanes);
    return EmitLanes(first, values + 8, lanes, separator);
}
#pragma GCC diagnostic pop
#endif

} // namespace

char* WriteDouble6Block(char* first, const double* values, char separator)
{
#ifdef CORVANE_X86
    static const bool vector = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                               __builtin_cpu_supports("avx512cd");
    static const bool packed =
        vector && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi2");
    if (packed)
        return PackedBlock(first, values, separator);
    if (vector)
        return VectorBlock(first, values, separator);
#endif
    return SingleBlock(first, values, separator);
}
