/*
 * Draws a random compound: the parameters of each Hill curve come from rng in a fixed order, with
 * the FPD and beat-period Emax bounded by the class's limit constants.
 */
#include "CSynthCompound.h"

#include "CSynthRandom.h"

CSynthCompound CSynthCompound::Draw(CSynthRandom& rng)
{
    CSynthCompound c;
    c.fpd.Emax = rng.Uniform(0.15, kMaxFpdProlongation);
    c.fpd.EC50 = rng.LogUniform(3e3, 3e5); // 3 nM .. 300 nM
    c.fpd.Hill = rng.Uniform(0.8, 1.6);
    c.naAmplitude.Emax = rng.Uniform(0.2, 0.7);
    c.naAmplitude.EC50 = rng.LogUniform(3e4, 3e6); // 30 nM .. 3 uM
    c.naAmplitude.Hill = rng.Uniform(0.8, 1.5);
    // naFallTime starts as a copy of naAmplitude, so it shares its EC50 and Hill; only Emax is
    // redrawn.
    c.naFallTime = c.naAmplitude;
    c.naFallTime.Emax = rng.Uniform(0.1, 0.4);
    c.beatPeriod.Emax = rng.Uniform(kMinPeriodChange, kMaxPeriodChange);
    c.beatPeriod.EC50 = rng.LogUniform(1e4, 1e6); // 10 nM .. 1 uM
    c.beatPeriod.Hill = rng.Uniform(0.8, 1.5);
    return c;
}
