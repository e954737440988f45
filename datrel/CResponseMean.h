#pragma once

#include <string>

#include "CXMLArchive.h"

// Mean and standard deviation of one normalized response over the wells of a
// compound in one recording. Label is the response type's name.
class CResponseMean
{
public:
    std::string Label;
    double normMean = 0.0;
    double normStdDev = 0.0;
    unsigned long Samples = 0; // number of wells that went into the mean

    // One "Response" element with "Label", "normMean", "normStdDev", "Samples".
    void Save(CXMLArchive& ar) const;
    // Reads up to and including the "Response" end tag.
    void Load(CXMLArchive& ar);
};
