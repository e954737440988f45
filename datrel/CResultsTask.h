#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CResultsRecording.h"
#include "CXMLArchive.h"

// The results of one task: one recording per dose, in dose order.
class CResultsTask
{
public:
    CResultsTask() = default;
    CResultsTask(const std::vector<uint64_t>& doses, const std::vector<int>& wellIDs,
                 const std::vector<std::string>& wellLabels, unsigned long sampleCount, int64_t tick,
                 int64_t preFPfastTime);

    std::string TaskName;
    std::vector<CResultsRecording> Recordings;

    // Removes the recordings; TaskName stays.
    void Clear() { Recordings.clear(); }

    void Save(CXMLArchive& ar) const;
    // Reads up to and including the "Task" end tag.
    void Load(CXMLArchive& ar);
};
