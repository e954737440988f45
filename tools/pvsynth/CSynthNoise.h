#pragma once

#include <cstddef>
#include <cstdint>

// Gaussian noise addressed by sample index: the value of sample n depends only on
// the key and n, so a recording gives the same noise whatever block size it is
// rendered in. Values come from a 65536-entry table of normal quantiles (unit RMS,
// tails to about 4.3 sigma), picked by a hash of key and index.
class CSynthNoise
{
public:
    // Adds rms * noise(key, n) to out[n - first] for n in [first, first + count).
    static void Add(uint64_t key, int64_t first, size_t count, double rms, double* out);

    // The standard normal quantile (inverse cumulative distribution), 0 < p < 1.
    static double NormalQuantile(double p);
};
