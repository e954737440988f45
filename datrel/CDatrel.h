#pragma once

#include "CIRawDataReader.h"
#include "CIRawDataWriter.h"
#include "CIResultsExport.h"
#include "CIResultsReader.h"
#include "CIResultsWriter.h"
#include "CISettingsReader.h"
#include "CISettingsWriter.h"

// The library's facade: one object per file task, each created once and kept
// for the facade's lifetime, so that state (an open raw data file, loaded
// results and settings) persists between calls. Destroying the facade closes an
// open raw data file and completes a raw data file being written.
// Not thread-safe: an interface object must not be used by two threads at once.
class CDatrel
{
public:
    CDatrel() = default;
    CDatrel(const CDatrel&) = delete;
    CDatrel& operator=(const CDatrel&) = delete;

    CIRawDataReader* GetRawDataReader() { return &m_RawDataReader; }
    CIRawDataWriter* GetRawDateWriter() { return &m_RawDataWriter; }
    CIResultsReader* GetResultsReader() { return &m_ResultsReader; }
    CIResultsWriter* GetResultsWriter() { return &m_ResultsWriter; }
    CIResultsExport* GetResultsExport() { return &m_ResultsExport; }
    CISettingsReader* GetSettingsReader() { return &m_SettingsReader; }
    CISettingsWriter* GetSettingsWriter() { return &m_SettingsWriter; }

private:
    // Constructed in this order, destroyed in reverse.
    CIRawDataWriter m_RawDataWriter;
    CIRawDataReader m_RawDataReader;
    CIResultsWriter m_ResultsWriter;
    CIResultsReader m_ResultsReader;
    CIResultsExport m_ResultsExport;
    CISettingsWriter m_SettingsWriter;
    CISettingsReader m_SettingsReader;
};
