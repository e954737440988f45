/*
 * Checks CCorvaneControl::MakeBackupTitle, which picks a free title for backing up existing
 * documents in a folder. Each test creates files in a fresh temporary folder and asks for a title.
 * A .pvd or .xls file alone leaves the title unchanged, while a .pvr or .pvs file makes it take
 * the first _oldNNNN number that neither file type uses. A title already ending in such a number
 * counts on from it if it is longer than eight characters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CCorvaneControl.h"

namespace fs = std::filesystem;

namespace {

class BackupTitle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The seed and test name keep each test's folder separate, and any leftover folder is
        // removed first.
        m_Dir = fs::temp_directory_path() /
                ("corvane-backup-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_Dir);
        fs::create_directories(m_Dir);
    }
    void TearDown() override { fs::remove_all(m_Dir); }

    // Writes a one-character file, since only the file's existence matters here.
    void Touch(const std::string& name) { std::ofstream(m_Dir / name) << "x"; }
    std::string Title(const std::string& title)
    {
        // The folder is passed as a prefix string, so it needs its trailing slash.
        return CCorvaneControl::MakeBackupTitle("", m_Dir.string() + "/", title);
    }

    fs::path m_Dir;
};

} // namespace

TEST_F(BackupTitle, WithoutEitherDocumentTheTitleItself)
{
    Touch("run.pvd");
    Touch("run.xls");
    EXPECT_EQ(Title("run"), "run");
}

// An orphaned settings backup is never replaced by the next save.
TEST_F(BackupTitle, ASettingsFileAloneTakesTheNumberToo)
{
    Touch("run.pvr");
    Touch("run_old0001.pvs");
    EXPECT_EQ(Title("run"), "run_old0002");
    Touch("run_old0002.pvr");
    EXPECT_EQ(Title("run"), "run_old0003");
}

TEST_F(BackupTitle, FirstAndFollowingBackups)
{
    Touch("run.pvr");
    EXPECT_EQ(Title("run"), "run_old0001");
    Touch("run_old0001.pvr");
    EXPECT_EQ(Title("run"), "run_old0002");
    Touch("run_old0002.pvr");
    EXPECT_EQ(Title("run"), "run_old0003");
}

TEST_F(BackupTitle, ATitleAlreadyNumberedCountsOn)
{
    Touch("plate_old0007.pvr");
    EXPECT_EQ(Title("plate_old0007"), "plate_old0008");
}

TEST_F(BackupTitle, ShortTitlesAreNeverNumbered)
{
    // "_old0007" is 8 characters: too short to hold a title and a number.
    Touch("_old0007.pvr");
    EXPECT_EQ(Title("_old0007"), "_old0007_old0001");
    Touch("a1234.pvr");
    // "a1234" does not end in _old followed by four digits, so it gets its first number appended.
    EXPECT_EQ(Title("a1234"), "a1234_old0001");
}
