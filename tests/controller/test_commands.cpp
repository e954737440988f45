/*
 * Drives a controller opened on a generated plate folder through its user commands and checks the
 * files and state they leave behind. The commands covered are saving results with numbered
 * backups, cursor corrections of detected values, and workbook export with or without an .xlsx
 * writer. It also checks refusals on broken files and on analysis windows the engine cannot hold.
 * The Commands fixture builds the folder, the scripted UI and the controller, then opens the raw
 * file in SetUp, so each of its tests starts from an opened file; the free-standing tests build
 * their own folder and controller per case. User messages are read back from the scripted UI, and
 * WaitDepth is expected to be zero after each command.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "CIResultsReader.h"
#include "ControllerFixture.h"

namespace fs = std::filesystem;

namespace {

// Streams the whole file byte for byte into a string; the comparisons below rely on it returning
// exact content, line endings included.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Cuts the first PropertyAnalyzer element, tags included, so two settings files can be compared
// outside it; if either tag is missing the text comes back unchanged. Example:
// "a<PropertyAnalyzer>x</PropertyAnalyzer>b" has begin 1 and end 20, so 20 + 19 - 1 = 38
// characters are erased, leaving "ab".
std::string WithoutAnalyzer(std::string text)
{
    const size_t begin = text.find("<PropertyAnalyzer>");
    const size_t end = text.find("</PropertyAnalyzer>");
    if (begin == std::string::npos || end == std::string::npos)
        return text;
    return text.erase(begin, end + std::string("</PropertyAnalyzer>").size() - begin);
}

class Commands : public ::testing::Test
{
protected:
    // Members are built in declaration order, so the plate folder exists before the controller,
    // and the UI handed to the controller is already constructed.
    Commands() : m_Plate("run"), m_Control(m_UI, HeadlessOptions()) {}

    // A fatal failure here skips the body of every test of the fixture, so the bodies may assume
    // an opened file.
    void SetUp() override { ASSERT_TRUE(m_Control.OpenRawDataFile(m_Plate.RawPath())); }

    PlateFolder m_Plate;
    ScriptedUI m_UI;
    CCorvaneControl m_Control;
};

} // namespace

TEST_F(Commands, SaveKeepsNumberedBackupsAndChangesOnlyTheAnalyzer)
{
    RunAnalysis(m_Control);
    const std::string settingsBefore = ReadAll(m_Plate.SettingsPath());

    // On failure the first user message, if any, is printed next to the assertion.
    ASSERT_TRUE(m_Control.SaveResults()) << (m_UI.GetMessages().empty() ? "" : m_UI.GetMessages()[0]);
    EXPECT_EQ(m_UI.WaitDepth, 0);
    // The settings as they were before the save become the first backup, byte for byte.
    EXPECT_EQ(ReadAll(m_Plate.Dir() / "run_old0001.pvs"), settingsBefore);
    EXPECT_TRUE(fs::exists(m_Plate.Dir() / "run_old0001.pvr"));

    const std::string settingsAfter = ReadAll(m_Plate.SettingsPath());
    EXPECT_NE(settingsAfter, settingsBefore);
    // Apart from the analyzer element the settings must be identical, so any change elsewhere
    // fails here.
    EXPECT_EQ(WithoutAnalyzer(settingsAfter), WithoutAnalyzer(settingsBefore));
    EXPECT_NE(settingsAfter.find("<ProgramVersion>9.8.7.0</ProgramVersion>"), std::string::npos);

    // The saved results file is read back with its own reader and compared per well, for recording
    // 3 of the series, with the controller's copy: detection times and the ResponseNaAmplitude
    // value.
    CIResultsReader reader;
    reader.ReadFile(m_Plate.ResultsPath());
    const CResults saved = *reader.GetResults();
    const CResults held = m_Control.CopyResults();
    ASSERT_EQ(saved.GetRecordingCount(TaskSeries), held.GetRecordingCount(TaskSeries));
    for (int id : held.GetWellIDs(TaskSeries, 3)) {
        const CResultsWell* a = saved.GetWellResults(TaskSeries, 3, id);
        const CResultsWell* b = held.GetWellResults(TaskSeries, 3, id);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->FPfastDetectionTimes, b->FPfastDetectionTimes);
        EXPECT_EQ(a->GetResults(ResponseNaAmplitude, ValueResponse),
                  b->GetResults(ResponseNaAmplitude, ValueResponse));
    }

    // A second save numbers the next backup pair one higher instead of replacing the first.
    ASSERT_TRUE(m_Control.SaveResults());
    EXPECT_TRUE(fs::exists(m_Plate.Dir() / "run_old0002.pvr"));
    EXPECT_TRUE(fs::exists(m_Plate.Dir() / "run_old0002.pvs"));
}

TEST_F(Commands, SaveWithoutAResultsFileWritesBothAndKeepsTheSettings)
{
    const std::string settings = ReadAll(m_Plate.SettingsPath());
    // With no results file on disk, the save still writes both documents, but only the settings
    // had a previous version to back up.
    fs::remove(m_Plate.ResultsPath());
    ASSERT_TRUE(m_Control.SaveResults());
    EXPECT_TRUE(fs::exists(m_Plate.ResultsPath()));
    EXPECT_TRUE(fs::exists(m_Plate.SettingsPath()));
    EXPECT_FALSE(fs::exists(m_Plate.Dir() / "run_old0001.pvr"));
    EXPECT_EQ(ReadAll(m_Plate.Dir() / "run_old0001.pvs"), settings);
}

TEST_F(Commands, AFailedSaveIsReportedAndLeavesThePreviousFiles)
{
    const std::string results = ReadAll(m_Plate.ResultsPath());
    const std::string settings = ReadAll(m_Plate.SettingsPath());
    // The settings file cannot be written: a folder stands in its place.
    const fs::path moved = m_Plate.Dir() / "settings.kept";
    // A directory at the settings path makes opening it for writing fail; the original settings
    // are kept aside to compare afterwards.
    fs::rename(m_Plate.SettingsPath(), moved);
    fs::create_directory(m_Plate.SettingsPath());
    std::vector<fs::path> before;
    for (const auto& entry : fs::directory_iterator(m_Plate.Dir()))
        before.push_back(entry.path());

    EXPECT_FALSE(m_Control.SaveResults());
    const auto messages = m_UI.GetMessages();
    ASSERT_EQ(messages.size(), 1u);
    // The message is the save failure headline, then the cause on a second line.
    EXPECT_EQ(messages[0],
              "The results were not saved.\nCould not open settings file: " + m_Plate.SettingsPath());
    EXPECT_EQ(ReadAll(m_Plate.ResultsPath()), results);
    EXPECT_EQ(ReadAll(moved), settings);
    std::vector<fs::path> after;
    for (const auto& entry : fs::directory_iterator(m_Plate.Dir()))
        after.push_back(entry.path());
    // directory_iterator gives no fixed order, so both listings are sorted before being compared.
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before); // no backup, no temporary file left
    EXPECT_EQ(m_UI.WaitDepth, 0);
}

// Kind 1 is sent with the QT interval response, kinds 2 and 3 move the fast peak's maximum and
// minimum, each on recording 2 of the selected well.
TEST_F(Commands, CursorCorrectionsOfEachKind)
{
    RunAnalysis(m_Control);
    const int well = Record<CPropAnalyzerControl>(m_Control).m_SelectedWell;
    const CResultsWell before = *m_Control.CopyResults().GetWellResults(TaskSeries, 2, well);
    // The QT interval of recording 0 is the reference for the normalized value checked below.
    const double qt0 = m_Control.CopyResults()
                           .GetWellResults(TaskSeries, 0, well)
                           ->GetResults(ResponseQTInterval, ValueResponse);
    ASSERT_TRUE(before.FPfastDetected);

    CPropCursorMoved qt;
    qt.m_Kind = 1;
    qt.m_Recording = 2;
    qt.m_ResponseType = ResponseQTInterval;
    qt.m_Position = 480000.0;
    m_Control.SetProperty(qt);
    CResultsWell after = *m_Control.CopyResults().GetWellResults(TaskSeries, 2, well);
    EXPECT_EQ(after.GetResults(ResponseQTInterval, ValueResponse), 480000.0);
    // The normalized value is the response as a percentage of recording 0's: with qt0 at 400000, a
    // position of 480000 gives 120.
    EXPECT_NEAR(after.GetResults(ResponseQTInterval, ValueNormalized), 480000.0 * 100.0 / qt0, 1e-9);
    // A moved cursor marks the value as selected by hand.
    EXPECT_EQ(m_Control.CopyAnalyzer().GetSelection(TaskSeries, 2, well, ResponseQTInterval),
              SelectionManually);

    CPropCursorMoved top;
    top.m_Kind = 2;
    top.m_Recording = 2;
    top.m_ResponseType = ResponseNaAmplitude;
    top.m_Position = 123.9;
    top.m_Amplitude = before.FPfastMaxAmp + 0.0001;
    m_Control.SetProperty(top);
    after = *m_Control.CopyResults().GetWellResults(TaskSeries, 2, well);
    // The stored timestamp drops the fraction: 123.9 gives 123.
    EXPECT_EQ(after.FPfastMaxAmpTimeStamp, 123);
    EXPECT_EQ(after.FPfastMaxAmp, before.FPfastMaxAmp + 0.0001);
    // The amplitude response is recomputed as maximum minus minimum, while the slope stays as it
    // was before the correction.
    EXPECT_EQ(after.GetResults(ResponseNaAmplitude, ValueResponse), after.FPfastMaxAmp - before.FPfastMinAmp);
    EXPECT_EQ(after.GetResults(ResponseNaSlope, ValueResponse),
              before.GetResults(ResponseNaSlope, ValueResponse));

    CPropCursorMoved bottom = top;
    bottom.m_Kind = 3;
    // A negative position is accepted and kept as the minimum's timestamp.
    bottom.m_Position = -45.0;
    bottom.m_Amplitude = before.FPfastMinAmp - 0.0002;
    m_Control.SetProperty(bottom);
    after = *m_Control.CopyResults().GetWellResults(TaskSeries, 2, well);
    EXPECT_EQ(after.FPfastMinAmpTimeStamp, -45);
    EXPECT_EQ(after.GetResults(ResponseNaAmplitude, ValueResponse), after.FPfastMaxAmp - after.FPfastMinAmp);
}

TEST_F(Commands, ExportAsksForTheWorkbookAndRemembersItsFolder)
{
    RunAnalysis(m_Control);
    // The scripted UI answers the save dialog with this path; the folder is created before the
    // export, which writes the summary and a workbook with the -A1 suffix beside it.
    m_UI.SavePath = (m_Plate.Dir() / "out" / "Summary.xls").string();
    fs::create_directories(m_Plate.Dir() / "out");
    m_Control.ExportResults();
    EXPECT_EQ(m_UI.LastSave.Title, "Export Excel Worksheet");
    EXPECT_EQ(m_UI.LastSave.DefaultExtension, "xls");
    EXPECT_TRUE(fs::exists(m_UI.SavePath));
    EXPECT_TRUE(fs::exists(m_Plate.Dir() / "out" / "Summary-A1.xls"));
    EXPECT_TRUE(m_UI.GetMessages().empty());
    // The next dialog starts in the folder chosen last; cancelling it writes nothing.
    m_UI.SavePath.clear();
    m_Control.ExportResults();
    // The remembered folder is handed to the next dialog with a trailing slash.
    EXPECT_EQ(m_UI.LastSave.Folder, (m_Plate.Dir() / "out").string() + "/");
}

// The .xlsx workbook: offered beside the .xls ones when the program has a
// writer for it, and handed the plate's results, path and compound.
TEST_F(Commands, ExportOffersTheXlsxWorkbookWhenTheProgramWritesOne)
{
    // Logs each call as path, raw path, compound and recording count joined by bars, and returns
    // Failure: empty means success, and any other text is the message the controller shows.
    struct Recorder : CWorkbookExport
    {
        std::string ExportXlsx(const std::string& path, const std::string& rawPath, const CResults& results,
                               const CPropAnalyzer&, const std::string& compound) override
        {
            Calls.push_back(path + "|" + rawPath + "|" + compound + "|" +
                            std::to_string(results.GetRecordingCount(TaskSeries)));
            return Failure;
        }
        std::vector<std::string> Calls;
        std::string Failure;
    } recorder;
    RunAnalysis(m_Control);
    const std::string xlsx = (m_Plate.Dir() / "Run.xlsx").string();
    m_UI.SavePath = xlsx;
    m_Control.ExportResults();
    EXPECT_EQ(m_UI.LastSave.Filter, "Export Excel (*.xls)|*.xls||"); // no writer, no offer
    EXPECT_TRUE(recorder.Calls.empty());

    // Once a writer is set, the dialog offers .xlsx as well, and an .xlsx path goes to the writer
    // instead of producing .xls workbooks.
    m_Control.SetWorkbookExport(&recorder);
    m_Control.ExportResults();
    EXPECT_EQ(m_UI.LastSave.Filter, "Export Excel (*.xls)|*.xls|Excel Workbook (*.xlsx)|*.xlsx||");
    const int doses = m_Control.CopyResults().GetRecordingCount(TaskSeries);
    ASSERT_EQ(recorder.Calls.size(), 1u);
    EXPECT_EQ(recorder.Calls[0], xlsx + "|" + m_Plate.RawPath() + "|" +
                                     m_Control.CopyAnalyzerControl().m_CompoundName + "|" +
                                     std::to_string(doses));
    EXPECT_FALSE(fs::exists(m_Plate.Dir() / "Run-A1.xls")); // no .xls workbooks beside it
    EXPECT_TRUE(m_UI.GetMessages().empty());

    recorder.Failure = "Could not write workbook " + xlsx + ": no room";
    // With a path, ExportResults skips the dialog and returns whether the export succeeded; the
    // writer's text is shown unchanged as the last message.
    EXPECT_FALSE(m_Control.ExportResults(xlsx));
    ASSERT_FALSE(m_UI.GetMessages().empty());
    EXPECT_EQ(m_UI.GetMessages().back(), recorder.Failure);
    EXPECT_EQ(m_UI.WaitDepth, 0);
    // An .xls path still gets the .xls workbooks.
    EXPECT_TRUE(m_Control.ExportResults((m_Plate.Dir() / "Run.xls").string()));
    EXPECT_TRUE(fs::exists(m_Plate.Dir() / "Run-A1.xls"));
    // Still two calls, from the first and the failed .xlsx exports: the .xls path did not reach
    // the writer.
    EXPECT_EQ(recorder.Calls.size(), 2u);
    // The controller keeps the pointer after SetWorkbookExport, and the recorder is local while
    // the controller belongs to the fixture, so the pointer is cleared before the recorder is
    // destroyed.
    m_Control.SetWorkbookExport(nullptr);
}

// The export says which workbook it could not write; nothing compares file times.
TEST_F(Commands, AnExportThatCannotWriteAWorkbookIsReported)
{
    RunAnalysis(m_Control);
    struct Case
    {
        const char* name;
        std::string path;
        void (*prepare)(const std::string&);
    };
    // One case has a missing target folder; in the other a directory holds the summary's name.
    const Case cases[] = {
        {"no folder", (m_Plate.Dir() / "missing" / "Summary.xls").string(), [](const std::string&) {}},
        {"summary name taken by a folder", (m_Plate.Dir() / "Taken.xls").string(),
         [](const std::string& path) { fs::create_directories(path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare(c.path);
        const size_t before = m_UI.GetMessages().size();
        EXPECT_FALSE(m_Control.ExportResults(c.path));
        const auto messages = m_UI.GetMessages();
        ASSERT_EQ(messages.size(), before + 1);
        // rfind from position 0 only matches at the start, so this checks the prefix and leaves
        // the cause after the colon open.
        EXPECT_EQ(messages.back().rfind("Could not write workbook " + c.path + ": ", 0), 0u)
            << messages.back();
        EXPECT_EQ(m_UI.WaitDepth, 0);
    }
}

// Each broken plate makes the open fail with exactly one message and leaves the working state as a
// new controller has it: m_FilePath still "FileName", no wells, the open step at its start and
// averaging disabled.
TEST(ControllerOpen, FailuresAreReportedAndLeaveNoHalfOpenedFile)
{
    struct Case
    {
        const char* name;
        void (*breakIt)(const PlateFolder&);
        const char* message;
    };
    const Case cases[] = {
        {"nosettings", [](const PlateFolder& p) { fs::remove(p.SettingsPath()); },
         "Could not open settings file: "},
        {"noresults", [](const PlateFolder& p) { fs::remove(p.ResultsPath()); },
         "Could not open results file: "},
        {"notraw",
         [](const PlateFolder& p) { std::ofstream(p.RawPath(), std::ios::trunc) << "plain text, no header"; },
         "Opened file is not a Tessaplex file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlateFolder plate(c.name, 7, 2, "0pM 1nM");
        c.breakIt(plate);
        ScriptedUI ui;
        CCorvaneControl control(ui, HeadlessOptions());
        EXPECT_FALSE(control.OpenRawDataFile(plate.RawPath()));
        const auto messages = ui.GetMessages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].rfind(c.message, 0), 0u) << messages[0];
        const CPropAnalyzerControl& state = Record<CPropAnalyzerControl>(control);
        EXPECT_EQ(state.m_FilePath, "FileName");
        EXPECT_TRUE(state.m_Wells.empty());
        EXPECT_EQ(state.GetStepState(StepOpenFile), StateStart);
        EXPECT_EQ(state.GetStepState(StepAverage), StateDisabled);
    }
}

// The averaging window sizes the engine's sums and every well's average, the
// maximum rise time the detector's window; a settings file may hold any value.
// Beyond the 60 s the engine keeps of each channel the analysis is refused,
// not attempted.
TEST(ControllerAnalysis, AnAveragingWindowTheEngineCannotHoldIsRefused)
{
    struct Case
    {
        const char* name;
        const char* element;
        const char* value; // as written in the settings file
        const char* message;
    };
    // 60000000 is 60 s here, so the values are in microseconds: 60000100 lies 100 µs over, and
    // zero is refused as well.
    const Case cases[] = {
        {"huge", "FPAverageTime", "900000000000000000", "The averaging interval of "},
        {"over60s", "FPAverageTime", "60000100", "The averaging interval of "},
        {"zero", "FPAverageTime", "0", "The averaging interval of "},
        {"risetime", "FPfastRiseTimeMax", "9000000000000", "The maximum rise time of "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlateFolder plate(c.name, 7, 2, "0pM 1nM");
        std::string settings = ReadAll(plate.SettingsPath());
        const std::string tag = std::string("<") + c.element + ">";
        const size_t at = settings.find(tag);
        ASSERT_NE(at, std::string::npos);
        // Replaces the text from the opening tag up to the next closing tag, so
        // "<FPAverageTime>800000</FPAverageTime>" becomes "<FPAverageTime>0</FPAverageTime>".
        const size_t end = settings.find("</", at);
        settings.replace(at, end - at, tag + c.value);
        // Written in binary so every byte other than the changed value stays as read.
        std::ofstream(plate.SettingsPath(), std::ios::trunc | std::ios::binary) << settings;

        ScriptedUI ui;
        CCorvaneControl control(ui, HeadlessOptions());
        ASSERT_TRUE(control.OpenRawDataFile(plate.RawPath()));
        // The log is attached after the open, so it only holds events of the requested analysis.
        EventLog log(&control);
        // The Average step as the batch front end requests it: the file's own intervals.
        CPropAnalyzerControl request = Record<CPropAnalyzerControl>(control);
        request.SetStepState(StepAverage, StateOpen);
        control.SetProperty(request);
        control.WaitForAnalysis();

        const std::string error = control.GetAnalysisError();
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
        // The refusal reaches the user as an event, not through a call from the analysis.
        EXPECT_TRUE(ui.GetMessages().empty());
        ASSERT_EQ(log.Messages.size(), 1u);
        EXPECT_EQ(log.Messages[0].m_Text, error);
        EXPECT_EQ(log.Messages[0].m_Step, StepAverage);
        // The Average step ends enabled, and no well of any recording holds detection times.
        EXPECT_EQ(control.GetStepState(StepAverage), StateEnabled);
        const CResults results = control.CopyResults();
        for (int r = 0; r < results.GetRecordingCount(TaskSeries); ++r)
            for (int well : results.GetWellIDs(TaskSeries, r))
                EXPECT_TRUE(results.GetWellResults(TaskSeries, r, well)->FPfastDetectionTimes.empty());
    }
    // 60 s itself is still analysed.
    PlateFolder plate("sixty", 7, 2, "0pM 1nM");
    ScriptedUI ui;
    CCorvaneControl control(ui, HeadlessOptions());
    ASSERT_TRUE(control.OpenRawDataFile(plate.RawPath()));
    EventLog log(&control);
    // Exactly 60 s still runs, without an error, a user message or a message event.
    RunAnalysis(control, 50000, 60000000);
    EXPECT_EQ(control.GetAnalysisError(), "");
    EXPECT_TRUE(ui.GetMessages().empty());
    EXPECT_TRUE(log.Messages.empty());
}
