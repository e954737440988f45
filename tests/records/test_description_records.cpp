/*
 * Checks that each settings record saves itself as one XML element with its children in a fixed
 * order, and loads back through CXMLArchive using the RecordArchive.h helpers. The tests compare
 * the exact saved text, then the loaded values. They also cover construction and SetDefaults
 * values, conversions between derived fields, unknown or missing elements, where the archive
 * stands after a Load, and the report record's reset and switch read from a CIniFile
 * configuration. Loads stop at the record's own end tag, so elements after it never change the
 * record.
 */
#include "CIniFile.h"
#include "CPropControl.h"
#include "CPropNotebook.h"
#include "CPropRecording.h"
#include "CPropReport.h"
#include "CPropResultsExport.h"
#include "CPropViability.h"
#include "CPropWashIn.h"
#include "RecordArchive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// ---- Notebook ----

TEST(Notebook, SavesTheElevenTextsInOrderWithoutTheDate)
{
    CPropNotebook notebook;
    // The date is set but never saved; the loaded record keeps its own date of 5.
    notebook.SetDate(133000000000000000ull);
    notebook.SetExperimentID("EX-1");
    notebook.SetFileName("run1.pvd");
    notebook.SetDirector("D");
    notebook.SetScientist("S");
    notebook.SetOperator("O");
    notebook.SetDepartment("Dep");
    notebook.SetCompany("C & Co");
    notebook.SetStudyDesignator("SD");
    notebook.SetSpecies("Human iPSC");
    notebook.SetAge("12 d");
    notebook.SetComment("  \xB5-dosed, \"hot\" <b>");

    // Escaping in the saved text: & becomes &amp;, double quotes become &quot;, < and > become
    // &lt; and &gt;, and the byte 0xB5 becomes the reference &#181; (181 = 0xB5).
    const std::string expected =
        "<PropertyNotebook><ExperimentID>EX-1</ExperimentID><FileName>run1.pvd</FileName>"
        "<Director>D</Director><Scientist>S</Scientist><Operator>O</Operator>"
        "<Department>Dep</Department><Company>C &amp; Co</Company>"
        "<StudyDesignator>SD</StudyDesignator><Species>Human iPSC</Species>"
        "<Age>12 d</Age><Comment>  &#181;-dosed, &quot;hot&quot; &lt;b&gt;</Comment>"
        "</PropertyNotebook>";
    CPropNotebook loaded;
    // These preset values show that a field missing from the text (the date) is kept, while a
    // saved field (the age) is overwritten.
    loaded.SetDate(5);
    loaded.SetAge("old");
    EXPECT_EQ(RoundTrip(notebook, loaded), expected);
    EXPECT_EQ(loaded.GetDate(), 5u) << "the date is not part of the saved form";
    EXPECT_EQ(loaded.GetExperimentID(), "EX-1");
    EXPECT_EQ(loaded.GetFileName(), "run1.pvd");
    EXPECT_EQ(loaded.GetDirector(), "D");
    EXPECT_EQ(loaded.GetScientist(), "S");
    EXPECT_EQ(loaded.GetOperator(), "O");
    EXPECT_EQ(loaded.GetDepartment(), "Dep");
    EXPECT_EQ(loaded.GetCompany(), "C & Co");
    EXPECT_EQ(loaded.GetStudyDesignator(), "SD");
    EXPECT_EQ(loaded.GetSpecies(), "Human iPSC");
    EXPECT_EQ(loaded.GetAge(), "12 d");
    // The reader drops leading blanks of a text.
    EXPECT_EQ(loaded.GetComment(), "\xB5-dosed, \"hot\" <b>");
}

TEST(Notebook, MissingElementsKeepTheirValuesAndTheLoadStopsAtItsEndTag)
{
    CPropNotebook notebook;
    notebook.SetScientist("kept");
    notebook.SetSpecies("kept too");
    // Scientist is absent, so it keeps its value. Species is present but empty. The unknown nested
    // Extra element is skipped, and the Company after the record's end tag is never read.
    LoadFromText("<PropertyNotebook><Species></Species><Extra><Other>no</Other></Extra>"
                 "<Company>X</Company></PropertyNotebook><Company>after</Company>",
                 [&](CXMLArchive& ar) {
                     notebook.Load(ar);
                     // After Load returns, the archive stands on the record's own end tag.
                     EXPECT_TRUE(ar.IsEndTag());
                     EXPECT_EQ(ar.GetName(), "PropertyNotebook");
                 });
    EXPECT_EQ(notebook.GetCompany(), "X");
    EXPECT_EQ(notebook.GetScientist(), "kept");
    EXPECT_EQ(notebook.GetSpecies(), "") << "an empty text is an empty string";
}

// ---- Recording ----

TEST(Recording, DefaultsAndTheDataFormatGiveTheVoltageStep)
{
    CPropRecording recording;
    // A new record has no AD range, so the derived step is 0.
    EXPECT_EQ(recording.GetVoltPerADStep(), 0.0);
    recording.SetDefaults();
    EXPECT_EQ(recording.GetRecordingTime(), 10000000);
    EXPECT_EQ(recording.GetGain(), 1000u);
    EXPECT_EQ(recording.GetTick(), 100);
    EXPECT_EQ(recording.GetSamplingRate(), 10000);
    EXPECT_EQ(recording.GetVoltageRange(), "\xB1 2 mV");
    // SetDefaults leaves ADMax unset, so the step stays 0.
    EXPECT_EQ(recording.GetVoltPerADStep(), 0.0) << "no step without ADMax";

    // 12 bits gives AD values 0 to 4095 with zero at 2048. With the default gain of 1000 and the
    // default range, the step is 4.095 / 1000 / 4095 = 1e-6.
    recording.SetDataFormat(12);
    EXPECT_EQ(recording.GetDataFormat(), 12u);
    EXPECT_EQ(recording.GetADMin(), 0);
    EXPECT_EQ(recording.GetADMax(), 4095);
    EXPECT_EQ(recording.GetADZero(), 2048);
    EXPECT_NEAR(recording.GetVoltPerADStep(), 1.0e-6, 1e-18);

    // 14 is not accepted: the format and the AD range stay at 12 bits.
    recording.SetDataFormat(14);
    EXPECT_EQ(recording.GetDataFormat(), 12u);
    EXPECT_EQ(recording.GetADMax(), 4095);

    // 16 bits gives 0 to 65535 with zero at 32768, and a step of 4.095 / 1000 / 65535, about
    // 6.25e-8.
    recording.SetDataFormat(16);
    EXPECT_EQ(recording.GetADMax(), 65535);
    EXPECT_EQ(recording.GetADZero(), 32768);
    EXPECT_NEAR(recording.GetVoltPerADStep(), 4.095 / 1000 / 65535, 1e-20);
}

TEST(Recording, VoltageRangesAndTheirFullScale)
{
    struct Case
    {
        const char* range;
        double volts; // per AD step at gain 1000 and 12 bits
    };
    // Each range maps to its own full-scale value in the numerator; the divisor is gain 1000 times
    // 4095 AD steps.
    const Case cases[] = {
        {"\xB1 4 mV", 8.191 / 1000 / 4095},
        {"\xB1 2 mV", 4.095 / 1000 / 4095},
        {"\xB1 800 \xB5V", 1.638 / 1000 / 4095},
        {"\xB1 400 \xB5V", 0.819 / 1000 / 4095},
    };
    for (const Case& c : cases) {
        CPropRecording recording;
        recording.SetGain(1000);
        recording.SetDataFormat(12);
        recording.SetVoltageRange(c.range);
        EXPECT_EQ(recording.GetVoltageRange(), c.range);
        EXPECT_NEAR(recording.GetVoltPerADStep(), c.volts, 1e-20) << c.range;
        // An unknown text is stored but leaves the step as it was.
        recording.SetVoltageRange("4 mV");
        EXPECT_EQ(recording.GetVoltageRange(), "4 mV");
        EXPECT_NEAR(recording.GetVoltPerADStep(), c.volts, 1e-20) << c.range;
    }
}

TEST(Recording, SamplingRateIsTheInverseOfTheTickInWholeMicroseconds)
{
    CPropRecording recording;
    // A tick of 0 gives a rate of 0 instead of a division by zero.
    EXPECT_EQ(recording.GetSamplingRate(), 0) << "no rate without a tick";
    // The tick is 1000000 / rate in whole units: 1000000 / 20000 = 50.
    recording.SetSamplingRate(20000);
    EXPECT_EQ(recording.GetTick(), 50);
    // 1000000 / 3000 truncates to 333, and 1000000 / 333 truncates to 3003, so this round trip
    // does not restore 3000.
    recording.SetSamplingRate(3000);
    EXPECT_EQ(recording.GetTick(), 333);
    EXPECT_EQ(recording.GetSamplingRate(), 3003);
    // A rate of 0 leaves the tick unchanged.
    recording.SetSamplingRate(0);
    EXPECT_EQ(recording.GetTick(), 333);
}

TEST(Recording, RangeIsSavedWithoutItsSignAndLoadedWithIt)
{
    CPropRecording recording;
    recording.SetGain(1000);
    recording.SetDataFormat(12);
    recording.SetVoltageRange("\xB1 4 mV");
    recording.SetRecordingTime(20000000);
    recording.SetTick(100);
    recording.SetVoltPerADStep(0.0009765625);

    CPropRecording loaded;
    const std::string text = RoundTrip(recording, loaded);
    // The saved range drops its leading sign bytes ("4 mV"); the other fields are written in a
    // fixed order that differs from the setter order.
    EXPECT_EQ(text, "<PropertyRecording><DataFormat>12</DataFormat><ADMax>4095</ADMax><ADMin>0</ADMin>"
                    "<ADZero>2048</ADZero><Gain>1000</Gain><RecordingTime>20000000</RecordingTime>"
                    "<Tick>100</Tick><VoltageRange>4 mV</VoltageRange>"
                    "<VoltPerADStep>0.0009765625</VoltPerADStep>"
                    "</PropertyRecording>");
    EXPECT_EQ(loaded.GetDataFormat(), 12u);
    EXPECT_EQ(loaded.GetADMax(), 4095);
    EXPECT_EQ(loaded.GetADMin(), 0);
    EXPECT_EQ(loaded.GetADZero(), 2048);
    EXPECT_EQ(loaded.GetGain(), 1000u);
    EXPECT_EQ(loaded.GetRecordingTime(), 20000000);
    EXPECT_EQ(loaded.GetTick(), 100);
    EXPECT_EQ(loaded.GetVoltageRange(), "\xB1 4 mV");
    // 0.0009765625 is 2^-10, exact in binary, and the loaded value is the saved one, not a value
    // derived from range, gain and format.
    EXPECT_EQ(loaded.GetVoltPerADStep(), 0.0009765625) << "the step is read, not recomputed";

    // Every double reads back exactly.
    recording.SetVoltPerADStep(1.0 / 3.0);
    RoundTrip(recording, loaded);
    EXPECT_EQ(loaded.GetVoltPerADStep(), 1.0 / 3.0);
}

TEST(Recording, OlderElementNameLoadsCompletely)
{
    CPropRecording recording;
    // The older element name PropRecording loads like PropertyRecording. The range gains its sign
    // prefix, &#181; loads as the byte 0xB5, and the Gain after the end tag is ignored.
    LoadFromText("<PropRecording><DataFormat>16</DataFormat><VoltageRange>800 &#181;V</VoltageRange>"
                 "<ADZero>32768</ADZero><Gain>10</Gain></PropRecording><Gain>99</Gain>",
                 [&](CXMLArchive& ar) { recording.Load(ar); });
    EXPECT_EQ(recording.GetDataFormat(), 16u);
    EXPECT_EQ(recording.GetADZero(), 32768);
    EXPECT_EQ(recording.GetGain(), 10u);
    EXPECT_EQ(recording.GetVoltageRange(), "\xB1 800 \xB5V");
}

TEST(Recording, RepeatedLoadsWithoutARangeKeepOneSign)
{
    CPropRecording recording;
    LoadFromText("<PropertyRecording><VoltageRange>2 mV</VoltageRange></PropertyRecording>",
                 [&](CXMLArchive& ar) { recording.Load(ar); });
    EXPECT_EQ(recording.GetVoltageRange(), "\xB1 2 mV");
    // The second text has no VoltageRange, so the stored range keeps a single sign prefix rather
    // than gaining a second one.
    LoadFromText("<PropertyRecording><Tick>50</Tick></PropertyRecording>",
                 [&](CXMLArchive& ar) { recording.Load(ar); });
    EXPECT_EQ(recording.GetVoltageRange(), "\xB1 2 mV");
    EXPECT_EQ(recording.GetTick(), 50);
}

// ---- Viability and wash-in ----

TEST(Viability, ConstructionValuesRoundTripAndDoseText)
{
    CPropViability viability;
    EXPECT_FALSE(viability.GetApplyViabilityTest());
    EXPECT_TRUE(viability.GetAnalyzeHeartRate());
    EXPECT_FALSE(viability.GetApplyMinimumWellsPerCompound());
    EXPECT_EQ(viability.GetDose(), 0u);
    EXPECT_EQ(viability.GetFMin(), 0.5);
    EXPECT_EQ(viability.GetFMax(), 4.0);
    EXPECT_EQ(viability.GetRecordTime(), 10000000);
    // The dose text for dose 0 reads 0pM; after SetDose(10000) it reads 10nM.
    EXPECT_EQ(viability.GetDoseTexts(), std::vector<std::string>{"0pM"});

    viability.SetApplyViabilityTest(true);
    viability.SetAnalyzeHeartRate(false);
    viability.SetApplyMinimumWellsPerCompound(true);
    viability.SetDose(10000);
    viability.SetFMin(0.125);
    viability.SetFMax(2.75);
    viability.SetRecordTime(30000000);
    EXPECT_EQ(viability.GetDoseTexts(), std::vector<std::string>{"10nM"});

    CPropViability loaded;
    const std::string text = RoundTrip(viability, loaded);
    // Booleans are saved as 1 and 0.
    EXPECT_EQ(text, "<PropertyViability><ApplyViabilityTest>1</ApplyViabilityTest>"
                    "<AnalyzeHeartRate>0</AnalyzeHeartRate>"
                    "<ApplyMinimumWellsPerCompound>1</ApplyMinimumWellsPerCompound><Dose>10000</Dose>"
                    "<FMin>0.125</FMin><FMax>2.75</FMax>"
                    "<RecordTime>30000000</RecordTime></PropertyViability>");
    EXPECT_TRUE(loaded.GetApplyViabilityTest());
    EXPECT_FALSE(loaded.GetAnalyzeHeartRate());
    EXPECT_TRUE(loaded.GetApplyMinimumWellsPerCompound());
    EXPECT_EQ(loaded.GetDose(), 10000u);
    EXPECT_EQ(loaded.GetFMin(), 0.125);
    EXPECT_EQ(loaded.GetFMax(), 2.75);
    EXPECT_EQ(loaded.GetRecordTime(), 30000000);
}

TEST(WashIn, DefaultAndRoundTrip)
{
    CPropWashIn washIn;
    // A new record holds 0; SetDefaults sets 10000000.
    EXPECT_EQ(washIn.GetWashIn(), 0);
    washIn.SetDefaults();
    EXPECT_EQ(washIn.GetWashIn(), 10000000);
    // A negative value is saved and loaded as given.
    washIn.SetWashIn(-7);
    CPropWashIn loaded;
    EXPECT_EQ(RoundTrip(washIn, loaded), "<PropertyWashIn><WashIn>-7</WashIn></PropertyWashIn>");
    EXPECT_EQ(loaded.GetWashIn(), -7);
}

// ---- Control ----

TEST(Control, ModesAreSavedAsTextsAndUnmatchedTextsLoadAsZero)
{
    CPropControl control;
    control.SetTessaplexMode(SystemArrayline);
    control.SetRobotMode(OperationOffline);
    control.SetDataAcqMode(OperationSimulation);
    control.SetSimulationDataFile("/data/sim.pvd");
    CPropControl loaded;
    // Each mode enum is saved as its text name, not as a number.
    EXPECT_EQ(RoundTrip(control, loaded),
              "<PropertyControl><TessaplexMode>Arrayline</TessaplexMode><RobotMode>Offline</RobotMode>"
              "<DataAcqMode>Simulation</DataAcqMode><SimulationDataFile>/data/sim.pvd</SimulationDataFile>"
              "</PropertyControl>");
    EXPECT_EQ(loaded.GetTessaplexMode(), SystemArrayline);
    EXPECT_EQ(loaded.GetRobotMode(), OperationOffline);
    EXPECT_EQ(loaded.GetDataAcqMode(), OperationSimulation);
    EXPECT_EQ(loaded.GetSimulationDataFile(), "/data/sim.pvd");

    // Mode texts must match exactly. "Simulation" matches, while lowercase "simulation" and
    // "Benchline " with a trailing blank load as NotDefined. SimulationDataFile is absent, so it
    // keeps its value.
    LoadFromText("<PropertyControl><RobotMode>Simulation</RobotMode><DataAcqMode>simulation</DataAcqMode>"
                 "<TessaplexMode>Benchline </TessaplexMode></PropertyControl>",
                 [&](CXMLArchive& ar) { loaded.Load(ar); });
    EXPECT_EQ(loaded.GetRobotMode(), OperationSimulation);
    EXPECT_EQ(loaded.GetDataAcqMode(), OperationNotDefined);
    EXPECT_EQ(loaded.GetTessaplexMode(), SystemNotDefined);
    EXPECT_EQ(loaded.GetSimulationDataFile(), "/data/sim.pvd");
}

// ---- Report ----

class ReportTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // CORVANE_TEST_TMP overrides the default /tmp folder. Sheet.fr3 is created so that a
        // template path that exists is available to the tests.
        const char* tmp = std::getenv("CORVANE_TEST_TMP");
        folder = std::filesystem::path(tmp ? tmp : "/tmp") / "records-report";
        std::filesystem::create_directories(folder);
        existing = (folder / "Sheet.fr3").string();
        std::ofstream(existing) << "<report/>";
    }
    std::filesystem::path folder;
    std::string existing;
};

TEST_F(ReportTest, NewRecordAndResetFromConfiguration)
{
    CPropReport report;
    // Construction defaults, which differ from the values the configuration reset sets.
    EXPECT_TRUE(report.GetNaPeakAmpAuto());
    EXPECT_TRUE(report.GetTWaveAmpAuto());
    EXPECT_TRUE(report.GetEnableExportPDF());
    EXPECT_EQ(report.GetNaPeakTimeFrom(), 0);
    EXPECT_FALSE(report.GetDesignerSwitch());

    CIniFile config;
    // The section is written in lowercase, yet REPORTTEMPLATE is still found, as checked below.
    ASSERT_TRUE(config.ReadText("[files]\nREPORTTEMPLATE=/t/My Report.fr3\n"));
    report.SetDesignerSwitch(true);
    report.SetReportFileName("name");
    report.SetEnablePrint(true);
    report.SetNaPeakAmpMax(3.0);
    // The reset sets every display and output field to fixed values and takes the template path
    // from the configuration. The designer switch and the report file name are left alone.
    report.ResetFromConfiguration(config);
    EXPECT_FALSE(report.GetAppendOverlayPlots());
    EXPECT_FALSE(report.GetNaPeakTimeAuto());
    EXPECT_EQ(report.GetNaPeakTimeFrom(), -10000);
    EXPECT_EQ(report.GetNaPeakTimeTo(), 10000);
    EXPECT_TRUE(report.GetNaPeakAmpAuto());
    EXPECT_EQ(report.GetNaPeakAmpMin(), 0.0);
    EXPECT_EQ(report.GetNaPeakAmpMax(), 0.0);
    EXPECT_FALSE(report.GetTWaveTimeAuto());
    EXPECT_EQ(report.GetTWaveTimeFrom(), 0);
    EXPECT_EQ(report.GetTWaveTimeTo(), 0);
    EXPECT_FALSE(report.GetTWaveAmpAuto());
    EXPECT_EQ(report.GetTWaveAmpMin(), -0.00005);
    EXPECT_EQ(report.GetTWaveAmpMax(), 0.00005);
    EXPECT_FALSE(report.GetEnablePrint());
    EXPECT_FALSE(report.GetEnableExportPDF());
    EXPECT_FALSE(report.GetEnablePreview());
    EXPECT_EQ(report.GetReportTemplateFile(), "/t/My Report.fr3");
    EXPECT_TRUE(report.GetDesignerSwitch()) << "not touched by the reset";
    EXPECT_EQ(report.GetReportFileName(), "name") << "not touched by the reset";

    CIniFile empty;
    ASSERT_TRUE(empty.ReadText("[Other]\nx=1\n"));
    // A configuration without the template key resets the path to an empty string.
    report.ResetFromConfiguration(empty);
    EXPECT_EQ(report.GetReportTemplateFile(), "");
}

TEST_F(ReportTest, DesignerSwitchIsOnOnlyForExactlyOn)
{
    const struct
    {
        const char* text;
        bool on;
    } cases[] = {{"[Report]\nDesigner=On\n", true},   {"[report]\ndesigner=On\n", true},
                 {"[Report]\nDesigner=on\n", false},  {"[Report]\nDesigner=On \n", false},
                 {"[Report]\nDesigner=Off\n", false}, {"[Files]\nDesigner=On\n", false}};
    for (const auto& c : cases) {
        CIniFile cfg;
        ASSERT_TRUE(cfg.ReadText(c.text));
        CPropReport report;
        // Presetting the opposite value shows that ReadDesignerSwitch writes the switch in every
        // case.
        report.SetDesignerSwitch(!c.on);
        report.ReadDesignerSwitch(cfg);
        EXPECT_EQ(report.GetDesignerSwitch(), c.on) << c.text;
    }
}

TEST_F(ReportTest, RoundTripWritesTheChildrenInOrder)
{
    CPropReport report;
    // The template must exist, or Load discards it (see
    // MissingTemplateRevertsThePathAndLeavesTheMessage).
    report.SetReportTemplateFile(existing);
    report.SetReportFileName("R1");
    report.SetAppendOverlayPlots(true);
    report.SetNaPeakTimeAuto(true);
    report.SetNaPeakTimeFrom(-20000);
    report.SetNaPeakTimeTo(20000);
    report.SetNaPeakAmpAuto(false);
    report.SetNaPeakAmpMin(-0.5);
    report.SetNaPeakAmpMax(0.25);
    report.SetTWaveTimeAuto(true);
    report.SetTWaveTimeFrom(1);
    report.SetTWaveTimeTo(2);
    report.SetTWaveAmpAuto(false);
    report.SetTWaveAmpMin(-0.125);
    report.SetTWaveAmpMax(0.125);
    report.SetEnablePrint(true);
    report.SetEnableExportPDF(false);
    report.SetEnablePreview(true);
    report.SetDesignerSwitch(true);

    CPropReport loaded;
    const std::string text = RoundTrip(report, loaded);
    EXPECT_EQ(text, "<PropReport><ReportTemplateFile>" + existing +
                        "</ReportTemplateFile><ReportFileName>R1</ReportFileName>"
                        "<AppendOverlayPlots>1</AppendOverlayPlots><NaPeakTimeAuto>1</NaPeakTimeAuto>"
                        "<NaPeakTimeFrom>-20000</NaPeakTimeFrom><NaPeakTimeTo>20000</NaPeakTimeTo>"
                        "<NaPeakAmpAuto>0</NaPeakAmpAuto><NaPeakAmpMin>-0.5</NaPeakAmpMin>"
                        "<NaPeakAmpMax>0.25</NaPeakAmpMax><TWaveTimeAuto>1</TWaveTimeAuto>"
                        "<TWaveTimeFrom>1</TWaveTimeFrom><TWaveTimeTo>2</TWaveTimeTo>"
                        "<TWaveAmpAuto>0</TWaveAmpAuto><TWaveAmpMin>-0.125</TWaveAmpMin>"
                        "<TWaveAmpMax>0.125</TWaveAmpMax><EnablePrint>1</EnablePrint>"
                        "<EnableExportPDF>0</EnableExportPDF><EnablePreview>1</EnablePreview></PropReport>");
    // A successful load leaves the load message empty.
    EXPECT_EQ(loaded.GetLoadMessage(), "");
    EXPECT_EQ(loaded.GetReportTemplateFile(), existing);
    EXPECT_EQ(loaded.GetReportFileName(), "R1");
    EXPECT_TRUE(loaded.GetAppendOverlayPlots());
    EXPECT_TRUE(loaded.GetNaPeakTimeAuto());
    EXPECT_EQ(loaded.GetNaPeakTimeFrom(), -20000);
    EXPECT_EQ(loaded.GetNaPeakTimeTo(), 20000);
    EXPECT_FALSE(loaded.GetNaPeakAmpAuto());
    EXPECT_EQ(loaded.GetNaPeakAmpMin(), -0.5);
    EXPECT_EQ(loaded.GetNaPeakAmpMax(), 0.25);
    EXPECT_TRUE(loaded.GetTWaveTimeAuto());
    EXPECT_EQ(loaded.GetTWaveTimeFrom(), 1);
    EXPECT_EQ(loaded.GetTWaveTimeTo(), 2);
    EXPECT_FALSE(loaded.GetTWaveAmpAuto());
    EXPECT_EQ(loaded.GetTWaveAmpMin(), -0.125);
    EXPECT_EQ(loaded.GetTWaveAmpMax(), 0.125);
    EXPECT_TRUE(loaded.GetEnablePrint());
    EXPECT_FALSE(loaded.GetEnableExportPDF());
    EXPECT_TRUE(loaded.GetEnablePreview());
    EXPECT_FALSE(loaded.GetDesignerSwitch()) << "the switch is not saved";
}

TEST_F(ReportTest, MissingTemplateRevertsThePathAndLeavesTheMessage)
{
    const std::string missing = (folder / "Gone.fr3").string();
    // The three cases are a file that does not exist, a folder, and an empty path. Each one is
    // rejected as a template.
    const std::string cases[] = {
        "<PropReport><ReportTemplateFile>" + missing +
            "</ReportTemplateFile><EnablePrint>1</EnablePrint></PropReport>",
        "<PropReport><ReportTemplateFile>" + folder.string() +
            "</ReportTemplateFile><EnablePrint>1</EnablePrint></PropReport>",
        "<PropReport><ReportTemplateFile></ReportTemplateFile><EnablePrint>1</EnablePrint></PropReport>",
    };
    for (const std::string& text : cases) {
        CPropReport report;
        report.SetReportTemplateFile("/before/Template.fr3");
        LoadFromText(text, [&](CXMLArchive& ar) { report.Load(ar); });
        // A rejected template keeps the path held before the load and sets the message, while the
        // remaining children still load.
        EXPECT_EQ(report.GetReportTemplateFile(), "/before/Template.fr3") << text;
        EXPECT_EQ(report.GetLoadMessage(), "Discard Report template file name, because it does not exist.")
            << text;
        EXPECT_TRUE(report.GetEnablePrint()) << "the other fields are loaded: " << text;

        // A later load with a template that exists clears the message.
        LoadFromText("<PropReport><ReportTemplateFile>" + existing + "</ReportTemplateFile></PropReport>",
                     [&](CXMLArchive& ar) { report.Load(ar); });
        EXPECT_EQ(report.GetReportTemplateFile(), existing);
        EXPECT_EQ(report.GetLoadMessage(), "");
    }
}

// ---- Results export ----

TEST(ResultsExport, SavedAsAnEmptyElementAndLoadingSkipsIt)
{
    CPropResultsExport exportSettings;
    exportSettings.SetExportDirectory("/home/u/exports");
    // The export directory is not saved; the record is written as an empty element.
    EXPECT_EQ(SaveToText([&](CXMLArchive& ar) { exportSettings.Save(ar); }), "<PropResultsExport/>");

    const std::string texts[] = {
        "<Doc><PropResultsExport/><After>1</After></Doc>",
        "<Doc><PropResultsExport><Dir>x</Dir><Inner><A>1</A></Inner></PropResultsExport><After>1</After></"
        "Doc>",
    };
    for (const std::string& text : texts) {
        CPropResultsExport loaded;
        loaded.SetExportDirectory("/kept");
        LoadFromText(text, [&](CXMLArchive& ar) {
            // LoadFromText leaves the archive on Doc, so one Next moves it to the record's start
            // tag.
            ASSERT_TRUE(ar.Next());
            ASSERT_EQ(ar.GetName(), "PropResultsExport");
            // Load skips the whole element, nested children included, and changes nothing in the
            // record.
            loaded.Load(ar);
            // The next step is the element after the record.
            ASSERT_TRUE(ar.Next());
            EXPECT_EQ(ar.GetName(), "After") << text;
        });
        EXPECT_EQ(loaded.GetExportDirectory(), "/kept");
    }
}

} // namespace
