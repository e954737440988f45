/*
 * Tests the settings document: SettingsSample builds a header and one record per section, Write(n)
 * turns it into text, and CISettingsReader reads it back into one record per section, which
 * CISettingsWriter can take over with SetFromReader. The argument picks the compound the plate is
 * narrowed to: 2 keeps compound 2 alone, and -1 gives compound 0 with wells 0 to 11. The tests pin
 * the section order and the record lists the reader and writer share, how a missing, renamed or
 * unknown section reads, exact read-then-write round trips, when an older file version has its
 * Series selections rebuilt, file failures, and that random or oversized documents read without
 * throwing or holding more than they describe.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <type_traits>

#include "CExcPvReader.h"
#include "DocumentFailures.h"
#include "DocumentMutation.h"
#include "ResultsSamples.h"
#include "SettingsSamples.h"

namespace {

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    // The search resumes after the inserted text, so a replacement that itself contains `from` (as
    // with <Settings> below) is not replaced again and the loop ends.
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
    return text;
}

// The sections of a settings document in their order, as the recording system
// writes them.
const std::vector<std::string> kDocumentSections = {
    "PropertyControl",      "PropertyNotebook", "PropertyRobot",     "PropertyRecordPlate",
    "PropertyQualityCheck", "PropertyWashIn",   "PropertyRecording", "PropertyAnalyzer"};

// Inclusive at both ends: Range(24, 35) gives the 12 ids 24 to 35.
std::vector<int32_t> Range(int32_t first, int32_t last)
{
    std::vector<int32_t> ids;
    for (int32_t id = first; id <= last; ++id)
        ids.push_back(id);
    return ids;
}

} // namespace

TEST(SettingsDocument, SectionsComeInTheirOrderWithoutViability)
{
    // Write(-1) must give the header first with FileType PvSettings, no line breaks, the eight
    // sections in kDocumentSections order, no Viability section, and the analyzer's section
    // closing the document.
    const std::string doc = SettingsSample().Write(-1);
    EXPECT_EQ(doc.rfind("<?xml version=\"1.0\" ?><Tessaplex><Header><HeaderID>ZRV Tessaplex</HeaderID>", 0),
              0u);
    EXPECT_NE(doc.find("<FileType>PvSettings</FileType>"), std::string::npos);
    EXPECT_EQ(doc.find('\n'), std::string::npos);
    // Each section must start after the one before it; starting from the end of the header also
    // places the first section after it.
    size_t last = doc.find("</Header><Settings>");
    ASSERT_NE(last, std::string::npos);
    for (const std::string& section : kDocumentSections) {
        SCOPED_TRACE(section);
        const size_t pos = doc.find("<" + section + ">");
        ASSERT_NE(pos, std::string::npos);
        EXPECT_GT(pos, last);
        last = pos;
    }
    EXPECT_EQ(doc.find("Viability"), std::string::npos);
    const std::string end = "</PropertyAnalyzer></Settings></Tessaplex>";
    ASSERT_GT(doc.size(), end.size());
    EXPECT_EQ(doc.substr(doc.size() - end.size()), end);
}

// The one list of settings records that the writer, the reader and the
// controller walk names the document's sections in the document's order.
TEST(SettingsDocument, RecordListNamesTheSectionsInTheirOrder)
{
    std::vector<std::string> listed;
    // The template lambda is called once per record type in list order, and T::Element is that
    // record's section name. Viability is only in the reader's list, so it can be read but is
    // never written.
    ForEachRecordType(CSettingsRecords(), [&]<class T>() { listed.push_back(T::Element); });
    EXPECT_EQ(listed, kDocumentSections);
    EXPECT_FALSE(HasRecordType<CPropViability>(CSettingsRecords()));
    EXPECT_TRUE(HasRecordType<CPropViability>(CSettingsReaderRecords()));
}

// A document without one section: the reader loads every other section into
// its own record and reports only that one missing, whose record keeps its
// values. The expectation is the document written from the complete reading
// with that one record left as constructed.
TEST(SettingsDocument, AMissingSectionLeavesOnlyItsRecord)
{
    // A complete reading gives the baseline that every case is compared against.
    const std::string doc = SettingsSample().Write(-1);
    CISettingsReader complete;
    complete.ReadMemory(doc.data(), doc.size());
    ForEachRecordType(CSettingsRecords(), [&]<class T>() {
        const std::string element = T::Element;
        SCOPED_TRACE(element);
        const size_t begin = doc.find("<" + element + ">");
        const size_t end = doc.find("</" + element + ">");
        ASSERT_NE(begin, std::string::npos);
        ASSERT_NE(end, std::string::npos);
        std::string without = doc;
        // Erases from the opening tag to the end of the closing tag, which is the name plus the
        // three characters of '</' and '>': for PropertyRobot, 13 characters, the closing tag
        // spans 16.
        without.erase(begin, end + element.size() + 3 - begin);

        CISettingsReader reader;
        reader.ReadMemory(without.data(), without.size());
        for (const std::string& section : kDocumentSections)
            EXPECT_EQ(reader.HasSection(section), section != element) << section;
        // The Settings wrapper itself is still reported as present.
        EXPECT_TRUE(reader.HasSection("Settings"));

        // The expected document is the complete reading with only the removed section's record
        // reset to a default-constructed one; the chain maps each record type to its setter, and
        // the analyzer is the remaining case.
        CISettingsWriter expected;
        expected.SetFromReader(complete);
        if constexpr (std::is_same_v<T, CPropControl>)
            expected.SetControlProperty(CPropControl());
        else if constexpr (std::is_same_v<T, CPropNotebook>)
            expected.SetNotebookProperty(CPropNotebook());
        else if constexpr (std::is_same_v<T, CPropRobot>)
            expected.SetRobotProperty(CPropRobot());
        else if constexpr (std::is_same_v<T, CPropRecordPlate>)
            expected.SetRecordPlateProperty(CPropRecordPlate());
        else if constexpr (std::is_same_v<T, CPropQualityCheck>)
            expected.SetQualityCheckProperty(CPropQualityCheck());
        else if constexpr (std::is_same_v<T, CPropWashIn>)
            expected.SetWashInProperty(CPropWashIn());
        else if constexpr (std::is_same_v<T, CPropRecording>)
            expected.SetRecordingProperty(CPropRecording());
        else
            expected.SetAnalyzerProperty(CPropAnalyzer());
        CISettingsWriter actual;
        actual.SetFromReader(reader);
        EXPECT_EQ(WithoutSaveTime(actual.WriteMemory(-1)), WithoutSaveTime(expected.WriteMemory(-1)));
    });
}

// SetXmlFileHeader copies the header and marks the copy as PvSettings; the sample's header, which
// holds PvResults, keeps its own value.
TEST(SettingsDocument, WriterCopiesTheHeaderAndMarksItAsSettings)
{
    const SettingsSample sample;
    CISettingsWriter writer;
    writer.SetXmlFileHeader(sample.Header);
    EXPECT_EQ(writer.GetXmlFileHeader()->FileType, "PvSettings");
    EXPECT_EQ(writer.GetXmlFileHeader()->CompoundName, "Cisapride");
    EXPECT_EQ(sample.Header.FileType, "PvResults");
}

TEST(SettingsDocument, ReadsBackOneCompoundsExperiment)
{
    // Write(2) narrows the plate to compound 2.
    const std::string doc = SettingsSample().Write(2);
    CISettingsReader reader;
    reader.ReadMemory(doc.data(), doc.size());

    const CXmlFileHeader& header = *reader.GetXmlFileHeader();
    EXPECT_EQ(header.FileType, "PvSettings");
    EXPECT_EQ(header.CompoundName, "Cisapride");
    EXPECT_EQ(header.TessaplexMode, "Autoline");
    EXPECT_EQ(header.FileVersion, 3);

    EXPECT_EQ(reader.GetControlProperty()->GetRobotMode(), OperationOnline);
    EXPECT_EQ(reader.GetControlProperty()->GetSimulationDataFile(), "/data/sim run.pvd");
    // Non-ASCII bytes, '&', quotes and markup in text fields come back unchanged.
    EXPECT_EQ(reader.GetNotebookProperty()->GetScientist(), "Dr. M\xFCller & \"Co\"");
    EXPECT_EQ(reader.GetNotebookProperty()->GetComment(), "<b>30 \xB5M</b>");
    EXPECT_EQ(reader.GetNotebookProperty()->GetExperimentID(), "EXP-7");
    EXPECT_EQ(reader.GetRobotProperty()->TroughMediumNames, (std::vector<std::string>{"Medium A", "Tyrode"}));
    EXPECT_EQ(reader.GetRobotProperty()->StockPlateIDL8x12, 'A');
    EXPECT_EQ(reader.GetWashInProperty()->GetWashIn(), 25000000);
    EXPECT_EQ(reader.GetRecordingProperty()->GetDataFormat(), 16u);
    EXPECT_EQ(reader.GetRecordingProperty()->GetGain(), 500u);
    EXPECT_EQ(reader.GetRecordingProperty()->GetTick(), 100);
    ASSERT_EQ(reader.GetQualityCheckProperty()->GetChecks().count(TaskPreQC), 1u);
    EXPECT_TRUE(reader.GetQualityCheckProperty()->GetChecks().at(TaskPreQC).EnableQC);
    // The PreQC check's series comes back with all three entries, the zero at its end included.
    EXPECT_EQ(reader.GetQualityCheckProperty()->GetChecks().at(TaskPreQC).Series,
              (std::vector<uint64_t>{0, 1000000, 0}));

    // The plate holds compound 2 alone: grid row C, wells 24 to 35, and C3
    // keeps the state that leaves it out of the analysis.
    const CPropRecordPlate& plate = *reader.GetRecordPlateProperty();
    ASSERT_EQ(plate.GetCompounds().size(), 1u);
    EXPECT_EQ(plate.GetCompounds()[0].CompoundID, 2);
    EXPECT_EQ(plate.GetCompounds()[0].Label, "Cisapride");
    EXPECT_EQ(plate.GetCompounds()[0].Wells, Range(24, 35));
    ASSERT_EQ(plate.GetWells().size(), 12u);
    EXPECT_EQ(plate.GetWellLabel(24), "C1");
    EXPECT_EQ(plate.GetWellChannel(24), 66);
    EXPECT_EQ(plate.GetWell(26)->State, 1);
    EXPECT_EQ(plate.GetSeries(),
              (std::vector<uint64_t>{0, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000}));

    // The analyzer lists the compound's usable wells only.
    const CPropAnalyzer& analyzer = *reader.GetAnalyzerProperty();
    EXPECT_EQ(analyzer.GetOperator(), "Operator 1");
    EXPECT_EQ(analyzer.GetRecordingCount(TaskSeries), 8);
    // Selections are kept per task, recording, well and response: in recording 1, well 25 has
    // QT-Interval deselected while Na-Slope stays automatic.
    EXPECT_EQ(analyzer.GetSelection(TaskSeries, 1, 25, ResponseQTInterval), SelectionDeselected);
    EXPECT_EQ(analyzer.GetSelection(TaskSeries, 1, 25, ResponseNaSlope), SelectionAutomatic);
    // Analyze is kept per recording too: well 24 is off in recording 2 and well 35 is on.
    EXPECT_FALSE(analyzer.GetAnalyze(TaskSeries, 2, 24));
    EXPECT_TRUE(analyzer.GetAnalyze(TaskSeries, 2, 35));
    EXPECT_EQ(analyzer.GetSelection(TaskSeries, 0, 26, ResponseNaSlope), SelectionUndefined); // C3
    EXPECT_EQ(analyzer.GetSelection(TaskSeries, 0, 12, ResponseNaSlope), SelectionUndefined); // row B
    EXPECT_TRUE(analyzer.GetAnalyze(TaskWashin, 0, 24));
    EXPECT_FALSE(analyzer.GetAnalyze(TaskWashin, 0, 30 + 12)); // not in the compound
    EXPECT_EQ(analyzer.GetFPAverageTime(), 600000);
    EXPECT_EQ(analyzer.GetFPfastAmplitude(), -0.00006);
}

TEST(SettingsDocument, FirstCompoundAndEveryUsableWellByDefault)
{
    // Write(-1) leaves the first compound, id 0 with wells 0 to 11, yet the analyzer still holds
    // every usable well of the plate, as well 95 shows.
    const std::string doc = SettingsSample().Write(-1);
    CISettingsReader reader;
    reader.ReadMemory(doc.data(), doc.size());
    const CPropRecordPlate& plate = *reader.GetRecordPlateProperty();
    ASSERT_EQ(plate.GetCompounds().size(), 1u);
    EXPECT_EQ(plate.GetCompounds()[0].CompoundID, 0);
    EXPECT_EQ(plate.GetCompounds()[0].Wells, Range(0, 11));
    // The analyzer keeps every usable well of the plate, not just the compound's.
    const CPropAnalyzer& analyzer = *reader.GetAnalyzerProperty();
    EXPECT_TRUE(analyzer.GetAnalyze(TaskSeries, 0, 95));
    // The selections read are the same as for compound 2, and C3 again has none.
    EXPECT_EQ(analyzer.GetSelection(TaskSeries, 1, 25, ResponseQTInterval), SelectionDeselected);
    EXPECT_EQ(analyzer.GetSelection(TaskSeries, 0, 26, ResponseNaSlope), SelectionUndefined);
}

// What the reader holds writes the same document again: nothing is lost on
// the way through the file.
TEST(SettingsDocument, ReadThenWriteGivesTheSameDocument)
{
    // Writes compound 2, reads it, and lets a writer take every record from the reader.
    const std::string doc = SettingsSample().Write(2);
    CISettingsReader reader;
    reader.ReadMemory(doc.data(), doc.size());
    CISettingsWriter writer;
    writer.SetFromReader(reader);
    // The analyzer does not read its FPmax search window back; it is set
    // from the intervals when the analysis starts.
    CPropAnalyzer analyzer = *reader.GetAnalyzerProperty();
    // 550000 is the window end the sample wrote; restoring it is what lets the two documents
    // compare equal.
    analyzer.SetFPmaxSearchEnd(550000);
    writer.SetAnalyzerProperty(analyzer);
    EXPECT_EQ(WithoutSaveTime(writer.WriteMemory(-1)), WithoutSaveTime(doc));
}

TEST(SettingsDocument, OlderRecordingElementNameReads)
{
    // Replacing "PropertyRecording>" renames both the opening and the closing tag.
    const std::string doc = ReplaceAll(SettingsSample().Write(-1), "PropertyRecording>", "PropRecording>");
    ASSERT_NE(doc.find("<PropRecording>"), std::string::npos);
    ASSERT_NE(doc.find("</PropRecording>"), std::string::npos);
    CISettingsReader reader;
    reader.ReadMemory(doc.data(), doc.size());
    EXPECT_EQ(reader.GetRecordingProperty()->GetDataFormat(), 16u);
    EXPECT_EQ(reader.GetRecordingProperty()->GetGain(), 500u);
    // The sections after it still read.
    EXPECT_EQ(reader.GetAnalyzerProperty()->GetOperator(), "Operator 1");
}

TEST(SettingsDocument, UnknownSectionsAreSkipped)
{
    std::string doc = SettingsSample().Write(-1);
    // The unknown section comes first and holds a WashIn element of its own; the real WashIn value
    // must not be taken from it.
    doc = ReplaceAll(doc, "<Settings>", "<Settings><PropertyFuture><WashIn>1</WashIn></PropertyFuture>");
    CISettingsReader reader;
    reader.ReadMemory(doc.data(), doc.size());
    EXPECT_EQ(reader.GetWashInProperty()->GetWashIn(), 25000000);
    // A later section, the robot's, still reads after the skipped one.
    EXPECT_EQ(reader.GetRobotProperty()->RobotSerialNumber, "RB-1");
}

// Documents before version 3 carry no trustworthy "Series" selections: they
// are rebuilt, one default set per dose of the plate for every usable well.
struct VersionCase
{
    int fileVersion;
    bool rebuilt;
};

class SettingsFileVersion : public ::testing::TestWithParam<VersionCase>
{
};

TEST_P(SettingsFileVersion, DecidesWhetherTheSeriesSelectionsAreRebuilt)
{
    // The sample's Series selections cover three recordings and wells 24, 25 and 27, with one
    // manual selection and one well switched off.
    SettingsSample sample;
    sample.Header.FileVersion = GetParam().fileVersion;
    // Selections for three recordings only, while the plate has eight doses.
    sample.Analyzer.InitTask(TaskSeries, 3, {24, 25, 27});
    sample.Analyzer.SetSelection(TaskSeries, 0, 25, ResponseNaAmplitude, SelectionManually);
    sample.Analyzer.SetAnalyze(TaskSeries, 1, 27, false);
    const std::string doc = sample.Write(2);

    CISettingsReader reader;
    reader.ReadMemory(doc.data(), doc.size());
    const CPropAnalyzer& analyzer = *reader.GetAnalyzerProperty();
    // The file version comes back as written, whichever way the selections go.
    EXPECT_EQ(reader.GetXmlFileHeader()->FileVersion, GetParam().fileVersion);
    if (GetParam().rebuilt) {
        // Rebuilt: one recording per plate dose, all selections automatic and every usable well
        // analyzed, so the manual selection and the switched-off well are gone.
        EXPECT_EQ(analyzer.GetRecordingCount(TaskSeries), 8);
        EXPECT_EQ(analyzer.GetSelection(TaskSeries, 0, 25, ResponseNaAmplitude), SelectionAutomatic);
        EXPECT_TRUE(analyzer.GetAnalyze(TaskSeries, 1, 27));
        // Every usable well of the plate as read (C1 to C12 without C3).
        for (int32_t id : Range(24, 35))
            EXPECT_EQ(analyzer.GetAnalyze(TaskSeries, 7, id), id != 26) << id;
    } else {
        // Kept as written: three recordings, the manual selection and the switched-off well, while
        // well 28, never listed, is not analyzed.
        EXPECT_EQ(analyzer.GetRecordingCount(TaskSeries), 3);
        EXPECT_EQ(analyzer.GetSelection(TaskSeries, 0, 25, ResponseNaAmplitude), SelectionManually);
        EXPECT_FALSE(analyzer.GetAnalyze(TaskSeries, 1, 27));
        EXPECT_FALSE(analyzer.GetAnalyze(TaskSeries, 0, 28));
    }
    // Other tasks are left as the file holds them.
    EXPECT_TRUE(analyzer.GetAnalyze(TaskWashin, 0, 24));
    EXPECT_EQ(analyzer.GetRecordingCount(TaskWashin), 1);
}

// Versions 0 to 2 are rebuilt; versions 3 and 4 keep what the file holds.
INSTANTIATE_TEST_SUITE_P(Settings, SettingsFileVersion,
                         ::testing::Values(VersionCase{0, true}, VersionCase{1, true}, VersionCase{2, true},
                                           VersionCase{3, false}, VersionCase{4, false}),
                         [](const ::testing::TestParamInfo<VersionCase>& info) {
                             // Gives names such as FileVersion3.
                             return "FileVersion" + std::to_string(info.param.fileVersion);
                         });

TEST(SettingsDocument, FileRoundTripAndFailuresNameTheFile)
{
    const SettingsSample sample;
    CISettingsWriter writer;
    sample.Give(writer);
    const std::string path = ScratchPath("run.pvs");
    // WriteFile(path, 2) must write the same bytes as WriteMemory(2) apart from the save time, and
    // reading the file back gives compound 2.
    writer.WriteFile(path, 2);
    EXPECT_EQ(WithoutSaveTime(ReadBytes(path)), WithoutSaveTime(writer.WriteMemory(2)));
    CISettingsReader reader;
    reader.ReadFile(path);
    EXPECT_EQ(reader.GetRecordPlateProperty()->GetCompounds().at(0).CompoundID, 2);

    // A path inside a missing folder fails both reading and writing, and the write is also tried
    // without a compound argument.
    const std::string missing = ScratchPath("no-such-folder/run.pvs");
    ExpectDocumentFailures({
        {[&] { reader.ReadFile(missing); }, "Could not open settings file: " + missing},
        {[&] { writer.WriteFile(missing); }, "Could not open settings file: " + missing},
        {[&] { writer.WriteFile("/dev/full", 0); }, "Could not open settings file: /dev/full"},
    });
}

// Seeded random mutations of a written settings document: the reader never
// crashes or throws, and holds no more than the document could describe.
TEST(SettingsMalformed, RandomMutationsReadSafely)
{
    const std::string good = SettingsSample().Write(-1);
    // The results test's alphabet without ';' and 'x'.
    const std::string_view alphabet = "<>/\"=-0123456789 &#Size";
    // A fixed seed gives the same 1500 documents on every run.
    std::mt19937 random(4242);
    for (int round = 0; round < 1500; ++round) {
        const std::string doc = MutateDocument(good, random, alphabet);
        SCOPED_TRACE("round " + std::to_string(round));
        CISettingsReader reader;
        ASSERT_NO_THROW(reader.ReadMemory(doc.data(), doc.size()));
        const CPropRecordPlate& plate = *reader.GetRecordPlateProperty();
        // Plate wells, doses and Series recordings are each bounded by the document length; a
        // count beyond it cannot have come from the text.
        ASSERT_LE(plate.GetWells().size(), doc.size());
        ASSERT_LE(plate.GetSeries().size(), doc.size());
        ASSERT_LE(static_cast<size_t>(reader.GetAnalyzerProperty()->GetRecordingCount(TaskSeries)),
                  doc.size());
    }
}

// Rebuilding the "Series" selections of an old document costs doses x wells
// sets; a document announcing more than it could describe gets no per-well
// sets instead of an allocation beyond any plate.
TEST(SettingsMalformed, OldDocumentWithAbsurdPlateGetsNoPerWellSets)
{
    // A version 2 document, so reading rebuilds the Series selections. With 3000 doses and 1000
    // usable wells, that would take 3,000,000 per-well sets.
    SettingsSample sample;
    sample.Header.FileVersion = 2;
    std::vector<uint64_t> doses(3000);
    for (size_t i = 0; i < doses.size(); ++i)
        doses[i] = i;
    sample.RecordPlate.SetSeries(doses);
    std::vector<CPlateWell> wells(1000);
    CPlateCompound compound;
    for (int32_t id = 0; id < 1000; ++id) {
        wells[static_cast<size_t>(id)].WellID = id;
        wells[static_cast<size_t>(id)].State = 2;
        compound.Wells.push_back(id);
    }
    sample.RecordPlate.SetWells(wells);
    sample.RecordPlate.SetCompounds({compound});
    const std::string doc = sample.Write(0);
    // The written document is shorter than that product, so it cannot describe one set for each
    // dose and well.
    ASSERT_LT(doc.size(), 3000u * 1000u);

    CISettingsReader reader;
    reader.ReadMemory(doc.data(), doc.size());
    EXPECT_EQ(reader.GetRecordPlateProperty()->GetWells().size(), 1000u);
    EXPECT_EQ(reader.GetRecordPlateProperty()->GetSeries().size(), 3000u);
    // The plate and the recording count come back in full, and only the per-well sets are left
    // out, so no well is analyzed in any recording.
    const CPropAnalyzer& analyzer = *reader.GetAnalyzerProperty();
    EXPECT_EQ(analyzer.GetRecordingCount(TaskSeries), 3000);
    EXPECT_FALSE(analyzer.GetAnalyze(TaskSeries, 0, 5));
    EXPECT_FALSE(analyzer.GetAnalyze(TaskSeries, 2999, 999));
}
