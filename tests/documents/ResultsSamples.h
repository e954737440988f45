#pragma once

// Results and documents shared by the document tests.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "CIResultsReader.h"
#include "CIResultsWriter.h"

inline std::string ScratchPath(const std::string& name)
{
    const char* tmp = std::getenv("CORVANE_TEST_TMP");
    std::filesystem::path dir = tmp ? tmp : std::filesystem::temp_directory_path() / "corvane-documents";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline CXmlFileHeader SampleHeader()
{
    CXmlFileHeader header;
    header.CompoundName = "E-4031";
    header.FileType = "PvSettings"; // the writer must overwrite it
    header.ProgramVersion = "1.0.0.0";
    header.FileVersion = 3;
    header.RecordingDate = 5;
    header.FileName = "run.pvd";
    header.Guid = "g";
    return header;
}

// One recording of Washin with a well that has an average and a well without
// detected FPs.
inline CResults SmallResults()
{
    CResults results;
    results.SetFPAverage(3, 100, 200);
    results.Init(2, TaskWashin, "Washin", {1000}, {7, 5}, {"A8", "A6"});
    CResultsWell& well = *results.GetWellResults(TaskWashin, 0, 5);
    well.FPfastDetectionTimes = {-50, 120000};
    well.AverageCount = 2;
    well.Average = {0.5, -0.25, 1e-06};
    well.FPfastMaxAmp = 1.0; // not valid while FPfastDetected is false
    well.FPmaxType = FPmaxNegativePeak;
    well.SetResults(ResponseQTInterval, ValueResponse, 300000.5);
    // Responses of a well without detected FPs are not kept.
    results.GetWellResults(TaskWashin, 0, 7)->SetResults(ResponseNaSlope, ValueResponse, 2.0);
    results.SetCompoundResults(TaskWashin, 0, ResponseNaAmplitude, 1.0, 0.5, 3);
    return results;
}

inline std::string WriteDocument(const CResults& results, const CXmlFileHeader& header = SampleHeader())
{
    CIResultsWriter writer;
    writer.SetXmlFileHeader(header);
    return writer.WriteMemory(results);
}

// A fuller set of results: three tasks, wells with and without detected FPs,
// doubles that only read back exactly when written with every digit.
inline CResults RichResults()
{
    CResults results;
    results.SetFPAverage(5, 100, 300);
    results.Init(1, TaskSeries, "Series", {0, 10000, 1000000}, {3, 1, 2}, {"A4", "A2", "A3"});
    results.Init(1, TaskCompoundTest, "CompoundTest", {500}, {1}, {"A2"});
    results.Init(1, TaskWashin, "Washin", {0, 7}, {}, {}); // recordings without wells
    for (int rec = 0; rec < 3; ++rec) {
        for (int id : {1, 3}) {
            CResultsWell& well = *results.GetWellResults(TaskSeries, rec, id);
            well.FPfastDetectionTimes = {1000 + rec, -7, 9000000000LL * id};
            well.AverageCount = 17u + static_cast<unsigned>(rec);
            well.Average = {0.000123456789, -1.0000004, 123456789.0, 2.5e-7, -0.0};
            well.FPfastDetected = id == 1;
            well.FPfastMaxAmp = 0.1 + 0.2;
            well.FPfastMaxAmpTimeStamp = -123456789012LL;
            well.FPfastMinAmp = -1.0 / 3.0;
            well.FPfastMinAmpTimeStamp = 42;
            well.FPfastSlopeX0 = 5e-324;
            well.FPfastSlopeY0 = 1.7976931348623157e308;
            well.FPfastSlopeX1 = -2.2250738585072014e-308;
            well.FPfastSlopeY1 = 6.02214076e23;
            well.FPmaxType = id == 1 ? FPmaxIncreasingToBaseline : FPmaxPositivePeak;
            well.SetResults(ResponseNaAmplitude, ValueResponse, -0.00012345678901234);
            well.SetResults(ResponseNaSlope, ValueResponse, 1e-17);
            well.SetResults(ResponseQTInterval, ValueResponse, 350000.0);
            well.SetResults(ResponseQTInterval, ValueNormalized, 1.0 / 7.0);
        }
        results.SetCompoundResults(TaskSeries, rec, ResponseQTInterval, 1.0 / 7.0, 0.1, 2);
        results.SetCompoundResults(TaskSeries, rec, ResponseNaSlope, -3.5, 1e-300, 4294967295ul);
    }
    return results;
}
