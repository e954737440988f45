#pragma once

#include "CPvProperty.h"
#include "PvGlobal.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CIniFile;

// How the averaging interval is chosen.
enum enFPAveIntervalType : int {
    FPAveIntervalUndefined = 0,
    FPAveIntervalUserDefined = 1,
    FPAveIntervalHeartRateDefined = 2,
};

// "UserDefined", "HeartRateDefined"; any other value gives "Undefined".
std::string FPAveIntervalTypeToString(enFPAveIntervalType type);
// Exact match of the two names; anything else gives FPAveIntervalUndefined.
enFPAveIntervalType StringToFPAveIntervalType(std::string text);

// How the QT interval (Na peak to T-wave extremum) is measured on an average:
// the slope-run search that stored results rely on, or the peak fit that
// holds at real noise levels.
enum enQTMethod : int {
    QTMethodSlopeRuns = 0,
    QTMethodPeakFit = 1,
};

// "SlopeRuns", "PeakFit"; any other value gives "SlopeRuns".
std::string QTMethodToString(enQTMethod method);
// Exact match of the two names; anything else gives QTMethodSlopeRuns.
enQTMethod StringToQTMethod(const std::string& text);

// Whether one well of one recording takes part in the analysis, and how each
// of its responses was selected. Constructed as Analyze and every response of
// GetResponseTypes() Automatic.
struct CAnalyzeWell
{
    CAnalyzeWell();
    bool Analyze = true;
    std::map<enResponseType, enSelection> Selections;
};

// The wells of one recording by well ID.
using CAnalyzeRecording = std::map<int32_t, CAnalyzeWell>;
// The recordings of one task, in recording order.
using CAnalyzeTask = std::vector<CAnalyzeRecording>;

// All parameters that steer the analysis of a screening run, and per task,
// recording and well the analysis selections. Persisted as "PropertyAnalyzer".
//
// Units: times are microseconds, voltages volts, slope ranges percent.
class CPropAnalyzer final : public CPvProperty
{
public:
    // The element the record is saved as.
    static constexpr const char* Element = "PropertyAnalyzer";

    CPropAnalyzer() = default;

    // The controller's defaults. With a configuration file, Operator comes from
    // its section "Company", key "Operator" (empty when absent). Program,
    // ProgramVersion and FPmaxSearchBegin stay as they are.
    void SetDefaults(const CIniFile* ini = nullptr);

    const std::string& GetOperator() const { return m_Operator; }
    void SetOperator(const std::string& value) { m_Operator = value; }
    const std::string& GetProgram() const { return m_Program; }
    void SetProgram(const std::string& value) { m_Program = value; }
    const std::string& GetProgramVersion() const { return m_ProgramVersion; }
    void SetProgramVersion(const std::string& value) { m_ProgramVersion = value; }
    // File time (100-ns ticks since 1601, UTC) of the last save.
    uint64_t GetAnalyzingDate() const { return m_AnalyzingDate; }
    void SetAnalyzingDate(uint64_t value) { m_AnalyzingDate = value; }
    enFPAveIntervalType GetFPAveIntervalType() const { return m_FPAveIntervalType; }
    void SetFPAveIntervalType(enFPAveIntervalType value) { m_FPAveIntervalType = value; }
    double GetFPAveHRDefinedFactor() const { return m_FPAveHRDefinedFactor; }
    void SetFPAveHRDefinedFactor(double value) { m_FPAveHRDefinedFactor = value; }

    // The averaging window: PreFPfastTime before the Na peak, FPAverageTime in
    // total. Setting either makes FPmaxSearchEnd the end of the window,
    // FPAverageTime - PreFPfastTime.
    int64_t GetPreFPfastTime() const { return m_PreFPfastTime; }
    void SetPreFPfastTime(int64_t t);
    int64_t GetFPAverageTime() const { return m_FPAverageTime; }
    void SetFPAverageTime(int64_t t);

    // The FPmax search window, measured from the Na peak.
    int64_t GetFPmaxSearchBegin() const { return m_FPmaxSearchBegin; }
    void SetFPmaxSearchBegin(int64_t value) { m_FPmaxSearchBegin = value; }
    int64_t GetFPmaxSearchEnd() const { return m_FPmaxSearchEnd; }
    void SetFPmaxSearchEnd(int64_t value) { m_FPmaxSearchEnd = value; }
    int64_t GetFPSlopeInterval() const { return m_FPSlopeInterval; }
    void SetFPSlopeInterval(int64_t value) { m_FPSlopeInterval = value; }

    // Na-peak detection: a fixed (negative) threshold in volts, or with
    // FPfastAutoAdjust a (negative) multiple of the signal's standard
    // deviation over FPfastAutoAdjustTime.
    double GetFPfastAmplitude() const { return m_FPfastAmplitude; }
    void SetFPfastAmplitude(double value) { m_FPfastAmplitude = value; }
    bool GetFPfastAutoAdjust() const { return m_FPfastAutoAdjust; }
    void SetFPfastAutoAdjust(bool value) { m_FPfastAutoAdjust = value; }
    double GetFPfastAutoAdjustFactor() const { return m_FPfastAutoAdjustFactor; }
    void SetFPfastAutoAdjustFactor(double value) { m_FPfastAutoAdjustFactor = value; }
    int64_t GetFPfastAutoAdjustTime() const { return m_FPfastAutoAdjustTime; }
    void SetFPfastAutoAdjustTime(int64_t value) { m_FPfastAutoAdjustTime = value; }
    int64_t GetFPfastRiseTimeMin() const { return m_FPfastRiseTimeMin; }
    void SetFPfastRiseTimeMin(int64_t value) { m_FPfastRiseTimeMin = value; }
    int64_t GetFPfastRiseTimeMax() const { return m_FPfastRiseTimeMax; }
    void SetFPfastRiseTimeMax(int64_t value) { m_FPfastRiseTimeMax = value; }
    int32_t GetFPfastSlopeRangeMin() const { return m_FPfastSlopeRangeMin; }
    void SetFPfastSlopeRangeMin(int32_t value) { m_FPfastSlopeRangeMin = value; }
    int32_t GetFPfastSlopeRangeMax() const { return m_FPfastSlopeRangeMax; }
    void SetFPfastSlopeRangeMax(int32_t value) { m_FPfastSlopeRangeMax = value; }
    // Written only when it is not the slope-run search, so records of that
    // method are saved exactly as before; older readers skip the element.
    enQTMethod GetQTMethod() const { return m_QTMethod; }
    void SetQTMethod(enQTMethod method) { m_QTMethod = method; }

    // Per-task selections. A recording index is valid from 0 to the task's
    // recording count - 1; lookups outside the record give false or
    // SelectionUndefined, and setters outside it change nothing.
    void InitTask(enTask task, int recordingCount, const std::vector<int32_t>& wellIDs);
    bool GetAnalyze(enTask task, int recording, int32_t wellID) const;
    void SetAnalyze(enTask task, int recording, int32_t wellID, bool analyze);
    enSelection GetSelection(enTask task, int recording, int32_t wellID, enResponseType type) const;
    void SetSelection(enTask task, int recording, int32_t wellID, enResponseType type, enSelection selection);
    // 0 when the task has no entry.
    int GetRecordingCount(enTask task) const;
    const std::map<enTask, CAnalyzeTask>& GetTasks() const { return m_Tasks; }

    // Writes the record; stamps AnalyzingDate with the current time first.
    void Save(CXMLArchive& ar) const override;
    // Reads the children of "PropertyAnalyzer" up to its end tag. The
    // intervals are taken as stored (not through the interval setters);
    // FPmaxSearchBegin and FPmaxSearchEnd are not read; fields whose elements
    // are missing keep their values.
    void Load(CXMLArchive& ar) override;
    // Like Save, but every recording lists only the wells that are both in
    // wellIDs and in the record, in the order of wellIDs (each once).
    void SaveWells(CXMLArchive& ar, const std::vector<int32_t>& wellIDs) const;

private:
    const CAnalyzeWell* FindWell(enTask task, int recording, int32_t wellID) const;
    CAnalyzeWell* FindWell(enTask task, int recording, int32_t wellID);
    void SaveRecord(CXMLArchive& ar, const std::vector<int32_t>* wellIDs) const;
    void LoadAnalyzeSettings(CXMLArchive& ar);

    std::string m_Operator;
    std::string m_Program;
    std::string m_ProgramVersion;
    mutable uint64_t m_AnalyzingDate = 0; // stamped by Save
    enFPAveIntervalType m_FPAveIntervalType = FPAveIntervalUserDefined;
    double m_FPAveHRDefinedFactor = 0.0;
    std::map<enTask, CAnalyzeTask> m_Tasks;
    int64_t m_PreFPfastTime = 0;
    int64_t m_FPAverageTime = 0;
    int64_t m_FPmaxSearchBegin = 50000;
    int64_t m_FPmaxSearchEnd = 0;
    int64_t m_FPSlopeInterval = 0;
    double m_FPfastAmplitude = 0.0;
    bool m_FPfastAutoAdjust = true;
    double m_FPfastAutoAdjustFactor = 0.0;
    int64_t m_FPfastAutoAdjustTime = 0;
    int64_t m_FPfastRiseTimeMin = 0;
    int64_t m_FPfastRiseTimeMax = 0;
    int32_t m_FPfastSlopeRangeMin = 0;
    int32_t m_FPfastSlopeRangeMax = 0;
    enQTMethod m_QTMethod = QTMethodSlopeRuns;
};
