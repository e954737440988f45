#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "CFrUserDataSet.h"
#include "CResultsTask.h"
#include "CResultsWell.h"
#include "PvGlobal.h"

// A table the report templates read row by row: the field names ("\n"
// separated), a row count and a cursor. The kinds below copy what they need
// from the results when they are built.
class CReportDS
{
public:
    virtual ~CReportDS() = default;

    const std::string& GetFields() const { return m_Fields; }
    int32_t GetRowCount() const { return m_RowCount; }
    int32_t GetCurrentRow() const { return m_Row; }

    bool First()
    {
        m_Row = 0;
        return true;
    }
    bool Next()
    {
        ++m_Row;
        return true;
    }
    // False on the first row.
    bool Prior();
    bool Eof() const { return m_Row >= m_RowCount; }
    // Writes the field's value in the current row; a name that is no field
    // (exact, case-sensitive) writes nothing. Always true.
    virtual bool GetValue(const std::string& field, CFrValue& value) = 0;

protected:
    std::string m_Fields;
    int32_t m_RowCount = 0;
    int32_t m_Row = 0;
};

// The compound's dose-response of one type: one row per recording with a
// compound result of that type and a dose other than 0.
// Fields Dose (pM), DoseLabel, Mean, StdDev, Samples.
class CReportDSCompound : public CReportDS
{
public:
    CReportDSCompound(const CResultsTask& task, enResponseType type);
    bool GetValue(const std::string& field, CFrValue& value) override;

private:
    struct Row
    {
        double Dose;
        std::string DoseLabel;
        double Mean, StdDev, Samples;
    };
    std::vector<Row> m_Rows;
};

// The responses of one type per recording and well (raw in µV, ms or as
// stored, or normalized); normalized tables add the rows "Mean" and "StdDev"
// after each recording's wells. Fields Well, Dose (text), Response ("%.2f"
// text, empty when there is no value).
class CReportDSResponse : public CReportDS
{
public:
    CReportDSResponse(const CResultsTask& task, enResponseType type, bool normalized);
    bool GetValue(const std::string& field, CFrValue& value) override;

private:
    struct Row
    {
        std::string Well;
        std::string Dose;
        double Response;
    };
    std::vector<Row> m_Rows;
};

// The beat-rate endpoints per well and dose: per recording of the task, in
// order, one row per well (in well-ID order) with the number of detected
// beats, the mean beat period (RR) with the SD and CV of the beat intervals,
// the beat rate, and the QT with its corrections to a period of 1 s by
// Fridericia (QT / RR^(1/3)) and Bazett (QT / RR^(1/2)), RR in seconds.
// Fields Well, Dose (texts), Beats (a whole number), RR, RRSD (ms), RRCV (%),
// Rate (beats per minute), QT, QTcF, QTcB (ms); numbers as "%.2f" texts,
// empty where there is no value (no beat interval, one interval for the SD,
// no QT).
class CReportDSRateEndpoints : public CReportDS
{
public:
    static constexpr const char* kName = "Rate Endpoints";

    explicit CReportDSRateEndpoints(const CResultsTask& task);
    bool GetValue(const std::string& field, CFrValue& value) override;

private:
    std::vector<std::string> m_Names;
    std::vector<std::vector<std::string>> m_Rows; // texts in the order of m_Names
};

// The averaged traces of one well: field Time (ms) and one field per added
// recording, named by its dose text, in µV.
class CReportDSWellTraces : public CReportDS
{
public:
    explicit CReportDSWellTraces(int32_t sampleCount);
    // Appends the dose text to the fields; a second recording of the same dose
    // text replaces the first one's data (its field name is appended again).
    void AddRecording(const CResultsWell& well);
    bool GetValue(const std::string& field, CFrValue& value) override;

private:
    std::map<std::string, CResultsWell> m_Wells;
};

// Answers the component's cursor requests for one table: true is success,
// false the failure code 8004007B (a failing EOF check also reports EOF).
class CReportEvt : public IFrUserDataSetEvents
{
public:
    static constexpr int32_t kFailure = static_cast<int32_t>(0x8004007B);

    explicit CReportEvt(CReportDS* dataSet) : m_DataSet(dataSet) {}
    int32_t OnGetValue(const std::string& field, CFrValue& value) override;
    int32_t OnCheckEOF(bool& eof) override;
    int32_t OnFirst() override;
    int32_t OnNext() override;
    int32_t OnPrior() override;

private:
    CReportDS* m_DataSet;
};
