#pragma once

#include <string>

#include "CXMLArchive.h"

// One response of a well: the raw measurement or its value normalized to the
// first recording. Label is the response type's name (ResponseTypeToString).
class CResponse
{
public:
    std::string Label;
    double Value = 0.0;

    // One "Response" element with "Label" and "Value".
    void Save(CXMLArchive& ar) const;
    // Reads up to and including the "Response" end tag.
    void Load(CXMLArchive& ar);
};
