#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// A sinusoid addressed by sample index, for baseline wander and mains hum:
// value(n) = amplitude * sin(phase + omega * n). Exact sine and cosine are taken
// once per chunk of 256 samples and rotated from a table inside the chunk, which
// is fast and gives the same value for a sample whatever block it is rendered in.
class CSynthSine
{
public:
    // amplitude in volts, frequency in Hz, tick (sample interval) in microseconds.
    CSynthSine(double amplitude, double frequencyHz, int64_t tickUs, double phase);

    // Adds the sinusoid to out[n - first] for n in [first, first + count), first >= 0.
    void Add(int64_t first, size_t count, double* out) const;

    double Value(int64_t n) const;

private:
    static constexpr int64_t kChunk = 256;
    double m_omega; // radians per sample
    double m_phase;
    double m_amplitude;
    std::array<double, kChunk> m_cos; // amplitude * cos(k * omega)
    std::array<double, kChunk> m_sin; // amplitude * sin(k * omega)
};
