// Hostile conditions around corvane-batch: every case checks the exit status,
// the message and every file of the plate before and after. Nothing may be
// lost, nothing silently replaced.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CSynthFiles.h"

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>; // name -> content

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteAll(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

struct Outcome
{
    int status = -1;
    std::string out;
    std::string err;
};

// Limits and a start signal for one child process.
struct ChildSetup
{
    rlim_t fileSizeLimit = RLIM_INFINITY;
    rlim_t addressSpaceLimit = RLIM_INFINITY;
    int releaseFd = -1;      // the child waits until this pipe is closed
    int releaseWriteFd = -1; // the other end, closed in the child
    bool ownGroup = false;   // a process group of its own, as a terminal's job has
};

class BatchSafety : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Dir = fs::temp_directory_path() / ("corvane-safety-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_Dir);
        m_Raw = WritePlate(m_Dir / "P", "synth", 3);
        // A real results file, as a lab's plate would have after its analysis.
        const Outcome first = Run(m_Raw + " -q");
        ASSERT_EQ(first.status, 0) << first.err;
    }
    void TearDown() override { fs::remove_all(m_Dir); }

    // A small plate NAME.pvd/.pvs/.pvr in folder (made when missing).
    static std::string WritePlate(const fs::path& folder, const std::string& name, uint64_t seed)
    {
        fs::create_directories(folder);
        CSynthOptions options;
        options.outDir = folder.string();
        options.name = name;
        options.seed = seed;
        options.wells = 3;
        options.doses = "0pM 1nM 10nM";
        options.recordingTimeUs = 5'000'000;
        CSynthFiles files(options);
        files.Write();
        return files.RawDataPath();
    }

    fs::path Plate() const { return m_Dir / "P"; }
    std::string Pvs() const { return (Plate() / "synth.pvs").string(); }

    // Every file (not folder) of the plate's folder, links read through.
    Files Snapshot() const
    {
        Files files;
        for (const auto& entry : fs::directory_iterator(Plate())) {
            if (fs::is_symlink(entry.path()))
                files[entry.path().filename().string()] = "-> " + fs::read_symlink(entry.path()).string();
            else if (entry.is_regular_file())
                files[entry.path().filename().string()] = ReadAll(entry.path());
        }
        return files;
    }

    // Starts corvane-batch with the arguments in a child process.
    pid_t Start(const std::string& arguments, const std::string& tag, const ChildSetup& setup = {})
    {
        const std::string out = (m_Dir / ("out-" + tag)).string();
        const std::string err = (m_Dir / ("err-" + tag)).string();
        // exec: a signal sent to the child reaches corvane-batch itself.
        const std::string command = "exec " + std::string(CORVANE_BATCH_EXE) + " " + arguments;
        const pid_t child = ::fork();
        if (child == 0) {
            for (int signal : {SIGINT, SIGTERM, SIGHUP})
                ::signal(signal, SIG_DFL);
            if (setup.ownGroup)
                ::setpgid(0, 0);
            if (setup.releaseFd >= 0) {
                ::close(setup.releaseWriteFd);
                char byte;
                while (::read(setup.releaseFd, &byte, 1) > 0) {
                }
            }
            if (setup.fileSizeLimit != RLIM_INFINITY) {
                const rlimit limit{setup.fileSizeLimit, setup.fileSizeLimit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            if (setup.addressSpaceLimit != RLIM_INFINITY) {
                const rlimit limit{setup.addressSpaceLimit, setup.addressSpaceLimit};
                ::setrlimit(RLIMIT_AS, &limit);
            }
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(o, 1);
            ::dup2(e, 2);
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return child;
    }
    Outcome Wait(pid_t child, const std::string& tag)
    {
        int raw = 0;
        Outcome o;
        if (::waitpid(child, &raw, 0) == child)
            o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        o.out = ReadAll(m_Dir / ("out-" + tag));
        o.err = ReadAll(m_Dir / ("err-" + tag));
        return o;
    }
    Outcome Run(const std::string& arguments, const ChildSetup& setup = {})
    {
        return Wait(Start(arguments, "run", setup), "run");
    }

    // A failed run: the plate is exactly as before.
    void ExpectUnchanged(const Files& before) const { EXPECT_EQ(Snapshot(), before); }

    // A saved run: every file of before is still there with its content, the
    // old results and settings under one backup title; new ones in place.
    void ExpectKept(const Files& before, const std::string& backupTitle) const
    {
        const Files after = Snapshot();
        for (const auto& [name, content] : before) {
            std::string kept = name;
            if (name == "synth.pvr" || name == "synth.pvs")
                kept = backupTitle + name.substr(5);
            ASSERT_TRUE(after.count(kept)) << name << " lost (expected as " << kept << ")";
            EXPECT_EQ(after.at(kept), content) << name << " changed (as " << kept << ")";
        }
        ASSERT_TRUE(after.count("synth.pvr"));
        ASSERT_TRUE(after.count("synth.pvs"));
        EXPECT_EQ(after.size(), before.size() + 2) << "stray files";
    }

    void EditSettings(const std::function<std::string(std::string)>& edit) const
    {
        WriteAll(Pvs(), edit(ReadAll(Pvs())));
    }

    fs::path m_Dir;
    std::string m_Raw;
};

// The first match only: the record plate's series comes before the quality check's.
std::string Replace(const std::string& text, const std::string& pattern, const std::string& with)
{
    return std::regex_replace(text, std::regex(pattern), with, std::regex_constants::format_first_only);
}

} // namespace

// Settings that cannot be read, or lack what the analysis needs, fail the file
// before anything is written; the previous results stay as they are.
TEST_F(BatchSafety, UnusableSettingsFailTheFileAndChangeNothing)
{
    const std::string good = ReadAll(Pvs());
    const std::string lacks = "The settings file " + Pvs() + " lacks ";
    const std::string unreadable = "The settings file " + Pvs() + " cannot be read.";
    const struct
    {
        const char* name;
        std::function<void()> damage;
        std::string options;
        std::string message;
    } cases[] = {
        {"empty", [&] { WriteAll(Pvs(), ""); }, "", unreadable},
        {"garbage", [&] { WriteAll(Pvs(), "\x89PNG not settings at all"); }, "", unreadable},
        {"garbage with intervals given", [&] { WriteAll(Pvs(), "garbage"); },
         "--pre-peak '50 ms' --average '600 ms'", unreadable},
        {"UTF-16",
         [&] {
             std::string wide = "\xFF\xFE";
             for (char c : good.substr(0, 400))
                 wide += std::string(1, c) + '\0';
             WriteAll(Pvs(), wide);
         },
         "", unreadable},
        {"truncated", [&] { WriteAll(Pvs(), good.substr(0, good.find("<Settings>") + 3)); }, "", unreadable},
        {"a folder",
         [&] {
             fs::remove(Pvs());
             fs::create_directory(Pvs());
         },
         "", unreadable},
        {"Tick abc",
         [&] {
             EditSettings([](std::string t) { return Replace(t, "<Tick>[^<]*</Tick>", "<Tick>abc</Tick>"); });
         },
         "", lacks + "a positive Tick."},
        {"Tick 0",
         [&] {
             EditSettings([](std::string t) { return Replace(t, "<Tick>[^<]*</Tick>", "<Tick>0</Tick>"); });
         },
         "", lacks + "a positive Tick."},
        {"Tick negative",
         [&] {
             EditSettings(
                 [](std::string t) { return Replace(t, "<Tick>[^<]*</Tick>", "<Tick>-100</Tick>"); });
         },
         "", lacks + "a positive Tick."},
        {"VoltPerADStep 0",
         [&] {
             EditSettings([](std::string t) {
                 return Replace(t, "<VoltPerADStep>[^<]*</VoltPerADStep>",
                                "<VoltPerADStep>0</VoltPerADStep>");
             });
         },
         "", lacks + "a positive VoltPerADStep."},
        {"no recording record",
         [&] {
             EditSettings(
                 [](std::string t) { return Replace(t, "<PropertyRecording>.*?</PropertyRecording>", ""); });
         },
         "", lacks + "the recording format, a positive Tick and a positive VoltPerADStep."},
        {"no plate record",
         [&] {
             EditSettings([](std::string t) {
                 return Replace(t, "<PropertyRecordPlate>.*?</PropertyRecordPlate>", "");
             });
         },
         "", lacks + "the plate."},
        {"no doses",
         [&] {
             EditSettings([](std::string t) {
                 return Replace(t, "<Series Size=\"3\">.*?</Series>", "<Series Size=\"0\"/>");
             });
         },
         "", lacks + "the doses."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(Pvs(), good);
        c.damage();
        const Files before = Snapshot();
        const Outcome o = Run(m_Raw + " -q " + c.options);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "corvane-batch: " + m_Raw + ": " + c.message + "\n");
        EXPECT_EQ(o.out, "");
        ExpectUnchanged(before);
        if (fs::is_directory(Pvs()))
            fs::remove_all(Pvs());
    }
}

// A run that measured nothing, or whose intervals cannot be analysed, fails
// and leaves the previous results in place.
TEST_F(BatchSafety, RunsThatAnalyseNothingFailAndKeepTheResults)
{
    const std::string good = ReadAll(Pvs());
    const std::string none = "No well could be analysed; the results were not saved.";
    const struct
    {
        const char* name;
        std::string settings;
        std::string options;
        std::string message;
    } cases[] = {
        {"no peak reaches the threshold", good, "--threshold '-1 V'", none},
        {"a learning time at the limit", good, "--auto-factor -10 --auto-time '9223372036854775807 us'",
         none},
        {"the interval pair", good, "--pre-peak '600 ms' --average '600 ms'",
         "The pre-peak interval must be shorter than the averaging interval."},
        {"a pre-peak interval at the limit",
         Replace(good, "<PreFPfastTime>[^<]*</PreFPfastTime>",
                 "<PreFPfastTime>-9223372036854775808</PreFPfastTime>"),
         "",
         "The pre-peak interval of -9223372036854775808 \xC2\xB5s cannot be analysed: it must be at least 0 "
         "and at most 1 min."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(Pvs(), c.settings);
        const Files before = Snapshot();
        const Outcome o = Run(m_Raw + " -q " + c.options);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "corvane-batch: " + m_Raw + ": " + c.message + "\n");
        ExpectUnchanged(before);
    }
}

namespace {

// The number after "=" of the fixed-width header field at `offset`.
long long FieldNumber(const std::string& bytes, std::size_t offset, std::size_t width)
{
    const std::string field = bytes.substr(offset, width);
    return std::stoll(field.substr(field.find('=') + 1));
}

// Rewrites the "Recording" field (50 bytes at +50) of each recording header in
// file order: key, "=", the number, NULs, then CR LF.
void SetRecordingNumbers(const std::string& path, const std::vector<std::string>& numbers)
{
    std::string bytes = ReadAll(path);
    long long header = FieldNumber(bytes, 50, 50); // FPosFirstRecordingHdr
    for (const std::string& number : numbers) {
        ASSERT_GE(header, 0) << "fewer recordings than numbers";
        ASSERT_EQ(bytes.compare(static_cast<std::size_t>(header), 8, "TaskName"), 0);
        std::string field = "Recording=" + number;
        field.resize(48, '\0');
        bytes.replace(static_cast<std::size_t>(header) + 50, 50, field + "\r\n");
        header = FieldNumber(bytes, static_cast<std::size_t>(header) + 250, 50); // FPosNextRecordingHdr
    }
    ASSERT_EQ(header, -1) << "more recordings than numbers";
    WriteAll(path, bytes);
}

} // namespace

// Raw data whose recording numbers do not name the doses of the settings. The
// analysis takes recording i of the series for dose i and skips a dose without
// one; when no dose is left, or the control dose is missing so that no response
// can be normalised, the run fails and the previous results stay.
TEST_F(BatchSafety, RecordingNumbersThatMissTheDosesKeepTheResults)
{
    const std::string original = ReadAll(m_Raw);
    const std::string none = "No well could be analysed; the results were not saved.";
    const std::string noControl =
        "No response could be normalised to the control dose; the results were not saved.";
    const struct
    {
        const char* name;
        std::vector<std::string> numbers;
        std::string message;
    } failing[] = {
        {"negative", {"-1", "-2", "-3"}, none},
        {"the largest int", {"2147483647", "2147483647", "2147483647"}, none},
        {"beyond the dose list", {"3", "4", "5"}, none},
        {"duplicated, no control", {"1", "1", "1"}, noControl},
        {"the smallest int for the control", {"-2147483648", "1", "2"}, noControl},
    };
    for (const auto& c : failing) {
        SCOPED_TRACE(c.name);
        WriteAll(m_Raw, original);
        SetRecordingNumbers(m_Raw, c.numbers);
        const Files before = Snapshot();
        const Outcome o = Run(m_Raw + " -q");
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "corvane-batch: " + m_Raw + ": " + c.message + "\n");
        EXPECT_EQ(o.out, "");
        ExpectUnchanged(before);
    }

    // With the control dose present the doses that have a recording are
    // analysed; of a number given twice the last recording counts (a dose
    // recorded again), and a number beyond int reads as 0.
    const struct
    {
        const char* name;
        std::vector<std::string> numbers;
        std::string emptyDoses; // the doses whose row holds no value
    } partial[] = {
        {"the last beyond the dose list", {"0", "1", "2147483647"}, "10nM"},
        {"duplicated", {"0", "0", "0"}, "1nM 10nM"},
        {"beyond int", {"99999999999", "99999999999", "99999999999"}, "1nM 10nM"},
    };
    int saves = 1;
    for (const auto& c : partial) {
        SCOPED_TRACE(c.name);
        WriteAll(m_Raw, original);
        SetRecordingNumbers(m_Raw, c.numbers);
        const Files before = Snapshot();
        const Outcome o = Run(m_Raw);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err, "");
        EXPECT_TRUE(std::regex_search(o.out, std::regex("\n  0pM +100\\.0 ")));
        for (const char* dose : {"1nM", "10nM"}) {
            const bool empty =
                (" " + c.emptyDoses + " ").find(std::string(" ") + dose + " ") != std::string::npos;
            EXPECT_EQ(std::regex_search(
                          o.out, std::regex(std::string("\n  ") + dose + " +- +- +- +- +- +- +- +-\n")),
                      empty)
                << dose << "\n"
                << o.out;
        }
        EXPECT_NE(o.out.find("results saved beside the raw data file"), std::string::npos);
        ExpectKept(before, "synth_old000" + std::to_string(++saves));
    }
}

// Saves that succeed keep every earlier file, whatever lies in the folder.
TEST_F(BatchSafety, SavesNeverReplaceOrFollowWhatLiesInTheFolder)
{
    const fs::path victim = m_Dir / "victim.txt";
    const struct
    {
        const char* name;
        std::function<void()> prepare;
        std::string backup;
    } cases[] = {
        // The temporary names of earlier versions, planted as links.
        {"links at the old temporary names",
         [&] {
             fs::create_symlink(victim, Plate() / "synth.pvr.new");
             fs::create_symlink(victim, Plate() / "synth.pvs.new");
         },
         "synth_old0002"},
        // A settings backup whose results backup is gone.
        {"an orphaned settings backup", [&] { fs::remove(Plate() / "synth_old0001.pvr"); }, "synth_old0002"},
        {"a long dose series",
         [&] {
             EditSettings([](std::string t) {
                 std::string doses;
                 for (int i = 0; i < 1000; ++i)
                     doses += "<Dose>" + std::to_string(1000 * (i + 1)) + "</Dose>";
                 return Replace(t, "<Series Size=\"3\">.*?</Series>",
                                "<Series Size=\"1000\">" + doses + "</Series>");
             });
         },
         "synth_old0002"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        WriteAll(victim, "precious");
        c.prepare();
        const Files before = Snapshot();
        const Outcome o = Run(m_Raw + " -q");
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_NE(o.out.find(m_Raw + ": 3 wells, 3 doses"), std::string::npos) << o.out;
        EXPECT_EQ(ReadAll(victim), "precious");
        EXPECT_FALSE(fs::is_symlink(Plate() / "synth.pvr"));
        ExpectKept(before, c.backup);
    }
}

TEST_F(BatchSafety, ExportPathsStayWhereTheyWereChosen)
{
    // A well label from the settings that points out of the export folder.
    EditSettings(
        [](std::string t) { return Replace(t, "<Label>A1</Label>", "<Label>/../../escaped</Label>"); });
    fs::create_directories(m_Dir / "x" / "y");
    Files before = Snapshot();
    Outcome o = Run(m_Raw + " -q --excel-dir " + (m_Dir / "x" / "y").string());
    EXPECT_EQ(o.status, 0) << o.err;
    ExpectKept(before, "synth_old0002");
    std::vector<std::string> escaped;
    for (const auto& entry : fs::recursive_directory_iterator(m_Dir))
        if (entry.path().filename().string().find("escaped") != std::string::npos)
            escaped.push_back(entry.path().string());
    EXPECT_EQ(escaped, std::vector<std::string>{(m_Dir / "x" / "y" / "synth-_______escaped.xls").string()});

    // A device: refused, and nothing written beside it.
    before = Snapshot();
    o = Run(m_Raw + " -q --excel /dev/full");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err,
              "corvane-batch: " + m_Raw + ": Could not write workbook /dev/full: not a regular file\n");
    for (const auto& entry : fs::directory_iterator("/dev"))
        EXPECT_EQ(entry.path().filename().string().rfind("full-", 0), std::string::npos) << entry.path();
    ExpectKept(before, "synth_old0003");

    // Every well workbook that fails is named and fails the run.
    fs::create_directories(m_Dir / "x" / "synth-A2.xls");
    o = Run(m_Raw + " -q --excel-dir " + (m_Dir / "x").string());
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "corvane-batch: " + m_Raw + ": Could not write workbook " +
                         (m_Dir / "x" / "synth-A2.xls").string() + ": not a regular file\n");
}

// A file-size limit (ulimit -f) fails the write like a full disk: reported,
// no temporary file left, the plate as before.
TEST_F(BatchSafety, AFileSizeLimitIsAWriteFailure)
{
    const Files before = Snapshot();
    ASSERT_GT(before.at("synth.pvr").size(), 100u * 1024u) << "the plate is too small for the limit";
    ChildSetup setup;
    setup.fileSizeLimit = 64 * 1024;
    const Outcome o = Run(m_Raw + " -q", setup);
    EXPECT_EQ(o.status, 1) << "killed by a signal when 128 + n";
    EXPECT_EQ(o.err, "corvane-batch: " + m_Raw +
                         ": The results were not saved. Could not write results file: " +
                         (Plate() / "synth.pvr").string() + "\n");
    ExpectUnchanged(before);
}

// A legal Tick of 1 us would need more memory than the process may have: a
// clear error before anything is allocated for it, the plate as before.
TEST_F(BatchSafety, ATickBeyondTheMemoryFailsClearly)
{
    EditSettings([](std::string t) { return Replace(t, "<Tick>[^<]*</Tick>", "<Tick>1</Tick>"); });
    const Files before = Snapshot();
    ChildSetup setup;
    setup.addressSpaceLimit = 400u << 20;
    const Outcome o = Run(m_Raw + " -q -j 1", setup);
    EXPECT_EQ(o.status, 1);
    // 3 wells x (60 s of 2-byte samples + 5 averages of 600 ms in 8-byte values) = 432,000,000 bytes.
    EXPECT_EQ(o.err,
              "corvane-batch: " + m_Raw +
                  ": The analysis cannot run: 3 wells and 3 recordings at a sampling interval (Tick) of 1 "
                  "\xC2\xB5s need about 412 MB, more than the 400 MB available.\n");
    ExpectUnchanged(before);
}

// Two processes on one plate, released together, and one process given the
// plate twice: every run saves, and every pair of documents there ever was is
// still there.
TEST_F(BatchSafety, ConcurrentRunsOnOnePlateLoseNothing)
{
    for (int trial = 0; trial < 6; ++trial) {
        SCOPED_TRACE(trial);
        const Files before = Snapshot();
        int release[2];
        ASSERT_EQ(::pipe(release), 0);
        ChildSetup setup;
        setup.releaseFd = release[0];
        setup.releaseWriteFd = release[1];
        const pid_t a = Start(m_Raw + " -q", "a", setup);
        const pid_t b = trial % 2 == 0 ? Start(m_Raw + " -q", "b", setup)
                                       : Start(m_Raw + " " + m_Raw + " -q -j 2", "b", setup);
        ::close(release[0]);
        ::close(release[1]);
        const Outcome oa = Wait(a, "a");
        const Outcome ob = Wait(b, "b");
        EXPECT_EQ(oa.status, 0) << oa.err;
        EXPECT_EQ(ob.status, 0) << ob.err;

        const Files after = Snapshot();
        ASSERT_TRUE(after.count("synth.pvr"));
        ASSERT_TRUE(after.count("synth.pvs"));
        std::multiset<std::string> contents;
        for (const auto& [name, content] : after) {
            EXPECT_NE(name[0], '.') << "temporary file left: " << name;
            contents.insert(content);
        }
        for (const auto& [name, content] : before)
            EXPECT_TRUE(contents.count(content)) << name << " lost";
        // Two or three saves, each moving one pair aside.
        EXPECT_EQ(after.size(), before.size() + (trial % 2 == 0 ? 4 : 6));
    }
}

// A run killed at any moment (kill -9, the out-of-memory killer, a power cut)
// never leaves the plate without its documents: each of them names a whole
// document at every instant, the old one or the new.
TEST_F(BatchSafety, AKilledRunNeverLeavesThePlateWithoutItsDocuments)
{
    std::string arguments = "-q -j 1";
    for (int i = 0; i < 8; ++i)
        arguments += " " + m_Raw;
    const Files before = Snapshot();
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const pid_t child = Start(arguments, "kill");
        ::usleep(static_cast<useconds_t>(15000 + 5000 * (round % 20)));
        ::kill(child, SIGKILL);
        Wait(child, "kill");
        const Files after = Snapshot();
        ASSERT_TRUE(after.count("synth.pvr"));
        ASSERT_TRUE(after.count("synth.pvs"));
        ASSERT_FALSE(after.at("synth.pvr").empty());
        ASSERT_FALSE(after.at("synth.pvs").empty());
    }
    // Every earlier pair is kept somewhere, and the plate still analyses.
    std::multiset<std::string> contents;
    for (const auto& [name, content] : Snapshot())
        contents.insert(content);
    for (const auto& [name, content] : before)
        EXPECT_TRUE(contents.count(content)) << name << " lost";
    const Outcome o = Run(m_Raw + " -q");
    EXPECT_EQ(o.status, 0) << o.err;
    // The next save takes away what the killed ones left behind.
    for (const auto& [name, content] : Snapshot())
        EXPECT_NE(name[0], '.') << "temporary file left: " << name;
}

// Ctrl-C, or TERM from the system or a job scheduler: the run stops after the
// files being analysed, which are dropped with their temporary files; the
// plates saved before stay saved, none is left half done, and the exit status
// tells the signal.
TEST_F(BatchSafety, AnInterruptStopsTheRunAndLeavesNothingHalfDone)
{
    std::string arguments = "-j 2 --csv " + (m_Dir / "table.csv").string();
    const int files = 40;
    for (int i = 0; i < files; ++i)
        arguments += " " + m_Raw;
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const Files before = Snapshot();
        const pid_t child = Start(arguments, "stop");
        // Interrupted once the first save is in place (its backup is there):
        // some files are done.
        auto visible = [this] {
            size_t count = 0;
            for (const auto& [name, content] : Snapshot())
                count += name[0] != '.' ? 1 : 0;
            return count;
        };
        for (int wait = 0; wait < 2000 && visible() == before.size(); ++wait)
            ::usleep(5000);
        ::kill(child, signal);
        const Outcome o = Wait(child, "stop");
        EXPECT_EQ(o.status, 128 + signal) << o.err;
        const Files after = Snapshot();
        const size_t saves = (after.size() - before.size()) / 2;
        EXPECT_EQ(after.size(), before.size() + 2 * saves) << "a save half done or a temporary file left";
        EXPECT_GE(saves, 1u);
        EXPECT_LT(saves, static_cast<size_t>(files));
        for (const auto& [name, content] : after)
            EXPECT_NE(name[0], '.') << "temporary file left: " << name;
        std::multiset<std::string> contents;
        for (const auto& [name, content] : after)
            contents.insert(content);
        for (const auto& [name, content] : before)
            EXPECT_TRUE(contents.count(content)) << name << " lost";
        // Each save is reported, the rest is counted; no table of part of the run.
        size_t reported = 0;
        for (size_t at = o.out.find("synth.pvd: "); at != std::string::npos;
             at = o.out.find("synth.pvd: ", at + 1))
            ++reported;
        EXPECT_EQ(reported, saves);
        EXPECT_NE(o.err.find("interrupted by " + std::string(signal == SIGINT ? "SIGINT" : "SIGTERM") + ": " +
                             std::to_string(files - saves) + " of " + std::to_string(files) +
                             " files not analysed, their documents left as they were; no table written"),
                  std::string::npos)
            << o.err;
        EXPECT_FALSE(fs::exists(m_Dir / "table.csv"));
    }
}

// Ctrl-C in a terminal reaches the whole job: corvane-batch and the report
// programs it runs. The reports already written stay whole, a report that was
// being written leaves nothing behind, and every file is accounted for: its
// report written, its report named as ended, or counted as not analysed.
TEST_F(BatchSafety, CtrlCDuringTheReportsLeavesOnlyWholeReports)
{
    const int files = 10;
    std::vector<std::string> raws;
    for (int i = 0; i < files; ++i)
        raws.push_back(WritePlate(m_Dir / ("R" + std::to_string(i)), "r" + std::to_string(i), 10 + i));
    const fs::path reports = m_Dir / "reports";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        fs::remove_all(reports);
        fs::create_directories(reports);
        std::string arguments = "-j 2 --report-dir " + reports.string();
        for (const std::string& raw : raws)
            arguments += " " + raw;
        ChildSetup setup;
        setup.ownGroup = true;
        const pid_t child = Start(arguments, "reports", setup);
        // The first report is there: the others are on their way.
        for (int wait = 0; wait < 4000 && fs::is_empty(reports); ++wait)
            ::usleep(5000);
        ::kill(-child, SIGINT);
        const Outcome o = Wait(child, "reports");
        ASSERT_EQ(o.status, 128 + SIGINT) << o.out << o.err;

        int written = 0;
        for (const auto& entry : fs::directory_iterator(reports)) {
            const std::string name = entry.path().filename().string();
            EXPECT_EQ(entry.path().extension(), ".pdf") << "left in the report folder: " << name;
            std::string pdf = ReadAll(entry.path());
            while (!pdf.empty() && std::isspace(static_cast<unsigned char>(pdf.back())))
                pdf.pop_back();
            EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u) << name;
            EXPECT_TRUE(pdf.ends_with("%%EOF")) << name << ": not whole";
            EXPECT_NE(o.out.find("; report " + entry.path().string()), std::string::npos) << name;
            ++written;
        }
        EXPECT_GE(written, 1);
        int ended = 0;
        for (size_t at = o.err.find("corvane-report was ended by SIGINT; no report was written");
             at != std::string::npos; at = o.err.find("corvane-report was ended by SIGINT", at + 1))
            ++ended;
        const std::regex counted("interrupted by SIGINT: ([0-9]+) of " + std::to_string(files) + " files");
        std::smatch match;
        ASSERT_TRUE(std::regex_search(o.err, match, counted)) << o.err;
        EXPECT_EQ(written + ended + std::stoi(match[1].str()), files) << o.out << o.err;
        // Every plate has its documents, whole or as before, and no temporary file.
        for (int i = 0; i < files; ++i) {
            const fs::path dir = m_Dir / ("R" + std::to_string(i));
            const std::string title = "r" + std::to_string(i);
            EXPECT_TRUE(fs::exists(dir / (title + ".pvr")) && fs::exists(dir / (title + ".pvs"))) << title;
            for (const auto& entry : fs::directory_iterator(dir))
                EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
        }
    }
}
