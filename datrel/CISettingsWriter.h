#pragma once

#include <memory>
#include <string>

#include "CSafeFile.h"

#include "CISettingsReader.h"
#include "CSettingsRecords.h"
#include "CXmlFileHeader.h"

// Writes settings documents (".pvs"): the file header and the "Settings"
// body with the property sections of one compound's experiment, one of each
// type of CSettingsRecords in that order.
// Not copyable; not thread-safe.
class CISettingsWriter
{
public:
    CISettingsWriter();
    ~CISettingsWriter();
    CISettingsWriter(const CISettingsWriter&) = delete;
    CISettingsWriter& operator=(const CISettingsWriter&) = delete;

    // Copies the header; the copy's FileType becomes "PvSettings".
    void SetXmlFileHeader(const CXmlFileHeader& header);
    const CXmlFileHeader* GetXmlFileHeader() const;

    // Each copies the property into the writer.
    void SetControlProperty(const CPropControl& property);
    void SetNotebookProperty(const CPropNotebook& property);
    void SetRobotProperty(const CPropRobot& property);
    void SetRecordPlateProperty(const CPropRecordPlate& property);
    void SetQualityCheckProperty(const CPropQualityCheck& property);
    void SetWashInProperty(const CPropWashIn& property);
    void SetRecordingProperty(const CPropRecording& property);
    void SetAnalyzerProperty(const CPropAnalyzer& property);

    // Takes the header and every section a reader holds, to write the
    // document it read again; single sections may be replaced afterwards.
    void SetFromReader(const CISettingsReader& reader);

    // Writes the document with the record plate restricted to one compound:
    // the compound at `compoundIndex`, or the first one for -1. The analyzer
    // lists the plate's usable wells for -1, else those of that compound.
    // Written whole or not at all (see CSafeFile): a failure leaves an
    // existing file as it was. Throws CExcPvReader (code -1) "Could not open
    // settings file: <path>" when the file cannot be created (also for a
    // device or a folder in its place), "Could not write settings file:
    // <path>" when it cannot be written completely.
    void WriteFile(const std::string& path, int compoundIndex = -1);
    // The same into a temporary file beside `path`, written completely;
    // file.Commit() flushes it to the disk and puts it in place. On a throw
    // nothing is left behind.
    void WriteTemporary(CSafeFile& file, const std::string& path, int compoundIndex = -1);
    // The same document as bytes in memory.
    std::string WriteMemory(int compoundIndex = -1);

private:
    class CImpl;
    std::unique_ptr<CImpl> m_pImpl;
};
