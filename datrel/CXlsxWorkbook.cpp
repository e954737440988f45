/*
 * Writes .xlsx files through libxlsxwriter in constant-memory mode, into the temporary path of a
 * CSafeFile that Commit later puts in place. Create must come first. AddSheet returns indexes that
 * every write passes through Sheet, which checks the index and the cell's range. Each write
 * records the first error with Fail instead of returning it; from then on Sheet and AddSheet
 * refuse, so later calls do nothing and Commit reports that one cause. Discard frees the library
 * objects and the file on every path, including the destructor.
 */
#include "CXlsxWorkbook.h"

#include <sys/resource.h>
#include <xlsxwriter.h>

#include <cerrno>

#include <cmath>
#include <cstdio>

#include "CSafeFile.h"
#include "CodePage.h"

namespace {

// The number of UTF-8 characters in `text` (continuation bytes not counted).
size_t Characters(const std::string& text)
{
    size_t n = 0;
    // A byte counts unless its top two bits are 10, so each lead byte counts once: "é" (C3 A9)
    // adds 1.
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

// The first `count` characters of `text`.
std::string FirstCharacters(const std::string& text, size_t count)
{
    size_t n = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // n++ == count is only tested on lead bytes, so the cut falls just before a character and
        // never splits one. For "abc" with count 2 it cuts at i 2, giving "ab". When the text has
        // count characters or fewer, the whole text is returned.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && n++ == count)
            return text.substr(0, i);
    }
    return text;
}

// Only A to Z change; every other byte, including multi-byte UTF-8 sequences, stays as it is.
std::string LowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

CXlsxWorkbook::CXlsxWorkbook() = default;

CXlsxWorkbook::~CXlsxWorkbook()
{
    Discard();
}

void CXlsxWorkbook::Discard() noexcept
{
    if (m_Workbook) {
        // Freed without writing anything; the library closes the sheets'
        // temporary files only when it writes the workbook.
        for (lxw_worksheet* sheet : m_Sheets) {
            if (sheet->optimize_tmpfile) {
                std::fclose(sheet->optimize_tmpfile);
                sheet->optimize_tmpfile = nullptr;
            }
        }
        // The workbook is freed without being written.
        lxw_workbook_free(m_Workbook);
        m_Workbook = nullptr;
    }
    // The file is discarded rather than committed, so nothing is put at the target.
    if (m_File)
        m_File->Discard();
    m_File.reset();
    m_Sheets.clear();
}

void CXlsxWorkbook::Fail(const std::string& cause)
{
    // Only the first cause is kept. An empty cause becomes "failed", so a non-empty m_Failure
    // always marks a failure.
    if (m_Failure.empty())
        m_Failure = cause.empty() ? std::string("failed") : cause;
}

bool CXlsxWorkbook::Create(const std::string& path, std::string& error)
{
    // Clears everything left from an earlier workbook, so one object can write several files in
    // turn.
    Discard();
    m_Names.clear();
    m_NumberFormats.clear();
    m_Failure.clear();
    m_File = std::make_unique<CSafeFile>();
    // On failure CSafeFile has already filled in error.
    if (!m_File->Create(path, error)) {
        m_File.reset();
        return false;
    }
    // The library writes the temporary file itself, by its name, at the end.
    lxw_workbook_options options = {};
    // Constant-memory mode writes each row out to the sheet's temporary file as it goes, which is
    // why rows must come in increasing order.
    options.constant_memory = LXW_TRUE;
    m_Workbook = workbook_new_opt(m_File->GetTemporaryPath().c_str(), &options);
    if (!m_Workbook) {
        error = "Could not write workbook " + PathText(path) + ": out of memory";
        Discard();
        return false;
    }
    // If the bold format cannot be added, m_Bold stays null and headers are written without bold;
    // this is not recorded as a failure.
    m_Bold = workbook_add_format(m_Workbook);
    if (m_Bold)
        format_set_bold(m_Bold);
    return true;
}

std::string CXlsxWorkbook::SheetName(const std::string& name, const std::vector<std::string>& taken)
{
    std::string valid;
    // For example, "a/b:c" becomes "a_b_c".
    for (char c : name)
        valid += std::string("[]:*?/\\").find(c) == std::string::npos ? c : '_';
    while (!valid.empty() && valid.front() == '\'')
        valid.erase(valid.begin());
    while (!valid.empty() && valid.back() == '\'')
        valid.pop_back();
    // A name left empty after the apostrophes are dropped, such as "''", becomes "Sheet".
    if (valid.empty())
        valid = "Sheet";
    valid = FirstCharacters(valid, MaxSheetName);
    auto isTaken = [&taken](const std::string& candidate) {
        for (const std::string& t : taken)
            if (LowerAscii(t) == LowerAscii(candidate))
                return true;
        return false;
    };
    std::string candidate = valid;
    // Each try cuts the unsuffixed name, not the last candidate. With "Data" taken, "data" becomes
    // "data~2". A taken 31-character name keeps 29 characters plus "~2".
    for (int n = 2; isTaken(candidate); ++n) {
        const std::string suffix = "~" + std::to_string(n);
        candidate = FirstCharacters(valid, MaxSheetName - suffix.size()) + suffix;
    }
    return candidate;
}

int CXlsxWorkbook::AddSheet(const std::string& name)
{
    if (!m_Workbook || !m_Failure.empty())
        return -1;
    // Each sheet waits in a temporary file of its own, open until the end: a
    // workbook of many sheets (a campaign's wells) may need more open files
    // than the process's soft limit allows, and raises it up to its hard limit.
    rlimit limit = {};
    // Raises the soft limit when the sheets come within 64 of it. With a soft limit of 1024 and
    // 960 sheets (960 + 64 >= 1024), it rises to the hard limit, or doubles to 2048 when the hard
    // limit is unlimited.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        m_Sheets.size() + 64 >= limit.rlim_cur && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? limit.rlim_cur * 2 : limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    // Checking the name against the names already added keeps the library from being given a
    // duplicate.
    const std::string sheetName = SheetName(name, m_Names);
    lxw_worksheet* sheet = workbook_add_worksheet(m_Workbook, sheetName.c_str());
    if (!sheet) {
        // errno is read right after the library call fails. The name is converted because error
        // texts are in the program's code page.
        Fail("the sheet " + Utf8ToWin1252(sheetName) + " could not be added (" +
             std::to_string(m_Sheets.size()) + " sheets so far; " + SystemErrorText(errno) + ")");
        return -1;
    }
    // m_Sheets and m_Names stay parallel, so the returned index selects both.
    m_Sheets.push_back(sheet);
    m_Names.push_back(sheetName);
    return static_cast<int>(m_Sheets.size()) - 1;
}

lxw_worksheet* CXlsxWorkbook::Sheet(int sheet, int row, int column)
{
    // An unknown sheet index drops the call without recording a failure, while an earlier failure
    // blocks every later write.
    if (!m_Failure.empty() || sheet < 0 || sheet >= static_cast<int>(m_Sheets.size()))
        return nullptr;
    if (row < 0 || row >= MaxRows || column < 0 || column >= MaxColumns) {
        // Cut short, the sheet would pass for one of fewer rows.
        Fail("the sheet " + Utf8ToWin1252(m_Names[static_cast<size_t>(sheet)]) + " would need more than " +
             std::to_string(MaxRows) + " rows or " + std::to_string(MaxColumns) + " columns");
        return nullptr;
    }
    return m_Sheets[static_cast<size_t>(sheet)];
}

lxw_format* CXlsxWorkbook::NumberFormat(int decimals)
{
    // One format per decimal count, created on first use and reused. 3 gives "0.000", and 0 or
    // less gives "0". A null format is cached as well, and its cells are written without one.
    auto found = m_NumberFormats.find(decimals);
    if (found != m_NumberFormats.end())
        return found->second;
    lxw_format* format = workbook_add_format(m_Workbook);
    if (format)
        format_set_num_format(format, decimals > 0 ? ("0." + std::string(decimals, '0')).c_str() : "0");
    m_NumberFormats[decimals] = format;
    return format;
}

void CXlsxWorkbook::WriteHeader(int sheet, const std::vector<std::string>& names)
{
    // Checking the last column first means a header too wide for the sheet fails before any of its
    // cells are written.
    lxw_worksheet* s = Sheet(sheet, 0, static_cast<int>(names.size()) - 1);
    if (!s)
        return;
    for (size_t c = 0; c < names.size(); ++c) {
        const lxw_error e = worksheet_write_string(s, 0, static_cast<lxw_col_t>(c), names[c].c_str(), m_Bold);
        if (e != LXW_NO_ERROR)
            Fail(lxw_strerror(e));
    }
    // Excel's width of a column is in characters of the default font.
    for (size_t c = 0; c < names.size(); ++c)
        SetColumnWidth(sheet, static_cast<int>(c), static_cast<int>(c),
                       std::max<double>(8.43, static_cast<double>(Characters(names[c])) + 2.0));
    // Freezing above row 1 keeps the header in view while the rows below scroll.
    worksheet_freeze_panes(s, 1, 0);
}

void CXlsxWorkbook::SetAutoFilter(int sheet, int rows, int columns)
{
    // The header sits in row 0, so `rows` is also the last data row. With rows = 100 the filter
    // spans rows 0 to 100.
    if (lxw_worksheet* s = Sheet(sheet, rows, columns - 1)) {
        const lxw_error e =
            worksheet_autofilter(s, 0, 0, static_cast<lxw_row_t>(rows), static_cast<lxw_col_t>(columns - 1));
        if (e != LXW_NO_ERROR)
            Fail(lxw_strerror(e));
    }
}

void CXlsxWorkbook::SetColumnWidth(int sheet, int firstColumn, int lastColumn, double characters)
{
    // Only lastColumn is checked against the sheet's range; firstColumn is passed as given.
    if (lxw_worksheet* s = Sheet(sheet, 0, lastColumn)) {
        const lxw_error e = worksheet_set_column(s, static_cast<lxw_col_t>(firstColumn),
                                                 static_cast<lxw_col_t>(lastColumn), characters, nullptr);
        if (e != LXW_NO_ERROR)
            Fail(lxw_strerror(e));
    }
}

void CXlsxWorkbook::WriteText(int sheet, int row, int column, const std::string& utf8)
{
    if (lxw_worksheet* s = Sheet(sheet, row, column)) {
        const lxw_error e = worksheet_write_string(s, static_cast<lxw_row_t>(row),
                                                   static_cast<lxw_col_t>(column), utf8.c_str(), nullptr);
        if (e != LXW_NO_ERROR)
            Fail(lxw_strerror(e));
    }
}

void CXlsxWorkbook::WriteInteger(int sheet, int row, int column, int64_t value)
{
    if (lxw_worksheet* s = Sheet(sheet, row, column)) {
        // The conversion to double is exact only up to 2^53 in magnitude.
        const lxw_error e =
            worksheet_write_number(s, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column),
                                   static_cast<double>(value), nullptr);
        if (e != LXW_NO_ERROR)
            Fail(lxw_strerror(e));
    }
}

void CXlsxWorkbook::WriteNumber(int sheet, int row, int column, double value, int decimals)
{
    // Returning before Sheet leaves the cell empty without recording a failure.
    if (!std::isfinite(value))
        return;
    if (lxw_worksheet* s = Sheet(sheet, row, column)) {
        const lxw_error e = worksheet_write_number(
            s, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column), value, NumberFormat(decimals));
        if (e != LXW_NO_ERROR)
            Fail(lxw_strerror(e));
    }
}

void CXlsxWorkbook::WriteBoolean(int sheet, int row, int column, bool value)
{
    if (lxw_worksheet* s = Sheet(sheet, row, column)) {
        const lxw_error e = worksheet_write_boolean(s, static_cast<lxw_row_t>(row),
                                                    static_cast<lxw_col_t>(column), value ? 1 : 0, nullptr);
        if (e != LXW_NO_ERROR)
            Fail(lxw_strerror(e));
    }
}

bool CXlsxWorkbook::Commit(std::string& error)
{
    // Reached when Create was never called, failed, or the workbook was already committed.
    if (!m_Workbook || !m_File) {
        error = "Could not write workbook: it was not created";
        return false;
    }
    const std::string path = m_File->GetTarget();
    const std::string prefix = "Could not write workbook " + PathText(path) + ": ";
    // A workbook without sheets is refused rather than written.
    if (m_Failure.empty() && m_Sheets.empty())
        Fail("it has no sheet");
    if (m_Failure.empty()) {
        lxw_workbook* workbook = m_Workbook;
        m_Workbook = nullptr; // freed by the close, whatever it returns
        const lxw_error closed = workbook_close(workbook);
        if (closed != LXW_NO_ERROR)
            Fail(lxw_strerror(closed));
    }
    std::string cause;
    // The file is committed only when the close succeeded, so a half-written workbook is never put
    // in place.
    if (m_Failure.empty() && !m_File->Commit(cause))
        // The file's text names the path already.
        Fail(cause.substr(std::min(cause.size(), ("Could not write " + PathText(path) + ": ").size())));
    const bool ok = m_Failure.empty();
    if (!ok)
        error = prefix + m_Failure;
    // Runs on success and on failure, leaving the object empty and ready for another Create.
    Discard();
    return ok;
}
