/*
 * For each of count windows, computes the sum of w[j] * y[i + j] over the points consecutive y
 * values starting at i, divided by st2, so y must hold count + points - 1 values. Slopes runs the
 * widest vector path the caller chose over whole blocks, then hands what remains to the narrower
 * paths in turn. The last windows are finished one by one. Every path adds a window's products in
 * the order j = 0 .. points - 1 and divides once, as Single does. Best picks the path once from
 * the running CPU.
 */
#include "CSlidingFit.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Only on x86 are the intrinsics and the AVX paths compiled; elsewhere Slopes runs the plain C++
// paths, and Supported accepts only Portable.
#define CORVANE_X86 1
#endif

namespace {

// One window at a time: the reference order, also used for what the blocks
// leave over.
void Single(const double* y, const double* w, std::size_t points, double st2, double* slopes,
            std::size_t count)
{
    // With st2 zero the division yields infinities or NaN under IEEE arithmetic.
    for (std::size_t i = 0; i < count; ++i) {
        double sum = 0.0;
        for (std::size_t j = 0; j < points; ++j)
            sum += w[j] * y[i + j];
        slopes[i] = sum / st2;
    }
}

// kBlock windows side by side in plain C++; the compiler keeps the sums in
// vector registers of the baseline instruction set (two doubles each with
// SSE2). 32 sums measured twice as fast as 8 and 16, though they do not all
// fit into registers.
std::size_t Portable(const double* y, const double* w, std::size_t points, double st2, double* slopes,
                     std::size_t count)
{
    // Returns the number of windows done, a multiple of 32: for count 70 it returns 64, leaving 6.
    constexpr std::size_t kBlock = 32;
    std::size_t i = 0;
    for (; i + kBlock <= count; i += kBlock) {
        // w[j] is read once and applied to 32 overlapping windows, whose j-th values at[j + b] lie
        // side by side in y.
        double sum[kBlock] = {};
        const double* at = y + i;
        for (std::size_t j = 0; j < points; ++j) {
            const double wj = w[j];
            for (std::size_t b = 0; b < kBlock; ++b)
                sum[b] += wj * at[j + b];
        }
        for (std::size_t b = 0; b < kBlock; ++b)
            slopes[i + b] = sum[b] / st2;
    }
    return i;
}

#ifdef CORVANE_X86
// 32 windows side by side in eight registers of four doubles. Multiply and
// add stay separate instructions: a fused multiply-add would round once
// instead of twice and change the bits.
__attribute__((target("avx2"))) std::size_t Avx2(const double* y, const double* w, std::size_t points,
                                                 double st2, double* slopes, std::size_t count)
{
    constexpr std::size_t kBlock = 32;
    std::size_t i = 0;
    // Dividing, rather than multiplying by a reciprocal, keeps each result equal to Single's sum /
    // st2.
    const __m256d divisor = _mm256_set1_pd(st2);
    for (; i + kBlock <= count; i += kBlock) {
        __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0, s4 = s0, s5 = s0, s6 = s0, s7 = s0;
        const double* at = y + i;
        for (std::size_t j = 0; j < points; ++j) {
            // Register s_k holds windows i + 4k .. i + 4k + 3, and the load at p + 4k reads their
            // j-th values. The highest index read is i + 31 + points - 1.
            const __m256d wj = _mm256_broadcast_sd(w + j);
            const double* p = at + j;
            s0 = _mm256_add_pd(s0, _mm256_mul_pd(wj, _mm256_loadu_pd(p)));
            s1 = _mm256_add_pd(s1, _mm256_mul_pd(wj, _mm256_loadu_pd(p + 4)));
            s2 = _mm256_add_pd(s2, _mm256_mul_pd(wj, _mm256_loadu_pd(p + 8)));
            s3 = _mm256_add_pd(s3, _mm256_mul_pd(wj, _mm256_loadu_pd(p + 12)));
            s4 = _mm256_add_pd(s4, _mm256_mul_pd(wj, _mm256_loadu_pd(p + 16)));
            s5 = _mm256_add_pd(s5, _mm256_mul_pd(wj, _mm256_loadu_pd(p + 20)));
            s6 = _mm256_add_pd(s6, _mm256_mul_pd(wj, _mm256_loadu_pd(p + 24)));
            s7 = _mm256_add_pd(s7, _mm256_mul_pd(wj, _mm256_loadu_pd(p + 28)));
        }
        double* out = slopes + i;
        _mm256_storeu_pd(out, _mm256_div_pd(s0, divisor));
        _mm256_storeu_pd(out + 4, _mm256_div_pd(s1, divisor));
        _mm256_storeu_pd(out + 8, _mm256_div_pd(s2, divisor));
        _mm256_storeu_pd(out + 12, _mm256_div_pd(s3, divisor));
        _mm256_storeu_pd(out + 16, _mm256_div_pd(s4, divisor));
        _mm256_storeu_pd(out + 20, _mm256_div_pd(s5, divisor));
        _mm256_storeu_pd(out + 24, _mm256_div_pd(s6, divisor));
        _mm256_storeu_pd(out + 28, _mm256_div_pd(s7, divisor));
    }
    return i;
}

// 64 windows side by side in eight registers of eight doubles: twice the
// windows of the AVX2 path per instruction, the same operations per window.
__attribute__((target("avx512f"))) std::size_t Avx512(const double* y, const double* w, std::size_t points,
                                                      double st2, double* slopes, std::size_t count)
{
    constexpr std::size_t kBlock = 64;
    std::size_t i = 0;
    const __m512d divisor = _mm512_set1_pd(st2);
    for (; i + kBlock <= count; i += kBlock) {
        __m512d s0 = _mm512_setzero_pd(), s1 = s0, s2 = s0, s3 = s0, s4 = s0, s5 = s0, s6 = s0, s7 = s0;
        const double* at = y + i;
        for (std::size_t j = 0; j < points; ++j) {
            const __m512d wj = _mm512_set1_pd(w[j]);
            const double* p = at + j;
            s0 = _mm512_add_pd(s0, _mm512_mul_pd(wj, _mm512_loadu_pd(p)));
            s1 = _mm512_add_pd(s1, _mm512_mul_pd(wj, _mm512_loadu_pd(p + 8)));
            s2 = _mm512_add_pd(s2, _mm512_mul_pd(wj, _mm512_loadu_pd(p + 16)));
            s3 = _mm512_add_pd(s3, _mm512_mul_pd(wj, _mm512_loadu_pd(p + 24)));
            s4 = _mm512_add_pd(s4, _mm512_mul_pd(wj, _mm512_loadu_pd(p + 32)));
            s5 = _mm512_add_pd(s5, _mm512_mul_pd(wj, _mm512_loadu_pd(p + 40)));
            s6 = _mm512_add_pd(s6, _mm512_mul_pd(wj, _mm512_loadu_pd(p + 48)));
            s7 = _mm512_add_pd(s7, _mm512_mul_pd(wj, _mm512_loadu_pd(p + 56)));
        }
        double* out = slopes + i;
        _mm512_storeu_pd(out, _mm512_div_pd(s0, divisor));
        _mm512_storeu_pd(out + 8, _mm512_div_pd(s1, divisor));
        _mm512_storeu_pd(out + 16, _mm512_div_pd(s2, divisor));
        _mm512_storeu_pd(out + 24, _mm512_div_pd(s3, divisor));
        _mm512_storeu_pd(out + 32, _mm512_div_pd(s4, divisor));
        _mm512_storeu_pd(out + 40, _mm512_div_pd(s5, divisor));
        _mm512_storeu_pd(out + 48, _mm512_div_pd(s6, divisor));
        _mm512_storeu_pd(out + 56, _mm512_div_pd(s7, divisor));
    }
    return i;
}
#endif

} // namespace

bool CSlidingFit::Supported(enPath path)
{
    // Portable needs only the baseline instruction set, so every platform accepts it.
    if (path == enPath::Portable)
        return true;
#ifdef CORVANE_X86
    if (path == enPath::Avx512)
        return __builtin_cpu_supports("avx512f");
    // On x86, any path other than Portable and Avx512, Avx2 among them, needs the avx2 feature.
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

CSlidingFit::enPath CSlidingFit::Best()
{
    // A function-local static is initialized once, and thread-safely, so the CPU is queried only
    // on the first call.
    static const enPath best = Supported(enPath::Avx512) ? enPath::Avx512
                               : Supported(enPath::Avx2) ? enPath::Avx2
                                                         : enPath::Portable;
    return best;
}

void CSlidingFit::Slopes(const double* y, const double* w, std::size_t points, double st2, double* slopes,
                         std::size_t count, enPath path)
{
    std::size_t done = 0;
#ifdef CORVANE_X86
    // The path must be one that Supported accepts: the AVX functions execute those instructions
    // without checking.
    if (path == enPath::Avx512)
        done = Avx512(y, w, points, st2, slopes, count);
    // After the 64-wide pass fewer than 64 windows remain, so AVX2 adds at most one block of 32.
    // With count 100 on Avx512, vectors do 64 + 32 and Single the last 4.
    if (path == enPath::Avx2 || path == enPath::Avx512)
        done += Avx2(y + done, w, points, st2, slopes + done, count - done);
#endif
    // After an AVX2 pass fewer than 32 windows remain and Portable returns 0; on the Portable path
    // it covers all whole blocks of 32.
    done += Portable(y + done, w, points, st2, slopes + done, count - done);
    // The remainder, below 32 windows, is done one window at a time.
    Single(y + done, w, points, st2, slopes + done, count - done);
}
