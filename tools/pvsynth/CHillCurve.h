#pragma once

#include <cstdint>

// A Hill curve of a relative drug effect over the dose:
// effect(d) = Emax * d^Hill / (d^Hill + EC50^Hill), 0 at dose 0 (the control).
struct CHillCurve
{
    double Emax = 0.0; // relative effect at a saturating dose (0.3 = +30 %, -0.1 = -10 %)
    double EC50 = 1.0; // dose of the half effect, pM (> 0)
    double Hill = 1.0; // Hill coefficient (> 0)

    // Fraction of the full effect: 0 for dose 0, rising strictly towards 1.
    double Fraction(uint64_t dosePm) const;
    double Effect(uint64_t dosePm) const { return Emax * Fraction(dosePm); }
};
