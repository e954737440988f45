/*
 * Opens an .xls file with libfreexl and copies each worksheet into an XlsReadBook: the sheet's
 * name, the dimensions the library reports, and a map of its non-empty cells. Tests can then look
 * up sheets with Sheet and cells with Find after the file handle has been closed. Numbers of both
 * stored kinds become doubles, inline and shared-string texts both become Text cells, and any
 * other type is kept as Other, so it still counts. Failing to open, name or select a sheet records
 * a message in error; sheets completed before that stay in the result.
 */
#pragma once

// Reads an .xls workbook back through libfreexl, a reader this project did
// not write, into plain values that tests compare cell by cell. Texts come
// back as UTF-8.

#include <freexl.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct XlsReadCell
{
    // Other is also the default, so an unset cell reads as Other with number 0 and empty text.
    enum Kind { Number, Text, Other } kind = Other;
    double number = 0.0;
    std::string text;
};

struct XlsReadSheet
{
    std::string name;
    // These are the counts freexl_worksheet_dimensions reports, so they can exceed the highest
    // cell in use: a cell at row 65535 and column 255 gives 65536 rows and 256 columns.
    unsigned rows = 0;
    unsigned short columns = 0;
    // Non-empty cells by (row, column).
    std::map<std::pair<unsigned, unsigned>, XlsReadCell> cells;

    // Returns null for a position that was empty in the file, since the walk skipped those, and
    // for any position outside the dimensions.
    const XlsReadCell* Find(unsigned row, unsigned column) const
    {
        const auto it = cells.find({row, column});
        return it == cells.end() ? nullptr : &it->second;
    }
};

struct XlsReadBook
{
    std::string error; // empty when the workbook was read
    std::vector<XlsReadSheet> sheets;

    // Linear search on the exact name; returns the first match, or null.
    const XlsReadSheet* Sheet(const std::string& name) const
    {
        for (const XlsReadSheet& sheet : sheets) {
            if (sheet.name == name) {
                return &sheet;
            }
        }
        return nullptr;
    }
};

inline XlsReadBook XlsReadBack(const std::string& path)
{
    XlsReadBook book;
    const void* handle = nullptr;
    // When opening fails, the function returns with only error set and never calls freexl_close.
    if (int rc = freexl_open(path.c_str(), &handle); rc != FREEXL_OK) {
        book.error = "freexl_open failed with " + std::to_string(rc);
        return book;
    }
    unsigned int sheetCount = 0;
    freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheetCount);
    for (unsigned short s = 0; s < sheetCount; ++s) {
        XlsReadSheet sheet;
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle, s, &name) != FREEXL_OK || !name) {
            book.error = "no name for sheet " + std::to_string(s);
            break;
        }
        sheet.name = name;
        // freexl reads dimensions and cells from the active worksheet, so each sheet is selected
        // before either is queried.
        if (freexl_select_active_worksheet(handle, s) != FREEXL_OK ||
            freexl_worksheet_dimensions(handle, &sheet.rows, &sheet.columns) != FREEXL_OK) {
            book.error = "cannot select sheet " + sheet.name;
            break;
        }
        // Every position inside the dimensions is queried. For a null cell, the continue inside
        // the switch moves on to the next column, so only cells that hold something reach the map.
        for (unsigned r = 0; r < sheet.rows; ++r) {
            for (unsigned short c = 0; c < sheet.columns; ++c) {
                FreeXL_CellValue value;
                if (freexl_get_cell_value(handle, r, c, &value) != FREEXL_OK) {
                    book.error = "cannot read cell " + std::to_string(r) + "," + std::to_string(c);
                    break;
                }
                XlsReadCell cell;
                switch (value.type) {
                case FREEXL_CELL_NULL:
                    continue;
                case FREEXL_CELL_DOUBLE:
                    cell.kind = XlsReadCell::Number;
                    cell.number = value.value.double_value;
                    break;
                case FREEXL_CELL_INT:
                    cell.kind = XlsReadCell::Number;
                    // The integer is converted to double, so tests compare both numeric kinds the
                    // same way.
                    cell.number = value.value.int_value;
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                    cell.kind = XlsReadCell::Text;
                    // The text is already UTF-8 and is copied into a std::string, which stays
                    // valid after freexl_close at the end.
                    cell.text = value.value.text_value;
                    break;
                default:
                    cell.kind = XlsReadCell::Other;
                    break;
                }
                sheet.cells[{r, c}] = cell;
            }
        }
        book.sheets.push_back(std::move(sheet));
    }
    freexl_close(handle);
    return book;
}

// A fresh scratch folder below $CORVANE_TEST_TMP (or the system's temporary folder).
inline std::filesystem::path XlsScratchDir(const std::string& name)
{
    // Uses the environment variable when it is set, otherwise the system temporary folder. The
    // named folder below it is deleted with its contents and created again, so every call starts
    // with an empty folder and nothing from an earlier run remains.
    const char* root = std::getenv("CORVANE_TEST_TMP");
    std::filesystem::path dir = root ? std::filesystem::path(root) : std::filesystem::temp_directory_path();
    dir /= name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}
