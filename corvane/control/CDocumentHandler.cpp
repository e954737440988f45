#include "CDocumentHandler.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "CExcPvReader.h"
#include "CPath.h"

namespace {

bool FileExists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::status(path, ec));
}

} // namespace

COpenedDocument CDocumentHandler::Open(const std::string& rawPath)
{
    const CPath split(rawPath, false, false);
    const std::string base = split.GetDriveDirectory() + split.GetFileTitle();

    CISettingsReader* settings = m_Datrel.GetSettingsReader();
    settings->ReadFile(base + ".pvs");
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

    std::get<CPropRecordPlate>(document.Settings) = *settings->GetRecordPlateProperty();
    std::get<CPropRecording>(document.Settings) = *settings->GetRecordingProperty();
    std::get<CPropQualityCheck>(document.Settings) = *settings->GetQualityCheckProperty();
    std::get<CPropViability>(document.Settings) = *settings->GetViabilityProperty();
    std::get<CPropAnalyzer>(document.Settings) = *settings->GetAnalyzerProperty();
    std::get<CPropNotebook>(document.Settings) = *settings->GetNotebookProperty();
    std::get<CPropRobot>(document.Settings) = *settings->GetRobotProperty();
    std::get<CPropWashIn>(document.Settings) = *settings->GetWashInProperty();
    document.CompoundName = settings->GetXmlFileHeader()->CompoundName;
    document.RecordingDate = settings->GetXmlFileHeader()->RecordingDateString;
    return document;
}

std::string CDocumentHandler::MakeBackupTitle(const std::string& drive, const std::string& directory,
                                              const std::string& title)
{
    std::string candidate = title;
    while (FileExists(drive + directory + candidate + ".pvr")) {
        const size_t n = candidate.size();
        int digits = 0;
        if (n >= 4) {
            while (digits < 4 && std::isdigit(static_cast<unsigned char>(candidate[n - 4 + digits])))
                ++digits;
        }
        if (n >= 9 && candidate.compare(n - 8, 4, "_old") == 0 && digits == 4) {
            const int number = std::stoi(candidate.substr(n - 4)) + 1;
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "%04d", number);
            candidate = candidate.substr(0, n - 4) + buffer;
        } else {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "%04d", 1);
            candidate += std::string("_old") + buffer;
        }
    }
    return candidate;
}

void CDocumentHandler::Save(const std::string& rawPath, const CResults& results,
                            const CPropAnalyzer& analyzer)
{
    namespace fs = std::filesystem;
    const CPath split(rawPath, false, false);
    const std::string folder = split.GetDriveDirectory();
    const std::string title = split.GetFileTitle();
    const std::string resultsPath = folder + title + ".pvr";
    const std::string settingsPath = folder + title + ".pvs";
    // New files are written beside the old ones first, so that a failed write
    // leaves the previous results and settings untouched.
    const std::string newResults = resultsPath + ".new";
    const std::string newSettings = settingsPath + ".new";
    std::error_code ignored;

    try {
        CIResultsWriter* resultsWriter = m_Datrel.GetResultsWriter();
        resultsWriter->SetXmlFileHeader(*m_Datrel.GetResultsReader()->GetXmlFileHeader());
        resultsWriter->WriteFile(newResults, results);

        // The settings as read, with the analyzer record of this analysis.
        CISettingsWriter* settings = m_Datrel.GetSettingsWriter();
        settings->SetFromReader(*m_Datrel.GetSettingsReader());
        settings->SetAnalyzerProperty(analyzer);
        settings->WriteFile(newSettings);
    } catch (const CExcPvReader&) {
        fs::remove(newResults, ignored);
        fs::remove(newSettings, ignored);
        throw;
    }

    std::error_code ec;
    if (FileExists(resultsPath)) {
        const std::string backupTitle = MakeBackupTitle("", folder, title);
        fs::rename(resultsPath, folder + backupTitle + ".pvr", ec);
        if (!ec && FileExists(settingsPath)) {
            fs::rename(settingsPath, folder + backupTitle + ".pvs", ec);
            if (ec)
                fs::rename(folder + backupTitle + ".pvr", resultsPath, ignored);
        }
    }
    if (!ec)
        fs::rename(newResults, resultsPath, ec);
    if (!ec)
        fs::rename(newSettings, settingsPath, ec);
    if (ec) {
        fs::remove(newResults, ignored);
        fs::remove(newSettings, ignored);
        throw CExcPvReader(-1, ec.message());
    }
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
