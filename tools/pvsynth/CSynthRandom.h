#pragma once

#include <cstdint>

// Seeded pseudo-random numbers for the synthetic plate (xoshiro256**).
// The sequence depends only on the seed, never on the standard library's
// distributions, so a seed gives the same plate on every platform.
class CSynthRandom
{
public:
    explicit CSynthRandom(uint64_t seed);

    // A stream of its own for one purpose, e.g. (seed, well ID, dose index, topic),
    // so that adding a well or a dose leaves the other streams unchanged.
    static CSynthRandom Stream(uint64_t seed, uint64_t a, uint64_t b = 0, uint64_t c = 0);

    // A well-mixed 64-bit hash of a key and a counter: random access noise.
    static uint64_t Hash(uint64_t key, uint64_t counter);

    uint64_t Next();
    double Uniform();                     // [0, 1)
    double Uniform(double lo, double hi); // [lo, hi)
    double LogUniform(double lo, double hi);
    double Normal(); // standard normal (Box-Muller)
    bool Chance(double p);

private:
    uint64_t m_s[4];
};
