#include "CDocumentHandler.h"

#include "CExcPvReader.h"
#include "CPath.h"
#include "CPlateSave.h"
#include "SettingsCheck.h"

COpenedDocument CDocumentHandler::Open(const std::string& rawPath)
{
    const CPath split(rawPath, false, false);
    const std::string base = split.GetDriveDirectory() + split.GetFileTitle();

    // Not while another run saves this plate: its documents are away for a moment.
    // A raw data file that cannot be opened is reported by its reader below.
    CFileLock lock;
    std::string busy;
    if (!lock.Acquire(rawPath, CPlateSave::kLockWait, busy, true) && lock.Busy())
        throw CExcPvReader(-1, busy);
    CISettingsReader* settings = m_Datrel.GetSettingsReader();
    settings->ReadFile(base + ".pvs");
    // Default values in place of a missing record would be analysed and saved
    // as if they had been read.
    const std::string unusable = CheckSettingsForAnalysis(base + ".pvs", *settings);
    if (!unusable.empty())
        throw CExcPvReader(-1, unusable);
    CIRawDataReader* raw = m_Datrel.GetRawDataReader();
    raw->Open(rawPath);

    COpenedDocument document;
    document.Tasks = raw->GetTasks();
    if (!document.Tasks.empty())
        document.Wells = raw->GetWellIDs(document.Tasks.front());
    if (!document.Wells.empty()) {
        document.Doses = raw->GetDoses(document.Tasks.front(), document.Wells.front());
        m_Datrel.GetResultsReader()->ReadFile(base + ".pvr");
        document.Results = *m_Datrel.GetResultsReader()->GetResults();
    }

    document.Settings = settings->GetRecords();
    document.CompoundName = settings->GetXmlFileHeader()->CompoundName;
    document.RecordingDate = settings->GetXmlFileHeader()->RecordingDateString;
    // The notebook section has no date of its own: the experiment's date is
    // the recording date in the header of the same settings file.
    std::get<CPropNotebook>(document.Settings).SetDate(settings->GetXmlFileHeader()->RecordingDate);
    return document;
}

std::string CDocumentHandler::MakeBackupTitle(const std::string& drive, const std::string& directory,
                                              const std::string& title)
{
    return CPlateSave::MakeBackupTitle(drive + directory, title);
}

void CDocumentHandler::Save(const std::string& rawPath, const CResults& results,
                            const CPropAnalyzer& analyzer)
{
    const std::string failure = BeginSave(rawPath, results, analyzer)->Commit();
    if (!failure.empty())
        throw CExcPvReader(-1, failure);
}

std::unique_ptr<CPendingSave> CDocumentHandler::BeginSave(const std::string& rawPath, const CResults& results,
                                                          const CPropAnalyzer& analyzer)
{
    std::string failure;
    std::unique_ptr<CPendingSave> pending = CPlateSave::Write(
        rawPath,
        [&](CSafeFile& file, const std::string& path) {
            CIResultsWriter* writer = m_Datrel.GetResultsWriter();
            writer->SetXmlFileHeader(*m_Datrel.GetResultsReader()->GetXmlFileHeader());
            writer->WriteTemporary(file, path, results);
        },
        [&](CSafeFile& file, const std::string& path) {
            // The settings as read, with the analyzer record of this analysis.
            CISettingsWriter* writer = m_Datrel.GetSettingsWriter();
            writer->SetFromReader(*m_Datrel.GetSettingsReader());
            writer->SetAnalyzerProperty(analyzer);
            writer->WriteTemporary(file, path);
        },
        failure);
    if (!pending)
        throw CExcPvReader(-1, failure);
    return pending;
}

void CDocumentHandler::ExportExcel(const std::string& path, const CResults& results,
                                   const CPropAnalyzer& analyzer, const CPropResultsExport& settings,
                                   const CPropRecordPlate& plate)
{
    // The export reads through pointers and writes nothing into them; it keeps
    // them only until the next export.
    CIResultsExport* exporter = m_Datrel.GetResultsExport();
    exporter->SetResults(const_cast<CResults*>(&results));
    exporter->SetPropertyAnalyzer(const_cast<CPropAnalyzer*>(&analyzer));
    exporter->SetPropertyResultsExport(const_cast<CPropResultsExport*>(&settings));
    exporter->SetPropertyRecordPlate(const_cast<CPropRecordPlate*>(&plate));
    std::vector<std::string> failures;
    exporter->ExportExcel(path, failures);
    exporter->SetResults(nullptr);
    exporter->SetPropertyAnalyzer(nullptr);
    exporter->SetPropertyResultsExport(nullptr);
    exporter->SetPropertyRecordPlate(nullptr);
    if (failures.empty())
        return;
    std::string text = failures.front();
    for (size_t i = 1; i < failures.size(); ++i)
        text += "\n" + failures[i];
    throw CExcPvReader(-1, text);
}
