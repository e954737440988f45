#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The shared vocabulary: enumerations with the texts used in every settings
// and results file and dialog, and the conversions between physical
// quantities and their display texts.
//
// All texts are Windows-1252 bytes; the micro sign is "\xB5".
// Enumeration conversions never fail: an unmatched text or a value outside
// the table gives the fallback named at each function.
// The unit conversions throw CExcConversion (CPvExceptions.h) and do not
// depend on the process locale.

// The steps of a screening run; raw data and results files are organised by task.
enum enTask : int {
    TaskNotebook = 0,
    TaskCompounds = 1,
    TaskViability = 2,
    TaskCompoundTest = 3,
    TaskDilute = 4,
    TaskWashout = 5,
    TaskWashin = 6,
    TaskPipet = 7,
    TaskSeries = 8,
    TaskAnalyze = 9,
    TaskPreQC = 10,
    TaskPostQC = 11,
    TaskReportsheet = 12,
    TaskInspect = 13,
    Nil = 14, // no task
};

// States of a task and of the controller's analysis steps.
enum enTaskState : int {
    StateDisabled = 0,
    StateEnabled = 1,
    StateOpen = 2,
    StateStart = 3,
    StateRunning = 4,
    StateRecording = 5,
    StateReady = 6,
    StateStopped = 7,
    StateFinished = 8,
    StateNotDefined = 9,
};

// The three measured responses of a well.
enum enResponseType : int {
    ResponseNotDefined = 0,
    ResponseNaAmplitude = 1,
    ResponseNaSlope = 2,
    ResponseQTInterval = 3,
};

enum enSystemMode : int {
    SystemNotDefined = 0,
    SystemAutoline = 1,
    SystemBenchline = 2,
    SystemArrayline = 3,
};

enum enOperationMode : int {
    OperationNotDefined = 0,
    OperationOnline = 1,
    OperationOffline = 2,
    OperationSimulation = 3,
};

// Geometry of the recording plate.
enum enPlateLayout : int {
    LayoutNotDefined = 0,
    Layout8x12 = 1,
    Layout16x6 = 2,
    LayoutMEA6x9 = 3,
};

enum enPipetMode : int {
    PipetNotDefined = 0,
    PipetFast = 1,
    PipetSaveCompounds = 2,
    PipetManual = 3,
};

// Which feature of the T wave is taken as FPmax.
enum enFPmaxType : int {
    FPmaxUndefined = 0,
    FPmaxPositivePeak = 1,
    FPmaxNegativePeak = 2,
    FPmaxDecreasingToBaseline = 3,
    FPmaxIncreasingToBaseline = 4,
};

// How a response of a well came to be used or not.
enum enSelection : int {
    SelectionUndefined = 0,
    SelectionAutomatic = 1,
    SelectionManually = 2,
    SelectionDeselected = 3,
};

// Matching is exact and case-sensitive, without trimming.
std::string TaskToString(enTask task);                 // "" outside 0..14
enTask StringToTask(std::string text);                 // Nil when unmatched ("Nil" itself is unmatched)
std::string TaskStateToString(enTaskState state);      // "Not Defined" outside 0..8
enTaskState StringToTaskState(std::string text);       // StateNotDefined when unmatched
std::string ResponseTypeToString(enResponseType type); // "NotDefined" outside 1..3
enResponseType StringToResponseType(std::string text); // only the three real types match
std::string SystemModeToString(enSystemMode mode);     // "NotDefined" outside the table
enSystemMode StringToSystemMode(std::string text);     // SystemNotDefined when unmatched
std::string OperationModeToString(enOperationMode mode);
enOperationMode StringToOperationMode(std::string text);
std::string LayoutToString(enPlateLayout layout);
enPlateLayout StringToLayout(std::string text);
std::string PipetModeToString(enPipetMode mode);
enPipetMode StringToPipetMode(std::string text);
std::string FPmaxTypeToString(enFPmaxType type); // "Undefined" outside the table
enFPmaxType StringToFPmaxType(std::string text);
std::string SelectionToString(enSelection selection); // "Undefined" outside the table
enSelection StringToSelection(std::string text);

// Na-Amplitude, Na-Slope, QT-Interval: every loop over all responses uses this order.
std::vector<enResponseType> GetResponseTypes();

// Unit conversions. Parsing reads a number, then the next white-space
// delimited word as the unit (the blank between them is optional; anything
// after the unit word is ignored). An unknown unit word, an unreadable
// number or a result that does not fit the internal type throws
// CExcConversion with the code of the quantity.

// Volume in whole microlitres: "200 \xB5l". Parse error: code 4.
uint32_t StringToVolume(std::string text);
std::string VolumeToString(uint32_t microlitres);

// Dose in whole picomolar: "10nM" (pM, nM, \xB5M, mM). Parse error: code 2;
// a dose beyond the mM range: code 1.
uint64_t StringToDose(std::string text);
std::string DoseToString(uint64_t picomolar);

// Voltage in volts: "-60 \xB5V" (\xB5V, mV, V). Parse error: code 6;
// 1000 V or more, or not a finite number: code 5.
double StringToVoltage(std::string text);
std::string VoltageToString(double volts);
// unit is "\xB5V", "mV" or "V"; any other unit gives "not supported".
std::string VoltageToStringInUnit(double volts, std::string unit);

// Rate in hertz: "0.5 Hz", "5 kHz", "1.500 kHz". Parse error: code 8;
// 1 MHz or more, or not a finite number: code 7.
double StringToRate(std::string text);
std::string RateToString(double hertz);

// Time in whole microseconds: "50 ms" (\xB5s, ms, s, min, h). Parse error: code 10.
// TimeToString shows durations of an hour or more in minutes.
// a - b, held at the limits of int64_t where it would overflow: time
// differences of values read from files and the command line.
int64_t SaturatedDifference(int64_t a, int64_t b);
int64_t StringToTime(std::string text);
std::string TimeToString(int64_t microseconds);
// unit is "\xB5s", "ms", "s" or "min"; any other unit gives "not supported".
std::string TimeToStringInUnit(int64_t microseconds, std::string unit);
