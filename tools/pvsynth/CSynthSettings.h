#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Shape of the repolarisation (T) wave. Biphasic: a small negative lobe followed by
// the main positive lobe, whose peak is the T-wave extremum. None: no T wave at all
// (a flat trace after the Na spike), for checking that no QT is reported.
enum class enSynthTWave { Positive, Negative, Biphasic, Mixed, None };

enum class enSynthRhythm { Regular, Irregular, Quiescent };

// What the signal model needs to know about the experiment. Times in microseconds,
// doses in picomolar.
struct CSynthSettings
{
    uint64_t seed = 1;
    int compoundIndex = 0;                // each compound of a plate draws its own dose effects
    int64_t tickUs = 100;                 // sample interval (10 kHz)
    int64_t recordingTimeUs = 10'000'000; // length of one recording (one per dose)
    std::vector<uint64_t> dosesPm;        // ascending, the control (0 pM) first
    enSynthTWave tWave = enSynthTWave::Positive;
    double humHz = 0.0;        // mains frequency, 0 for no hum
    int quiescentWells = 0;    // the last wells of the list beat not at all
    int irregularWells = 0;    // the wells before them beat irregularly
    double noiseRmsV = -1.0;   // noise of every well; negative: drawn per well (a few uV)
    double tWidthFactor = 1.0; // scales the drawn T-wave width (2: twice as wide)

    int64_t SampleCount() const { return tickUs > 0 ? recordingTimeUs / tickUs : 0; }
};

// One well of the plate as the model sees it.
struct CSynthWellPlan
{
    int wellID = 0;
    std::string label;
};
