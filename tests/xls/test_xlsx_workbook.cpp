// The .xlsx writer's own rules: sheet names, failures that leave nothing
// behind. What the workbooks hold is read back by openpyxl and pandas in the
// Python tests (tests/python/test_xlsx.py).

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>

#include "CXlsxWorkbook.h"

namespace fs = std::filesystem;

namespace {

// Gives each test an empty directory of its own, named after the test, so Entries() sees only what
// that test's workbook left behind.
class XlsxWorkbook : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Dir =
            fs::temp_directory_path() /
            ("corvane-xlsx-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears anything an earlier run left behind if it stopped before TearDown, so the
        // directory starts empty.
        fs::remove_all(m_Dir);
        fs::create_directories(m_Dir);
    }
    void TearDown() override { fs::remove_all(m_Dir); }

    // Sorted names of everything in the test directory; sorting makes the comparisons independent
    // of directory order. A leftover temporary file would show up here beside or instead of the
    // workbook.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_Dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Counts the entries of /proc/self/fd, so it needs Linux. Any descriptor the count itself
    // holds appears in every count alike, so only differences between counts are compared.
    static size_t OpenDescriptors()
    {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd"))
            ++n;
        return n;
    }

    fs::path m_Dir;
};

} // namespace

TEST(XlsxSheetName, NamesAreMadeValidAndUnique)
{
    // Forty copies of a two-byte character make an 80-byte name; the 31-character limit keeps 31
    // characters, which is 62 bytes.
    const std::string mu = "\xC2\xB5"; // UTF-8
    std::string forty;
    for (int i = 0; i < 40; ++i)
        forty += mu;
    struct Case
    {
        std::string name;
        std::vector<std::string> taken;
        std::string expected;
    };
    const Case cases[] = {
        {"A1", {}, "A1"},
        {"plate 3 B12", {"A1"}, "plate 3 B12"},
        {"a[b]:c*?/\\d", {}, "a_b__c____d"},
        {"'quoted'", {}, "quoted"},
        {"", {}, "Sheet"},
        {"''", {}, "Sheet"},
        {"0123456789012345678901234567890123456789", {}, "0123456789012345678901234567890"},
        {"Summary", {"summary"}, "Summary~2"},
        {"Summary", {"Summary", "SUMMARY~2"}, "Summary~3"},
        {"0123456789012345678901234567890123456789",
         {"0123456789012345678901234567890"},
         "01234567890123456789012345678~2"},
        // Characters, not bytes: 31 micro signs of two bytes each.
        {forty, {}, forty.substr(0, 62)},
    };
    for (const Case& c : cases) {
        // Labels any failing expectation with the input name, since all cases share one test.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CXlsxWorkbook::SheetName(c.name, c.taken), c.expected);
    }
}

TEST_F(XlsxWorkbook, AWrittenWorkbookReplacesTheOldFileWhole)
{
    const fs::path path = m_Dir / "t.xlsx";
    // Gives the workbook an existing file to replace, so both the moment and the completeness of
    // the replacement can be seen.
    std::ofstream(path) << "the old file";
    CXlsxWorkbook book;
    std::string error;
    ASSERT_TRUE(book.Create(path.string(), error)) << error;
    const int sheet = book.AddSheet("Table");
    book.WriteHeader(sheet, {"name", "value"});
    book.WriteText(sheet, 1, 0, "x");
    book.WriteNumber(sheet, 1, 1, 1.5, 2);
    // Until the commit the old file stays as it was.
    std::ifstream old(path);
    // The old content is still intact after the sheet writes, so those writes cannot have gone to
    // this path.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "the old file");
    ASSERT_TRUE(book.Commit(error)) << error;
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    // Every zip local file header starts with these four bytes.
    EXPECT_EQ(std::string(magic, 4), std::string("PK\x03\x04", 4)); // a zip container
    // Only the workbook remains, so any temporary files used during writing were removed on
    // commit.
    EXPECT_EQ(Entries(), std::vector<std::string>{"t.xlsx"});
}

// Bad cell positions are not refused when written; they surface at Commit with the prefix "Could
// not write workbook <path>: " and the cause. After each such failure the directory must be empty.
TEST_F(XlsxWorkbook, FailuresAreReportedWithTheirCauseAndLeaveNothing)
{
    struct Case
    {
        const char* name;
        void (*fill)(CXlsxWorkbook&);
        std::string cause;
    };
    const Case cases[] = {
        {"a row beyond the sheet's last",
         [](CXlsxWorkbook& b) {
             const int s = b.AddSheet("Table");
             // MaxRows used as a zero-based row index is the first row past the sheet's last.
             b.WriteNumber(s, CXlsxWorkbook::MaxRows, 0, 1.0, 2);
         },
         "the sheet Table would need more than 1048576 rows or 16384 columns"},
        {"a column beyond the sheet's last",
         [](CXlsxWorkbook& b) {
             const int s = b.AddSheet("A1");
             // The same check for columns; the message names both limits whichever was exceeded.
             b.WriteText(s, 1, CXlsxWorkbook::MaxColumns, "x");
         },
         "the sheet A1 would need more than 1048576 rows or 16384 columns"},
        {"no sheet", [](CXlsxWorkbook&) {}, "it has no sheet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = m_Dir / "t.xlsx";
        CXlsxWorkbook book;
        std::string error;
        ASSERT_TRUE(book.Create(path.string(), error)) << error;
        c.fill(book);
        EXPECT_FALSE(book.Commit(error));
        EXPECT_EQ(error, "Could not write workbook " + path.string() + ": " + c.cause);
        EXPECT_TRUE(Entries().empty());
    }
    // A folder in the workbook's place is refused at once.
    fs::create_directories(m_Dir / "taken.xlsx");
    // Refusing a directory path is done by Create, with a shorter prefix than the commit failures.
    CXlsxWorkbook book;
    std::string error;
    EXPECT_FALSE(book.Create((m_Dir / "taken.xlsx").string(), error));
    EXPECT_EQ(error, "Could not write " + (m_Dir / "taken.xlsx").string() + ": not a regular file");
}

// Dropping a workbook without Commit must close every temporary sheet file and delete all files it
// made.
TEST_F(XlsxWorkbook, AWorkbookDroppedUnfinishedLeavesNoFileAndNoOpenDescriptor)
{
    const size_t before = OpenDescriptors();
    {
        CXlsxWorkbook book;
        std::string error;
        ASSERT_TRUE(book.Create((m_Dir / "t.xlsx").string(), error)) << error;
        // Every sheet waits in a temporary file of its own.
        for (int s = 0; s < 300; ++s) {
            const int sheet = book.AddSheet("well " + std::to_string(s));
            for (int row = 0; row < 20; ++row)
                book.WriteNumber(sheet, row, 0, row * 0.5, 1);
        }
        // While unfinished, each of the 300 sheets holds at least one open descriptor.
        EXPECT_GE(OpenDescriptors(), before + 300);
    }
    // The workbook's destructor alone has to bring the count back to where it started.
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_TRUE(Entries().empty());
}

// A campaign's workbook: more sheets than the process's soft limit of open
// files, each waiting in a temporary file of its own.
TEST_F(XlsxWorkbook, MoreSheetsThanTheSoftLimitOfOpenFiles)
{
    // The original limits are kept so they can be put back after the test.
    rlimit saved = {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // A hard limit under 1024 leads to a skip instead of a run in a constrained process.
    if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < 1024)
        GTEST_SKIP() << "the hard limit of open files is " << saved.rlim_max;
    rlimit low = saved;
    // A soft limit of 256 is well below the 600 sheets, so Commit has to produce the workbook even
    // though the sheets' temporary files cannot all be open at once.
    low.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::string error;
    bool committed = false;
    {
        CXlsxWorkbook book;
        ASSERT_TRUE(book.Create((m_Dir / "t.xlsx").string(), error)) << error;
        for (int s = 0; s < 600; ++s)
            book.WriteNumber(book.AddSheet("well " + std::to_string(s)), 1, 0, s, 0);
        // Commit runs inside the scope so the workbook is destroyed before the limit is raised
        // again.
        committed = book.Commit(error);
    }
    // Restored before the expectations so later tests in the same process run with the usual
    // limit.
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_TRUE(committed) << error;
    EXPECT_EQ(Entries(), std::vector<std::string>{"t.xlsx"});
}
