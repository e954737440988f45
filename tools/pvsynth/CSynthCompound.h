#pragma once

#include "CHillCurve.h"

class CSynthRandom;

// Dose effects of one compound, each a Hill curve of a relative change:
// hERG-block-like FPD prolongation, Na-block-like reduction of the Na fall (with a
// slower fall), and a change of the beat period.
struct CSynthCompound
{
    // Limits of the drawn effects; the well model relies on them to keep the
    // T wave of one beat clear of the next beat.
    static constexpr double kMaxFpdProlongation = 0.5; // +50 %
    static constexpr double kMinPeriodChange = -0.1;   // -10 %
    static constexpr double kMaxPeriodChange = 0.2;    // +20 %

    CHillCurve fpd;         // FPD factor = 1 + effect (Emax > 0)
    CHillCurve naAmplitude; // Na fall factor = 1 - effect (0 < Emax < 1)
    CHillCurve naFallTime;  // fall-time factor = 1 + effect (same EC50 as naAmplitude)
    CHillCurve beatPeriod;  // period factor = 1 + effect (Emax of either sign)

    static CSynthCompound Draw(CSynthRandom& rng);
};
