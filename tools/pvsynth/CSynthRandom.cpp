/*
 * Generates reproducible pseudo-random numbers. The constructor spreads a 64-bit seed over four
 * state words with SplitMix, and Next advances that xoshiro256** state. Every floating-point
 * helper is built on Next through Uniform. Stream and Hash need no object state: they turn a key
 * and counters into a seed or a value, so a result depends only on its inputs and not on the order
 * of other draws.
 */
#include "CSynthRandom.h"

#include <cmath>
#include <numbers>

namespace {

uint64_t SplitMix(uint64_t& x)
{
    // The addition advances the caller's x, so repeated calls on the same variable give successive
    // outputs.
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint64_t Rotl(uint64_t x, int k)
{
    return (x << k) | (x >> (64 - k));
}

} // namespace

CSynthRandom::CSynthRandom(uint64_t seed)
{
    uint64_t x = seed;
    for (uint64_t& s : m_s)
        s = SplitMix(x);
}

CSynthRandom CSynthRandom::Stream(uint64_t seed, uint64_t a, uint64_t b, uint64_t c)
{
    return CSynthRandom(Hash(Hash(Hash(seed, a), b), c));
}

uint64_t CSynthRandom::Hash(uint64_t key, uint64_t counter)
{
    uint64_t x = key ^ (counter * 0xD1B54A32D192ED03ull);
    return SplitMix(x);
}

uint64_t CSynthRandom::Next()
{
    const uint64_t result = Rotl(m_s[1] * 5, 7) * 9;
    const uint64_t t = m_s[1] << 17;
    m_s[2] ^= m_s[0];
    m_s[3] ^= m_s[1];
    m_s[1] ^= m_s[2];
    m_s[0] ^= m_s[3];
    m_s[2] ^= t;
    m_s[3] = Rotl(m_s[3], 45);
    return result;
}

double CSynthRandom::Uniform()
{
    // The top 53 bits exactly fill a double's mantissa, so scaling by 2^-53 gives a multiple of
    // 2^-53 in [0, 1) that never reaches 1.
    return static_cast<double>(Next() >> 11) * 0x1.0p-53;
}

double CSynthRandom::Uniform(double lo, double hi)
{
    return lo + (hi - lo) * Uniform();
}

double CSynthRandom::LogUniform(double lo, double hi)
{
    // lo and hi must be positive so that the logarithms are finite.
    return std::exp(Uniform(std::log(lo), std::log(hi)));
}

double CSynthRandom::Normal()
{
    // 1 - Uniform() lies in (0, 1], so the logarithm is finite.
    const double u1 = 1.0 - Uniform();
    const double u2 = Uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

bool CSynthRandom::Chance(double p)
{
    return Uniform() < p;
}
