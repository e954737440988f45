#include <gtest/gtest.h>

#include <sys/wait.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CBatchOptions.h"
#include "CEndpointTable.h"
#include "CSynthFiles.h"

namespace fs = std::filesystem;

namespace {

struct Outcome
{
    int status = -1;
    std::string out;
    std::string err;
};

// The table's numbers have a decimal point whatever the locale: read them so
// (std::stod follows the locale, which the tests adopt from the environment).
double Number(const std::string& text)
{
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_TRUE(ec == std::errc() && end == text.data() + text.size()) << "not a number: " << text;
    return value;
}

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

    // A small plate NAME.pvd/.pvs/.pvr in the test folder, or in folder.
    std::string Plate(const std::string& name, uint64_t seed = 3, const fs::path& folder = {})
    {
        CSynthOptions options;
        options.outDir = (folder.empty() ? m_Dir : folder).string();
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
            (arguments.rfind("env ", 0) == 0 ? arguments : std::string(CORVANE_BATCH_EXE) + " " + arguments) +
            " >" + out.string() + " 2>" + err.string();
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

// A file's save is put in place while its worker goes on to the next file:
// the same plate twice in one run must wait for that save, never lose it.
TEST_F(Batch, ThePlateTwiceInOneRunKeepsBothSaves)
{
    const std::string raw = Plate("twice", 13);
    const std::string original = ReadAll(m_Dir / "twice.pvr");
    for (const char* jobs : {"1", "2"}) {
        const Outcome o = Run(raw + " " + raw + " -q --jobs " + jobs);
        ASSERT_EQ(o.status, 0) << jobs << ": " << o.err;
        EXPECT_NE(o.out.find("2 of 2 files analysed"), std::string::npos) << o.out;
    }
    // Four saves: the original and the first three results are backups, in order.
    EXPECT_EQ(ReadAll(m_Dir / "twice_old0001.pvr"), original);
    const std::string analysed = ReadAll(m_Dir / "twice.pvr");
    EXPECT_NE(analysed, original);
    for (const char* backup : {"twice_old0002", "twice_old0003", "twice_old0004"}) {
        EXPECT_TRUE(fs::exists(m_Dir / (std::string(backup) + ".pvs"))) << backup;
        EXPECT_EQ(ReadAll(m_Dir / (std::string(backup) + ".pvr")), analysed) << backup;
    }
    EXPECT_FALSE(fs::exists(m_Dir / "twice_old0005.pvr"));
    for (const auto& entry : fs::directory_iterator(m_Dir))
        EXPECT_NE(entry.path().filename().string().front(), '.') << "left behind: " << entry.path();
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
    // Titles that differ, and the same title without a report or workbook, pass.
    EXPECT_EQ(ParseBatchOptions({"--report", "--excel-dir", "out", "a/run.pvd", "b/run2.pvd"}).Files.size(),
              2u);
    EXPECT_EQ(ParseBatchOptions({"a/run.pvd", "b/run.pvd"}).Files.size(), 2u);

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
        {{"--report", "a/run.pvd", "b/run.pvd"},
         "two raw data files named run: their reports would overwrite each other"},
        {{"--excel-dir", "out", "run.pvd", "b/run.pvd"},
         "two raw data files named run: their workbooks would overwrite each other"},
        {{"--report", "--excel-dir", "out", "run.pvd", "run.pvd"},
         "two raw data files named run: their reports and workbooks would overwrite each other"},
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

// Report sheets without a display: the PDF of each file, read back with
// poppler's pdftotext (an independent reader).
TEST_F(Batch, ReportWritesThePdfOfEachFileHeadless)
{
    const std::string raw = Plate("reported");
    const std::string other = Plate("other", 5);
    const fs::path reports = m_Dir / "reports";
    fs::create_directories(reports);
    // No display at all: the report program must not need one. Two jobs,
    // each of which reports on its saved files.
    const Outcome o =
        Run("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + std::string(CORVANE_BATCH_EXE) +
            " --jobs 2 --average '900 ms' --report-dir " + reports.string() + " " + raw + " " + other);
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    for (const char* name : {"reported", "other"}) {
        EXPECT_TRUE(fs::exists(reports / (std::string(name) + ".pdf"))) << name;
        EXPECT_TRUE(fs::exists(m_Dir / (std::string(name) + "_old0001.pvr"))) << name << ": not saved";
    }
    const fs::path pdf = reports / "reported.pdf";
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_NE(o.out.find("; report " + pdf.string()), std::string::npos) << o.out;
    const fs::path text = m_Dir / "reported.txt";
    ASSERT_EQ(std::system(("pdftotext -enc UTF-8 " + pdf.string() + " " + text.string()).c_str()), 0);
    const std::string content = ReadAll(text);
    for (const char* expected : {"Cardiac Field Potential Report", "Compound: ", "0pM", "1nM", "10nM",
                                 "QT-Interval: normalised responses", "Signature: "})
        EXPECT_NE(content.find(expected), std::string::npos) << expected << "\n" << content;

    // A folder that does not exist fails the file with the report's message.
    const Outcome bad = Run(raw + " --report-dir " + (m_Dir / "missing").string());
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("no folder " + (m_Dir / "missing").string()), std::string::npos) << bad.err;
}

// Folders named in any language: a German and a Polish name (UTF-8, as the
// file system has them; the Polish letters have no Windows-1252 form). The
// files open, the report is written there, and the paths are printed and
// tabulated as given, not converted twice.
TEST_F(Batch, PathsInAnyLanguageStayAsTheFileSystemHasThem)
{
    // "Versuche Köln Łódź" ("d" written \x64, as a hex escape would run on into it).
    const fs::path dir = m_Dir / "Versuche K\xC3\xB6ln \xC5\x81\xC3\xB3\x64\xC5\xBA";
    fs::create_directories(dir / "rep");
    const std::string raw = Plate("M\xC3\xBCller", 3, dir);
    const fs::path pdf = dir / "rep" / "M\xC3\xBCller.pdf";
    const fs::path csv = dir / "t.csv";
    auto quoted = [](const fs::path& path) { return "'" + path.string() + "'"; };

    const Outcome o =
        Run("--report --report-dir " + quoted(dir / "rep") + " --csv " + quoted(csv) + " " + quoted(raw));
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_EQ(o.out.rfind(raw + ": 3 wells, 3 doses\n", 0), 0u) << o.out;
    EXPECT_NE(o.out.find("; report " + pdf.string() + "\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("table of every well and dose: " + csv.string() + "\n"), std::string::npos) << o.out;
    EXPECT_TRUE(fs::exists(pdf));
    const std::string table = ReadAll(csv);
    const size_t row = table.find('\n') + 1;
    EXPECT_EQ(table.compare(row, raw.size() + 1, raw + ","), 0) << table.substr(row, 80);

    // The report program on its own takes the same paths.
    const std::string report = (fs::path(CORVANE_BATCH_EXE).parent_path() / "corvane-report").string();
    fs::remove(pdf);
    const Outcome r = Run("env " + report + " --report-dir " + quoted(dir / "rep") + " " + quoted(raw));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, pdf.string() + "\n");
    EXPECT_TRUE(fs::exists(pdf));

    // A message names the path in the program's code page: the German letters
    // stay, the Polish ones it has not become '?'.
    fs::remove(dir / "M\xC3\xBCller.pvs");
    const Outcome failed = Run(quoted(raw));
    EXPECT_EQ(failed.status, 1);
    const fs::path shown = m_Dir / "Versuche K\xC3\xB6ln ?\xC3\xB3\x64?" / "M\xC3\xBCller.pvs";
    EXPECT_NE(failed.err.find(raw + ": Could not open settings file: " + shown.string() + "\n"),
              std::string::npos)
        << failed.err;
}

namespace {

// The comma-separated fields of one line (no quoting in the lines checked here).
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, ','))
        fields.push_back(field);
    if (!line.empty() && line.back() == ',')
        fields.emplace_back();
    return fields;
}

} // namespace

TEST_F(Batch, PeakFitQTAndRateEndpointsReachTheSummaryAndTheTable)
{
    CSynthOptions options;
    options.outDir = m_Dir.string();
    options.name = "rate";
    options.seed = 4;
    options.wells = 3;
    options.doses = "0pM 1nM 10nM";
    options.noiseRmsV = 5e-6;
    CSynthFiles files(options);
    files.Write();
    const fs::path table = m_Dir / "table.csv";
    const Outcome o = Run("--quiet --average \"900 ms\" --qt-method peak-fit --csv " + table.string() + " " +
                          files.RawDataPath());
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("RR [s]           Rate [bpm]   QTcF [ms]      QTcB [ms]"), std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("100.0 \xC2\xB1 0.0 (3)        100.0"), std::string::npos) << o.out;
    EXPECT_NE(ReadAll(m_Dir / "rate.pvs").find("<QTMethod>PeakFit</QTMethod>"), std::string::npos);

    std::istringstream lines(ReadAll(table));
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line,
              "file,compound,well_id,well,dose_pM,dose,analysed,beats,rr_mean_s,rr_sd_s,rr_cv_pct,rate_bpm,"
              "qt_method,qt_ms,qt_selection,t_wave,qtcf_ms,qtcb_ms,na_amplitude_uV,na_slope_uV_per_ms,"
              "na_amplitude_pct,na_slope_pct,qt_pct");
    int rows = 0;
    const CSynthPlate& plate = files.Plate();
    while (std::getline(lines, line)) {
        const std::vector<std::string> f = Fields(line);
        ASSERT_EQ(f.size(), 23u) << line;
        const size_t well = static_cast<size_t>(rows % 3);
        const size_t dose = static_cast<size_t>(rows / 3);
        const CSynthDoseTruth& truth = plate.Well(well).Truth(dose);
        ++rows;
        EXPECT_EQ(f[3], plate.Well(well).Params().label) << line;
        EXPECT_EQ(std::stoull(f[4]), truth.dosePm) << line;
        EXPECT_EQ(f[12], "PeakFit");
        // QT against the generator's truth; the beat period against its beat times.
        ASSERT_FALSE(f[13].empty()) << line;
        const double qtMs = Number(f[13]);
        EXPECT_NEAR(qtMs, truth.fpdUs / 1000.0, 2.0) << line;
        EXPECT_EQ(f[15], "PositivePeak");
        const std::vector<int64_t>& beats = truth.beatTimesUs;
        const double truthRR = static_cast<double>(beats.back() - beats.front()) / (beats.size() - 1) / 1e6;
        const double rr = Number(f[8]);
        EXPECT_NEAR(rr, truthRR, 0.02 * truthRR) << line;
        EXPECT_NEAR(Number(f[11]), 60.0 / rr, 0.01) << line;
        EXPECT_NEAR(Number(f[16]), qtMs / std::cbrt(rr), 0.02) << line;
        EXPECT_NEAR(Number(f[17]), qtMs / std::sqrt(rr), 0.02) << line;
        EXPECT_NEAR(Number(f[18]), truth.naAmplitudeV * 1e6, 0.05 * truth.naAmplitudeV * 1e6) << line;
        if (dose == 0) {
            EXPECT_EQ(f[22], "100.00") << line;
        }
    }
    EXPECT_EQ(rows, 9);

    // A table that cannot be written fails the run with its path and cause.
    const fs::path nowhere = m_Dir / "missing" / "table.csv";
    const Outcome failed = Run("--quiet --csv " + nowhere.string() + " " + files.RawDataPath());
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err.rfind("corvane-batch: Could not write " + nowhere.string() + ": ", 0), 0u)
        << failed.err;
    EXPECT_FALSE(fs::exists(nowhere.parent_path()));
}

TEST(BatchOptions, QTMethodAndTable)
{
    const CBatchOptions o = ParseBatchOptions({"--qt-method", "peak-fit", "--csv", "t.csv", "x.pvd"});
    ASSERT_TRUE(o.QTMethod.has_value());
    EXPECT_EQ(*o.QTMethod, QTMethodPeakFit);
    EXPECT_EQ(o.CsvPath, "t.csv");
    EXPECT_EQ(*ParseBatchOptions({"--qt-method", "SlopeRuns", "x.pvd"}).QTMethod, QTMethodSlopeRuns);
    EXPECT_FALSE(ParseBatchOptions({"x.pvd"}).QTMethod.has_value()) << "the file's own setting holds";
    try {
        ParseBatchOptions({"--qt-method", "fast", "x.pvd"});
        ADD_FAILURE() << "accepted an unknown method";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "invalid value for --qt-method: fast (slope-runs or peak-fit)");
    }
}

// The Python package passes its keyword arguments as these options: which of
// them take a value, the parser itself tells.
TEST(BatchOptions, WhichOptionsTakeAValue)
{
    const std::pair<const char*, bool> cases[] = {
        {"--csv", true},         {"--xlsx", true},       {"--excel-dir", true}, {"--average", true},
        {"--auto-factor", true}, {"--qt-method", true},  {"--jobs", true},      {"-j", true},
        {"--report", false},     {"--quiet", false},     {"-q", false},         {"--help", false},
        {"--version", false},    {"--report-dir", true},
    };
    for (const auto& [option, takesValue] : cases)
        EXPECT_EQ(BatchOptionTakesValue(option), takesValue) << option;
    try {
        BatchOptionTakesValue("--nope");
        ADD_FAILURE() << "an unknown option";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "unknown option --nope");
    }
    EXPECT_EQ(ParseBatchOptions({"--xlsx", "run.xlsx", "a.pvd", "b.pvd"}).XlsxPath, "run.xlsx");
    EXPECT_NE(BatchUsage().find("  --xlsx PATH "), std::string::npos);
}

TEST(EndpointTable, MissingValuesStayEmptyAndTextsAreQuoted)
{
    CWellDoseEndpoints r;
    r.File = "/data/plate 1.pvd";
    r.Compound = "Cisapride, \"batch 2\"";
    r.WellID = 13;
    r.Well = "B2";
    r.Dose = 1000000;
    r.Analysed = true;
    r.Beats = 1; // no interval: no period, rate or corrected QT
    r.Rate.intervals = 0;
    r.Rate.qtUs = 412345.0;
    r.QTMethod = "SlopeRuns";
    r.QTSelection = "Manually";
    r.TWave = "NegativePeak";
    r.HasNa = true;
    r.NaAmplitude = 0.000712;
    r.NaSlope = -1.25;
    r.NaAmplitudePercent = 98.765;
    r.NaSlopePercent = std::nan("");
    r.QTPercent = std::nan("");
    EXPECT_EQ(CEndpointTable::Row(r), "/data/plate 1.pvd,\"Cisapride, \"\"batch "
                                      "2\"\"\",13,B2,1000000,1\xC2\xB5M,true,1,,,,,SlopeRuns,412.35,"
                                      "Manually,NegativePeak,,,712.00,-1250.000,98.77,,\n");

    r.Rate.intervals = 1;
    r.Rate.meanPeriodUs = 1250000.0;
    r.Rate.rateBpm = 48.0;
    r.Rate.hasQT = true;
    r.Rate.qtcFridericiaUs = 382780.0;
    r.Rate.qtcBazettUs = 368812.0;
    r.HasNa = false;
    r.Rate.qtUs = 0.0;
    EXPECT_EQ(CEndpointTable::Row(r),
              "/data/plate 1.pvd,\"Cisapride, \"\"batch 2\"\"\",13,B2,1000000,1\xC2\xB5M,true,"
              "1,1.2500,,,48.00,SlopeRuns,,,,382.78,368.81,,,98.77,,\n");
}

// Every other form of the table (the workbook's sheet, the Python package's
// DataFrame) takes its columns and their types from the header and the fields:
// each header name has one field, of the same type in every row.
TEST(EndpointTable, EachColumnHasOneFieldOfOneType)
{
    const std::vector<std::string> columns = CEndpointTable::Columns();
    std::string header;
    for (const std::string& c : columns)
        header += (header.empty() ? "" : ",") + c;
    EXPECT_EQ(header + "\n", CEndpointTable::Header());
    EXPECT_EQ(columns.front(), "file");
    EXPECT_EQ(columns.back(), "qt_pct");

    CWellDoseEndpoints empty; // nothing measured: every value missing
    CWellDoseEndpoints full;
    full.File = "/data/\xE4.pvd"; // a path's bytes as the file system has them
    full.Compound = "\xB5-Conotoxin";
    full.Well = "H12";
    full.Dose = 10000;
    full.Analysed = true;
    full.Beats = 9;
    full.Rate.intervals = 8;
    full.Rate.meanPeriodUs = 1000000.0;
    full.Rate.sdPeriodUs = 20000.0;
    full.Rate.cvPercent = 2.0;
    full.Rate.rateBpm = 60.0;
    full.Rate.qtUs = 400000.0;
    full.Rate.hasQT = true;
    full.Rate.qtcFridericiaUs = full.Rate.qtcBazettUs = 400000.0;
    full.QTMethod = "PeakFit";
    full.QTSelection = "Automatic";
    full.TWave = "PositivePeak";
    full.HasNa = true;
    full.NaAmplitude = 0.0007;
    full.NaSlope = -1.5;
    full.NaAmplitudePercent = full.NaSlopePercent = full.QTPercent = 100.0;
    const std::vector<CTableField> a = CEndpointTable::Fields(empty);
    const std::vector<CTableField> b = CEndpointTable::Fields(full);
    ASSERT_EQ(a.size(), columns.size());
    ASSERT_EQ(b.size(), columns.size());
    for (size_t c = 0; c < columns.size(); ++c) {
        SCOPED_TRACE(columns[c]);
        EXPECT_EQ(a[c].Kind, b[c].Kind);
        EXPECT_FALSE(b[c].Missing);
    }
    // Texts in UTF-8, the path as it is, numbers at full precision.
    EXPECT_EQ(b[0].Kind, CTableField::FieldPath);
    EXPECT_EQ(b[0].Utf8, "/data/\xE4.pvd");
    EXPECT_EQ(b[1].Utf8, "\xC2\xB5-Conotoxin");
    EXPECT_EQ(b[5].Utf8, "10nM");
    EXPECT_EQ(b[6].Kind, CTableField::FieldBoolean);
    EXPECT_EQ(b[18].Kind, CTableField::FieldNumber);
    EXPECT_EQ(b[18].Value, 0.0007 * 1e6);
    EXPECT_EQ(b[18].Decimals, 2);
    // With nothing measured the numbers and the texts are missing, as empty fields.
    for (size_t c : {8u, 9u, 10u, 11u, 13u, 14u, 15u, 16u, 17u, 18u, 19u})
        EXPECT_TRUE(a[c].Missing) << columns[c];
    EXPECT_EQ(CEndpointTable::Row(empty), ",,0,,0,0pM,false,0,,,,,,,,,,,,,0.00,0.00,0.00\n");
}
