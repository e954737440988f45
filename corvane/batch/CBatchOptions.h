#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CPropAnalyzer.h"

// The command line of corvane-batch. Analysis values are unit texts as the
// averaging dialog offers them ("-60 \xB5V", "700 \xB5s", "50 ms"); "u" stands
// for the micro sign. Values not given come from each file's settings.
struct CBatchOptions
{
    std::vector<std::string> Files;
    std::string ExcelPath; // --excel: one file only
    std::string ExcelDir;  // --excel-dir: one workbook per raw data file
    bool Report = false;   // --report: the PDF report sheet of each file
    std::string ReportDir; // --report-dir: where the PDFs go (default: the current folder)
    std::string CsvPath;   // --csv: one table of every well and dose of every file
    int Jobs = 0;          // 0: the number of cores
    bool Quiet = false;
    bool Help = false;
    bool Version = false;

    std::optional<double> Threshold;  // volts; a fixed threshold
    std::optional<double> AutoFactor; // an auto-adjusting threshold of this factor
    std::optional<int64_t> AutoTime;  // microseconds of learning
    std::optional<int64_t> RiseTimeMin;
    std::optional<int64_t> RiseTimeMax;
    std::optional<int64_t> PrePeak;
    std::optional<int64_t> Average;
    std::optional<enQTMethod> QTMethod;
    std::string XlsxPath; // --xlsx: one .xlsx workbook of the whole run
    // No option: the corvane-report that --report runs; empty for the one
    // beside this program (the Python package names the installed one).
    std::string ReportProgram;
};

// Parses the arguments; throws std::invalid_argument with a message for the user.
CBatchOptions ParseBatchOptions(const std::vector<std::string>& args);

// Whether the option ("--csv") takes a value; asks the parser itself, so
// that it holds for every option. Throws std::invalid_argument for an option
// the parser does not know, with its message.
bool BatchOptionTakesValue(const std::string& option);

// The text of --help.
std::string BatchUsage();

// A unit text from the command line in the program's code page: UTF-8 is
// converted and a "u" before a unit letter becomes the micro sign.
std::string UnitText(const std::string& argument);
