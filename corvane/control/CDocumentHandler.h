#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CDatrel.h"
#include "CPlateSave.h"
#include "CPropResultsExport.h"
#include "CResults.h"
#include "CSettingsRecords.h"

// What a raw data file brings with it: the settings file beside it as read, the
// file's tasks, the wells of its first task, the doses of the first well and the
// results file beside it.
struct COpenedDocument
{
    // The settings reader's records; the controller takes those it holds
    // (its record list marks them RecordFromSettings).
    CRecordTuple<CSettingsReaderRecords> Settings;
    std::string CompoundName;
    std::string RecordingDate;
    std::vector<std::string> Tasks;
    std::vector<int> Wells;     // of the first task
    std::vector<int64_t> Doses; // of the first well of the first task
    CResults Results;           // read only when the first task has wells
};

// The files of one analysis: opening a raw data file with its settings and
// results, saving the results and settings with numbered backups, and the Excel
// export. Owns the file facade; the raw data reader is lent to the playback and
// the analysis thread, one at a time.
//
// Plain calls on the caller's thread: no user interface, no events, no locks.
// Every failure throws CExcPvReader with a text for the user.
class CDocumentHandler
{
public:
    CDocumentHandler() = default;
    CDocumentHandler(const CDocumentHandler&) = delete;
    CDocumentHandler& operator=(const CDocumentHandler&) = delete;

    // Reads the settings file, opens the raw data file and reads the results
    // file (only when the first task has wells). Settings that cannot be read
    // or lack what an analysis needs fail the open (see SettingsCheck.h).
    // Also throws CPvExceptions for a settings value that cannot be converted.
    COpenedDocument Open(const std::string& rawPath);

    // Writes the results and the settings as read at opening with this analyzer
    // record beside the raw data file; the previous files are kept under a
    // numbered backup title. Whole or not at all, one save per plate at a
    // time (see CPlateSave): a failure leaves the plate's files as they were.
    void Save(const std::string& rawPath, const CResults& results, const CPropAnalyzer& analyzer);
    // The save up to both documents written and the plate locked; the caller
    // commits it (see CPendingSave). Throws as Save does.
    std::unique_ptr<CPendingSave> BeginSave(const std::string& rawPath, const CResults& results,
                                            const CPropAnalyzer& analyzer);

    // The summary workbook at `path` and one workbook per analysed well beside
    // it; throws when a workbook could not be written.
    void ExportExcel(const std::string& path, const CResults& results, const CPropAnalyzer& analyzer,
                     const CPropResultsExport& settings, const CPropRecordPlate& plate);

    // A file title under which neither a results nor a settings file exists
    // yet in the folder.
    static std::string MakeBackupTitle(const std::string& drive, const std::string& directory,
                                       const std::string& title);

    // The reader of the open raw data file. One thread at a time.
    CIRawDataReader& RawData() { return *m_Datrel.GetRawDataReader(); }

private:
    CDatrel m_Datrel;
};
