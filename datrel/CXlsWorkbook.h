#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// A small writer of Excel 97-2003 workbooks (.xls): BIFF8 records in a
// "Workbook" stream inside an OLE2 compound document.
//
// Texts (cell strings, sheet names) are Windows-1252 bytes, as everywhere in
// the program; they are stored in the file as the Unicode characters they
// stand for ("\xB5" becomes U+00B5, "\x80" becomes U+20AC). Cell strings go
// through the workbook's shared string table.
//
// Not thread-safe; a workbook is used by one thread at a time.

// One worksheet: cells addressed by zero-based row and column.
class CXlsSheet
{
public:
    static constexpr int MaxRows = 65536;  // rows 0..65535
    static constexpr int MaxColumns = 256; // columns 0..255
    // Excel's own limit for the length of a cell text; longer texts are cut.
    static constexpr std::size_t MaxTextLength = 32767;

    using CellValue = std::variant<double, std::string>;

    explicit CXlsSheet(std::string name = "Sheet1") : m_name(std::move(name)) {}

    const std::string& GetName() const { return m_name; }

    // Set a cell to a text or a number, replacing what it held. A cell
    // outside the sheet's rows and columns is not stored (returns false).
    // An empty text, a NaN or an infinite number leaves the cell empty
    // (returns false): Excel has no such numbers, and an empty cell is what
    // the workbooks use for "no value" (some readers reject empty strings).
    bool SetCell(int row, int column, const std::string& text);
    bool SetCell(int row, int column, const char* text) { return SetCell(row, column, std::string(text)); }
    bool SetCell(int row, int column, double value);

    // The cell's value, or nullptr when the cell is empty.
    const CellValue* GetCell(int row, int column) const;

    // Calls visit(row, column, value) for every cell that holds a value, row
    // by row and, within a row, column by column.
    template <class Visitor> void ForEachCell(Visitor&& visit) const
    {
        for (std::size_t r = 0; r < m_rows.size(); ++r) {
            const std::vector<std::optional<CellValue>>& row = m_rows[r];
            for (std::size_t c = 0; c < row.size(); ++c) {
                if (row[c]) {
                    visit(static_cast<int>(r), static_cast<int>(c), *row[c]);
                }
            }
        }
    }

private:
    friend class CXlsWorkbook;

    static bool InRange(int row, int column)
    {
        return row >= 0 && row < MaxRows && column >= 0 && column < MaxColumns;
    }
    std::optional<CellValue>& Slot(int row, int column);
    void Clear(int row, int column);

    std::string m_name;
    // Cells by row, each row as long as its last cell that was ever set.
    std::vector<std::vector<std::optional<CellValue>>> m_rows;
};

// A workbook of one or more sheets, saved as one .xls file.
class CXlsWorkbook
{
public:
    // A workbook with sheetCount sheets named "Sheet1", "Sheet2", ... (at least one).
    explicit CXlsWorkbook(int sheetCount = 1);

    int GetSheetCount() const { return static_cast<int>(m_sheets.size()); }

    // Rename the sheet called oldName. Fails (returns false, nothing changed)
    // when there is no such sheet or when newName is not a valid sheet name:
    // 1 to 31 characters, none of : \ / ? * [ ], not starting or ending with
    // an apostrophe, and not the name of another sheet (ignoring case).
    bool RenameSheet(const std::string& oldName, const std::string& newName);

    // The sheet of that exact name, or nullptr. The pointer stays valid as
    // long as the workbook lives (sheets are never added or removed).
    CXlsSheet* GetSheet(const std::string& name);
    const CXlsSheet* GetSheet(const std::string& name) const;
    CXlsSheet* GetSheet(int index);

    // Write the workbook to the file at path (replacing an existing file).
    // Never throws: returns false on failure and, when errorText is given,
    // stores a message naming the path and the cause there. An existing file
    // is left as it was when the new one cannot be written completely.
    bool Save(const std::string& path, std::string* errorText = nullptr) const noexcept;

    // The BIFF8 "Workbook" stream that Save puts into the compound document.
    std::string BuildWorkbookStream() const;

private:
    std::vector<CXlsSheet> m_sheets;
};
