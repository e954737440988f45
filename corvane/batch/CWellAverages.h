#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CResults;

// The averaged field potentials of one well, one per dose, in volts: what a
// workbook shows of a well after the analysis's results are gone.
struct CWellAverages
{
    std::string Well;                       // label, "A1"
    std::vector<std::string> Doses;         // texts, one per recording
    std::vector<std::vector<double>> Volts; // per recording; empty where there is no average
    int64_t Tick = 0;                       // microseconds between samples
    int64_t PreFPfastTime = 0;              // microseconds of the window before the Na peak

    // Every well with an average, in the order of the wells, from the
    // results of the task "Series".
    static std::vector<CWellAverages> Collect(const CResults& results);
};
