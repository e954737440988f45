#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CSafeFile;
struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

// A writer of Office Open XML workbooks (.xlsx) through libxlsxwriter: sheets
// written row by row (each sheet's rows in increasing order; a sheet waits in
// a temporary file, not in memory), cells of their own types, and the file
// put in place whole or not at all (see CSafeFile).
//
// Texts and sheet names are UTF-8: the caller converts the program's
// Windows-1252 texts. The first failure is kept and reported by Commit, so
// that a writer need not check every cell. Not copyable; not thread-safe.
class CXlsxWorkbook
{
public:
    static constexpr int MaxRows = 1048576;
    static constexpr int MaxColumns = 16384;
    static constexpr size_t MaxSheetName = 31; // characters

    CXlsxWorkbook();
    ~CXlsxWorkbook(); // discards a workbook not committed; never throws
    CXlsxWorkbook(const CXlsxWorkbook&) = delete;
    CXlsxWorkbook& operator=(const CXlsxWorkbook&) = delete;

    // Starts the workbook that Commit puts at `path`; false with the cause.
    bool Create(const std::string& path, std::string& error);

    // Adds a sheet at the end and returns its index, or -1 after a failure.
    // The name is made a valid sheet name, unique in the workbook (SheetName).
    int AddSheet(const std::string& name);
    // The names of the sheets so far, as added.
    const std::vector<std::string>& GetSheetNames() const { return m_Names; }

    // Row 0 of the sheet: the names in bold, frozen above the rows below.
    void WriteHeader(int sheet, const std::vector<std::string>& names);
    // An autofilter over the header and the `rows` rows below it.
    void SetAutoFilter(int sheet, int rows, int columns);
    void SetColumnWidth(int sheet, int firstColumn, int lastColumn, double characters);

    void WriteText(int sheet, int row, int column, const std::string& utf8);
    void WriteInteger(int sheet, int row, int column, int64_t value);
    // Shown with `decimals` decimals; the cell keeps the full value. A NaN or
    // an infinity leaves the cell empty (no spreadsheet has such numbers).
    void WriteNumber(int sheet, int row, int column, double value, int decimals);
    void WriteBoolean(int sheet, int row, int column, bool value);

    // Writes the workbook to the disk and puts it in place; false with the
    // first failure's cause ("Could not write workbook PATH: ...", in the
    // program's code page). The workbook is done either way.
    bool Commit(std::string& error);

    // `name` as a sheet name: each of [ ] : * ? / \ replaced by "_", a
    // leading or trailing apostrophe dropped, at most 31 characters, and
    // "~2", "~3" ... in place of its end while it equals one of `taken`
    // (ignoring the case of ASCII letters). "Sheet" for an empty name.
    static std::string SheetName(const std::string& name, const std::vector<std::string>& taken);

private:
    lxw_worksheet* Sheet(int sheet, int row, int column);
    lxw_format* NumberFormat(int decimals);
    void Fail(const std::string& cause);
    void Discard() noexcept;

    std::unique_ptr<CSafeFile> m_File;
    lxw_workbook* m_Workbook = nullptr;
    std::vector<lxw_worksheet*> m_Sheets;
    std::vector<std::string> m_Names;
    lxw_format* m_Bold = nullptr;
    std::map<int, lxw_format*> m_NumberFormats;
    std::string m_Failure; // the first, empty while none
};
