/*
 * Tests CSafeFile, which writes a target through a temporary file beside it: Create opens the
 * temporary, Write fills it, Commit puts it in the target's place, and a file never committed is
 * removed. The SafeFile fixture gives each test its own empty folder under the system temp path
 * and lists it afterwards, so every test can check that only the expected names remain. The cases
 * cover replacement, permissions, a link at the target, refused targets and a write failing at a
 * file-size limit, with error texts that name the target and the cause.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "CIResultsWriter.h"
#include "CSafeFile.h"
#include "CodePage.h"

namespace fs = std::filesystem;

namespace {

class SafeFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test name keep folders apart when tests run in parallel; removing
        // first clears whatever an earlier run left behind.
        m_Dir = fs::temp_directory_path() / ("corvane-safe-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_Dir);
        fs::create_directories(m_Dir);
    }
    void TearDown() override { fs::remove_all(m_Dir); }

    // Lists the names in the folder, which shows that no temporary file is left next to the
    // target.
    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_Dir))
            names.insert(entry.path().filename().string());
        return names;
    }
    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void Put(const fs::path& path, const std::string& text) const
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }

    fs::path m_Dir;
};

} // namespace

TEST_F(SafeFile, CommitReplacesTheTargetAndLeavesNoTemporaryFile)
{
    const std::string target = (m_Dir / "run.pvr").string();
    Put(target, "old");
    CSafeFile file;
    std::string error;
    ASSERT_TRUE(file.Create(target, error)) << error;
    // The temporary lies beside the target, hidden, and is not the target.
    EXPECT_EQ(fs::path(file.GetTemporaryPath()).parent_path(), m_Dir);
    // The temporary's name starts with a dot, then the target's full name and another dot.
    EXPECT_EQ(fs::path(file.GetTemporaryPath()).filename().string().rfind(".run.pvr.", 0), 0u);
    // Its name is known for what it is (a killed writer's leftovers are
    // removed by that); other names are not.
    EXPECT_TRUE(CSafeFile::IsTemporaryName(fs::path(file.GetTemporaryPath()).filename().string(), "run.pvr"));
    // Each rejected name breaks the pattern in one way: no random part, upper-case letters, seven
    // random letters, another target, a trailing character, or a leading prefix.
    for (const char* other : {"run.pvr", ".run.pvr.tmp", ".run.pvr.ABCDEF.tmp", ".run.pvr.abcdefg.tmp",
                              ".run.pvs.abcdef.tmp", ".run.pvr.abcdef.tmp~", "x.run.pvr.abcdef.tmp"})
        EXPECT_FALSE(CSafeFile::IsTemporaryName(other, "run.pvr")) << other;
    ASSERT_TRUE(file.Write("new", 3, error)) << error;
    EXPECT_EQ(Read(target), "old"); // nothing visible before the commit
    ASSERT_TRUE(file.Commit(error)) << error;
    EXPECT_EQ(Read(target), "new");
    // Only the target remains.
    EXPECT_EQ(Names(), std::set<std::string>{"run.pvr"});
}

// A replaced file keeps its permissions whatever the user's umask: results
// in a shared folder stay readable to the group, read-only ones read-only. A
// new file takes the umask.
TEST_F(SafeFile, AReplacedFileKeepsItsPermissions)
{
    // Sets a strict umask of 077 and puts the old one back when the test ends, also when an ASSERT
    // returns early.
    struct Umask
    {
        mode_t saved = ::umask(077);
        ~Umask() { ::umask(saved); }
    } strict;
    for (const mode_t mode : {mode_t{0640}, mode_t{0444}, mode_t{0664}}) {
        SCOPED_TRACE(mode);
        const std::string target = (m_Dir / "run.pvr").string();
        // Removed first, because Put cannot reopen a file that the previous round left read-only
        // (0444).
        fs::remove(target);
        Put(target, "old");
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        CSafeFile file;
        std::string error;
        ASSERT_TRUE(file.Create(target, error)) << error;
        ASSERT_TRUE(file.Write("new", 3, error)) << error;
        ASSERT_TRUE(file.Commit(error)) << error;
        EXPECT_EQ(Read(target), "new");
        struct stat status;
        ASSERT_EQ(::stat(target.c_str(), &status), 0);
        // The replacement takes the old file's mode: 0444 stays 0444, although the umask alone
        // would give 0600.
        EXPECT_EQ(status.st_mode & 0777, mode);
    }
    const std::string fresh = (m_Dir / "new.pvr").string();
    CSafeFile file;
    std::string error;
    ASSERT_TRUE(file.Create(fresh, error) && file.Write("new", 3, error) && file.Commit(error)) << error;
    struct stat status;
    ASSERT_EQ(::stat(fresh.c_str(), &status), 0);
    // With no file to take a mode from, the new file gets what the umask 077 leaves: 0600.
    EXPECT_EQ(status.st_mode & 0777, mode_t{0600});
}

TEST_F(SafeFile, AnUncommittedFileIsRemovedAndTheTargetKept)
{
    const std::string target = (m_Dir / "run.pvr").string();
    Put(target, "old");
    {
        // The inner scope ends the CSafeFile's life right after the write, without a Commit.
        CSafeFile file;
        std::string error;
        ASSERT_TRUE(file.Create(target, error)) << error;
        ASSERT_TRUE(file.Write("half", 4, error));
    }
    EXPECT_EQ(Read(target), "old");
    EXPECT_EQ(Names(), std::set<std::string>{"run.pvr"});
}

// The target is a symbolic link to another file: the writer must put a regular file in place of
// the link and leave the file it pointed to unchanged.
TEST_F(SafeFile, ALinkAtTheTargetIsReplacedNotFollowed)
{
    const fs::path victim = m_Dir / "victim.txt";
    Put(victim, "precious");
    const fs::path target = m_Dir / "run.pvr";
    fs::create_symlink(victim, target);
    CIResultsWriter writer;
    writer.WriteFile(target.string(), CResults());
    EXPECT_EQ(Read(victim), "precious");
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_NE(Read(target).find("<Tessaplex>"), std::string::npos) << Read(target);
}

// Create fails for a device, a folder, a path inside a missing folder and an empty name, each with
// its own message; the descriptor stays -1 and the folder stays empty.
TEST_F(SafeFile, DevicesFoldersAndMissingFoldersAreRefusedWithTheCause)
{
    const struct
    {
        std::string target;
        std::string message;
    } cases[] = {
        {"/dev/null", "Could not write /dev/null: not a regular file"},
        {m_Dir.string(), "Could not write " + m_Dir.string() + ": not a regular file"},
        {(m_Dir / "no" / "run.pvr").string(),
         "Could not write " + (m_Dir / "no" / "run.pvr").string() + ": " + SystemErrorText(ENOENT)},
        {"", "Could not write : no file name given"},
    };
    for (const auto& c : cases) {
        CSafeFile file;
        std::string error;
        EXPECT_FALSE(file.Create(c.target, error)) << c.target;
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(file.GetDescriptor(), -1);
    }
    EXPECT_TRUE(Names().empty());
}

// A file-size limit: with SIGXFSZ ignored the write fails with EFBIG, is
// reported, and neither the temporary file nor a changed target remains.
TEST_F(SafeFile, AFileSizeLimitFailsTheWriteAndLeavesNothing)
{
    const std::string target = (m_Dir / "run.pvr").string();
    Put(target, "old");
    // The limit and the ignored signal are set in a forked child, so they never touch the test
    // process; the child reports back only through its exit status.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // Exit status 2 means Create failed, 1 means the write succeeded or reported another error,
    // and 0 means it failed with EFBIG as expected. _exit skips destructors, so the check that no
    // temporary file is left does not rest on the CSafeFile destructor.
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // 4096 bytes are allowed and 10000 are written, so the write must reach the limit.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        CSafeFile file;
        std::string error;
        if (!file.Create(target, error))
            ::_exit(2);
        const std::string block(10000, 'x');
        const bool written = file.Write(block.data(), block.size(), error);
        ::_exit(!written && error == "Could not write " + target + ": " + SystemErrorText(EFBIG) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by SIGXFSZ, or by anything else, shows up here rather than as a wrong exit
    // code.
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Read(target), "old");
    EXPECT_EQ(Names(), std::set<std::string>{"run.pvr"});
}
