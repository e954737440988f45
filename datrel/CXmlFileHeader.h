#pragma once

#include <cstdint>
#include <string>

#include "CXMLArchive.h"

// The "Header" element that opens every results and settings document.
class CXmlFileHeader
{
public:
    std::string HeaderID = "ZRV Tessaplex";
    std::string CompoundName;
    std::string TessaplexMode = "NotDefined"; // a system mode name (SystemModeToString)
    std::string FileType;                     // "PvResults" or "PvSettings", set by the writers
    std::string ProgramVersion;
    int FileVersion = 0;
    uint64_t RecordingDate = 0; // file time: 100-ns ticks since 1601-01-01 UTC
    std::string RecordingDateString;
    std::string FileName;
    std::string Guid;

    // The "Header" element with one child per member, in declaration order.
    void Save(CXMLArchive& ar) const;
    // Reads up to and including the "Header" end tag; members whose element is
    // missing keep their values.
    void Load(CXMLArchive& ar);
};
