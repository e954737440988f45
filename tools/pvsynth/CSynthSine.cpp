/*
 * Builds per-chunk tables once, then evaluates the sinusoid with the angle-addition identity, so
 * Add gives the same value for a sample index whatever block it is rendered in.
 */
#include "CSynthSine.h"

#include <cmath>
#include <numbers>

CSynthSine::CSynthSine(double amplitude, double frequencyHz, int64_t tickUs, double phase)
    : m_omega(2.0 * std::numbers::pi * frequencyHz * static_cast<double>(tickUs) * 1e-6), m_phase(phase),
      m_amplitude(amplitude)
{
    for (int64_t k = 0; k < kChunk; ++k) {
        m_cos[k] = amplitude * std::cos(m_omega * static_cast<double>(k));
        m_sin[k] = amplitude * std::sin(m_omega * static_cast<double>(k));
    }
}

void CSynthSine::Add(int64_t first, size_t count, double* out) const
{
    int64_t chunk = -1;
    double s = 0.0;
    double c = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const int64_t n = first + static_cast<int64_t>(i);
        // Division truncates toward zero, so first must be non-negative. For example, n = 600
        // gives chunk 2 and offset 88.
        const int64_t nc = n / kChunk;
        if (nc != chunk) {
            chunk = nc;
            const double angle = m_phase + m_omega * static_cast<double>(nc * kChunk);
            s = std::sin(angle);
            c = std::cos(angle);
        }
        const int64_t k = n - nc * kChunk;
        // This is sin(a + omega*k) = sin(a)cos(omega*k) + cos(a)sin(omega*k), where a is the angle
        // at the chunk start.
        out[i] += s * m_cos[k] + c * m_sin[k];
    }
}

double CSynthSine::Value(int64_t n) const
{
    return m_amplitude * std::sin(m_phase + m_omega * static_cast<double>(n));
}
