#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CBatchOptions.h"
#include "CSynthFiles.h"

namespace fs = std::filesystem;

namespace {

struct Outcome
{
    int status = -1;
    std::string out;
    std::string err;
};

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class Batch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Dir =
            fs::temp_directory_path() /
            ("corvane-batch-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_Dir);
        fs::create_directories(m_Dir);
    }
    void TearDown() override { fs::remove_all(m_Dir); }

    // A small plate NAME.pvd/.pvs/.pvr in the test folder.
    std::string Plate(const std::string& name, uint64_t seed = 3)
    {
        CSynthOptions options;
        options.outDir = m_Dir.string();
        options.name = name;
        options.seed = seed;
        options.wells = 3;
        options.doses = "0pM 1nM 10nM";
        options.recordingTimeUs = 5'000'000;
        CSynthFiles files(options);
        files.Write();
        return files.RawDataPath();
    }

    Outcome Run(const std::string& arguments)
    {
        const fs::path out = m_Dir / "stdout.txt";
        const fs::path err = m_Dir / "stderr.txt";
        const std::string command =
            std::string(CORVANE_BATCH_EXE) + " " + arguments + " >" + out.string() + " 2>" + err.string();
        Outcome o;
        const int raw = std::system(command.c_str());
        o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        o.out = ReadAll(out);
        o.err = ReadAll(err);
        return o;
    }

    fs::path m_Dir;
};

} // namespace

TEST_F(Batch, AnalysesAPlateSavesItAndPrintsTheSummary)
{
    const std::string raw = Plate("one");
    const Outcome o = Run(raw + " --average '900 ms' --excel " + (m_Dir / "one.xls").string());
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("3 wells, 3 doses"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("100.0 \xC2\xB1 0.0 (3)"), std::string::npos) << o.out; // UTF-8 on the terminal
    EXPECT_NE(o.out.find("10nM"), std::string::npos);
    EXPECT_TRUE(fs::exists(m_Dir / "one_old0001.pvr"));
    EXPECT_TRUE(fs::exists(m_Dir / "one.xls"));
    EXPECT_EQ(o.err, ""); // quiet when stderr is not a terminal
}

TEST_F(Batch, BrokenFilesFailWithTheLibraryMessageWhileOthersRun)
{
    const std::string good = Plate("good");
    const std::string noSettings = Plate("nosettings");
    fs::remove(m_Dir / "nosettings.pvs");
    const std::string noResults = Plate("noresults");
    fs::remove(m_Dir / "noresults.pvr");
    const std::string notRaw = Plate("notraw");
    std::ofstream(notRaw, std::ios::trunc) << "not a raw data file";

    const Outcome o = Run(good + " " + noSettings + " " + noResults + " " + notRaw + " --jobs 2");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(
        o.err.find(noSettings + ": Could not open settings file: " + (m_Dir / "nosettings.pvs").string()),
        std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find(noResults + ": Could not open results file: " + (m_Dir / "noresults.pvr").string()),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find(notRaw + ": Opened file is not a Tessaplex file."), std::string::npos) << o.err;
    EXPECT_NE(o.out.find("1 of 4 files analysed"), std::string::npos) << o.out;
    EXPECT_TRUE(fs::exists(m_Dir / "good_old0001.pvr"));
}

// Settings holding a value that a unit conversion rejects used to end the whole
// batch run (a conversion error escaped the job's thread). Now each such file
// fails with the conversion's message before anything is written, and the good
// file beside it is analysed.
TEST_F(Batch, SettingsBeyondTheUnitTextsFailTheFileWithTheirMessage)
{
    const struct
    {
        const char* name;
        const char* series; // the plate's series of three doses, in picomolar
    } cases[] = {
        {"onemolar", "<Dose>0</Dose><Dose>1000</Dose><Dose>1000000000000</Dose>"},
        {"controlmolar", "<Dose>1000000000000</Dose><Dose>2000000000000</Dose><Dose>4000000000000</Dose>"},
        {"overonemolar", "<Dose>0</Dose><Dose>1000</Dose><Dose>1000000000001</Dose>"},
        {"largest", "<Dose>0</Dose><Dose>1000</Dose><Dose>18446744073709551615</Dose>"},
    };
    const std::string good = Plate("good");
    std::string arguments = good;
    for (const auto& c : cases) {
        const std::string raw = Plate(c.name);
        const fs::path settings = m_Dir / (std::string(c.name) + ".pvs");
        std::string text = ReadAll(settings);
        const std::string series =
            "<Series Size=\"3\"><Dose>0</Dose><Dose>1000</Dose><Dose>10000</Dose></Series>";
        const size_t at = text.find(series);
        ASSERT_NE(at, std::string::npos) << c.name;
        text.replace(at, series.size(), "<Series Size=\"3\">" + std::string(c.series) + "</Series>");
        std::ofstream(settings, std::ios::binary | std::ios::trunc) << text;
        arguments += " " + raw;
    }

    const Outcome o = Run(arguments + " --jobs 2");
    EXPECT_EQ(o.status, 1);
    for (const auto& c : cases) {
        const std::string raw = (m_Dir / (std::string(c.name) + ".pvd")).string();
        EXPECT_NE(o.err.find(raw + ": Tessaplex exception!  Dose out of range.\n"), std::string::npos)
            << c.name << "\n"
            << o.err;
        EXPECT_FALSE(fs::exists(m_Dir / (std::string(c.name) + "_old0001.pvr"))) << c.name << ": saved";
    }
    EXPECT_NE(o.out.find("1 of 5 files analysed"), std::string::npos) << o.out;
    EXPECT_TRUE(fs::exists(m_Dir / "good_old0001.pvr"));
}

TEST_F(Batch, SeveralJobsGiveTheSameResultsAsOneByOne)
{
    const std::string a1 = Plate("a1", 11);
    const std::string b1 = Plate("b1", 12);
    ASSERT_EQ(Run(a1 + " --jobs 1 -q").status, 0);
    ASSERT_EQ(Run(b1 + " --jobs 1 -q").status, 0);

    fs::create_directories(m_Dir / "parallel");
    const std::string a2 = (m_Dir / "parallel" / "a1.pvd").string();
    const std::string b2 = (m_Dir / "parallel" / "b1.pvd").string();
    // The originals of the first run are the backups; give the second run the same inputs.
    for (const std::string name : {"a1", "b1"}) {
        fs::copy_file(m_Dir / (name + ".pvd"), m_Dir / "parallel" / (name + ".pvd"));
        fs::copy_file(m_Dir / (name + "_old0001.pvs"), m_Dir / "parallel" / (name + ".pvs"));
        fs::copy_file(m_Dir / (name + "_old0001.pvr"), m_Dir / "parallel" / (name + ".pvr"));
    }
    const Outcome o = Run(a2 + " " + b2 + " --jobs 2");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(ReadAll(m_Dir / "parallel" / "a1.pvr"), ReadAll(m_Dir / "a1.pvr"));
    EXPECT_EQ(ReadAll(m_Dir / "parallel" / "b1.pvr"), ReadAll(m_Dir / "b1.pvr"));
}

TEST(BatchOptions, CommandLineErrorsAndUnitTexts)
{
    const CBatchOptions o = ParseBatchOptions({"--threshold", "-60 uV", "--rise-max", "700 \xC2\xB5s",
                                               "--pre-peak", "50 ms", "--average", "1000 ms", "x.pvd"});
    ASSERT_TRUE(o.Threshold.has_value());
    EXPECT_DOUBLE_EQ(*o.Threshold, -0.00006);
    EXPECT_EQ(*o.RiseTimeMax, 700);
    EXPECT_EQ(*o.PrePeak, 50000);
    EXPECT_EQ(*o.Average, 1000000);
    EXPECT_EQ(o.Files, std::vector<std::string>{"x.pvd"});

    const struct
    {
        std::vector<std::string> args;
        const char* message;
    } bad[] = {
        {{}, "no raw data file given"},
        {{"--average", "600 sec", "x.pvd"}, "invalid value for --average: 600 sec"},
        {{"--jobs", "0", "x.pvd"}, "invalid value for --jobs: 0"},
        {{"--excel", "a.xls", "x.pvd", "y.pvd"},
         "--excel takes one raw data file; use --excel-dir for several"},
        {{"--threshold", "-60 uV", "--auto-factor", "-10", "x.pvd"},
         "--threshold and --auto-factor exclude each other"},
        {{"--bogus", "x.pvd"}, "unknown option --bogus"},
        {{"x.pvd", "--pre-peak"}, "missing value for --pre-peak"},
    };
    for (const auto& c : bad) {
        try {
            ParseBatchOptions(c.args);
            ADD_FAILURE() << c.message;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST_F(Batch, HelpVersionAndUsageErrors)
{
    Outcome o = Run("--help");
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.out.find("Usage: corvane-batch"), std::string::npos);
    o = Run("--version");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out.rfind("corvane-batch ", 0), 0u);
    o = Run("");
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("no raw data file given"), std::string::npos);
}
