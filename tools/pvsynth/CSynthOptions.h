#pragma once

#include "CSynthSettings.h"
#include "PvGlobal.h"

#include <cstdint>
#include <string>
#include <vector>

// The command line of pvsynth. Texts are Windows-1252 inside (the arguments
// arrive in UTF-8 and are converted); times in microseconds.
struct CSynthOptions
{
    std::string outDir = ".";
    std::string name = "synth";
    enPlateLayout layout = Layout8x12;
    int wells = 0; // 0: the layout's default (12 on 8x12, the 6 well centres on MEA6x9)
    std::string doses = "0pM 100pM 1nM 10nM 100nM 1\xB5M";
    int64_t recordingTimeUs = 10'000'000;
    int64_t samplingRateHz = 10000;
    int bits = 16;
    int64_t segmentUs = 100'000;
    uint64_t seed = 1;
    std::string compound = "Compound 1";
    enSynthTWave tWave = enSynthTWave::Positive;
    double humHz = 0.0;
    double noiseRmsV = -1.0; // negative: drawn per well
    double tWidthFactor = 1.0;
    int quiescentWells = 0;
    int irregularWells = 0;
    bool help = false;

    // Reads the arguments after the program name. Throws std::invalid_argument
    // with a message that names the offending option.
    static CSynthOptions Parse(const std::vector<std::string>& args);
    // The help text (UTF-8).
    static std::string Usage();
};
