#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "CExcPvReader.h"
#include "CPlateSave.h"
#include "CSafeFile.h"
#include "CodePage.h"

namespace fs = std::filesystem;

namespace {

class PlateSave : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Dir = fs::temp_directory_path() / ("corvane-platesave-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_Dir);
        fs::create_directories(m_Dir);
        Put("run.pvd", "raw");
    }
    void TearDown() override { fs::remove_all(m_Dir); }

    void Put(const std::string& name, const std::string& text) const
    {
        std::ofstream(m_Dir / name, std::ios::binary | std::ios::trunc) << text;
    }
    // Every file of the folder with its content.
    std::map<std::string, std::string> Folder() const
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(m_Dir)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            files[entry.path().filename().string()] = text.str();
        }
        return files;
    }
    std::string Raw() const { return (m_Dir / "run.pvd").string(); }

    static CPlateSave::Writer Text(const std::string& text)
    {
        return [text](CSafeFile& file, const std::string& path) {
            std::string error;
            if (!file.Create(path, error) || !file.Write(text.data(), text.size(), error) ||
                !file.Finish(error))
                throw CExcPvReader(-1, error);
        };
    }

    fs::path m_Dir;
};

} // namespace

TEST_F(PlateSave, TheOldPairBecomesTheNextBackupNeverReplacingAFile)
{
    Put("run.pvr", "R0");
    Put("run.pvs", "S0");
    Put("run_old0001.pvs", "orphan"); // a settings backup without its results
    ASSERT_EQ(CPlateSave::Save(Raw(), Text("R1"), Text("S1")), "");
    ASSERT_EQ(CPlateSave::Save(Raw(), Text("R2"), Text("S2")), "");
    const std::map<std::string, std::string> expected = {
        {"run.pvd", "raw"},        {"run.pvr", "R2"},
        {"run.pvs", "S2"},         {"run_old0001.pvs", "orphan"},
        {"run_old0002.pvr", "R0"}, {"run_old0002.pvs", "S0"},
        {"run_old0003.pvr", "R1"}, {"run_old0003.pvs", "S1"},
    };
    EXPECT_EQ(Folder(), expected);
}

TEST_F(PlateSave, AFailureAfterTheBackupsMovesThemBack)
{
    Put("run.pvr", "R0");
    Put("run.pvs", "S0");
    const auto before = Folder();
    // The settings' temporary file vanishes before it is renamed into place:
    // the results are already in place and the old pair in its backup.
    auto vanishing = [](CSafeFile& file, const std::string& path) {
        Text("S1")(file, path);
        fs::remove(file.GetTemporaryPath());
    };
    const std::string message = CPlateSave::Save(Raw(), Text("R1"), vanishing);
    EXPECT_EQ(message, "Could not write " + (m_Dir / "run.pvs").string() + ": " + SystemErrorText(ENOENT));
    EXPECT_EQ(Folder(), before);
}

TEST_F(PlateSave, AWriterFailureChangesNothing)
{
    Put("run.pvr", "R0");
    const auto before = Folder();
    auto failing = [](CSafeFile& file, const std::string& path) {
        Text("S1")(file, path);
        throw CExcPvReader(-1, "Could not write settings file: " + path);
    };
    EXPECT_EQ(CPlateSave::Save(Raw(), Text("R1"), failing),
              "Could not write settings file: " + (m_Dir / "run.pvs").string());
    EXPECT_EQ(Folder(), before);
}

TEST_F(PlateSave, ASecondSaveWaitsForTheLockOrFailsClearly)
{
    Put("run.pvr", "R0");
    Put("run.pvs", "S0");
    const auto before = Folder();
    {
        CFileLock held;
        std::string error;
        ASSERT_TRUE(held.Acquire(Raw(), std::chrono::milliseconds(0), error)) << error;
        EXPECT_EQ(CPlateSave::Save(Raw(), Text("R1"), Text("S1"), std::chrono::milliseconds(100)),
                  "The plate is being saved by another run: " + Raw());
        EXPECT_EQ(Folder(), before);
        // A reader of the documents waits for the save as well.
        CFileLock reader;
        EXPECT_FALSE(reader.Acquire(Raw(), std::chrono::milliseconds(50), error, true));
        EXPECT_TRUE(reader.Busy());
        EXPECT_EQ(error, "The plate is being saved by another run: " + Raw());
    }
    {
        // Readers share the lock with each other.
        CFileLock first;
        CFileLock second;
        std::string error;
        EXPECT_TRUE(first.Acquire(Raw(), std::chrono::milliseconds(0), error, true)) << error;
        EXPECT_TRUE(second.Acquire(Raw(), std::chrono::milliseconds(0), error, true)) << error;
    }
    // Many saves at once on one plate: each keeps the previous pair.
    std::vector<std::thread> threads;
    for (int i = 1; i <= 8; ++i) {
        threads.emplace_back([this, i] {
            const std::string n = std::to_string(i);
            EXPECT_EQ(CPlateSave::Save(Raw(), Text("R" + n), Text("S" + n)), "");
        });
    }
    for (std::thread& t : threads)
        t.join();
    const auto after = Folder();
    EXPECT_EQ(after.size(), 3u + 2u * 8u);
    // Every pair that ever was is there, results and settings together.
    std::map<std::string, std::string> pairs;
    for (const auto& [name, text] : after) {
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pvr") == 0)
            pairs[text] = after.at(name.substr(0, name.size() - 4) + ".pvs");
    }
    for (int i = 0; i <= 8; ++i)
        EXPECT_EQ(pairs["R" + std::to_string(i)], "S" + std::to_string(i)) << i;
}

// A batch writes a plate's documents, then commits them on another thread
// while it analyses its next file: until then the plate is locked and as it
// was; a save never committed leaves nothing behind.
TEST_F(PlateSave, AWrittenSaveChangesThePlateOnlyWhenCommitted)
{
    Put("run.pvr", "R0");
    Put("run.pvs", "S0");
    const auto before = Folder();
    // As the document writers do: written, the flush to the disk left to the commit.
    auto unflushed = [](const std::string& text) {
        return [text](CSafeFile& file, const std::string& path) {
            std::string error;
            if (!file.Create(path, error) || !file.Write(text.data(), text.size(), error))
                throw CExcPvReader(-1, error);
        };
    };
    auto visible = [this] {
        auto files = Folder();
        std::erase_if(files, [](const auto& entry) { return entry.first.front() == '.'; });
        return files;
    };

    std::string error;
    std::unique_ptr<CPendingSave> pending = CPlateSave::Write(Raw(), unflushed("R1"), unflushed("S1"), error);
    ASSERT_TRUE(pending) << error;
    EXPECT_EQ(visible(), before);
    EXPECT_EQ(Folder().size(), before.size() + 2) << "the two temporary files";
    EXPECT_EQ(CPlateSave::Save(Raw(), Text("R2"), Text("S2"), std::chrono::milliseconds(50)),
              "The plate is being saved by another run: " + Raw());

    std::string committed = "not run";
    std::thread([&] { committed = pending->Commit(); }).join();
    pending.reset();
    EXPECT_EQ(committed, "");
    const std::map<std::string, std::string> expected = {
        {"run.pvd", "raw"},        {"run.pvr", "R1"},         {"run.pvs", "S1"},
        {"run_old0001.pvr", "R0"}, {"run_old0001.pvs", "S0"},
    };
    EXPECT_EQ(Folder(), expected);

    // Written and dropped: the plate as it was, no temporary file, the lock free.
    const auto committedPlate = Folder();
    pending = CPlateSave::Write(Raw(), unflushed("R3"), unflushed("S3"), error);
    ASSERT_TRUE(pending) << error;
    pending.reset();
    EXPECT_EQ(Folder(), committedPlate);
    EXPECT_EQ(CPlateSave::Save(Raw(), Text("R4"), Text("S4"), std::chrono::milliseconds(0)), "");

    // A writer that fails gives no pending save and the cause.
    auto failing = [](CSafeFile&, const std::string& path) {
        throw CExcPvReader(-1, "Could not write settings file: " + path);
    };
    EXPECT_FALSE(CPlateSave::Write(Raw(), unflushed("R5"), failing, error));
    EXPECT_EQ(error, "Could not write settings file: " + (m_Dir / "run.pvs").string());
}
