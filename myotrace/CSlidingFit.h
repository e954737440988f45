#pragma once

#include <cstddef>

// The slopes of a line fitted to every window of consecutive values: slope i
// is (w[0] * y[i] + w[1] * y[i + 1] + ... + w[points - 1] * y[i + points - 1])
// / st2, summed in exactly that order from 0, each product and sum rounded on
// its own (no fused multiply-add), so every path gives the same bits as the
// plain loop. Many windows are summed side by side: their sums are independent
// chains the processor overlaps.
class CSlidingFit
{
public:
    enum class enPath { Portable, Avx2, Avx512 };

    // The fastest path this processor runs.
    static enPath Best();
    static bool Supported(enPath path);

    // slopes[i] for 0 <= i < count; y holds count + points - 1 values. The
    // path must be supported.
    static void Slopes(const double* y, const double* w, std::size_t points, double st2, double* slopes,
                       std::size_t count, enPath path = Best());
};
