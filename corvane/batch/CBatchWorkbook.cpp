/*
 * Builds the .xlsx workbook of a batch run on a CXlsxWorkbook. Create adds the Summary and Table
 * sheets with their headers. Each AddFile appends rows to both sheets and adds one sheet per well.
 * Commit sets the autofilters over the rows written and writes the file. The row counters live in
 * the object, so the AddFile calls belong between one Create and its Commit; WritePlate runs that
 * sequence for a single plate.
 */
#include "CBatchWorkbook.h"

#include <algorithm>

#include "CPath.h"
#include "CodePage.h"

namespace {

// The values of the summary, each as three columns: NAME_mean, NAME_sd, NAME_n.
struct SummaryValue
{
    const char* Name;
    CDoseSummary::Value CDoseSummary::*Member;
    int Decimals;
};
// SummaryColumns and AddFile both walk this table in order, which keeps names and cells aligned.
// There are 4 leading columns, then 7 values of 3 columns each, then qt_ms_mean as zero-based
// column 25 of 26.
const SummaryValue kSummaryValues[] = {
    {"na_amplitude_pct", &CDoseSummary::NaAmplitude, 2},
    {"na_slope_pct", &CDoseSummary::NaSlope, 2},
    {"qt_pct", &CDoseSummary::QT, 2},
    {"rr_s", &CDoseSummary::PeriodS, 4},
    {"rate_bpm", &CDoseSummary::RateBpm, 2},
    {"qtcf_ms", &CDoseSummary::QTcFms, 2},
    {"qtcb_ms", &CDoseSummary::QTcBms, 2},
};

// A path as the workbook's text: as the file system names it when that is
// UTF-8, else its bytes read as the program's code page (a workbook holds
// Unicode text only).
std::string PathUtf8(const std::string& path)
{
    for (size_t i = 0; i < path.size();) {
        const auto c = static_cast<unsigned char>(path[i]);
        // Classifies the lead byte by its top bits: 110xxxxx starts 2 bytes, 1110xxxx starts 3 and
        // 11110xxx starts 4. A stray continuation byte, or 0xF8 and above, gives 0. One bad or
        // cut-off sequence anywhere converts the whole path from the code page, so a path is never
        // half converted.
        const size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > path.size())
            return Win1252ToUtf8(path);
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(path[i + k]) & 0xC0) != 0x80)
                return Win1252ToUtf8(path);
        i += length;
    }
    return path;
}

} // namespace

std::vector<std::string> CBatchWorkbook::SummaryColumns()
{
    std::vector<std::string> names = {"file", "compound", "dose_pM", "dose"};
    for (const SummaryValue& v : kSummaryValues)
        for (const char* part : {"_mean", "_sd", "_n"})
            names.push_back(std::string(v.Name) + part);
    names.push_back("qt_ms_mean");
    return names;
}

bool CBatchWorkbook::Create(const std::string& path, bool severalFiles, std::string& error)
{
    m_SeveralFiles = severalFiles;
    // Rows count from 1 because row 0 holds the header; AddFile pre-increments these counters.
    m_SummaryRows = m_TableRows = 0;
    if (!m_Book.Create(path, error))
        return false;
    m_Summary = m_Book.AddSheet("Summary");
    m_Book.WriteHeader(m_Summary, SummaryColumns());
    m_Table = m_Book.AddSheet("Table");
    const std::vector<std::string> columns = CEndpointTable::Columns();
    m_TableColumns = static_cast<int>(columns.size());
    m_Book.WriteHeader(m_Table, columns);
    return true;
}

void CBatchWorkbook::AddFile(const std::string& rawPath, const std::string& compound,
                             const std::vector<CDoseSummary>& summary,
                             const std::vector<CWellDoseEndpoints>& rows,
                             const std::vector<CWellAverages>& wells)
{
    const std::string file = PathUtf8(rawPath);
    for (const CDoseSummary& dose : summary) {
        const int row = ++m_SummaryRows;
        int column = 0;
        m_Book.WriteText(m_Summary, row, column++, file);
        m_Book.WriteText(m_Summary, row, column++, Win1252ToUtf8(compound));
        // The dose is truncated to a whole number for the integer cell; its text goes in the next
        // column.
        m_Book.WriteInteger(m_Summary, row, column++, static_cast<int64_t>(dose.Dose));
        m_Book.WriteText(m_Summary, row, column++, Win1252ToUtf8(dose.DoseText));
        for (const SummaryValue& v : kSummaryValues) {
            const CDoseSummary::Value& value = dose.*v.Member;
            // An absent value leaves its three cells empty but still advances the column, so later
            // values stay under their headers.
            if (value.Present) {
                m_Book.WriteNumber(m_Summary, row, column, value.Mean, v.Decimals);
                m_Book.WriteNumber(m_Summary, row, column + 1, value.SD, v.Decimals);
                m_Book.WriteInteger(m_Summary, row, column + 2, value.Count);
            }
            column += 3;
        }
        if (dose.HasRawQT)
            m_Book.WriteNumber(m_Summary, row, column, dose.RawQTms, 2);
    }

    for (const CWellDoseEndpoints& endpoints : rows) {
        const int row = ++m_TableRows;
        int column = 0;
        // Each field takes one column even when it is missing, which keeps the row aligned with
        // CEndpointTable::Columns.
        for (const CTableField& field : CEndpointTable::Fields(endpoints)) {
            const int c = column++;
            if (field.Missing)
                continue;
            switch (field.Kind) {
            case CTableField::FieldText:
                m_Book.WriteText(m_Table, row, c, field.Utf8);
                break;
            case CTableField::FieldPath:
                m_Book.WriteText(m_Table, row, c, PathUtf8(field.Utf8));
                break;
            case CTableField::FieldInteger:
                m_Book.WriteInteger(m_Table, row, c, field.Integer);
                break;
            case CTableField::FieldNumber:
                m_Book.WriteNumber(m_Table, row, c, field.Value, field.Decimals);
                break;
            case CTableField::FieldBoolean:
                m_Book.WriteBoolean(m_Table, row, c, field.Integer != 0);
                break;
            }
        }
    }

    const std::string title = PathUtf8(CPath(rawPath).GetFileTitle());
    for (const CWellAverages& well : wells) {
        const std::string label = Win1252ToUtf8(well.Well);
        // With one file a sheet is named after the well alone; with several, the file title goes
        // in front so wells of different files get distinct names.
        const int sheet = m_Book.AddSheet(m_SeveralFiles ? title + " " + label : label);
        std::vector<std::string> header = {"time_ms"};
        size_t samples = 0;
        for (size_t d = 0; d < well.Doses.size(); ++d) {
            header.push_back("fp_uV_" + Win1252ToUtf8(well.Doses[d]));
            // The row count is that of the longest dose. A dose without volts adds a header column
            // but no cells, and shorter doses leave their lower cells empty.
            samples = std::max(samples, d < well.Volts.size() ? well.Volts[d].size() : 0);
        }
        m_Book.WriteHeader(sheet, header);
        // Rows one after the other: the sheet is written as it goes.
        for (size_t i = 0; i < samples; ++i) {
            const int row = static_cast<int>(std::min<size_t>(i + 1, CXlsxWorkbook::MaxRows));
            // The time of sample i from the Na peak (see CResultsWell::GetAveTimeStamp).
            const int64_t us = static_cast<int64_t>(i + 1) * well.Tick - well.PreFPfastTime;
            // For example, with Tick 100 and PreFPfastTime 50000, the first row is 100 - 50000 =
            // -49900 us, written as -49.9 ms. Volts are scaled by 1e6 to microvolts with two
            // decimals.
            m_Book.WriteNumber(sheet, row, 0, static_cast<double>(us) / 1000.0, 1);
            for (size_t d = 0; d < well.Volts.size(); ++d)
                if (i < well.Volts[d].size())
                    m_Book.WriteNumber(sheet, row, static_cast<int>(d) + 1, well.Volts[d][i] * 1e6, 2);
        }
    }
}

bool CBatchWorkbook::Commit(std::string& error)
{
    // The autofilter spans the header and every row added; SummaryColumns is rebuilt here only for
    // its count.
    m_Book.SetAutoFilter(m_Summary, m_SummaryRows, static_cast<int>(SummaryColumns().size()));
    m_Book.SetAutoFilter(m_Table, m_TableRows, m_TableColumns);
    return m_Book.Commit(error);
}

std::string CBatchWorkbook::WritePlate(const std::string& path, const std::string& rawPath,
                                       const CResults& results, const CPropAnalyzer& analyzer,
                                       const std::string& compound)
{
    std::vector<CDoseSummary> summary;
    std::vector<CWellDoseEndpoints> rows;
    // Builds the summary and rows the way a batch job does, then writes them as a single-file
    // workbook, so the well sheets carry well names alone.
    CBatchJob::SummarizeResults(rawPath, results, analyzer, compound, summary, rows);
    CBatchWorkbook workbook;
    std::string error;
    if (!workbook.Create(path, false, error))
        return error;
    workbook.AddFile(rawPath, compound, summary, rows, CWellAverages::Collect(results));
    if (!workbook.Commit(error))
        return error;
    // An empty string means the workbook was written.
    return {};
}
