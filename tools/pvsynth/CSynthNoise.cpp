/*
 * Produces Gaussian noise that is fixed by sample index. A table of 65536 standard normal
 * quantiles is built on first use and rescaled to unit RMS. Add hashes the key with each absolute
 * sample index, picks a table entry with the hash's top 16 bits, and adds that entry times rms to
 * the output. NormalQuantile supplies the table values from a rational approximation with a
 * central region and two tails.
 */
#include "CSynthNoise.h"

#include "CSynthRandom.h"

#include <array>
#include <cmath>

namespace {

constexpr size_t kTableSize = 65536;

const std::array<float, kTableSize>& Table()
{
    // The lambda runs once, on the first call; every later call returns the same table.
    static const std::array<float, kTableSize> table = [] {
        std::array<double, kTableSize> q{};
        double sumSq = 0.0;
        for (size_t i = 0; i < kTableSize; ++i) {
            // Midpoint probabilities (i + 0.5) / 65536 never reach 0 or 1, where the quantile is
            // infinite. The outermost is about 7.6e-6.
            q[i] = CSynthNoise::NormalQuantile((static_cast<double>(i) + 0.5) / kTableSize);
            sumSq += q[i] * q[i];
        }
        // Scale to exactly unit RMS so that the stated noise level holds.
        const double scale = 1.0 / std::sqrt(sumSq / kTableSize);
        std::array<float, kTableSize> t{};
        for (size_t i = 0; i < kTableSize; ++i)
            t[i] = static_cast<float>(q[i] * scale);
        return t;
    }();
    return table;
}

} // namespace

void CSynthNoise::Add(uint64_t key, int64_t first, size_t count, double rms, double* out)
{
    const auto& table = Table();
    for (size_t i = 0; i < count; ++i) {
        const uint64_t h = CSynthRandom::Hash(key, static_cast<uint64_t>(first) + i);
        // Shifting right by 48 leaves 16 bits, 0 to 65535, which is exactly the table's index
        // range.
        out[i] += rms * table[h >> 48];
    }
}

double CSynthNoise::NormalQuantile(double p)
{
    // Rational approximation by P. J. Acklam (relative error below 1.2e-9).
    static const double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,  -2.759285104469687e+02,
                               1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
    static const double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                               6.680131188771972e+01, -1.328068155288572e+01};
    static const double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                               -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
    static const double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                               3.754408661907416e+00};
    const double low = 0.02425;
    // The lower tail below 0.02425 uses a formula in q = sqrt(-2 ln p). The upper tail is mirrored
    // onto it by symmetry just below.
    if (p < low) {
        const double q = std::sqrt(-2.0 * std::log(p));
        return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
               ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
    }
    if (p > 1.0 - low)
        return -NormalQuantile(1.0 - p);
    // The central region is an odd rational function of q = p - 0.5, so p = 0.5 returns exactly 0.
    const double q = p - 0.5;
    const double r = q * q;
    return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
           (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
}
