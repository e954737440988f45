/*
 * Tests of the CDatrel facade: each getter returns the same object on every call, and a file
 * written through the raw-data writer can be reopened through the reader. Destroying the facade
 * finishes a file that was left open, and reader errors arrive as CExcPvReader, which a
 * std::exception handler also catches. Two helpers write one small recording into a shared temp
 * folder and count the segments a reader yields for it. The folder persists between runs, so tests
 * that need a file to be absent remove it first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "CDatrel.h"
#include "CExcPvReader.h"

namespace fs = std::filesystem;

namespace {

// Creates the shared folder under the system temp directory if needed and never deletes files in
// it.
fs::path Scratch(const std::string& name)
{
    const fs::path dir = fs::temp_directory_path() / "corvane-facade";
    fs::create_directories(dir);
    return dir / name;
}

// A recording of one well with two segments.
void WriteSmallFile(CIRawDataWriter& writer, const fs::path& path)
{
    CRawDataFileHdr header;
    header.Identifier = "ZRV Tessaplex";
    header.FileVersion = 3;
    writer.Open(path.string());
    writer.WriteFileHdr(header);
    CRawDataRecordingHdr recording;
    recording.TaskName = "Series";
    recording.Recording = 0;
    recording.Dose = 1000;
    recording.RecordingTime = 2000;
    CRawDataChannelInfo channel;
    channel.ID = 5;
    channel.ADZero = 2048;
    channel.UnitsPerAD = 1e-6;
    channel.Ticks = 100;
    recording.WellChannels = {channel};
    writer.WriteRecordingHdr(recording);
    const uint16_t samples[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // One call per segment of well 5; CountSegments later expects exactly these two.
    writer.WriteData(5, 0, 900, 100, samples);
    writer.WriteData(5, 1000, 1900, 100, samples);
}

int CountSegments(CIRawDataReader& reader)
{
    int segments = 0;
    // A failed jump yields a count of 0 rather than an exception, so a missing task shows up as a
    // failed comparison.
    if (!reader.JumpToData("Series", 0))
        return 0;
    int well = 0;
    int64_t from = 0;
    int64_t to = 0;
    unsigned count = 0;
    const uint16_t* data = nullptr;
    // Only successful calls are counted; the values written into the out parameters are ignored.
    while (reader.ReadSegment(well, from, to, count, data))
        ++segments;
    return segments;
}

} // namespace

// Pointer equality: the facade must keep one instance per getter instead of creating a new one on
// each call.
TEST(Datrel, EveryGetterReturnsTheSameObjectEachTime)
{
    CDatrel datrel;
    EXPECT_EQ(datrel.GetRawDataReader(), datrel.GetRawDataReader());
    EXPECT_EQ(datrel.GetRawDateWriter(), datrel.GetRawDateWriter());
    EXPECT_EQ(datrel.GetResultsReader(), datrel.GetResultsReader());
    EXPECT_EQ(datrel.GetResultsWriter(), datrel.GetResultsWriter());
    EXPECT_EQ(datrel.GetResultsExport(), datrel.GetResultsExport());
    EXPECT_EQ(datrel.GetSettingsReader(), datrel.GetSettingsReader());
    EXPECT_EQ(datrel.GetSettingsWriter(), datrel.GetSettingsWriter());
}

TEST(Datrel, AFileOpenedThroughOneGetterStaysOpenThroughTheNext)
{
    const fs::path path = Scratch("open.pvd");
    {
        // Scoped so that the writing facade is destroyed, finishing the file, before a second
        // facade opens it.
        CDatrel writing;
        WriteSmallFile(*writing.GetRawDateWriter(), path);
    }
    CDatrel datrel;
    // Open, GetTasks and CountSegments each call the getter again; they only see the opened file
    // because the same reader comes back each time.
    datrel.GetRawDataReader()->Open(path.string());
    EXPECT_EQ(datrel.GetRawDataReader()->GetTasks(), std::vector<std::string>{"Series"});
    EXPECT_EQ(CountSegments(*datrel.GetRawDataReader()), 2);
}

TEST(Datrel, DestroyingTheFacadeCompletesAFileBeingWritten)
{
    const fs::path path = Scratch("unfinished.pvd");
    auto datrel = std::make_unique<CDatrel>();
    WriteSmallFile(*datrel->GetRawDateWriter(), path);
    datrel.reset(); // no Close: the facade's destructor completes the links

    CDatrel reading;
    reading.GetRawDataReader()->Open(path.string());
    EXPECT_EQ(reading.GetRawDataReader()->GetWellIDs("Series"), std::vector<int>{5});
    EXPECT_EQ(CountSegments(*reading.GetRawDataReader()), 2);
}

TEST(Datrel, ReaderErrorsArriveAsOneExceptionType)
{
    CDatrel datrel;
    const fs::path missing = Scratch("missing.pvd");
    // Removed first, because earlier runs may have left a file of this name in the persistent
    // folder.
    fs::remove(missing);
    try {
        datrel.GetRawDataReader()->Open(missing.string());
        FAIL() << "no exception";
    } catch (const CExcPvReader& e) {
        // A failure to open carries code -1, the same code as the message-only construction below.
        EXPECT_EQ(e.GetCode(), -1);
        EXPECT_EQ(e.GetMsg(), "Cannot open file " + missing.string());
    }
    const CExcPvReader fromMessage("text");
    EXPECT_EQ(fromMessage.GetCode(), -1);
    // A copy must keep the message.
    const CExcPvReader copy = fromMessage;
    EXPECT_EQ(copy.GetMsg(), "text");
}

// A caller that catches std::exception misses no error of the library.
TEST(Datrel, ReaderErrorsAreStdExceptionsWithTheirMessage)
{
    CDatrel datrel;
    const fs::path missing = Scratch("missing.pvd");
    fs::remove(missing);
    try {
        datrel.GetRawDataReader()->Open(missing.string());
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), ("Cannot open file " + missing.string()).c_str());
        // The std::exception caught here must still be the library's own type.
        ASSERT_NE(dynamic_cast<const CExcPvReader*>(&e), nullptr);
    }
    // With an explicit code, what() returns the bare message and adds no code to it.
    const CExcPvReader withCode(7, "Could not open results file: x.pvr");
    const std::exception& base = withCode;
    EXPECT_STREQ(base.what(), "Could not open results file: x.pvr");
}
