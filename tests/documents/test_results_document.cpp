/*
 * Checks the results document end to end: a CResults tree and a CXmlFileHeader go through
 * CIResultsWriter, to memory or to a file, and come back through CIResultsReader, and each test
 * compares what the reader holds with what was written. The sample trees and the WriteDocument,
 * ScratchPath and ReadBytes helpers come from the shared test headers. Besides exact round trips,
 * the tests pin the exact text for a small tree, what a well without detection times loses, how a
 * second read replaces the first, how a loosely written document still reads, and the messages for
 * files that cannot be opened.
 */
#include <gtest/gtest.h>

#include <functional>

#include "CExcPvReader.h"
#include "CIResultsReader.h"
#include "CIResultsWriter.h"
#include "DocumentFailures.h"
#include "ResultsSamples.h"

// Pins the exact bytes for SmallResults: one Washin recording at dose 1000 with wells 5 and 7.
// Lists carry a Size attribute, an empty list is a self-closed element, and the whole document has
// no line breaks.
TEST(ResultsDocument, WritesTheTreeInItsOrderOnOneLine)
{
    // Well 5 has two detection times, so it carries its average, its FPfast elements (empty, since
    // FPfastDetected is 0) and its responses; well 7 has none and ends right after its empty
    // FPfastDetectionTimes list. The average is a single <Ave> text in which each value is
    // followed by ';', here three values for Size 3.
    const std::string expected =
        "<?xml version=\"1.0\" ?><Tessaplex><Header><HeaderID>ZRV Tessaplex</HeaderID>"
        "<CompoundName>E-4031</CompoundName><TessaplexMode>NotDefined</TessaplexMode>"
        "<FileType>PvResults</FileType><ProgramVersion>1.0.0.0</ProgramVersion><FileVersion>3</FileVersion>"
        "<RecordingDate>5</RecordingDate><RecordingDateString></RecordingDateString><FileName>run.pvd</"
        "FileName>"
        "<Guid>g</Guid></Header>"
        "<Results><Task><TaskName>Washin</TaskName><Recordings Size=\"1\"><Recording><Dose>1000</Dose>"
        "<NormalizedResponses Size=\"1\"><Response><Label>Na-Amplitude</Label><normMean>1</normMean>"
        "<normStdDev>0.5</normStdDev><Samples>3</Samples></Response></NormalizedResponses>"
        "<Wells Size=\"2\">"
        "<Well><WellID>5</WellID><WellLabel>A6</WellLabel><Dose>1000</Dose>"
        "<FPfastDetectionTimes Size=\"2\"><Time>-50</Time><Time>120000</Time></FPfastDetectionTimes>"
        "<AverageCount>2</AverageCount><AveragePreFPfastTime>200</AveragePreFPfastTime>"
        "<AverageTick>100</AverageTick><Average Size=\"3\"><Ave>0.5;-0.25;1e-06;</Ave></Average>"
        "<FPfastDetected>0</FPfastDetected><FPfastMaxAmp></FPfastMaxAmp>"
        "<FPfastMaxAmpTimeStamp></FPfastMaxAmpTimeStamp><FPfastMinAmp></FPfastMinAmp>"
        "<FPfastMinAmpTimeStamp></FPfastMinAmpTimeStamp><FPfastSlopeX0></FPfastSlopeX0>"
        "<FPfastSlopeY0></FPfastSlopeY0><FPfastSlopeX1></FPfastSlopeX1><FPfastSlopeY1></FPfastSlopeY1>"
        "<FPmaxType>NegativePeak</FPmaxType>"
        "<Responses "
        "Size=\"1\"><Response><Label>QT-Interval</Label><Value>300000.5</Value></Response></Responses>"
        "<NormalizedResponses Size=\"0\"/></Well>"
        "<Well><WellID>7</WellID><WellLabel>A8</WellLabel><Dose>1000</Dose><FPfastDetectionTimes Size=\"0\"/>"
        "</Well></Wells></Recording></Recordings></Task></Results></Tessaplex>";
    EXPECT_EQ(WriteDocument(SmallResults()), expected);
}

// SetXmlFileHeader stores a copy and marks that copy as PvResults; the caller's header, which
// SampleHeader gives as PvSettings, keeps its own FileType.
TEST(ResultsDocument, WriterCopiesTheHeaderAndMarksItAsResults)
{
    CXmlFileHeader header = SampleHeader();
    CIResultsWriter writer;
    writer.SetXmlFileHeader(header);
    EXPECT_EQ(writer.GetXmlFileHeader()->FileType, "PvResults");
    EXPECT_EQ(writer.GetXmlFileHeader()->CompoundName, "E-4031");
    EXPECT_EQ(header.FileType, "PvSettings");
}

TEST(ResultsDocument, FileAndMemoryHoldTheSameBytes)
{
    const CResults results = RichResults();
    CIResultsWriter writer;
    writer.SetXmlFileHeader(SampleHeader());
    // WriteFile and WriteMemory must give identical bytes, so what the memory tests prove holds
    // for files too; the file is then read back and shows the three Series recordings of
    // RichResults.
    const std::string path = ScratchPath("same-bytes.pvr");
    writer.WriteFile(path, results);
    EXPECT_EQ(ReadBytes(path), writer.WriteMemory(results));

    CIResultsReader reader;
    reader.ReadFile(path);
    EXPECT_EQ(reader.GetXmlFileHeader()->FileType, "PvResults");
    EXPECT_EQ(reader.GetResults()->GetRecordingCount(TaskSeries), 3);
}

// Writes RichResults, reads it from memory and compares every header field and every value of the
// tree, most of them compared exactly as doubles.
TEST(ResultsDocument, RoundTripKeepsEveryValue)
{
    const CResults written = RichResults();
    const std::string doc = WriteDocument(written);
    CIResultsReader reader;
    reader.ReadMemory(doc.data(), doc.size());

    const CXmlFileHeader& header = *reader.GetXmlFileHeader();
    EXPECT_EQ(header.HeaderID, "ZRV Tessaplex");
    EXPECT_EQ(header.CompoundName, "E-4031");
    EXPECT_EQ(header.FileType, "PvResults");
    EXPECT_EQ(header.ProgramVersion, "1.0.0.0");
    EXPECT_EQ(header.FileVersion, 3);
    EXPECT_EQ(header.RecordingDate, 5u);
    EXPECT_EQ(header.FileName, "run.pvd");
    EXPECT_EQ(header.Guid, "g");

    const CResults& read = *reader.GetResults();
    // Tasks come back in the order CompoundTest, Washin, Series, and Washin's first recording
    // comes back with no wells at all.
    EXPECT_EQ(read.GetTasks(), (std::vector<enTask>{TaskCompoundTest, TaskWashin, TaskSeries}));
    EXPECT_EQ(read.GetTaskResults(TaskCompoundTest)->TaskName, "CompoundTest");
    ASSERT_EQ(read.GetRecordingCount(TaskWashin), 2);
    EXPECT_EQ(read.GetRecording(TaskWashin, 1)->Dose, 7u);
    EXPECT_TRUE(read.GetWellIDs(TaskWashin, 0).empty());
    ASSERT_EQ(read.GetRecordingCount(TaskSeries), 3);

    for (int rec = 0; rec < 3; ++rec) {
        SCOPED_TRACE("recording " + std::to_string(rec));
        const CResultsRecording& r = *read.GetRecording(TaskSeries, rec);
        const CResultsRecording& w = *written.GetRecording(TaskSeries, rec);
        EXPECT_EQ(r.Dose, w.Dose);
        EXPECT_EQ(read.GetWellIDs(TaskSeries, rec), (std::vector<int>{1, 2, 3}));
        ASSERT_EQ(r.NormalizedResponses.size(), 2u);
        // Normalized means are keyed by response type; 1/7 is compared exactly, so the mean must
        // be written with enough digits to give back the same double, unlike the average further
        // down.
        const CResponseMean& qt = r.NormalizedResponses.at(ResponseQTInterval);
        EXPECT_EQ(qt.Label, "QT-Interval");
        EXPECT_EQ(qt.normMean, 1.0 / 7.0);
        EXPECT_EQ(qt.normStdDev, 0.1);
        EXPECT_EQ(qt.Samples, 2u);
        const CResponseMean& slope = r.NormalizedResponses.at(ResponseNaSlope);
        EXPECT_EQ(slope.normMean, -3.5);
        EXPECT_EQ(slope.normStdDev, 1e-300);
        // 4294967295 is the largest 32-bit unsigned value; it has to come back without wrapping or
        // being cut.
        EXPECT_EQ(slope.Samples, 4294967295ul);

        for (int id : {1, 3}) {
            SCOPED_TRACE("well " + std::to_string(id));
            const CResultsWell& a = r.Wells.at(id);
            const CResultsWell& b = w.Wells.at(id);
            EXPECT_EQ(a.WellLabel, b.WellLabel);
            EXPECT_EQ(a.Dose, b.Dose);
            EXPECT_EQ(a.FPfastDetectionTimes, b.FPfastDetectionTimes);
            // RichResults gives each recording its own count: recording 0 reads 17 and recording 2
            // reads 19.
            EXPECT_EQ(a.AverageCount, 17u + static_cast<unsigned>(rec));
            EXPECT_EQ(a.AverageTick, 100);
            EXPECT_EQ(a.AveragePreFPfastTime, 300);
            // The average is kept with 6 significant digits.
            EXPECT_EQ(a.Average, (std::vector<double>{0.000123457, -1.0, 123457000.0, 2.5e-7, 0.0}));
            EXPECT_EQ(a.FPmaxType, b.FPmaxType);
            // Only well 1 has FP detection, and only its FPfast values are expected back.
            EXPECT_EQ(a.FPfastDetected, id == 1);
            if (id == 1) {
                // Each value is compared exactly: 0.1 + 0.2 and -1/3 need every significant digit,
                // and the slope values lie at the edges of the double range, so any shortened text
                // would change them.
                EXPECT_EQ(a.FPfastMaxAmp, 0.1 + 0.2);
                // A timestamp below the 32-bit range; it must be read as a 64-bit integer.
                EXPECT_EQ(a.FPfastMaxAmpTimeStamp, -123456789012LL);
                EXPECT_EQ(a.FPfastMinAmp, -1.0 / 3.0);
                EXPECT_EQ(a.FPfastMinAmpTimeStamp, 42);
                EXPECT_EQ(a.FPfastSlopeX0, 5e-324);
                EXPECT_EQ(a.FPfastSlopeY0, 1.7976931348623157e308);
                EXPECT_EQ(a.FPfastSlopeX1, -2.2250738585072014e-308);
                EXPECT_EQ(a.FPfastSlopeY1, 6.02214076e23);
            } else {
                // Written as empty elements: nothing to read back.
                EXPECT_EQ(a.FPfastMaxAmp, 0.0);
                EXPECT_EQ(a.FPfastMaxAmpTimeStamp, 0);
                EXPECT_EQ(a.FPfastMinAmp, 0.0);
                EXPECT_EQ(a.FPfastMinAmpTimeStamp, 0);
                EXPECT_EQ(a.FPfastSlopeX0, 0.0);
                EXPECT_EQ(a.FPfastSlopeY1, 0.0);
            }
            // Three responses per well, looked up by type: GetResults with ValueResponse reads the
            // Responses map, and with ValueNormalized it reads the NormalizedResponses map.
            ASSERT_EQ(a.Responses.size(), 3u);
            EXPECT_EQ(a.GetResults(ResponseNaAmplitude, ValueResponse), -0.00012345678901234);
            EXPECT_EQ(a.GetResults(ResponseNaSlope, ValueResponse), 1e-17);
            EXPECT_EQ(a.GetResults(ResponseQTInterval, ValueResponse), 350000.0);
            EXPECT_EQ(a.Responses.at(ResponseNaSlope).Label, "Na-Slope");
            ASSERT_EQ(a.NormalizedResponses.size(), 1u);
            EXPECT_EQ(a.GetResults(ResponseQTInterval, ValueNormalized), 1.0 / 7.0);
        }
        // Well 2 had no detected FPs: only its label and dose come back.
        const CResultsWell& empty = r.Wells.at(2);
        // Well 2 gets its label and the recording's dose back, while its average, count and tick
        // stay at their zero defaults.
        EXPECT_EQ(empty.WellLabel, "A3");
        EXPECT_EQ(empty.Dose, w.Dose);
        EXPECT_TRUE(empty.Average.empty());
        EXPECT_EQ(empty.AverageCount, 0u);
        EXPECT_EQ(empty.AverageTick, 0);
    }
}

// SmallResults writes well 7 with an empty FPfastDetectionTimes list and nothing after it, so only
// its label and dose come back, and ResultsExist reports no response.
TEST(ResultsDocument, WellWithoutDetectedFPsLosesItsAverageAndResponses)
{
    const std::string doc = WriteDocument(SmallResults());
    CIResultsReader reader;
    reader.ReadMemory(doc.data(), doc.size());
    const CResultsWell* well = reader.GetResults()->GetWellResults(TaskWashin, 0, 7);
    ASSERT_NE(well, nullptr);
    EXPECT_EQ(well->WellLabel, "A8");
    EXPECT_EQ(well->Dose, 1000u);
    EXPECT_TRUE(well->Average.empty());
    EXPECT_EQ(well->AverageCount, 0u);
    EXPECT_FALSE(well->ResultsExist(ResponseNaSlope, ValueResponse));
    // The well after it in the same document is complete.
    const CResultsWell* other = reader.GetResults()->GetWellResults(TaskWashin, 0, 5);
    ASSERT_NE(other, nullptr);
    // Well 5 comes before well 7 in the document and keeps its three averages; its FPfastMaxAmp
    // reads 0 because it was written as an empty element.
    EXPECT_EQ(other->Average, (std::vector<double>{0.5, -0.25, 1e-06}));
    EXPECT_EQ(other->FPfastMaxAmp, 0.0);
}

// A recording without wells is written as "<Wells Size="0"/>"; the recording
// after it must not be swallowed into it.
TEST(ResultsDocument, RecordingWithoutWellsKeepsTheNextRecordingApart)
{
    // Three Series recordings at doses 0, 100 and 1000 with no wells and no labels; only
    // recordings 1 and 2 get a compound result, so recording 0 is written as an empty one.
    CResults results;
    results.Init(1, TaskSeries, "Series", {0, 100, 1000}, {}, {});
    results.SetCompoundResults(TaskSeries, 1, ResponseNaAmplitude, 0.75, 0.0, 1);
    results.SetCompoundResults(TaskSeries, 2, ResponseNaSlope, 0.5, 0.0, 1);
    const std::string doc = WriteDocument(results);
    CIResultsReader reader;
    reader.ReadMemory(doc.data(), doc.size());
    const CResults& read = *reader.GetResults();
    // Had the reader taken the following recording into recording 0, the count would fall below
    // three and the doses would shift down by one place.
    ASSERT_EQ(read.GetRecordingCount(TaskSeries), 3);
    EXPECT_EQ(read.GetRecording(TaskSeries, 0)->Dose, 0u);
    EXPECT_EQ(read.GetRecording(TaskSeries, 1)->Dose, 100u);
    EXPECT_EQ(read.GetRecording(TaskSeries, 2)->Dose, 1000u);
    EXPECT_EQ(read.GetRecording(TaskSeries, 0)->NormalizedResponses.size(), 0u);
    EXPECT_TRUE(read.GetRecording(TaskSeries, 1)->ResultsExist(ResponseNaAmplitude));
    EXPECT_TRUE(read.GetRecording(TaskSeries, 2)->ResultsExist(ResponseNaSlope));
}

// One reader reads two documents in turn. The second has only a Series task and an empty Guid, so
// neither the CompoundTest task nor the Guid "first" may survive the second read.
TEST(ResultsDocument, ReaderForgetsTheEarlierDocument)
{
    CResults first;
    first.Init(1, TaskCompoundTest, "CompoundTest", {0}, {1}, {"A2"});
    CXmlFileHeader header = SampleHeader();
    header.Guid = "first";
    const std::string doc1 = WriteDocument(first, header);
    CResults second;
    second.Init(1, TaskSeries, "Series", {0}, {1}, {"A2"});
    header.Guid = "";
    const std::string doc2 = WriteDocument(second, header);

    CIResultsReader reader;
    reader.ReadMemory(doc1.data(), doc1.size());
    reader.ReadMemory(doc2.data(), doc2.size());
    EXPECT_EQ(reader.GetResults()->GetTasks(), std::vector<enTask>{TaskSeries});
    EXPECT_EQ(reader.GetXmlFileHeader()->Guid, "");
}

// Calls CResults::Load directly on a tree that already holds CompoundTest and Series. The document
// holds only Series, with one recording at dose 5.
TEST(ResultsDocument, LoadKeepsTasksAbsentFromTheDocument)
{
    CResults results;
    results.Init(1, TaskCompoundTest, "CompoundTest", {0}, {1}, {"A2"});
    results.Init(1, TaskSeries, "Series", {0, 1}, {1}, {"A2"});
    CResults other;
    other.Init(1, TaskSeries, "Series", {5}, {2}, {"A3"});
    const std::string doc = WriteDocument(other);

    CFileBuffer memory;
    memory.OpenMemory(doc.data(), doc.size());
    // The steps run in the document's order (prolog, then header, then results), so Load starts
    // where the Results element begins.
    CXMLArchive ar(memory, enXMLMode::Read);
    ASSERT_TRUE(ar.SkipProlog());
    CXmlFileHeader header;
    header.Load(ar);
    results.Load(ar);
    // CompoundTest is absent from the document and is kept; Series now holds the document's one
    // recording in place of its two.
    EXPECT_EQ(results.GetTasks(), (std::vector<enTask>{TaskCompoundTest, TaskSeries}));
    ASSERT_EQ(results.GetRecordingCount(TaskSeries), 1);
    EXPECT_EQ(results.GetRecording(TaskSeries, 0)->Dose, 5u);
}

TEST(ResultsDocument, ReadsWhatAnOlderOrHandWrittenDocumentHolds)
{
    // Unknown elements are skipped, known ones may come in another order, an
    // unknown response label is kept under NotDefined, an unknown FPmax type
    // reads as Undefined, and a shorter average text leaves zeros.
    const std::string doc =
        "<?xml version=\"1.0\" ?><!-- by hand --><Tessaplex><Header><Guid>x</Guid><Extra>1</Extra></Header>"
        "<Results><Task><Note>n</Note><TaskName>Series</TaskName><Recordings Size=\"1\"><Recording>"
        "<Wells Size=\"1\"><Well><WellID>9</WellID><Dose>4</Dose><WellLabel>A10</WellLabel>"
        "<FPfastDetectionTimes Size=\"1\"><Time> 77</Time></FPfastDetectionTimes>"
        "<Average Size=\"4\"><Ave>1.5; -2;</Ave></Average><FPfastDetected>1</FPfastDetected>"
        "<FPfastMinAmp>-0.001</FPfastMinAmp><FPmaxType>Sideways</FPmaxType>"
        "<Responses Size=\"2\"><Response><Value>3</Value><Label>QT-Interval</Label></Response>"
        "<Response><Label>Heart-Rate</Label><Value>60</Value></Response></Responses></Well></Wells>"
        "<Dose>4</Dose></Recording></Recordings></Task></Results></Tessaplex>";
    CIResultsReader reader;
    reader.ReadMemory(doc.data(), doc.size());
    // The Guid is read even though an unknown Extra element follows it in the header.
    EXPECT_EQ(reader.GetXmlFileHeader()->Guid, "x");
    const CResultsWell* well = reader.GetResults()->GetWellResults(TaskSeries, 0, 9);
    ASSERT_NE(well, nullptr);
    // The recording's Dose comes after its Wells and is still read.
    EXPECT_EQ(reader.GetResults()->GetRecording(TaskSeries, 0)->Dose, 4u);
    EXPECT_EQ(well->WellLabel, "A10");
    // The leading space in the time text is accepted.
    EXPECT_EQ(well->FPfastDetectionTimes, std::vector<int64_t>{77});
    EXPECT_EQ(well->Average, (std::vector<double>{1.5, -2.0, 0.0, 0.0}));
    EXPECT_TRUE(well->FPfastDetected);
    EXPECT_EQ(well->FPfastMinAmp, -0.001);
    EXPECT_EQ(well->FPmaxType, FPmaxUndefined);
    EXPECT_EQ(well->GetResults(ResponseQTInterval, ValueResponse), 3.0);
    // Heart-Rate names no response type, so it is stored under ResponseNotDefined with its label
    // kept.
    ASSERT_TRUE(well->Responses.count(ResponseNotDefined));
    EXPECT_EQ(well->Responses.at(ResponseNotDefined).Label, "Heart-Rate");
}

TEST(ResultsDocument, OpenAndWriteFailuresNameTheFile)
{
    CIResultsReader reader;
    CIResultsWriter writer;
    const std::string missing = ScratchPath("no-such-folder/run.pvr");
    // Each entry pairs a call with the message its failure must carry, and the message names the
    // path as it was given.
    ExpectDocumentFailures({
        {[&] { reader.ReadFile(missing); }, "Could not open results file: " + missing},
        {[&] { writer.WriteFile(missing, CResults()); }, "Could not open results file: " + missing},
        // A device is no document: nothing is written beside it.
        {[&] { writer.WriteFile("/dev/full", RichResults()); }, "Could not open results file: /dev/full"},
    });
}
