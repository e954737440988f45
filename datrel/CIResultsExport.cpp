#include "CIResultsExport.h"

#include "CExcPvReader.h"

#include "CPath.h"
#include "CPropAnalyzer.h"
#include "CPropRecordPlate.h"
#include "CPropResultsExport.h"
#include "CPvExceptions.h"
#include "CResults.h"
#include "CXlsWorkbook.h"
#include "PvGlobal.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Layout of the summary sheet: the response blocks start in this row and column.
constexpr int SummaryFirstRow = 2;
constexpr int SummaryFirstColumn = 0;
// Record plate state of a well that gets a workbook of its own.
constexpr int32_t WellStateAnalysed = 2;

} // namespace

class CIResultsExport::CImpl
{
public:
    CResults* m_pResults = nullptr;
    CPropAnalyzer* m_pAnalyzer = nullptr;
    CPropRecordPlate* m_pRecordPlate = nullptr;
    CPropResultsExport* m_pResultsExport = nullptr;
    const enTask m_Task = TaskSeries;

    // Appends the text of every workbook that could not be saved to `failures`.
    void Export(const std::string& path, std::vector<std::string>& failures) const;

private:
    // The display text of each dose of the plate's series; empty for a dose
    // that has no unit text.
    std::vector<std::string> DoseTexts() const;
    void WriteResponseBlock(CXlsSheet& sheet, int row, int column, enResponseType type, double scale,
                            int recordings, const std::vector<std::string>& doses) const;
    void WriteTimeStamps(CXlsSheet& sheet, const CPlateWell& well, int recordings,
                         const std::vector<std::string>& doses) const;
    void WriteAverages(CXlsSheet& sheet, const CPlateWell& well, int recordings,
                       const std::vector<std::string>& doses) const;
};

namespace {

// Dose text of recording i; the series may hold fewer doses than the task
// has recordings, and those recordings get no dose text.
const std::string* DoseText(const std::vector<std::string>& doses, int recording)
{
    if (recording < 0 || static_cast<std::size_t>(recording) >= doses.size() || doses[recording].empty()) {
        return nullptr;
    }
    return &doses[recording];
}

void SetDoseCell(CXlsSheet& sheet, int row, int column, const std::vector<std::string>& doses, int recording)
{
    if (const std::string* text = DoseText(doses, recording)) {
        sheet.SetCell(row, column, *text);
    }
}

// "/data/Summary.xls" and "B3" give "/data/Summary-B3.xls"; without an
// extension no "." is added.
// The label comes from the settings document: only letters, digits, "-" and
// "_" of it reach the file name, so that the workbook stays in the folder of
// the summary whatever the label holds ("/../x" gives "Summary-____x.xls").
std::string WellWorkbookPath(const std::string& path, const std::string& label)
{
    std::string safe = label;
    for (char& c : safe) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_';
        if (!plain)
            c = '_';
    }
    const CPath split(path);
    return split.GetDriveDirectory() + split.GetFileTitle() + "-" + safe + split.GetExtension();
}

} // namespace

std::vector<std::string> CIResultsExport::CImpl::DoseTexts() const
{
    std::vector<std::string> texts;
    for (uint64_t dose : m_pRecordPlate->GetSeries()) {
        try {
            texts.push_back(DoseToString(dose));
        } catch (const CPvExceptions&) {
            texts.emplace_back(); // beyond the unit texts: the cell stays empty
        }
    }
    return texts;
}

void CIResultsExport::CImpl::WriteResponseBlock(CXlsSheet& sheet, int row, int column, enResponseType type,
                                                double scale, int recordings,
                                                const std::vector<std::string>& doses) const
{
    sheet.SetCell(row, column, ResponseTypeToString(type));
    for (int i = 0; i < recordings; ++i) {
        SetDoseCell(sheet, row + 1, column + 1 + i, doses, i);
    }
    const std::vector<CPlateWell>& wells = m_pRecordPlate->GetWells();
    for (std::size_t j = 0; j < wells.size(); ++j) {
        const CPlateWell& well = wells[j];
        const int wellRow = row + 2 + static_cast<int>(j);
        sheet.SetCell(wellRow, column, well.Label);
        for (int i = 0; i < recordings; ++i) {
            const CResultsWell* results = m_pResults->GetWellResults(m_Task, i, well.WellID);
            if (results == nullptr || !m_pAnalyzer->GetAnalyze(m_Task, i, well.WellID) ||
                m_pAnalyzer->GetSelection(m_Task, i, well.WellID, type) == SelectionDeselected ||
                !results->ResultsExist(type, ValueResponse)) {
                continue;
            }
            sheet.SetCell(wellRow, column + 1 + i, results->GetResults(type, ValueResponse) * scale);
        }
    }
}

void CIResultsExport::CImpl::WriteTimeStamps(CXlsSheet& sheet, const CPlateWell& well, int recordings,
                                             const std::vector<std::string>& doses) const
{
    for (int p = 0; p < recordings; ++p) {
        SetDoseCell(sheet, 0, p, doses, p);
        const CResultsWell* results = m_pResults->GetWellResults(m_Task, p, well.WellID);
        if (results == nullptr) {
            continue;
        }
        // Rows beyond the sheet's last row are dropped by the sheet.
        const std::size_t count =
            std::min<std::size_t>(results->FPfastDetectionTimes.size(), CXlsSheet::MaxRows);
        for (std::size_t k = 0; k < count; ++k) {
            sheet.SetCell(1 + static_cast<int>(k), p, static_cast<double>(results->FPfastDetectionTimes[k]));
        }
    }
}

void CIResultsExport::CImpl::WriteAverages(CXlsSheet& sheet, const CPlateWell& well, int recordings,
                                           const std::vector<std::string>& doses) const
{
    bool timeWritten = false;
    for (int p = 0; p < recordings; ++p) {
        SetDoseCell(sheet, 0, p + 1, doses, p);
        const CResultsWell* results = m_pResults->GetWellResults(m_Task, p, well.WellID);
        if (results == nullptr || !results->AverageExist()) {
            continue;
        }
        const std::size_t count = std::min<std::size_t>(results->Average.size(), CXlsSheet::MaxRows);
        if (!timeWritten) {
            // Microseconds from the Na peak, from the first recording with an average.
            sheet.SetCell(0, 0, "Time");
            for (std::size_t k = 0; k < count; ++k) {
                const int64_t time =
                    static_cast<int64_t>(k) * results->AverageTick - results->AveragePreFPfastTime;
                sheet.SetCell(1 + static_cast<int>(k), 0, static_cast<double>(time));
            }
            timeWritten = true;
        }
        for (std::size_t k = 0; k < count; ++k) {
            sheet.SetCell(1 + static_cast<int>(k), p + 1,
                          results->Average[k] * 1000000.0); // volts to microvolts
        }
    }
}

void CIResultsExport::CImpl::Export(const std::string& path, std::vector<std::string>& failures) const
{
    const int recordings = m_pResults->GetRecordingCount(m_Task);
    const int n = recordings + 2; // width of a response block with its gap
    const std::vector<std::string> doses = DoseTexts();

    // The summary: QT interval in microseconds, Na amplitude in microvolts,
    // Na slope in microvolts per microsecond.
    {
        CXlsWorkbook summary(1);
        summary.RenameSheet("Sheet1", "Results");
        CXlsSheet& sheet = *summary.GetSheet("Results");
        WriteResponseBlock(sheet, SummaryFirstRow, SummaryFirstColumn, ResponseQTInterval, 1.0, recordings,
                           doses);
        WriteResponseBlock(sheet, SummaryFirstRow, SummaryFirstColumn + n, ResponseNaAmplitude, 1000000.0,
                           recordings, doses);
        WriteResponseBlock(sheet, SummaryFirstRow, SummaryFirstColumn + 2 * n, ResponseNaSlope, 1.0,
                           recordings, doses);
        std::string error;
        // Nothing is written beside a summary that cannot be written (a
        // device, a folder, a full disk).
        if (!summary.Save(path, &error)) {
            failures.push_back(error);
            return;
        }
    }

    for (const CPlateWell& well : m_pRecordPlate->GetWells()) {
        if (well.State != WellStateAnalysed) {
            continue;
        }
        CXlsWorkbook workbook(2);
        workbook.RenameSheet("Sheet1", "HB Time Stamps");
        workbook.RenameSheet("Sheet2", "Averages");
        WriteTimeStamps(*workbook.GetSheet("HB Time Stamps"), well, recordings, doses);
        WriteAverages(*workbook.GetSheet("Averages"), well, recordings, doses);
        std::string error;
        if (!workbook.Save(WellWorkbookPath(path, well.Label), &error)) {
            failures.push_back(error);
        }
    }
}

CIResultsExport::CIResultsExport() : m_pImpl(std::make_unique<CImpl>()) {}

CIResultsExport::~CIResultsExport() = default;

void CIResultsExport::SetResults(CResults* results)
{
    m_pImpl->m_pResults = results;
}

void CIResultsExport::SetPropertyAnalyzer(CPropAnalyzer* analyzer)
{
    m_pImpl->m_pAnalyzer = analyzer;
}

void CIResultsExport::SetPropertyRecordPlate(CPropRecordPlate* plate)
{
    m_pImpl->m_pRecordPlate = plate;
}

void CIResultsExport::SetPropertyResultsExport(CPropResultsExport* settings)
{
    m_pImpl->m_pResultsExport = settings;
}

void CIResultsExport::ExportExcel(const std::string& path)
{
    std::vector<std::string> ignored;
    ExportExcel(path, ignored);
}

void CIResultsExport::ExportExcel(const std::string& path, std::vector<std::string>& failures)
{
    if (!m_pImpl->m_pResults || !m_pImpl->m_pAnalyzer || !m_pImpl->m_pRecordPlate) {
        failures.push_back("Nothing to export: results, analyzer settings or record plate are missing.");
        return;
    }
    m_pImpl->Export(path, failures);
}
