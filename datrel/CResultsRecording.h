#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "CResponseMean.h"
#include "CResultsWell.h"
#include "CXMLArchive.h"
#include "PvGlobal.h"

// The results of one recording (one dose) of a task: one CResultsWell per
// well ID and the compound-level means of the normalized responses.
class CResultsRecording
{
public:
    CResultsRecording() = default;
    // One well per ID; the i-th label belongs to the i-th ID (a missing label is empty).
    CResultsRecording(uint64_t dose, const std::vector<int>& wellIDs,
                      const std::vector<std::string>& wellLabels, unsigned long sampleCount, int64_t tick,
                      int64_t preFPfastTime);

    uint64_t Dose = 0;
    std::map<int, CResultsWell> Wells;
    std::map<enResponseType, CResponseMean> NormalizedResponses;

    void Clear();
    void ClearResponses();
    bool ResultsExist(enResponseType type) const;

    void Save(CXMLArchive& ar) const;
    // Reads up to and including the "Recording" end tag.
    void Load(CXMLArchive& ar);
};
