/*
 * Unit tests for CPropAnalyzer, the record of analysis settings, with selections kept per task,
 * recording and well. They cover the constructor and controller defaults from SetDefaults, how the
 * interval setters derive the search end, lookups and setters given indices outside the record,
 * and the enum-to-text conversions. They also cover the XML form written by Save and read by Load
 * through CXMLArchive, mostly via the SaveToText and LoadFromText helpers. AnalysedRecord builds a
 * record whose values differ from the defaults, and ExpectSameLoadedFields compares exactly what
 * Load restores. The search window is checked on its own, because Load does not read it.
 */
#include "CFileBuffer.h"
#include "CIniFile.h"
#include "CPropAnalyzer.h"
#include "FileTime.h"
#include "RecordIO.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Every field that Save writes and Load reads, compared one by one.
void ExpectSameLoadedFields(const CPropAnalyzer& a, const CPropAnalyzer& b)
{
    // FPmaxSearchBegin and FPmaxSearchEnd are left out on purpose: Load does not read them, so a
    // round trip cannot restore them.
    EXPECT_EQ(a.GetOperator(), b.GetOperator());
    EXPECT_EQ(a.GetProgram(), b.GetProgram());
    EXPECT_EQ(a.GetProgramVersion(), b.GetProgramVersion());
    EXPECT_EQ(a.GetAnalyzingDate(), b.GetAnalyzingDate());
    EXPECT_EQ(a.GetFPAveIntervalType(), b.GetFPAveIntervalType());
    EXPECT_EQ(a.GetFPAveHRDefinedFactor(), b.GetFPAveHRDefinedFactor());
    EXPECT_EQ(a.GetPreFPfastTime(), b.GetPreFPfastTime());
    EXPECT_EQ(a.GetFPAverageTime(), b.GetFPAverageTime());
    EXPECT_EQ(a.GetFPSlopeInterval(), b.GetFPSlopeInterval());
    EXPECT_EQ(a.GetFPfastAmplitude(), b.GetFPfastAmplitude());
    EXPECT_EQ(a.GetFPfastAutoAdjust(), b.GetFPfastAutoAdjust());
    EXPECT_EQ(a.GetFPfastAutoAdjustFactor(), b.GetFPfastAutoAdjustFactor());
    EXPECT_EQ(a.GetFPfastAutoAdjustTime(), b.GetFPfastAutoAdjustTime());
    EXPECT_EQ(a.GetFPfastRiseTimeMin(), b.GetFPfastRiseTimeMin());
    EXPECT_EQ(a.GetFPfastRiseTimeMax(), b.GetFPfastRiseTimeMax());
    EXPECT_EQ(a.GetFPfastSlopeRangeMin(), b.GetFPfastSlopeRangeMin());
    EXPECT_EQ(a.GetFPfastSlopeRangeMax(), b.GetFPfastSlopeRangeMax());
    // The sizes are equal and every key of a is found in b, so the loop shows the two task maps
    // hold the same keys. ASSERT ends the function at the first mismatch.
    ASSERT_EQ(a.GetTasks().size(), b.GetTasks().size());
    for (const auto& [task, recordings] : a.GetTasks()) {
        // The count is checked before at(), so a missing task fails the test instead of throwing
        // std::out_of_range.
        ASSERT_EQ(b.GetTasks().count(task), 1u) << TaskToString(task);
        const CAnalyzeTask& other = b.GetTasks().at(task);
        ASSERT_EQ(recordings.size(), other.size());
        for (size_t r = 0; r < recordings.size(); ++r) {
            // Each recording is a map from well id to that well's Analyze flag and Selections map.
            // It is compared the same way as the tasks: size first, then each key.
            ASSERT_EQ(recordings[r].size(), other[r].size());
            for (const auto& [id, well] : recordings[r]) {
                ASSERT_EQ(other[r].count(id), 1u) << "well " << id;
                EXPECT_EQ(well.Analyze, other[r].at(id).Analyze) << "well " << id;
                EXPECT_EQ(well.Selections, other[r].at(id).Selections) << "well " << id;
            }
        }
    }
}

// The record a lab would hold after an analysis: defaults changed here and there.
CPropAnalyzer AnalysedRecord()
{
    CPropAnalyzer a;
    // SetDefaults runs first so every controller value is set. Most are then changed, so a round
    // trip that silently fell back to a default would show up as a mismatch. The operator text
    // holds &, < and > and a non-ASCII byte, which the XML writer must escape and the reader must
    // restore.
    a.SetDefaults(nullptr);
    a.SetOperator("Dr. M\xFCller & <Co>");
    a.SetProgram("corvane");
    a.SetProgramVersion("0.1.0.0");
    a.SetFPAveIntervalType(FPAveIntervalHeartRateDefined);
    a.SetFPAveHRDefinedFactor(0.7);
    a.SetPreFPfastTime(70000);
    a.SetFPAverageTime(800000);
    a.SetFPSlopeInterval(15000);
    a.SetFPfastAmplitude(-0.00006);
    a.SetFPfastAutoAdjust(false);
    a.SetFPfastAutoAdjustFactor(-7.5);
    a.SetFPfastAutoAdjustTime(2000000);
    a.SetFPfastRiseTimeMin(150);
    a.SetFPfastRiseTimeMax(650);
    a.SetFPfastSlopeRangeMin(20);
    a.SetFPfastSlopeRangeMax(80);
    // InitTask(task, recordingCount, wellIds) gives each recording the listed wells. Each well
    // starts with Analyze true and Automatic selections (see the test at 186). Series gets
    // recordings 0..2 with wells 1, 2 and 17, and PreQC gets one recording with well 5.
    a.InitTask(TaskSeries, 3, {1, 2, 17});
    a.InitTask(TaskPreQC, 1, {5});
    a.SetAnalyze(TaskSeries, 1, 2, false);
    a.SetSelection(TaskSeries, 2, 17, ResponseQTInterval, SelectionManually);
    a.SetSelection(TaskSeries, 0, 1, ResponseNaSlope, SelectionDeselected);
    a.SetSelection(TaskPreQC, 0, 5, ResponseNaAmplitude, SelectionUndefined);
    return a;
}

// The constructor leaves most values zero or empty. It already sets FPmaxSearchBegin to 50000,
// FPfastAutoAdjust to true and the interval type to UserDefined.
TEST(PropAnalyzer, ConstructionAndControllerDefaults)
{
    CPropAnalyzer a;
    EXPECT_EQ(a.GetOperator(), "");
    EXPECT_EQ(a.GetAnalyzingDate(), 0u);
    EXPECT_EQ(a.GetFPAveIntervalType(), FPAveIntervalUserDefined);
    EXPECT_EQ(a.GetFPAveHRDefinedFactor(), 0.0);
    EXPECT_EQ(a.GetPreFPfastTime(), 0);
    EXPECT_EQ(a.GetFPAverageTime(), 0);
    EXPECT_EQ(a.GetFPmaxSearchBegin(), 50000);
    EXPECT_EQ(a.GetFPmaxSearchEnd(), 0);
    EXPECT_TRUE(a.GetFPfastAutoAdjust());
    EXPECT_EQ(a.GetFPfastAmplitude(), 0.0);
    EXPECT_EQ(a.GetFPfastSlopeRangeMax(), 0);
    EXPECT_TRUE(a.GetTasks().empty());

    a.SetOperator("kept");
    a.SetProgram("prog");
    a.SetProgramVersion("1.2");
    a.SetFPmaxSearchBegin(12345);
    a.InitTask(TaskSeries, 2, {1});
    // With no ini file, SetDefaults keeps operator, program, version and FPmaxSearchBegin, resets
    // every analysis parameter and empties the task map.
    a.SetDefaults(nullptr);
    EXPECT_EQ(a.GetOperator(), "kept");
    EXPECT_EQ(a.GetProgram(), "prog");
    EXPECT_EQ(a.GetProgramVersion(), "1.2");
    EXPECT_EQ(a.GetFPmaxSearchBegin(), 12345);
    EXPECT_EQ(a.GetFPAveIntervalType(), FPAveIntervalUserDefined);
    EXPECT_EQ(a.GetFPAveHRDefinedFactor(), 0.7);
    EXPECT_EQ(a.GetPreFPfastTime(), 50000);
    EXPECT_EQ(a.GetFPAverageTime(), 600000);
    // The search end is derived from the window: 600000 − 50000 = 550000.
    EXPECT_EQ(a.GetFPmaxSearchEnd(), 550000);
    EXPECT_EQ(a.GetFPSlopeInterval(), 20000);
    EXPECT_EQ(a.GetFPfastAmplitude(), -0.00006);
    EXPECT_TRUE(a.GetFPfastAutoAdjust());
    EXPECT_EQ(a.GetFPfastAutoAdjustFactor(), -10.0);
    EXPECT_EQ(a.GetFPfastAutoAdjustTime(), 1000000);
    EXPECT_EQ(a.GetFPfastRiseTimeMin(), 100);
    EXPECT_EQ(a.GetFPfastRiseTimeMax(), 700);
    EXPECT_EQ(a.GetFPfastSlopeRangeMin(), 10);
    EXPECT_EQ(a.GetFPfastSlopeRangeMax(), 90);
    EXPECT_TRUE(a.GetTasks().empty());

    // Given an ini file, SetDefaults reads the operator from key operator in section [company]. A
    // file without that key sets the operator to the empty string, not to the value it held
    // before.
    CIniFile ini;
    ASSERT_TRUE(ini.ReadText("[company]\noperator=A. Smith\n"));
    a.SetDefaults(&ini);
    EXPECT_EQ(a.GetOperator(), "A. Smith");
    CIniFile withoutOperator;
    ASSERT_TRUE(withoutOperator.ReadText("[Files]\nLogDirectory=/tmp\n"));
    a.SetDefaults(&withoutOperator);
    EXPECT_EQ(a.GetOperator(), "");
}

// The search end is FPAverageTime − PreFPfastTime, recomputed by either setter: 600000 − 100000 =
// 500000, then 800000 − 100000 = 700000.
TEST(PropAnalyzer, IntervalSettersKeepTheSearchEndAtTheWindowEnd)
{
    CPropAnalyzer a;
    a.SetDefaults(nullptr);
    a.SetPreFPfastTime(100000);
    EXPECT_EQ(a.GetFPmaxSearchEnd(), 500000);
    a.SetFPAverageTime(800000);
    EXPECT_EQ(a.GetFPmaxSearchEnd(), 700000);
    EXPECT_EQ(a.GetPreFPfastTime(), 100000);
    EXPECT_EQ(a.GetFPAverageTime(), 800000);
    // Nothing recomputes this value later, so it stays 300000 until one of the interval setters
    // runs again.
    a.SetFPmaxSearchEnd(300000); // the plain setter stores what it is given
    EXPECT_EQ(a.GetFPmaxSearchEnd(), 300000);
}

// Any index outside the record is handled quietly. GetAnalyze returns false, GetSelection returns
// SelectionUndefined, and the setters change nothing.
TEST(PropAnalyzer, PerTaskLookupsOutsideTheRecord)
{
    CPropAnalyzer a;
    a.InitTask(TaskSeries, 3, {1, 2, 17});
    EXPECT_EQ(a.GetRecordingCount(TaskSeries), 3);
    EXPECT_EQ(a.GetRecordingCount(TaskPreQC), 0);
    EXPECT_TRUE(a.GetAnalyze(TaskSeries, 2, 17));
    EXPECT_EQ(a.GetSelection(TaskSeries, 0, 1, ResponseNaAmplitude), SelectionAutomatic);

    const struct
    {
        const char* what;
        enTask task;
        int recording;
        int32_t well;
        enResponseType type;
    } outside[] = {
        {"recording == count", TaskSeries, 3, 1, ResponseQTInterval},
        {"negative recording", TaskSeries, -1, 1, ResponseQTInterval},
        {"unknown well", TaskSeries, 0, 3, ResponseQTInterval},
        {"unknown task", TaskPreQC, 0, 1, ResponseQTInterval},
        {"response not held", TaskSeries, 0, 1, ResponseNotDefined},
    };
    // The copy taken before the loop lets each case show that the setters left every loaded field
    // as it was.
    const CPropAnalyzer before = a;
    for (const auto& c : outside) {
        SCOPED_TRACE(c.what);
        if (c.type != ResponseNotDefined) { // the well itself exists in the last case
            EXPECT_FALSE(a.GetAnalyze(c.task, c.recording, c.well));
            a.SetAnalyze(c.task, c.recording, c.well, false);
        }
        // Reading, writing and reading again shows that the setter neither stored the value nor
        // added an entry for it.
        EXPECT_EQ(a.GetSelection(c.task, c.recording, c.well, c.type), SelectionUndefined);
        a.SetSelection(c.task, c.recording, c.well, c.type, SelectionDeselected);
        EXPECT_EQ(a.GetSelection(c.task, c.recording, c.well, c.type), SelectionUndefined);
        ExpectSameLoadedFields(a, before);
    }
    // The response types the record does not hold stay absent.
    EXPECT_EQ(a.GetTasks().at(TaskSeries)[0].at(1).Selections.size(), 3u);
}

// Copies of a record share no state, and InitTask on a task that already exists replaces all of
// its recordings.
TEST(PropAnalyzer, PerTaskSettersAndInitTaskReplacement)
{
    CPropAnalyzer a = AnalysedRecord();
    EXPECT_FALSE(a.GetAnalyze(TaskSeries, 1, 2));
    EXPECT_TRUE(a.GetAnalyze(TaskSeries, 0, 2));
    EXPECT_EQ(a.GetSelection(TaskSeries, 2, 17, ResponseQTInterval), SelectionManually);
    EXPECT_EQ(a.GetSelection(TaskSeries, 2, 17, ResponseNaSlope), SelectionAutomatic);
    EXPECT_EQ(a.GetSelection(TaskSeries, 0, 1, ResponseNaSlope), SelectionDeselected);

    // Copies are independent values.
    CPropAnalyzer copy = a;
    copy.SetAnalyze(TaskSeries, 1, 2, true);
    EXPECT_FALSE(a.GetAnalyze(TaskSeries, 1, 2));

    // Series now has one recording holding only well 40, so well 2 from the earlier setup is gone.
    a.InitTask(TaskSeries, 1, {40});
    EXPECT_EQ(a.GetRecordingCount(TaskSeries), 1);
    EXPECT_FALSE(a.GetAnalyze(TaskSeries, 0, 2));
    EXPECT_TRUE(a.GetAnalyze(TaskSeries, 0, 40));
    EXPECT_EQ(a.GetRecordingCount(TaskPreQC), 1); // other tasks untouched
}

// Numbers outside the enum (3, −1) format as "Undefined". Parsing is case-sensitive, and any text
// that does not match, including "Undefined" itself, gives FPAveIntervalUndefined.
TEST(PropAnalyzer, IntervalTypeTexts)
{
    const struct
    {
        int value;
        const char* text;
    } cases[] = {
        {0, "Undefined"}, {1, "UserDefined"}, {2, "HeartRateDefined"}, {3, "Undefined"}, {-1, "Undefined"}};
    for (const auto& c : cases)
        EXPECT_EQ(FPAveIntervalTypeToString(static_cast<enFPAveIntervalType>(c.value)), c.text);
    EXPECT_EQ(StringToFPAveIntervalType("UserDefined"), FPAveIntervalUserDefined);
    EXPECT_EQ(StringToFPAveIntervalType("HeartRateDefined"), FPAveIntervalHeartRateDefined);
    EXPECT_EQ(StringToFPAveIntervalType("userdefined"), FPAveIntervalUndefined);
    EXPECT_EQ(StringToFPAveIntervalType("Undefined"), FPAveIntervalUndefined);
}

// Cuts the value of <name>...</name> out of text and puts a marker in its place.
std::string CutValue(std::string& text, const std::string& name, const std::string& marker)
{
    // The tags include the closing ">", so cutting "AnalyzingDate" does not match
    // "<AnalyzingDateString>". Only the first open and first close tag are used. Example:
    // "<A>12</A>" with name A returns "12" and leaves "<A>DATE</A>".
    const std::string open = "<" + name + ">";
    const size_t begin = text.find(open);
    const size_t end = text.find("</" + name + ">");
    // If either tag is missing, the function returns "" and leaves the text unchanged.
    if (begin == std::string::npos || end == std::string::npos)
        return "";
    const size_t from = begin + open.size();
    const std::string value = text.substr(from, end - from);
    text.replace(from, end - from, marker);
    return value;
}

// Save stamps AnalyzingDate with the current file time, and the stamp is visible on the saved
// record afterwards. It also fixes the element order and how numbers are written.
TEST(PropAnalyzer, SaveWritesTheElementTree)
{
    CPropAnalyzer a;
    a.SetOperator("op");
    a.SetFPAveHRDefinedFactor(0.5);
    a.SetFPfastAutoAdjustFactor(-10.0);
    a.SetFPfastAmplitude(-0.25);
    a.SetPreFPfastTime(50000);
    a.SetFPAverageTime(600000);
    a.InitTask(TaskSeries, 1, {7});
    a.SetSelection(TaskSeries, 0, 7, ResponseNaSlope, SelectionDeselected);

    const uint64_t before = GetFileTimeNow();
    std::string text = SaveToText(a);
    const uint64_t after = GetFileTimeNow();

    // The date values change from run to run, so they are swapped for markers before the whole
    // text is compared.
    const std::string date = CutValue(text, "AnalyzingDate", "DATE");
    const std::string dateText = CutValue(text, "AnalyzingDateString", "DATETEXT");
    // The stamp must lie between the times read just before and just after the save.
    const uint64_t stamped = std::strtoull(date.c_str(), nullptr, 10);
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, after);
    EXPECT_EQ(a.GetAnalyzingDate(), stamped);
    EXPECT_EQ(dateText, FormatFileTime(stamped));
    // The formatted date is 19 characters long, with date and time separated by a space at index
    // 10.
    ASSERT_EQ(dateText.size(), 19u);
    EXPECT_EQ(dateText[10], ' ');

    // Doubles are written in their shortest form (0.5, -10, -0.25). The search end shows 550000 =
    // 600000 − 50000, derived by the setters. Responses always lists all three response types,
    // unchanged ones as Automatic.
    EXPECT_EQ(
        text,
        "<PropertyAnalyzer><Operator>op</Operator><Program></Program><ProgramVersion></ProgramVersion>"
        "<AnalyzingDate>DATE</AnalyzingDate><AnalyzingDateString>DATETEXT</AnalyzingDateString>"
        "<AnalyzeSettings><Tasks Size=\"1\"><Task><TaskName>Series</TaskName>"
        "<Recordings Size=\"1\"><Recording><Recording>0</Recording><Wells Size=\"1\">"
        "<Well><WellID>7</WellID><Analyze>1</Analyze><Responses Size=\"3\">"
        "<Na-Amplitude>Automatic</Na-Amplitude><Na-Slope>Deselected</Na-Slope>"
        "<QT-Interval>Automatic</QT-Interval></Responses></Well></Wells></Recording></Recordings>"
        "</Task></Tasks></AnalyzeSettings>"
        "<FPAveIntervalType>UserDefined</FPAveIntervalType><FPAveHRDefinedFactor>0.5</FPAveHRDefinedFactor>"
        "<PreFPfastTime>50000</PreFPfastTime><FPAverageTime>600000</FPAverageTime>"
        "<FPmaxSearchBegin>50000</FPmaxSearchBegin><FPmaxSearchEnd>550000</FPmaxSearchEnd>"
        "<FPSlopeInterval>0</FPSlopeInterval><FPfastAutoAdjust>1</FPfastAutoAdjust>"
        "<FPfastAutoAdjustFactor>-10</FPfastAutoAdjustFactor><FPfastAutoAdjustTime>0</FPfastAutoAdjustTime>"
        "<FPfastAmplitude>-0.25</FPfastAmplitude><FPfastRiseTimeMin>0</FPfastRiseTimeMin>"
        "<FPfastRiseTimeMax>0</FPfastRiseTimeMax><FPfastSlopeRangeMin>0</FPfastSlopeRangeMin>"
        "<FPfastSlopeRangeMax>0</FPfastSlopeRangeMax></PropertyAnalyzer>");
}

// SaveWells writes only the listed wells that the record holds, in list order, for every
// recording. Well 9 is skipped, and the repeated 4 is written once, so each recording gets Wells
// Size 2: well 4, then well 3.
TEST(PropAnalyzer, SaveWellsWritesTheListedWellsInListOrder)
{
    CPropAnalyzer a;
    a.InitTask(TaskSeries, 2, {1, 2, 3, 4});
    a.SetAnalyze(TaskSeries, 1, 3, false);

    std::string text;
    {
        CFileBuffer buffer;
        buffer.OpenMemoryOutput();
        CXMLArchive ar(buffer, enXMLMode::Write);
        a.SaveWells(ar, {4, 9, 3, 4});
        ar.Flush();
        text = buffer.GetMemoryOutput();
    }
    const std::string well = "<Responses Size=\"3\"><Na-Amplitude>Automatic</Na-Amplitude><Na-Slope>Automatic"
                             "</Na-Slope><QT-Interval>Automatic</QT-Interval></Responses></Well>";
    EXPECT_NE(text.find("<Recording><Recording>0</Recording><Wells Size=\"2\">"
                        "<Well><WellID>4</WellID><Analyze>1</Analyze>" +
                        well + "<Well><WellID>3</WellID><Analyze>1</Analyze>" + well +
                        "</Wells></Recording>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<Recording><Recording>1</Recording><Wells Size=\"2\">"
                        "<Well><WellID>4</WellID><Analyze>1</Analyze>" +
                        well + "<Well><WellID>3</WellID><Analyze>0</Analyze>" + well +
                        "</Wells></Recording>"),
              std::string::npos)
        << text;

    // The written subset reads back as a record of its own.
    CPropAnalyzer loaded;
    // The subset loads as a full record: two recordings with two wells each. Well 1 was not
    // written, so it is absent and GetAnalyze reports false.
    LoadFromText(text, loaded);
    EXPECT_EQ(loaded.GetRecordingCount(TaskSeries), 2);
    EXPECT_EQ(loaded.GetTasks().at(TaskSeries)[1].size(), 2u);
    EXPECT_FALSE(loaded.GetAnalyze(TaskSeries, 1, 3));
    EXPECT_FALSE(loaded.GetAnalyze(TaskSeries, 1, 1));
}

TEST(PropAnalyzer, SaveAndLoadRestoreEveryReadField)
{
    const CPropAnalyzer a = AnalysedRecord();
    const std::string text = SaveToText(a);

    CPropAnalyzer loaded;
    // A marker value set before the load shows that Load does not touch the search end.
    loaded.SetFPmaxSearchEnd(4242);
    // An empty result means no further tag follows the record, so the load consumed exactly its
    // own element.
    EXPECT_EQ(LoadFromText(text, loaded), "");
    ExpectSameLoadedFields(loaded, a);
    // The save stamped the date even though a is const, and Load restored that stamp.
    EXPECT_NE(a.GetAnalyzingDate(), 0u); // stamped by the save, read back above
    // The search window is not read: the loading record keeps its own.
    EXPECT_EQ(loaded.GetFPmaxSearchBegin(), 50000);
    EXPECT_EQ(loaded.GetFPmaxSearchEnd(), 4242);
}

TEST(PropAnalyzer, RoundTripThroughAFile)
{
    // CORVANE_TEST_TMP chooses the folder when it is set. Otherwise a subfolder of the system temp
    // directory is used, and it is created if missing.
    const char* tmp = std::getenv("CORVANE_TEST_TMP");
    std::filesystem::path dir = tmp ? tmp : std::filesystem::temp_directory_path() / "corvane-vocab";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "analyzer.pvs").string();

    const CPropAnalyzer a = AnalysedRecord();
    {
        CFileBuffer file;
        ASSERT_TRUE(file.Open(path, "wb"));
        CXMLArchive ar(file, enXMLMode::Write);
        // The file starts with an XML declaration, which the reading side must pass over with
        // SkipProlog.
        ar.WriteDeclaration("version=\"1.0\"");
        a.Save(ar);
        ar.Flush();
        EXPECT_EQ(ar.GetError(), 0);
    }
    CPropAnalyzer loaded;
    CFileBuffer file;
    ASSERT_TRUE(file.Open(path, "r"));
    CXMLArchive ar(file, enXMLMode::Read);
    ASSERT_TRUE(ar.SkipProlog());
    // Next moves onto the root element. Load expects the archive to be positioned on
    // PropertyAnalyzer already.
    ASSERT_TRUE(ar.Next());
    EXPECT_EQ(ar.GetName(), "PropertyAnalyzer");
    loaded.Load(ar);
    ExpectSameLoadedFields(loaded, a);
}

// Load overwrites only the elements the document contains and keeps every other value already in
// the record.
TEST(PropAnalyzer, LoadKeepsWhatTheDocumentLacks)
{
    CPropAnalyzer a = AnalysedRecord();
    LoadFromText(
        "<PropertyAnalyzer><Operator>new</Operator><PreFPfastTime>90000</PreFPfastTime>"
        "<FPmaxSearchEnd>1</FPmaxSearchEnd><FPmaxSearchBegin>2</FPmaxSearchBegin></PropertyAnalyzer>",
        a);
    // The interval is stored as read, not through the setter; the search window is not read.
    EXPECT_EQ(a.GetPreFPfastTime(), 90000);
    // The value is still 800000 − 70000 from AnalysedRecord. The setter would have given 800000 −
    // 90000 = 710000, and the document's FPmaxSearchEnd element is ignored.
    EXPECT_EQ(a.GetFPmaxSearchEnd(), 730000);
    EXPECT_EQ(a.GetFPmaxSearchBegin(), 50000);

    CPropAnalyzer expected = AnalysedRecord();
    expected.SetOperator("new");
    expected.SetPreFPfastTime(90000);
    // The expected record goes through SetPreFPfastTime and so has a different search end.
    // ExpectSameLoadedFields does not compare it.
    ExpectSameLoadedFields(a, expected);
}

// An interval-type name that matches nothing loads as Undefined and is saved back under that name.
TEST(PropAnalyzer, UnmatchedIntervalTypeLoadsAsUndefined)
{
    CPropAnalyzer a = AnalysedRecord();
    LoadFromText("<PropertyAnalyzer><FPAveIntervalType>Weekly</FPAveIntervalType></PropertyAnalyzer>", a);
    EXPECT_EQ(a.GetFPAveIntervalType(), FPAveIntervalUndefined);
    EXPECT_NE(SaveToText(a).find("<FPAveIntervalType>Undefined</FPAveIntervalType>"), std::string::npos);
}

// Loading a named task replaces its whole recordings list. There is one recording per Recording
// element, and the inner Recording index is ignored, so the entry marked 7 becomes index 1.
TEST(PropAnalyzer, LoadingTheSelections)
{
    CPropAnalyzer a = AnalysedRecord();
    LoadFromText(
        "<PropertyAnalyzer><AnalyzeSettings><Tasks Size=\"1\"><Task><TaskName>Series</TaskName>"
        "<Recordings Size=\"2\">"
        "<Recording><Recording>0</Recording><Wells Size=\"3\">"
        // QT-Interval omitted, an unknown and a NotDefined response present.
        "<Well><WellID>8</WellID><Analyze>0</Analyze><Responses Size=\"3\"><Na-Slope>Manually</Na-Slope>"
        "<Na-Noise>Deselected</Na-Noise><NotDefined>Deselected</NotDefined></Responses></Well>"
        // The same well again replaces the first.
        "<Well><WellID>9</WellID><Responses "
        "Size=\"1\"><Na-Amplitude>Deselected</Na-Amplitude></Responses></Well>"
        "<Well><WellID>9</WellID><Responses "
        "Size=\"1\"><QT-Interval>Sometimes</QT-Interval></Responses></Well>"
        "</Wells></Recording>"
        "<Recording><Recording>7</Recording><Wells Size=\"0\"/></Recording>"
        "</Recordings></Task></Tasks></AnalyzeSettings></PropertyAnalyzer>",
        a);
    // Only the two Recording elements count; the original three recordings are replaced.
    ASSERT_EQ(a.GetRecordingCount(TaskSeries), 2); // replaced, index elements not used
    EXPECT_FALSE(a.GetAnalyze(TaskSeries, 0, 8));
    EXPECT_EQ(a.GetSelection(TaskSeries, 0, 8, ResponseNaSlope), SelectionManually);
    // A response the document omits stays Automatic.
    EXPECT_EQ(a.GetSelection(TaskSeries, 0, 8, ResponseNaAmplitude), SelectionAutomatic);
    EXPECT_EQ(a.GetSelection(TaskSeries, 0, 8, ResponseQTInterval), SelectionAutomatic);
    // The unknown Na-Noise and the NotDefined entries are dropped, so the well still holds exactly
    // three responses.
    EXPECT_EQ(a.GetTasks().at(TaskSeries)[0].at(8).Selections.size(), 3u);
    // The second well 9 fully replaces the first. It lacks Analyze, so that defaults to true.
    EXPECT_TRUE(a.GetAnalyze(TaskSeries, 0, 9));
    EXPECT_EQ(a.GetSelection(TaskSeries, 0, 9, ResponseNaAmplitude), SelectionAutomatic);
    // A selection text that matches nothing, such as "Sometimes", gives SelectionUndefined.
    // Na-Amplitude, which that well omitted, is Automatic.
    EXPECT_EQ(a.GetSelection(TaskSeries, 0, 9, ResponseQTInterval), SelectionUndefined);
    EXPECT_FALSE(a.GetAnalyze(TaskSeries, 0, 1)); // the old wells are gone
    // An empty Wells element gives a recording with no wells.
    EXPECT_TRUE(a.GetTasks().at(TaskSeries)[1].empty());
    // The task the document does not name keeps its entry.
    EXPECT_EQ(a.GetRecordingCount(TaskPreQC), 1);
    // PreQC is not named in the document, so its selection set by AnalysedRecord survives.
    EXPECT_EQ(a.GetSelection(TaskPreQC, 0, 5, ResponseNaAmplitude), SelectionUndefined);
}

// Each bad document stops the load at the fault. Operator, read before it, becomes "new", while
// FPSlopeInterval, which comes after it, keeps 15000.
TEST(PropAnalyzer, MalformedInputEndsTheLoadWithoutHarm)
{
    const struct
    {
        const char* name;
        std::string text;
    } cases[] = {
        {"huge task count",
         "<PropertyAnalyzer><Operator>new</Operator><AnalyzeSettings><Tasks Size=\"999999999\">"
         "<Task/></Tasks></AnalyzeSettings><FPSlopeInterval>1</FPSlopeInterval></PropertyAnalyzer>"},
        {"huge well count",
         "<PropertyAnalyzer><Operator>new</Operator><AnalyzeSettings><Tasks Size=\"1\"><Task>"
         "<TaskName>Inspect</TaskName><Recordings Size=\"1\"><Recording><Wells Size=\"2147483647\">"
         "</Wells></Recording></Recordings></Task></Tasks></AnalyzeSettings>"
         "<FPSlopeInterval>1</FPSlopeInterval></PropertyAnalyzer>"},
        {"truncated",
         "<PropertyAnalyzer><Operator>new</Operator><AnalyzeSettings><Tasks Size=\"1\"><Task>"
         "<TaskName>Inspect</TaskName><Recordings Size=\"1\"><Recording><Wells Size=\"1\"><Well><WellID>3"},
        {"mismatched", "<PropertyAnalyzer><Operator>new</Operator><PreFPfastTime>1</FPSlopeInterval>"
                       "<FPSlopeInterval>1</FPSlopeInterval></PropertyAnalyzer>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPropAnalyzer a = AnalysedRecord();
        LoadFromText(c.text, a);
        EXPECT_EQ(a.GetOperator(), "new");
        EXPECT_EQ(a.GetFPSlopeInterval(), 15000);
        // In the mismatched case, PreFPfastTime is closed with the wrong tag, and its value is not
        // applied.
        EXPECT_EQ(a.GetPreFPfastTime(), 70000);
        // The Series task is never reached or replaced, so it keeps its three recordings.
        EXPECT_EQ(a.GetRecordingCount(TaskSeries), 3);
        // An Inspect task may be created by a partial load, but with no more than one recording,
        // whatever Size claims.
        EXPECT_LE(a.GetRecordingCount(TaskInspect), 1);
    }
}

} // namespace

namespace {

// QTMethod is written only when it is PeakFit, as the last element after FPfastSlopeRangeMax. With
// the default SlopeRuns, the saved text has no QTMethod element at all.
TEST(PropAnalyzer, QTMethodIsWrittenOnlyWhenItIsThePeakFit)
{
    // The slope-run search leaves the record as it always was.
    CPropAnalyzer a = AnalysedRecord();
    EXPECT_EQ(a.GetQTMethod(), QTMethodSlopeRuns);
    EXPECT_EQ(SaveToText(a).find("QTMethod"), std::string::npos);

    a.SetQTMethod(QTMethodPeakFit);
    const std::string text = SaveToText(a);
    EXPECT_NE(text.find("<FPfastSlopeRangeMax>80</FPfastSlopeRangeMax><QTMethod>PeakFit</QTMethod>"
                        "</PropertyAnalyzer>"),
              std::string::npos)
        << text;
    CPropAnalyzer loaded;
    EXPECT_EQ(LoadFromText(text, loaded), "");
    EXPECT_EQ(loaded.GetQTMethod(), QTMethodPeakFit);
    ExpectSameLoadedFields(loaded, a);

    // Unknown names fall back to the slope-run search; the controller defaults reset it.
    LoadFromText("<PropertyAnalyzer><QTMethod>Wavelet</QTMethod></PropertyAnalyzer>", loaded);
    EXPECT_EQ(loaded.GetQTMethod(), QTMethodSlopeRuns);
    loaded.SetQTMethod(QTMethodPeakFit);
    loaded.SetDefaults(nullptr);
    EXPECT_EQ(loaded.GetQTMethod(), QTMethodSlopeRuns);
    // A number outside the enum formats as "SlopeRuns", the same fallback that parsing uses.
    EXPECT_EQ(QTMethodToString(static_cast<enQTMethod>(7)), "SlopeRuns");
    EXPECT_EQ(StringToQTMethod("PeakFit"), QTMethodPeakFit);
}

} // namespace
