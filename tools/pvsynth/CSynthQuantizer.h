#pragma once

#include <cstddef>
#include <cstdint>

// Voltage to AD value as the recording record describes the digitiser:
// value = round(volts / voltPerADStep) + adZero, clipped to [0, adMax].
struct CSynthQuantizer
{
    int adZero = 32768;
    double voltPerADStep = 0.0;
    int adMax = 65535;

    void Convert(const double* volts, size_t count, uint16_t* values) const;
};
