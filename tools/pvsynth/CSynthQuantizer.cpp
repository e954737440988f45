/*
 * Maps volts to unsigned AD values: rounds to the nearest step, adds the zero offset and clamps to
 * the range 0 to adMax.
 */
#include "CSynthQuantizer.h"

#include <cmath>

void CSynthQuantizer::Convert(const double* volts, size_t count, uint16_t* values) const
{
    const double perVolt = 1.0 / voltPerADStep;
    for (size_t i = 0; i < count; ++i) {
        // floor(x + 0.5) rounds halves up, before adZero is added: 2.5 steps become 3, and -2.5
        // become -2.
        const double steps = std::floor(volts[i] * perVolt + 0.5) + adZero;
        // Clamping before the cast keeps out-of-range voltages at 0 or adMax instead of wrapping
        // in uint16_t.
        const double clipped = steps < 0.0 ? 0.0 : (steps > adMax ? adMax : steps);
        values[i] = static_cast<uint16_t>(clipped);
    }
}
