#pragma once

#include <string>
#include <vector>

#include "CBatchJob.h"
#include "CEndpointTable.h"
#include "CWellAverages.h"
#include "CWorkbookExport.h"
#include "CXlsxWorkbook.h"

class CResults;

// The .xlsx workbook of a batch run: the sheet "Summary" (per file and dose,
// the mean, SD and count of the wells' values), the sheet "Table" (one row per
// well and dose: the columns of the CSV table, typed cells, the header frozen,
// an autofilter) and, for every well of every file, a sheet of its averages
// (the time from the Na peak in ms, then one column per dose in microvolts).
// Well sheets are named after the well ("A1"), after the file's title and the
// well ("plate3 A1") when the workbook holds several files.
//
// Files are added one after another, each with its rows and averages, and
// need not be kept: the workbook waits in temporary files. Not thread-safe.
class CBatchWorkbook
{
public:
    // Starts the workbook that Commit puts at `path`; false with the cause.
    bool Create(const std::string& path, bool severalFiles, std::string& error);
    // Appends one file's summary rows, table rows and well sheets.
    void AddFile(const std::string& rawPath, const std::string& compound,
                 const std::vector<CDoseSummary>& summary, const std::vector<CWellDoseEndpoints>& rows,
                 const std::vector<CWellAverages>& wells);
    // Writes the workbook and puts it in place, whole or not at all; false
    // with the cause ("Could not write workbook PATH: ...").
    bool Commit(std::string& error);

    // The workbook of one analysed plate, as the desktop program exports it:
    // the same sheets as a run over that one file. Empty, or the cause.
    static std::string WritePlate(const std::string& path, const std::string& rawPath,
                                  const CResults& results, const CPropAnalyzer& analyzer,
                                  const std::string& compound);

    // The names of the summary's columns, in order.
    static std::vector<std::string> SummaryColumns();

private:
    CXlsxWorkbook m_Book;
    bool m_SeveralFiles = false;
    int m_Summary = -1;
    int m_Table = -1;
    int m_SummaryRows = 0;
    int m_TableRows = 0;
    int m_TableColumns = 0;
};

// The desktop program's .xlsx export: the workbook of the open plate
// (CBatchWorkbook::WritePlate).
class CBatchWorkbookExport : public CWorkbookExport
{
public:
    std::string ExportXlsx(const std::string& path, const std::string& rawPath, const CResults& results,
                           const CPropAnalyzer& analyzer, const std::string& compound) override
    {
        return CBatchWorkbook::WritePlate(path, rawPath, results, analyzer, compound);
    }
};
