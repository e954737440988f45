#pragma once

#include <memory>
#include <string>
#include <vector>

class CResults;
class CPropAnalyzer;
class CPropRecordPlate;
class CPropResultsExport;

// Exports the results of one compound as Excel 97-2003 workbooks: a summary
// workbook with every well's responses per dose, and one workbook per
// analysed well (record plate state 2) with its Na-peak time stamps and its
// averaged field potential. Only the task "Series" is exported.
//
// The objects handed over are not owned and must outlive the export; all of
// results, analyzer settings and record plate must be set before ExportExcel.
// Not copyable; not thread-safe.
class CIResultsExport
{
public:
    CIResultsExport();
    ~CIResultsExport();
    CIResultsExport(const CIResultsExport&) = delete;
    CIResultsExport& operator=(const CIResultsExport&) = delete;

    void SetResults(CResults* results);
    void SetPropertyAnalyzer(CPropAnalyzer* analyzer);
    void SetPropertyRecordPlate(CPropRecordPlate* plate);
    // Stored only; the workbooks do not depend on it.
    void SetPropertyResultsExport(CPropResultsExport* settings);

    // Writes the summary workbook to `path` and each analysed well's workbook
    // next to it, named after the path with "-" and the well label added to
    // the file title ("/data/Summary.xls" gives "/data/Summary-B3.xls").
    // The well label is reduced to letters, digits, "-" and "_" for the file
    // name, so that no label leads out of the folder. Existing files are
    // replaced, each whole or not at all (see CSafeFile). Reports nothing:
    // cells whose data are missing stay empty, nothing is written while
    // results, analyzer settings or record plate are missing, and no well's
    // workbook is written when the summary could not be.
    void ExportExcel(const std::string& path);
    // The same, telling why: appends one text "Could not write workbook
    // <path>: <cause>" for every workbook that could not be saved (and one
    // when results, settings or plate are missing).
    void ExportExcel(const std::string& path, std::vector<std::string>& failures);

private:
    class CImpl;
    std::unique_ptr<CImpl> m_pImpl;
};
