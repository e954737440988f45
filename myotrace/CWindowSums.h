#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Per-sample sums of 16-bit samples over many windows, exact in integers. The
// sums of the most recent windows, at most kRecentWindows of them, are kept
// in 32 bits (half the bytes to add to at every window, and half the memory)
// and move into 64-bit sums, made only then, when that many are complete: the
// sum of sample i is Recent()[i] plus Folded()[i] when Folded() is not null.
// Adds 16 samples at a time where the processor has AVX-512.
class CWindowSums
{
public:
    static constexpr int kRecentWindows = 65536; // 65536 * 65535 < 2^32

    size_t Size() const { return m_recent.size(); }
    // n sums: those there were keep their values, new ones start at 0.
    void Resize(size_t n);
    // Every sum back to 0, or the first n (when only those were added to).
    void Clear();
    void Clear(size_t n);
    // samples[0, n) added to the sums from position at on (at + n <= Size()).
    void Add(size_t at, const uint16_t* samples, size_t n);
    // A window is complete: all its samples have been added.
    void EndWindow();

    int64_t At(size_t i) const { return (m_sums.empty() ? 0 : m_sums[i]) + m_recent[i]; }
    const int64_t* Folded() const { return m_sums.empty() ? nullptr : m_sums.data(); }
    const uint32_t* Recent() const { return m_recent.data(); }

private:
    void Fold();

    std::vector<int64_t> m_sums; // empty until the first fold
    std::vector<uint32_t> m_recent;
    int m_recentWindows = 0;
};
