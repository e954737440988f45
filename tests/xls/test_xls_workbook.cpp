// The workbook writer, checked through libfreexl: every workbook written here
// is read back by a reader the project did not write.

#include "CXlsWorkbook.h"
#include "XlsReadBack.h"

#include <freexl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

namespace {

namespace fs = std::filesystem;

// UTF-8 of a Windows-1252 text, spelled out per byte so that the expectation
// does not come from the code page table under test.
std::string ExpectedUtf8(const std::string& win1252)
{
    // Maps only the four Windows-1252 bytes the tests use and copies every other byte unchanged,
    // so any other input must be ASCII. For example, "10\xB5M" becomes the bytes 31 30 C2 B5 4D.
    std::string out;
    for (char c : win1252) {
        switch (static_cast<unsigned char>(c)) {
        case 0x80:
            out += "\xE2\x82\xAC"; // euro sign
            break;
        case 0xB1:
            out += "\xC2\xB1"; // plus-minus sign
            break;
        case 0xB5:
            out += "\xC2\xB5"; // micro sign
            break;
        case 0xE4:
            out += "\xC3\xA4"; // a with diaeresis
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

// The records of a BIFF stream: identifier and body size, up to the padding.
struct Record
{
    // Record type, taken from the first two header bytes, little-endian.
    unsigned id;
    // Body length from the next two header bytes; it does not include the 4-byte header.
    std::size_t size;
};

// Walks the stream header by header: each record is 4 bytes of type and length followed by that
// many body bytes, so the next one starts at pos + 4 + size. For example, the bytes 09 08 10 00
// give id 0x0809 and size 16, and the next record begins 20 bytes further on. The walk stops at a
// zero type with zero length, where zero padding begins, or when fewer than 4 bytes remain.
std::vector<Record> Records(const std::string& stream)
{
    std::vector<Record> records;
    std::size_t pos = 0;
    while (pos + 4 <= stream.size()) {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(stream[pos + i]); };
        const Record record{static_cast<unsigned>(byte(0) | byte(1) << 8u),
                            static_cast<std::size_t>(byte(2) | byte(3) << 8u)};
        if (record.id == 0 && record.size == 0) {
            break;
        }
        records.push_back(record);
        pos += 4 + record.size;
    }
    return records;
}

class XlsWorkbookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets its own folder, named after the test and emptied at the start, so the
        // directory counts in later tests see only that test's files.
        m_dir = XlsScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    // Saves the workbook and reads it back; fails the test when either fails.
    XlsReadBook SaveAndRead(const CXlsWorkbook& workbook, const std::string& fileName = "book.xls")
    {
        // Uses EXPECT so that it can return a value. After a failure the test continues with
        // whatever was read back, usually an error and no sheets, and the later ASSERTs on sheet
        // counts stop it.
        const std::string path = (m_dir / fileName).string();
        std::string error;
        EXPECT_TRUE(workbook.Save(path, &error)) << error;
        XlsReadBook book = XlsReadBack(path);
        EXPECT_EQ(book.error, "");
        return book;
    }

    fs::path m_dir;
};

TEST_F(XlsWorkbookTest, NewWorkbookHasNumberedSheets)
{
    // Sheets are named SheetN, counting from 1, and start with no cells.
    CXlsWorkbook three(3);
    const XlsReadBook book = SaveAndRead(three);
    ASSERT_EQ(book.sheets.size(), 3u);
    EXPECT_EQ(book.sheets[0].name, "Sheet1");
    EXPECT_EQ(book.sheets[1].name, "Sheet2");
    EXPECT_EQ(book.sheets[2].name, "Sheet3");
    for (const XlsReadSheet& sheet : book.sheets) {
        EXPECT_TRUE(sheet.cells.empty()) << sheet.name;
    }

    // A workbook always has a sheet.
    CXlsWorkbook none(0);
    // A requested count of 0 still gives one sheet, named Sheet1.
    EXPECT_EQ(none.GetSheetCount(), 1);
    EXPECT_NE(none.GetSheet("Sheet1"), nullptr);
}

TEST_F(XlsWorkbookTest, CellsReadBackWithPositionKindAndValue)
{
    CXlsWorkbook workbook(2);
    ASSERT_TRUE(workbook.RenameSheet("Sheet1", "Results"));
    // The 0xB5 in the name is Windows-1252. libfreexl reports it back as UTF-8 (C2 B5), which the
    // name check further down expects.
    ASSERT_TRUE(workbook.RenameSheet("Sheet2", "Dose 10\xB5M"));
    CXlsSheet* results = workbook.GetSheet("Results");
    CXlsSheet* dose = workbook.GetSheet("Dose 10\xB5M");
    ASSERT_NE(results, nullptr);
    ASSERT_NE(dose, nullptr);

    struct TextCase
    {
        int row, column;
        std::string text;
    };
    // The texts cover each special byte that ExpectedUtf8 handles, plus the last column, 255. The
    // numbers include extreme magnitudes and the last row, 65535, so both ends of the 65536 by 256
    // grid are written.
    const TextCase texts[] = {
        {2, 0, "QT-Interval"}, {3, 1, "10\xB5M"},    {3, 2, "1\xB5M \xB1 5%"},
        {4, 0, "\x80 cost"},   {7, 3, "Gr\xE4tzel"}, {0, 255, "last column"},
    };
    struct NumberCase
    {
        int row, column;
        double value;
    };
    const NumberCase numbers[] = {
        {4, 1, 0.123456789012345}, {4, 2, -2.5},   {5, 1, 3.0},        {5, 2, 1e300},
        {6, 1, -4.9e-300},         {6, 2, 1250.0}, {65535, 0, 42.125}, {65535, 255, -1.0},
    };
    for (const TextCase& c : texts) {
        ASSERT_TRUE(results->SetCell(c.row, c.column, c.text));
    }
    for (const NumberCase& c : numbers) {
        ASSERT_TRUE(results->SetCell(c.row, c.column, c.value));
    }
    // The same texts on the second sheet share the string table entries.
    dose->SetCell(0, 0, "10\xB5M");
    dose->SetCell(1, 0, 7.5);
    // A cell set twice keeps its last value, whatever the kind.
    dose->SetCell(2, 2, "replaced");
    dose->SetCell(2, 2, 9.0);
    dose->SetCell(3, 3, 9.0);
    dose->SetCell(3, 3, "text wins");

    const XlsReadBook book = SaveAndRead(workbook);
    ASSERT_EQ(book.sheets.size(), 2u);
    EXPECT_EQ(book.sheets[0].name, "Results");
    EXPECT_EQ(book.sheets[1].name, "Dose 10\xC2\xB5M");

    const XlsReadSheet& first = book.sheets[0];
    // Because cells reach the last row and column, the reported dimensions are the whole grid.
    EXPECT_EQ(first.rows, 65536u);
    EXPECT_EQ(first.columns, 256);
    // Each case uses a distinct position, so the cell count equals the number of cases; a repeated
    // position would collapse into one map entry.
    EXPECT_EQ(first.cells.size(), std::size(texts) + std::size(numbers));
    for (const TextCase& c : texts) {
        const XlsReadCell* cell = first.Find(c.row, c.column);
        ASSERT_NE(cell, nullptr) << c.row << "," << c.column;
        EXPECT_EQ(cell->kind, XlsReadCell::Text) << c.row << "," << c.column;
        EXPECT_EQ(cell->text, ExpectedUtf8(c.text));
    }
    for (const NumberCase& c : numbers) {
        const XlsReadCell* cell = first.Find(c.row, c.column);
        ASSERT_NE(cell, nullptr) << c.row << "," << c.column;
        EXPECT_EQ(cell->kind, XlsReadCell::Number) << c.row << "," << c.column;
        // Exact comparison: every value, including 1e300 and -4.9e-300, must come back unrounded.
        EXPECT_EQ(cell->number, c.value) << c.row << "," << c.column;
    }

    const XlsReadSheet& second = book.sheets[1];
    // Six SetCell calls but only four cells, because the two overwritten positions count once
    // each.
    EXPECT_EQ(second.cells.size(), 4u);
    ASSERT_NE(second.Find(0, 0), nullptr);
    EXPECT_EQ(second.Find(0, 0)->text, "10\xC2\xB5M");
    ASSERT_NE(second.Find(1, 0), nullptr);
    EXPECT_EQ(second.Find(1, 0)->number, 7.5);
    ASSERT_NE(second.Find(2, 2), nullptr);
    EXPECT_EQ(second.Find(2, 2)->kind, XlsReadCell::Number);
    EXPECT_EQ(second.Find(2, 2)->number, 9.0);
    ASSERT_NE(second.Find(3, 3), nullptr);
    EXPECT_EQ(second.Find(3, 3)->kind, XlsReadCell::Text);
    EXPECT_EQ(second.Find(3, 3)->text, "text wins");
}

TEST_F(XlsWorkbookTest, CellsOutsideTheSheetAreNotWritten)
{
    struct Case
    {
        int row, column;
        bool stored;
    };
    // Rows 0 to 65535 and columns 0 to 255 are inside; one step past either end, or any negative
    // index, is rejected.
    const Case cases[] = {
        {0, 0, true},        {65535, 255, true}, {65535, 0, true},  {0, 255, true},
        {-1, 0, false},      {0, -1, false},     {65536, 0, false}, {0, 256, false},
        {65536, 256, false}, {70000, 3, false},  {3, 1000, false},  {-5, -5, false},
    };
    CXlsWorkbook workbook(1);
    CXlsSheet* sheet = workbook.GetSheet("Sheet1");
    for (const Case& c : cases) {
        // Both overloads must agree on the bounds. Where a cell is stored, the text set second
        // replaces the number, which is why only "t" is expected after reading back.
        EXPECT_EQ(sheet->SetCell(c.row, c.column, 1.0 + c.row), c.stored) << c.row << "," << c.column;
        EXPECT_EQ(sheet->SetCell(c.row, c.column, "t"), c.stored) << c.row << "," << c.column;
    }
    const XlsReadBook book = SaveAndRead(workbook);
    ASSERT_EQ(book.sheets.size(), 1u);
    std::size_t stored = 0;
    for (const Case& c : cases) {
        if (c.stored) {
            ++stored;
            const XlsReadCell* cell = book.sheets[0].Find(c.row, c.column);
            ASSERT_NE(cell, nullptr) << c.row << "," << c.column;
            EXPECT_EQ(cell->text, "t");
        }
    }
    // A rejected call must not store a cell elsewhere, for example by wrapping row 65536 round to
    // 0, so the total must equal the four stored cases.
    EXPECT_EQ(book.sheets[0].cells.size(), stored);
}

TEST_F(XlsWorkbookTest, EmptyTextsAndNonFiniteNumbersLeaveTheCellEmpty)
{
    CXlsWorkbook workbook(1);
    CXlsSheet* sheet = workbook.GetSheet("Sheet1");
    const double values[] = {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    int row = 0;
    for (double value : values) {
        // A false return for NaN and both infinities means the cell is left empty rather than
        // holding any value.
        EXPECT_FALSE(sheet->SetCell(row, 0, value));
        // A value that was there before is removed, not kept.
        sheet->SetCell(row, 1, "old");
        // Column 1 first receives a text, then the rejected number erases it.
        EXPECT_FALSE(sheet->SetCell(row, 1, value));
        ++row;
    }
    // An empty text makes an empty cell, too, also where a value was.
    EXPECT_FALSE(sheet->SetCell(0, 2, ""));
    sheet->SetCell(1, 2, 8.0);
    EXPECT_FALSE(sheet->SetCell(1, 2, ""));
    // GetCell already returns null for the emptied cell before anything is saved.
    EXPECT_EQ(sheet->GetCell(1, 2), nullptr);
    // row is 3 after the loop, so (3, 2) is the only cell that survives, and the read-back checks
    // exactly that cell.
    sheet->SetCell(row, 2, 5.0);

    const XlsReadBook book = SaveAndRead(workbook);
    ASSERT_EQ(book.sheets.size(), 1u);
    // Every other cell was emptied, so exactly one must remain.
    ASSERT_EQ(book.sheets[0].cells.size(), 1u);
    ASSERT_NE(book.sheets[0].Find(3, 2), nullptr);
    EXPECT_EQ(book.sheets[0].Find(3, 2)->number, 5.0);
}

// Texts of lengths around the record limits, one byte per character and
// (with a euro sign) two: they must cross CONTINUE records intact. libfreexl
// reads a text spread over at most two records, which the writer arranges
// for texts of up to 16444 bytes.
struct LongTextCase
{
    // Counted in Windows-1252 bytes, each of which becomes one character.
    std::size_t length;
    bool wide;
};

// Lets gtest print the parameter in a readable form in test names and failure messages, rather
// than as raw bytes.
void PrintTo(const LongTextCase& c, std::ostream* os)
{
    *os << c.length << (c.wide ? " UTF-16" : " one-byte") << " characters";
}

class XlsLongTextTest : public XlsWorkbookTest, public ::testing::WithParamInterface<LongTextCase>
{
};

// Letters come from a formula, so a shifted or dropped chunk changes the text: character i is 'A'
// + (7i + i/26) mod 26, so i = 0, 1 and 26 give A, H and B. When wide is set, byte 0x80 goes in
// the middle, and any text longer than 3 ends in 0xB5, so the very last character is checked as
// well.
std::string PatternText(std::size_t length, bool wide)
{
    std::string text(length, ' ');
    for (std::size_t i = 0; i < length; ++i) {
        text[i] = static_cast<char>('A' + (i * 7 + i / 26) % 26);
    }
    if (wide && length > 0) {
        text[length / 2] = '\x80';
    }
    if (length > 3) {
        text[length - 1] = '\xB5';
    }
    return text;
}

TEST_P(XlsLongTextTest, CrossesContinueRecordsIntact)
{
    const LongTextCase c = GetParam();
    CXlsWorkbook workbook(1);
    CXlsSheet* sheet = workbook.GetSheet("Sheet1");
    // Short texts around the long ones put them at odd offsets in the table.
    sheet->SetCell(0, 0, "x");
    sheet->SetCell(1, 0, PatternText(c.length, c.wide));
    sheet->SetCell(2, 0, "after");
    // Half the length plus one (4105 for 8209) gives a second long text, written after the first.
    sheet->SetCell(3, 0, PatternText(c.length / 2 + 1, c.wide));

    // 8224 is the largest body a BIFF8 record may have, so the long texts must have been split
    // across CONTINUE records to fit.
    for (const Record& record : Records(workbook.BuildWorkbookStream())) {
        EXPECT_LE(record.size, 8224u) << "record " << std::hex << record.id;
    }

    const XlsReadBook book = SaveAndRead(workbook);
    ASSERT_EQ(book.sheets.size(), 1u);
    const XlsReadSheet& read = book.sheets[0];
    const std::pair<int, std::size_t> rows[] = {{1, c.length}, {3, c.length / 2 + 1}};
    for (const auto& [row, length] : rows) {
        const XlsReadCell* cell = read.Find(row, 0);
        ASSERT_NE(cell, nullptr) << "row " << row;
        const std::string expected = ExpectedUtf8(PatternText(length, c.wide));
        EXPECT_EQ(cell->text.size(), expected.size()) << "row " << row;
        // EXPECT_TRUE on == avoids printing texts thousands of bytes long when they differ; the
        // size check above reports the lengths.
        EXPECT_TRUE(cell->text == expected) << "row " << row << " differs";
    }
    ASSERT_NE(read.Find(0, 0), nullptr);
    EXPECT_EQ(read.Find(0, 0)->text, "x");
    ASSERT_NE(read.Find(2, 0), nullptr);
    EXPECT_EQ(read.Find(2, 0)->text, "after");
}

// One-byte lengths step through 8208 to 8214 and reach 16444, the most libfreexl reads. Wide
// lengths are about half of those, since each character takes two bytes.
INSTANTIATE_TEST_SUITE_P(
    Lengths, XlsLongTextTest,
    ::testing::Values(LongTextCase{4000, false}, LongTextCase{8208, false}, LongTextCase{8209, false},
                      LongTextCase{8210, false}, LongTextCase{8213, false}, LongTextCase{8214, false},
                      LongTextCase{10000, false}, LongTextCase{16430, false}, LongTextCase{16443, false},
                      LongTextCase{16444, false}, LongTextCase{2000, true}, LongTextCase{4104, true},
                      LongTextCase{4105, true}, LongTextCase{4106, true}, LongTextCase{4107, true},
                      LongTextCase{4111, true}, LongTextCase{8000, true}, LongTextCase{8221, true}));

// Texts beyond what libfreexl reads, up to Excel's own limit, checked with
// xlrd (Debian's python3-xlrd), when it is installed.
TEST_F(XlsWorkbookTest, VeryLongTextsReadBackWithXlrd)
{
    // The import's exit status decides, and the test is skipped rather than failed when python3 or
    // xlrd is missing.
    if (std::system("/usr/bin/python3 -c 'import xlrd' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3-xlrd is not installed";
    }
    // Each length lies just beyond what libfreexl reads, or further, up to 32767, the most
    // characters a cell holds.
    const std::pair<std::size_t, bool> texts[] = {{16445, false}, {8222, true},   {20000, false},
                                                  {20000, true},  {32767, false}, {32767, true}};
    CXlsWorkbook workbook(1);
    CXlsSheet* sheet = workbook.GetSheet("Sheet1");
    std::string expected;
    int row = 0;
    for (const auto& [length, wide] : texts) {
        sheet->SetCell(row++, 0, PatternText(length, wide));
        expected += ExpectedUtf8(PatternText(length, wide)) + "\n";
    }
    // Longer than Excel allows: cut to 32767 characters.
    sheet->SetCell(row++, 0, std::string(40000, 'q'));
    // The expected output holds only the first 32767 of the 40000 characters.
    expected += std::string(32767, 'q') + "\n";
    sheet->SetCell(row++, 0, "last");
    expected += "last\n";

    const std::string path = (m_dir / "long.xls").string();
    ASSERT_TRUE(workbook.Save(path));
    const std::string script = (m_dir / "dump.py").string();
    // The script prints column 0 of each row as UTF-8 followed by a newline, so the expected
    // string is the texts joined by newlines in row order.
    std::ofstream(script) << "import sys, xlrd\n"
                             "sheet = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                             "for r in range(sheet.nrows):\n"
                             "    sys.stdout.buffer.write(sheet.cell_value(r, 0).encode('utf-8') + b'\\n')\n";
    const std::string dump = (m_dir / "dump.txt").string();
    // The paths are quoted for the shell because the scratch folder carries the test name; a
    // nonzero status means xlrd could not read the file.
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + path + "' > '" + dump + "'").c_str()), 0);
    std::ifstream in(dump, std::ios::binary);
    const std::string actual((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(actual.size(), expected.size());
    EXPECT_TRUE(actual == expected) << "xlrd read different texts";
}

TEST_F(XlsWorkbookTest, ManyStringsShareOneTable)
{
    // 6000 distinct texts, each used on two sheets: the table holds each once
    // and runs through many CONTINUE records.
    CXlsWorkbook workbook(2);
    for (int i = 0; i < 6000; ++i) {
        // Every third text contains 0xB5, so the one table mixes one-byte and two-byte entries.
        const std::string text = "well " + std::to_string(i) + (i % 3 == 0 ? " \xB5V" : "");
        // Sheet1 spreads the texts over seven columns and Sheet2 writes them in reverse row order,
        // so each text is used twice from different positions.
        workbook.GetSheet("Sheet1")->SetCell(i, i % 7, text);
        workbook.GetSheet("Sheet2")->SetCell(5999 - i, 0, text);
    }
    const std::string path = (m_dir / "many.xls").string();
    ASSERT_TRUE(workbook.Save(path));

    const void* handle = nullptr;
    ASSERT_EQ(freexl_open(path.c_str(), &handle), FREEXL_OK);
    unsigned int strings = 0;
    // The shared string count must be 6000, not 12000, because each distinct text is stored once.
    EXPECT_EQ(freexl_get_info(handle, FREEXL_BIFF_STRING_COUNT, &strings), FREEXL_OK);
    EXPECT_EQ(strings, 6000u);
    freexl_close(handle);

    const XlsReadBook book = XlsReadBack(path);
    ASSERT_EQ(book.error, "");
    ASSERT_EQ(book.sheets.size(), 2u);
    EXPECT_EQ(book.sheets[0].cells.size(), 6000u);
    EXPECT_EQ(book.sheets[1].cells.size(), 6000u);
    for (int i = 0; i < 6000; ++i) {
        const std::string expected = "well " + std::to_string(i) + (i % 3 == 0 ? " \xC2\xB5V" : "");
        const XlsReadCell* a = book.sheets[0].Find(i, i % 7);
        const XlsReadCell* b = book.sheets[1].Find(5999 - i, 0);
        ASSERT_TRUE(a && b) << i;
        ASSERT_EQ(a->text, expected);
        ASSERT_EQ(b->text, expected);
    }
}

TEST_F(XlsWorkbookTest, RenameSheetChecksTheName)
{
    struct Case
    {
        std::string oldName, newName;
        bool renamed;
    };
    const Case cases[] = {
        {"Sheet1", "HB Time Stamps", true},
        {"Sheet1", "Averages \xB5V", true},
        {"Sheet1", std::string(31, 'n'), true},
        {"Sheet1", "Sheet1", true}, // its own name
        {"Sheet1", "sheet1", true}, // its own name in other case
        {"Sheet1", std::string(32, 'n'), false},
        {"Sheet1", "", false},
        {"Sheet1", "Sheet2", false},
        {"Sheet1", "SHEET2", false},
        {"Sheet1", "a/b", false},
        {"Sheet1", "a\\b", false},
        {"Sheet1", "a:b", false},
        {"Sheet1", "a?b", false},
        {"Sheet1", "a*b", false},
        {"Sheet1", "[a]", false},
        {"Sheet1", "'quoted", false},
        {"Sheet3", "Results", false}, // no such sheet
        {"sheet1", "Results", false}, // lookup is exact
    };
    for (const Case& c : cases) {
        // Each case gets a new two-sheet workbook, so a successful rename cannot affect the next
        // case.
        CXlsWorkbook workbook(2);
        EXPECT_EQ(workbook.RenameSheet(c.oldName, c.newName), c.renamed) << c.oldName << " -> " << c.newName;
        if (c.renamed) {
            EXPECT_NE(workbook.GetSheet(c.newName), nullptr);
            EXPECT_EQ(workbook.GetSheet(0)->GetName(), c.newName);
        } else {
            // A refused rename leaves both names as they were.
            EXPECT_EQ(workbook.GetSheet(0)->GetName(), "Sheet1");
            EXPECT_EQ(workbook.GetSheet(1)->GetName(), "Sheet2");
        }
    }
}

TEST_F(XlsWorkbookTest, GetSheetFindsRenamedSheetsOnly)
{
    CXlsWorkbook workbook(2);
    ASSERT_TRUE(workbook.RenameSheet("Sheet2", "Averages"));
    // The old name no longer finds the sheet. Lookup by index still works, and indices outside
    // 0..1 return null.
    EXPECT_EQ(workbook.GetSheet("Sheet2"), nullptr);
    EXPECT_EQ(workbook.GetSheet("Averages"), workbook.GetSheet(1));
    EXPECT_EQ(workbook.GetSheet("Sheet1"), workbook.GetSheet(0));
    EXPECT_EQ(workbook.GetSheet(2), nullptr);
    EXPECT_EQ(workbook.GetSheet(-1), nullptr);
}

TEST_F(XlsWorkbookTest, SaveReportsFailureAndKeepsNoPartialFile)
{
    CXlsWorkbook workbook(1);
    workbook.GetSheet("Sheet1")->SetCell(0, 0, 1.0);

    const fs::path missingFolder = m_dir / "no such folder" / "book.xls";
    const fs::path folder = m_dir / "a folder";
    fs::create_directories(folder);
    // A device is never written to, nor anything beside it.
    const std::string paths[] = {missingFolder.string(), folder.string(), "", "/dev/null"};
    for (const std::string& path : paths) {
        std::string error;
        EXPECT_FALSE(workbook.Save(path, &error)) << path;
        // rfind with position 0 is a prefix test: the message must start with the fixed text and
        // the path, then give some cause.
        EXPECT_EQ(error.rfind("Could not write workbook " + path + ": ", 0), 0u) << error;
        EXPECT_GT(error.size(), ("Could not write workbook " + path + ": ").size()) << "no cause given";
        // Without an error pointer, Save must fail in the same way.
        EXPECT_FALSE(workbook.Save(path)) << "without an error text";
    }
    // No temporary file is left in the working folder either (where an
    // empty path would put it).
    for (const auto& entry : fs::directory_iterator(fs::current_path())) {
        // Names starting with .gsf-save- mark temporary files, and none may remain in the current
        // folder.
        EXPECT_EQ(entry.path().filename().string().rfind(".gsf-save-", 0), std::string::npos) << entry.path();
    }
    // The missing folder must not have been created, and the folder given as a path must still be
    // an empty folder.
    EXPECT_FALSE(fs::exists(missingFolder.parent_path()));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));
    // Nothing but the folder is left in the scratch folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

TEST_F(XlsWorkbookTest, SaveReplacesAnExistingFile)
{
    CXlsWorkbook first(1);
    first.GetSheet("Sheet1")->SetCell(0, 0, "first");
    first.GetSheet("Sheet1")->SetCell(5, 5, 1.0);
    CXlsWorkbook second(2);
    second.GetSheet("Sheet2")->SetCell(1, 1, "second");

    SaveAndRead(first, "same.xls");
    // Both workbooks are saved under the same name, and the second must replace the first
    // entirely: the first's cells at (0,0) and (5,5) must be gone.
    const XlsReadBook book = SaveAndRead(second, "same.xls");
    ASSERT_EQ(book.sheets.size(), 2u);
    EXPECT_TRUE(book.sheets[0].cells.empty());
    ASSERT_EQ(book.sheets[1].cells.size(), 1u);
    EXPECT_EQ(book.sheets[1].Find(1, 1)->text, "second");
    // No temporary files are left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

TEST_F(XlsWorkbookTest, StreamIsABiff8WorkbookInBigBlocks)
{
    CXlsWorkbook workbook(2);
    workbook.GetSheet("Sheet1")->SetCell(0, 0, "a");
    const std::string stream = workbook.BuildWorkbookStream();
    // Small workbooks are padded so that the stream is not kept in the
    // compound document's mini stream.
    EXPECT_GE(stream.size(), 4096u);
    const std::vector<Record> records = Records(stream);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().id, 0x0809u); // BOF
    EXPECT_EQ(records.back().id, 0x000Au);  // EOF
    // Globals, then one BOF .. EOF block per sheet, each starting with DIMENSIONS.
    int bofs = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].id == 0x0809u) {
            ++bofs;
            // The first BOF opens the globals, so only later BOFs, one per sheet, are checked.
            if (bofs > 1) {
                ASSERT_LT(i + 1, records.size());
                EXPECT_EQ(records[i + 1].id, 0x0200u);
            }
        }
    }
    // One BOF for the globals plus one per sheet gives 3 for two sheets.
    EXPECT_EQ(bofs, 3);
}

} // namespace
