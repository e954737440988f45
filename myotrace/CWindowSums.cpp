/*
 * Adds 16-bit samples into 32-bit sums per position, window after window, and moves those sums
 * into 64-bit totals once kRecentWindows windows are complete. Add accumulates a window's samples,
 * and EndWindow counts the window and triggers the fold. Resize and Clear leave the 64-bit vector
 * empty until a fold has created it.
 */
#include "CWindowSums.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// sums[i] += samples[i]: integers, the same in any order.
void AddPlain(const uint16_t* samples, size_t n, uint32_t* sums)
{
    for (size_t i = 0; i < n; ++i)
        sums[i] += samples[i];
}

#if defined(__x86_64__)
// Sixteen samples at a time; returns how many were added.
__attribute__((target("avx512f"))) size_t Add16(const uint16_t* samples, size_t n, uint32_t* sums)
{
    size_t i = 0;
    // Stops when fewer than 16 samples remain, and Add finishes the rest: n = 37 does 32 here and
    // 5 in AddPlain.
    for (; i + 16 <= n; i += 16) {
        // The masked form: GCC 12 reports the unmasked one's undefined
        // pass-through as uninitialised.
        const __m512i wide = _mm512_maskz_cvtepu16_epi32(
            0xFFFF, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + i)));
        _mm512_storeu_si512(sums + i, _mm512_add_epi32(_mm512_loadu_si512(sums + i), wide));
    }
    return i;
}
#endif

} // namespace

void CWindowSums::Resize(size_t n)
{
    if (!m_sums.empty())
        m_sums.resize(n, 0);
    m_recent.resize(n, 0);
}

void CWindowSums::Clear()
{
    Clear(m_recent.size());
}

void CWindowSums::Clear(size_t n)
{
    n = std::min(n, m_recent.size());
    if (!m_sums.empty())
        std::fill_n(m_sums.begin(), n, 0);
    std::fill_n(m_recent.begin(), n, 0u);
    m_recentWindows = 0;
}

void CWindowSums::Add(size_t at, const uint16_t* samples, size_t n)
{
    uint32_t* sums = m_recent.data() + at;
    size_t done = 0;
#if defined(__x86_64__)
    // Tested once per process, on the first call.
    static const bool vector = __builtin_cpu_supports("avx512f");
    if (vector)
        done = Add16(samples, n, sums);
#endif
    AddPlain(samples + done, n - done, sums + done);
}

void CWindowSums::EndWindow()
{
    if (++m_recentWindows == kRecentWindows)
        Fold();
}

void CWindowSums::Fold()
{
    // The first fold creates the 64-bit sums at the current size.
    m_sums.resize(m_recent.size(), 0);
    for (size_t i = 0; i < m_sums.size(); ++i) {
        m_sums[i] += m_recent[i];
        m_recent[i] = 0;
    }
    m_recentWindows = 0;
}
