// The Excel results export, read back cell by cell through libfreexl.

#include "CIResultsExport.h"
#include "CPropAnalyzer.h"
#include "CPropRecordPlate.h"
#include "CPropResultsExport.h"
#include "CResults.h"
#include "CodePage.h"
#include "XlsReadBack.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Checks that the Excel export of series results writes one summary workbook plus one workbook per
// analysed well, by reading each file back through XlsReadBack and comparing cells. The fixture
// builds a six-well plate with three doses, analyzer settings and results, and hands them with
// export settings to CIResultsExport. Each test then calls ExportExcel into a scratch directory
// named after the test. ExpectSheet compares a sheet against a complete list of ExpectedCell
// entries, so extra cells fail as well as missing or wrong ones. The variant alternative an entry
// holds decides whether a number cell or a text cell is required.
struct ExpectedCell
{
    unsigned row, column;
    std::variant<double, std::string> value; // texts in UTF-8
};

// The sheet holds exactly these cells, with these kinds and values.
void ExpectSheet(const XlsReadSheet* sheet, const std::vector<ExpectedCell>& expected)
{
    // ASSERT in a void helper returns only from ExpectSheet; a null sheet, such as Sheet() finding
    // no sheet of that name, ends the comparison here.
    ASSERT_NE(sheet, nullptr);
    for (const ExpectedCell& e : expected) {
        const XlsReadCell* cell = sheet->Find(e.row, e.column);
        // A missing cell is recorded and skipped, so one run reports every missing position
        // instead of stopping at the first.
        if (cell == nullptr) {
            ADD_FAILURE() << sheet->name << ": cell (" << e.row << "," << e.column << ") is empty";
            continue;
        }
        if (const double* number = std::get_if<double>(&e.value)) {
            EXPECT_EQ(cell->kind, XlsReadCell::Number)
                << sheet->name << " (" << e.row << "," << e.column << ")";
            EXPECT_DOUBLE_EQ(cell->number, *number) << sheet->name << " (" << e.row << "," << e.column << ")";
        } else {
            EXPECT_EQ(cell->kind, XlsReadCell::Text)
                << sheet->name << " (" << e.row << "," << e.column << ")";
            EXPECT_EQ(cell->text, std::get<std::string>(e.value))
                << sheet->name << " (" << e.row << "," << e.column << ")";
        }
    }
    // Counting after the lookups catches cells nobody expected. The list must not repeat a
    // position, or this count check fails even when the sheet is right.
    EXPECT_EQ(sheet->cells.size(), expected.size()) << sheet->name << " holds other cells too";
}

// Lists bare names, not full paths, of files and subdirectories directly in dir, without
// recursing; the tests use it to check exactly which workbooks an export created.
std::set<std::string> FilesIn(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Used to build the expected "1µM" dose text.
const std::string Micro = "\xC2\xB5"; // the micro sign in UTF-8

// A compound on six wells with three doses (0 pM, 10 nM, 1 uM):
//   A1 (ID 10, state 2) responses, time stamps and averages in every recording but the last's average;
//   A2 (ID 11, state 0) responses in recording 0 only; no workbook of its own;
//   A3 (ID 12, state 2) not analysed in recording 1, its QT interval deselected in recording 2;
//   B1 (ID 20, state 1) absent from the results;
//   B2 (ID 21, state 2) only a normalized response, no time stamps, no averages;
//   B3 (ID 22, state 2) responses and an average in recording 1, an average in recording 2.
class ResultsExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A directory per test name keeps workbooks of different tests apart.
        m_dir = XlsScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());

        const struct
        {
            int32_t id;
            const char* label;
            int32_t state;
        } wells[] = {{10, "A1", 2}, {11, "A2", 0}, {12, "A3", 2},
                     {20, "B1", 1}, {21, "B2", 2}, {22, "B3", 2}};
        std::vector<CPlateWell> plateWells;
        for (const auto& w : wells) {
            CPlateWell well;
            well.WellID = w.id;
            well.Label = w.label;
            well.State = w.state;
            plateWells.push_back(well);
        }
        m_plate.SetWells(plateWells);
        // The dose texts expected below show these values read as picomolar: 0 gives 0pM, 10000
        // gives 10nM and 1000000 gives 1µM.
        m_plate.SetSeries(std::vector<uint64_t>{0, 10000, 1000000});

        const std::vector<int> ids = {10, 11, 12, 20, 21, 22};
        // Three recordings for all six IDs, including B1, which the results never get.
        m_analyzer.InitTask(TaskSeries, 3, ids);
        // Recording 1 of A3 is not analysed, so none of its three responses appears in the summary
        // for that recording, although SetResponses stores them.
        m_analyzer.SetAnalyze(TaskSeries, 1, 12, false);
        // Only the QT interval of A3 in recording 2 is left out; its Na amplitude and slope for
        // that recording are still exported.
        m_analyzer.SetSelection(TaskSeries, 2, 12, ResponseQTInterval, SelectionDeselected);
        // Selections other than "Deselected" keep a value.
        m_analyzer.SetSelection(TaskSeries, 0, 10, ResponseNaSlope, SelectionManually);

        // B1 (ID 20) is missing from these IDs and labels, yet the summary still gives it a
        // labelled, empty row.
        m_results.Init(1, TaskSeries, "Series", {0, 10000, 1000000}, {10, 11, 12, 21, 22},
                       {"A1", "A2", "A3", "B2", "B3"});
        SetResponses(10, 0, 300000, 0.00125, 1.5);
        SetResponses(10, 1, 320000, 0.001, 1.25);
        SetResponses(10, 2, 350000, 0.00075, 1.0);
        SetResponses(11, 0, 280000, 0.002, 2.0);
        SetResponses(12, 0, 310000, 0.0011, 0.5);
        SetResponses(12, 1, 315000, 0.0012, 0.75);
        SetResponses(12, 2, 330000, 0.0009, 0.25);
        // With only a normalized value, B2's summary row holds just its label, and its workbook
        // holds only dose texts.
        Well(21, 0)->SetResults(ResponseQTInterval, ValueNormalized, 1.0);
        SetResponses(22, 1, 400000, 0.0005, 0.125);

        Well(10, 0)->FPfastDetectionTimes = {125000, 1125000, 2125000};
        Well(10, 1)->FPfastDetectionTimes = {500000, 1500000};
        SetAverage(10, 0, 100, 150, {0.0, 1e-5, -2e-5, 3.5e-5});
        SetAverage(10, 1, 100, 150, {2e-5, 4e-5, -1e-5, 0.5e-5});
        SetAverage(22, 1, 200, 400, {1e-6, 2e-6, 3e-6});
        SetAverage(22, 2, 100, 150, {-1e-6, -2e-6, -3e-6, -4e-6, -5e-6});
        Well(22, 2)->FPfastDetectionTimes = {90000};

        m_export.SetResults(&m_results);
        m_export.SetPropertyAnalyzer(&m_analyzer);
        m_export.SetPropertyRecordPlate(&m_plate);
        m_export.SetPropertyResultsExport(&m_settings);
    }

    // SetResponses and SetAverage assert that this lookup found the well before writing to it.
    CResultsWell* Well(int id, int recording) { return m_results.GetWellResults(TaskSeries, recording, id); }

    // The summary exports the QT interval as stored, the amplitude times 1e6 and the slope as
    // stored: 0.00125 becomes 1250.
    void SetResponses(int id, int recording, double qt, double amplitude, double slope)
    {
        CResultsWell* well = Well(id, recording);
        ASSERT_NE(well, nullptr);
        well->SetResults(ResponseQTInterval, ValueResponse, qt);
        well->SetResults(ResponseNaAmplitude, ValueResponse, amplitude);
        well->SetResults(ResponseNaSlope, ValueResponse, slope);
        // Normalized responses are never exported.
        well->SetResults(ResponseQTInterval, ValueNormalized, 99.0);
    }

    // The time column is sample index times tick minus pre, and each voltage is times 1e6: tick
    // 100 and pre 150 give -150, -50, 50, 150. AverageCount is set but no test expects it in any
    // cell.
    void SetAverage(int id, int recording, int64_t tick, int64_t pre, const std::vector<double>& volts)
    {
        CResultsWell* well = Well(id, recording);
        ASSERT_NE(well, nullptr);
        well->Average = volts;
        well->AverageCount = 12;
        well->AverageTick = tick;
        well->AveragePreFPfastTime = pre;
    }

    XlsReadBook Read(const std::string& fileName) const
    {
        XlsReadBook book = XlsReadBack((m_dir / fileName).string());
        // EXPECT rather than ASSERT lets the book be returned anyway, so the caller's checks on
        // its sheets still run.
        EXPECT_EQ(book.error, "") << fileName;
        return book;
    }

    fs::path m_dir;
    CPropRecordPlate m_plate;
    CPropAnalyzer m_analyzer;
    CPropResultsExport m_settings;
    CResults m_results;
    CIResultsExport m_export;
};

TEST_F(ResultsExportTest, WritesTheSummaryAndOneWorkbookPerAnalysedWell)
{
    m_export.ExportExcel((m_dir / "Summary.xls").string());
    // A2 (state 0) and B1 (absent from the results) get no workbook; each other well gets one
    // named after the summary plus "-" and its label.
    EXPECT_EQ(FilesIn(m_dir), (std::set<std::string>{"Summary.xls", "Summary-A1.xls", "Summary-A3.xls",
                                                     "Summary-B2.xls", "Summary-B3.xls"}));
}

// Row 2 holds the response names, row 3 the dose texts, and wells follow from row 4 in plate
// order: A1 at 4 through B3 at 9, with B1's row 7 left empty. A value lands at block start plus 1
// plus its recording.
TEST_F(ResultsExportTest, SummaryHoldsThreeResponseBlocksSideBySide)
{
    m_export.ExportExcel((m_dir / "Summary.xls").string());
    const XlsReadBook book = Read("Summary.xls");
    ASSERT_EQ(book.sheets.size(), 1u);
    EXPECT_EQ(book.sheets[0].name, "Results");

    // Three recordings: n = 5, blocks at columns 0, 5 and 10.
    std::vector<ExpectedCell> expected = {
        {2, 0, "QT-Interval"},
        {2, 5, "Na-Amplitude"},
        {2, 10, "Na-Slope"},
        {3, 1, "0pM"},
        {3, 2, "10nM"},
        {3, 3, "1" + Micro + "M"},
        {3, 6, "0pM"},
        {3, 7, "10nM"},
        {3, 8, "1" + Micro + "M"},
        {3, 11, "0pM"},
        {3, 12, "10nM"},
        {3, 13, "1" + Micro + "M"},
        // QT interval in microseconds.
        {4, 1, 300000.0},
        {4, 2, 320000.0},
        {4, 3, 350000.0},
        {5, 1, 280000.0},
        {6, 1, 310000.0},
        {9, 2, 400000.0},
        // Na amplitude in microvolts.
        {4, 6, 1250.0},
        {4, 7, 1000.0},
        {4, 8, 750.0},
        {5, 6, 2000.0},
        {6, 6, 1100.0},
        {6, 8, 900.0},
        {9, 7, 500.0},
        // Na slope as stored.
        {4, 11, 1.5},
        {4, 12, 1.25},
        {4, 13, 1.0},
        {5, 11, 2.0},
        {6, 11, 0.5},
        {6, 13, 0.25},
        {9, 12, 0.125},
    };
    // Every well of the plate has its label in every block, in plate order.
    const char* labels[] = {"A1", "A2", "A3", "B1", "B2", "B3"};
    // Every block's first column repeats all six plate labels, whether or not a well has results.
    for (unsigned column : {0u, 5u, 10u}) {
        for (unsigned j = 0; j < 6; ++j) {
            expected.push_back({4 + j, column, labels[j]});
        }
    }
    ExpectSheet(&book.sheets[0], expected);
}

TEST_F(ResultsExportTest, BlockWidthFollowsTheRecordingCount)
{
    // One recording: n = 3.
    m_results.Init(1, TaskSeries, "Series", {0}, {10}, {"A1"});
    // The plate still has six wells and three doses, but with one recording only the 0pM header is
    // written and each block is three columns wide.
    SetResponses(10, 0, 250000, 0.003, 4.0);
    m_export.ExportExcel((m_dir / "One.xls").string());
    const XlsReadBook book = Read("One.xls");
    ASSERT_EQ(book.sheets.size(), 1u);
    std::vector<ExpectedCell> expected = {
        {2, 0, "QT-Interval"}, {2, 3, "Na-Amplitude"}, {2, 6, "Na-Slope"}, {3, 1, "0pM"}, {3, 4, "0pM"},
        {3, 7, "0pM"},         {4, 1, 250000.0},       {4, 4, 3000.0},     {4, 7, 4.0},
    };
    const char* labels[] = {"A1", "A2", "A3", "B1", "B2", "B3"};
    for (unsigned column : {0u, 3u, 6u}) {
        for (unsigned j = 0; j < 6; ++j) {
            expected.push_back({4 + j, column, labels[j]});
        }
    }
    ExpectSheet(&book.sheets[0], expected);
}

TEST_F(ResultsExportTest, WellWorkbookHoldsTimeStampsAndAverages)
{
    m_export.ExportExcel((m_dir / "Summary.xls").string());
    const XlsReadBook book = Read("Summary-A1.xls");
    ASSERT_EQ(book.sheets.size(), 2u);
    // The sheets must come in this order, since the test reads them by index before looking them
    // up by name.
    EXPECT_EQ(book.sheets[0].name, "HB Time Stamps");
    EXPECT_EQ(book.sheets[1].name, "Averages");

    // Row 0 holds a dose text for each recording, and each recording's column lists its time
    // stamps from row 1 down; recording 2 has none.
    ExpectSheet(book.Sheet("HB Time Stamps"), {
                                                  {0, 0, "0pM"},
                                                  {0, 1, "10nM"},
                                                  {0, 2, "1" + Micro + "M"},
                                                  {1, 0, 125000.0},
                                                  {2, 0, 1125000.0},
                                                  {3, 0, 2125000.0},
                                                  {1, 1, 500000.0},
                                                  {2, 1, 1500000.0},
                                              });
    // Time in microseconds from the Na peak (tick 100, 150 before the peak),
    // averages in microvolts; recording 2 has no average.
    ExpectSheet(book.Sheet("Averages"), {
                                            {0, 0, "Time"},
                                            {0, 1, "0pM"},
                                            {0, 2, "10nM"},
                                            {0, 3, "1" + Micro + "M"},
                                            {1, 0, -150.0},
                                            {2, 0, -50.0},
                                            {3, 0, 50.0},
                                            {4, 0, 150.0},
                                            {1, 1, 0.0},
                                            {2, 1, 10.0},
                                            {3, 1, -20.0},
                                            {4, 1, 35.0},
                                            {1, 2, 20.0},
                                            {2, 2, 40.0},
                                            {3, 2, -10.0},
                                            {4, 2, 5.0},
                                        });
}

TEST_F(ResultsExportTest, TimeColumnComesFromTheFirstRecordingWithAnAverage)
{
    // B3 has no average in recording 0, so column 1 of its Averages sheet stays empty below the
    // header.
    m_export.ExportExcel((m_dir / "Summary.xls").string());
    const XlsReadBook book = Read("Summary-B3.xls");
    ASSERT_EQ(book.sheets.size(), 2u);
    ExpectSheet(book.Sheet("HB Time Stamps"), {
                                                  {0, 0, "0pM"},
                                                  {0, 1, "10nM"},
                                                  {0, 2, "1" + Micro + "M"},
                                                  {1, 2, 90000.0},
                                              });
    // Recording 1 (tick 200, 400 before the peak, three samples) gives the
    // time column; recording 2's five samples go below it regardless.
    ExpectSheet(book.Sheet("Averages"), {
                                            {0, 0, "Time"},
                                            {0, 1, "0pM"},
                                            {0, 2, "10nM"},
                                            {0, 3, "1" + Micro + "M"},
                                            {1, 0, -400.0},
                                            {2, 0, -200.0},
                                            {3, 0, 0.0},
                                            {1, 2, 1.0},
                                            {2, 2, 2.0},
                                            {3, 2, 3.0},
                                            {1, 3, -1.0},
                                            {2, 3, -2.0},
                                            {3, 3, -3.0},
                                            {4, 3, -4.0},
                                            {5, 3, -5.0},
                                        });
}

TEST_F(ResultsExportTest, WellWithoutDataGetsOnlyTheDoseTexts)
{
    m_export.ExportExcel((m_dir / "Summary.xls").string());
    for (const char* file : {"Summary-B2.xls", "Summary-A3.xls"}) {
        const XlsReadBook book = Read(file);
        ASSERT_EQ(book.sheets.size(), 2u) << file;
        ExpectSheet(book.Sheet("HB Time Stamps"), {{0, 0, "0pM"}, {0, 1, "10nM"}, {0, 2, "1" + Micro + "M"}});
        // Without any average the Averages sheet lacks even the "Time" header; A3 has responses
        // but no time stamps or averages, so it looks like B2.
        ExpectSheet(book.Sheet("Averages"), {{0, 1, "0pM"}, {0, 2, "10nM"}, {0, 3, "1" + Micro + "M"}});
    }
}

TEST_F(ResultsExportTest, WellWorkbookNamesFollowTheExportPath)
{
    struct Case
    {
        std::string folder, file;
        std::string wellFile; // of well B3
    };
    // The label goes before the last extension of the file name only: a dot in the folder is
    // ignored, a name without an extension just gets "-B3", and "run.2024.xls" splits at its final
    // dot.
    const Case cases[] = {
        {"plain", "Summary.xls", "Summary-B3.xls"},
        {"no extension", "Summary", "Summary-B3"},
        {"dotted.folder", "Summary.xls", "Summary-B3.xls"},
        {"two dots", "run.2024.xls", "run.2024-B3.xls"},
    };
    for (const Case& c : cases) {
        const fs::path folder = m_dir / c.folder;
        fs::create_directories(folder);
        m_export.ExportExcel((folder / c.file).string());
        const std::set<std::string> files = FilesIn(folder);
        // A fresh folder per case, so five names means the summary plus the four well workbooks.
        EXPECT_EQ(files.size(), 5u) << c.folder;
        EXPECT_EQ(files.count(c.file), 1u) << c.folder;
        EXPECT_EQ(files.count(c.wellFile), 1u) << c.folder;
        const XlsReadBook book = XlsReadBack((folder / c.wellFile).string());
        EXPECT_EQ(book.error, "") << c.folder;
        EXPECT_NE(book.Sheet("Averages"), nullptr) << c.folder;
    }
}

TEST_F(ResultsExportTest, ExistingWorkbooksAreReplaced)
{
    // Text files in the way must be overwritten by valid workbooks, as the read-back sheet counts
    // show.
    std::ofstream(m_dir / "Summary.xls") << "old";
    std::ofstream(m_dir / "Summary-A1.xls") << "old";
    m_export.ExportExcel((m_dir / "Summary.xls").string());
    EXPECT_EQ(Read("Summary.xls").sheets.size(), 1u);
    EXPECT_EQ(Read("Summary-A1.xls").sheets.size(), 2u);
}

// Labels come from the settings document: a well workbook stays in the
// summary's folder whatever its label holds.
TEST_F(ResultsExportTest, WellLabelsCannotLeaveTheFolder)
{
    std::vector<CPlateWell> wells = m_plate.GetWells();
    // The seven bytes of "/../../" each become an underscore in the expected name
    // "S-_______escaped.xls", so the file stays in out.
    wells[0].Label = "/../../escaped";
    // The backslash, the two dots, the byte 0xB5 and the space become five underscores one for
    // one: "A3_____x".
    wells[2].Label = "A3\\..\xB5 x";
    m_plate.SetWells(wells);
    fs::create_directories(m_dir / "out");
    m_export.ExportExcel((m_dir / "out" / "S.xls").string());
    EXPECT_EQ(FilesIn(m_dir), (std::set<std::string>{"out"}));
    EXPECT_EQ(FilesIn(m_dir / "out"), (std::set<std::string>{"S.xls", "S-_______escaped.xls",
                                                             "S-A3_____x.xls", "S-B2.xls", "S-B3.xls"}));
}

// Every workbook that cannot be written is listed; nothing is written beside
// a summary that failed (a missing folder, a folder or a device in its place).
TEST_F(ResultsExportTest, TheFailuresOfAnExportAreListed)
{
    std::vector<std::string> failures;
    const std::string missing = (m_dir / "missing" / "Summary.xls").string();
    // A missing folder yields one message with the system text for ENOENT, and nothing else is
    // created in m_dir.
    m_export.ExportExcel(missing, failures);
    EXPECT_EQ(failures, std::vector<std::string>{"Could not write workbook " + missing + ": " +
                                                 SystemErrorText(ENOENT)});
    EXPECT_TRUE(FilesIn(m_dir).empty());

    failures.clear();
    // A directory at the summary path is reported as not a regular file, is left in place, and
    // blocks every well workbook of that export.
    fs::create_directories(m_dir / "Taken.xls");
    const std::string taken = (m_dir / "Taken.xls").string();
    m_export.ExportExcel(taken, failures);
    EXPECT_EQ(failures,
              std::vector<std::string>{"Could not write workbook " + taken + ": not a regular file"});
    EXPECT_EQ(FilesIn(m_dir), (std::set<std::string>{"Taken.xls"}));
    EXPECT_TRUE(fs::is_directory(m_dir / "Taken.xls"));

    // Two wells' names are taken: the others are written, both failures named.
    failures.clear();
    // Directories at two well paths fail just those wells; the summary and the other wells are
    // still written, and failures come in plate order A3 then B3.
    fs::create_directories(m_dir / "Run-A3.xls");
    fs::create_directories(m_dir / "Run-B3.xls");
    m_export.ExportExcel((m_dir / "Run.xls").string(), failures);
    EXPECT_EQ(failures,
              (std::vector<std::string>{
                  "Could not write workbook " + (m_dir / "Run-A3.xls").string() + ": not a regular file",
                  "Could not write workbook " + (m_dir / "Run-B3.xls").string() + ": not a regular file"}));
    EXPECT_EQ(FilesIn(m_dir), (std::set<std::string>{"Taken.xls", "Run.xls", "Run-A1.xls", "Run-A3.xls",
                                                     "Run-B2.xls", "Run-B3.xls"}));

    failures.clear();
    m_export.ExportExcel((m_dir / "Fine.xls").string(), failures);
    // failures was cleared just before, so this shows a clean export adds no entries.
    EXPECT_TRUE(failures.empty());

    CIResultsExport incomplete;
    // failures is still empty from the export before, so the one expected message shows an export
    // with none of its objects set adds exactly this entry.
    incomplete.ExportExcel((m_dir / "Empty.xls").string(), failures);
    EXPECT_EQ(failures, (std::vector<std::string>{
                            "Nothing to export: results, analyzer settings or record plate are missing."}));
}

TEST_F(ResultsExportTest, NothingIsWrittenWithoutResultsAnalyzerOrPlate)
{
    // Each pass leaves out exactly one of results, analyzer and plate; the export settings are
    // never set. ExportExcel must neither throw nor create a file.
    for (int missing = 0; missing < 3; ++missing) {
        CIResultsExport incomplete;
        if (missing != 0) {
            incomplete.SetResults(&m_results);
        }
        if (missing != 1) {
            incomplete.SetPropertyAnalyzer(&m_analyzer);
        }
        if (missing != 2) {
            incomplete.SetPropertyRecordPlate(&m_plate);
        }
        EXPECT_NO_THROW(incomplete.ExportExcel((m_dir / "Summary.xls").string()));
        EXPECT_TRUE(FilesIn(m_dir).empty()) << "missing object " << missing;
    }
}

TEST_F(ResultsExportTest, RecordingsBeyondTheDoseListGetNoDoseText)
{
    // With two doses for three recordings, recording 2 gets no header text but keeps its values.
    m_plate.SetSeries(std::vector<uint64_t>{0, 10000});
    m_export.ExportExcel((m_dir / "Summary.xls").string());
    const XlsReadBook book = Read("Summary.xls");
    ASSERT_EQ(book.sheets.size(), 1u);
    const XlsReadSheet& sheet = book.sheets[0];
    EXPECT_EQ(sheet.Find(3, 3), nullptr);
    ASSERT_NE(sheet.Find(3, 2), nullptr);
    EXPECT_EQ(sheet.Find(3, 2)->text, "10nM");
    // The values of the third recording are still there.
    ASSERT_NE(sheet.Find(4, 3), nullptr);
    EXPECT_DOUBLE_EQ(sheet.Find(4, 3)->number, 350000.0);

    const XlsReadBook well = Read("Summary-A1.xls");
    ASSERT_NE(well.Sheet("Averages"), nullptr);
    // The same rule holds in the well workbook: the Averages column of recording 2 gets no dose
    // text.
    EXPECT_EQ(well.Sheet("Averages")->Find(0, 3), nullptr);
}

TEST_F(ResultsExportTest, TimeStampsBeyondTheLastRowAreDropped)
{
    // 70000 stamps exceed the 65536 rows of an .xls sheet; row 0 holds the dose texts, so only
    // stamps 0 to 65534 fit.
    std::vector<int64_t> times(70000);
    for (std::size_t k = 0; k < times.size(); ++k) {
        times[k] = static_cast<int64_t>(k) * 1000;
    }
    Well(10, 2)->FPfastDetectionTimes = times;
    m_export.ExportExcel((m_dir / "Summary.xls").string());
    const XlsReadBook book = Read("Summary-A1.xls");
    const XlsReadSheet* sheet = book.Sheet("HB Time Stamps");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->rows, 65536u);
    // Row r holds time stamp r - 1: the last row the format has holds 65534000.
    ASSERT_NE(sheet->Find(65535, 2), nullptr);
    // Stamp k sits in row k + 1 and is k*1000, so the last row, 65535, holds 65534000.
    EXPECT_DOUBLE_EQ(sheet->Find(65535, 2)->number, 65534000.0);
    ASSERT_NE(sheet->Find(1, 2), nullptr);
    EXPECT_DOUBLE_EQ(sheet->Find(1, 2)->number, 0.0);
}

} // namespace
