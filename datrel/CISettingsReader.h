#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "CSettingsRecords.h"
#include "CXmlFileHeader.h"

// Reads settings documents (".pvs") into its own header and property
// records, all default-constructed at first; the pointers returned by the
// getters stay valid as long as the reader. Malformed XML ends the reading
// silently: what was read so far is kept, the rest keeps its previous values.
// Not copyable; not thread-safe.
class CISettingsReader
{
public:
    CISettingsReader();
    ~CISettingsReader();
    CISettingsReader(const CISettingsReader&) = delete;
    CISettingsReader& operator=(const CISettingsReader&) = delete;

    // Throws CExcPvReader (code -1) "Could not open settings file: <path>".
    // A document older than FileVersion 3 gets the analyzer's "Series"
    // settings rebuilt from the record plate.
    void ReadFile(const std::string& path);
    // The same from `size` bytes in memory.
    void ReadMemory(const void* data, size_t size);

    // Whether the last document read held this element ("Settings",
    // "PropertyRecording", "PropertyRecordPlate", ...; the older name
    // "PropRecording" counts as "PropertyRecording"). A record whose element
    // was missing keeps its previous values.
    bool HasSection(const std::string& element) const;

    const CXmlFileHeader* GetXmlFileHeader() const;
    const CPropControl* GetControlProperty() const;
    const CPropNotebook* GetNotebookProperty() const;
    const CPropRobot* GetRobotProperty() const;
    const CPropRecordPlate* GetRecordPlateProperty() const;
    const CPropQualityCheck* GetQualityCheckProperty() const;
    const CPropWashIn* GetWashInProperty() const;
    const CPropRecording* GetRecordingProperty() const;
    const CPropAnalyzer* GetAnalyzerProperty() const;
    const CPropViability* GetViabilityProperty() const;
    // Every record the reader holds, one of each type of CSettingsReaderRecords
    // (std::get<T>), for callers that take them all.
    const CRecordTuple<CSettingsReaderRecords>& GetRecords() const;

private:
    class CImpl;
    std::unique_ptr<CImpl> m_pImpl;
};
