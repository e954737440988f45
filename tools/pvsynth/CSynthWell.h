#pragma once

#include "CSynthCompound.h"
#include "CSynthSettings.h"
#include "CSynthSine.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CSynthRandom;

// The drawn parameters of one well at the control dose. Voltages in volts, times in
// microseconds.
struct CSynthWellParams
{
    struct Sine
    {
        double amplitudeV = 0.0;
        double frequencyHz = 0.0;
    };

    int wellID = 0;
    std::string label;
    enSynthRhythm rhythm = enSynthRhythm::Regular;
    enSynthTWave tWave = enSynthTWave::Positive; // Positive, Negative or Biphasic
    double beatPeriodUs = 0.0;                   // 0.75 s .. 2.1 s
    double jitterCV = 0.0;                       // about 2 %
    double naAmplitudeV = 0.0;                   // depth of the Na fall, 0.3 .. 1.5 mV
    double naFallTimeUs = 0.0;                   // 300 .. 600 us
    double naRecoveryUs = 0.0;                   // time constant of the recovery after the fall
    double fpdUs = 0.0;                          // Na peak to T-wave extremum, 250 .. 700 ms
    double tHalfWidthFraction = 0.0;             // half width of the main T lobe as a fraction of FPD
    double tAmplitudeV = 0.0;                    // size of the T-wave extremum, tens of uV
    double noiseRmsV = 0.0;                      // a few uV
    double sensitivity = 1.0;                    // scales the compound's EC50s for this well
    Sine wander[2];                              // slow baseline wander
    Sine hum[2];                                 // mains hum and its third harmonic (zero when off)

    // Draws every value from rng (always the same number of draws, so the rhythm
    // and the T-wave option change nothing else). The FPD is capped so that the
    // T wave ends well before the next beat even at the compound's largest effects.
    static CSynthWellParams Draw(CSynthRandom& rng, const CSynthWellPlan& wellPlan, enSynthRhythm rhythm,
                                 const CSynthSettings& settings);
};

// The ground truth of one well at one dose, as rendered into the noise-free signal.
struct CSynthDoseTruth
{
    uint64_t dosePm = 0;
    bool beating = false;
    std::vector<int64_t> beatTimesUs; // Na peak (bottom of the Na fall) of every beat, on the sample grid
    int64_t beatPeriodUs = 0;         // mean beat period of the model (intervals jitter around it)
    double naAmplitudeV = 0.0;        // top minus bottom of the Na fall
    double naSlope = 0.0;             // slope of the (linear) Na fall, microvolts per microsecond (< 0)
    int64_t naFallTimeUs = 0;         // top to bottom of the fall, whole samples
    int64_t fpdUs = 0;                // Na peak to T-wave extremum
    double tWaveExtremumV = 0.0;      // value of the T-wave extremum against the baseline (signed)
    int64_t tHalfWidthUs = 0;         // half width of the main T lobe
};

// The field potential of one well: a beat template per dose placed at the beat
// times, plus noise, baseline wander and optional hum. Immutable after
// construction; Render may be called from any thread.
class CSynthWell
{
public:
    enum : unsigned { Beats = 1, Noise = 2, Wander = 4, Hum = 8, All = 15 };

    CSynthWell(const CSynthWellParams& params, const CSynthCompound& compound,
               const CSynthSettings& settings);

    const CSynthWellParams& Params() const { return m_params; }
    size_t DoseCount() const { return m_doses.size(); }
    const CSynthDoseTruth& Truth(size_t dose) const { return m_doses.at(dose).truth; }

    // Writes the signal in volts of samples [first, first + count) of the recording
    // of one dose (sample n lies at n * tick microseconds). parts selects the
    // components; Beats alone is the noise-free signal the truth describes.
    void Render(size_t dose, int64_t first, size_t count, double* volts, unsigned parts = All) const;

private:
    struct CDoseModel
    {
        CSynthDoseTruth truth;
        std::vector<int64_t> beatSamples; // sample index of each Na peak
        std::vector<double> shape;        // one beat, shape[k] at sample offset k - shapePre from the Na peak
        int64_t shapePre = 0;
        uint64_t noiseKey = 0;
        std::vector<CSynthSine> wander;
        std::vector<CSynthSine> hum;
    };

    CDoseModel MakeDose(size_t dose, const CSynthCompound& compound, const CSynthSettings& settings) const;

    CSynthWellParams m_params;
    std::vector<CDoseModel> m_doses;
};
