/*
 * Builds in-memory tables from a results task for the report's user data sets. Each table fills
 * its rows and its "\n"-separated field list in the constructor, then GetValue answers for the row
 * under the shared cursor m_Row. CReportEvt adapts a table to the event interface that
 * CFrUserDataSet::ReadAll drives: First, then CheckEOF, one GetValue per field and Next for each
 * row. A number that is missing goes out as empty text.
 */
#include "CReportDS.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "CRateEndpoints.h"

namespace {

// Every bit set but the sign: the NaN the tables use for "no value".
double NoValue()
{
    const uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// "%.2f" without the locale: a report must not change with the desktop's
// decimal comma.
std::string Fixed2(double value)
{
    char buffer[400];
    // 400 chars hold the fixed form of any finite double, over 300 digits, with two decimals;
    // 3.14159 gives "3.14", and a failed conversion gives empty text.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

// Raw responses in the units a reader expects: µV and ms.
double RawFactor(enResponseType type)
{
    if (type == ResponseNaAmplitude)
        return 1000000.0;
    if (type == ResponseQTInterval)
        return 0.001;
    return 1.0;
}

} // namespace

bool CReportDS::Prior()
{
    // The cursor stops at the first row rather than moving before it; the adapter turns false into
    // kFailure.
    if (m_Row == 0)
        return false;
    --m_Row;
    return true;
}

CReportDSCompound::CReportDSCompound(const CResultsTask& task, enResponseType type)
{
    m_Fields = "Dose\nDoseLabel\nMean\nStdDev\nSamples";
    for (const CResultsRecording& recording : task.Recordings) {
        const auto mean = recording.NormalizedResponses.find(type);
        // A recording adds a row only when it has a normalized mean for this response type and a
        // non-zero dose.
        if (mean == recording.NormalizedResponses.end() || recording.Dose == 0)
            continue;
        m_Rows.push_back({static_cast<double>(recording.Dose), DoseToString(recording.Dose),
                          mean->second.normMean, mean->second.normStdDev,
                          static_cast<double>(mean->second.Samples)});
    }
    m_RowCount = static_cast<int32_t>(m_Rows.size());
}

bool CReportDSCompound::GetValue(const std::string& field, CFrValue& value)
{
    // Outside the rows, and for unknown field names, the call succeeds and leaves value as it was.
    if (m_Row < 0 || m_Row >= m_RowCount)
        return true;
    const Row& row = m_Rows[m_Row];
    if (field == "Dose")
        value = row.Dose;
    else if (field == "DoseLabel")
        value = row.DoseLabel;
    else if (field == "Mean")
        value = row.Mean;
    else if (field == "StdDev")
        value = row.StdDev;
    else if (field == "Samples")
        value = row.Samples;
    return true;
}

CReportDSResponse::CReportDSResponse(const CResultsTask& task, enResponseType type, bool normalized)
{
    m_Fields = "Well\nDose\nResponse";
    // 1 selects a well's normalized result and 0 its raw one; only raw values are scaled by
    // RawFactor.
    const int valueType = normalized ? 1 : 0;
    const double factor = normalized ? 1.0 : RawFactor(type);
    for (const CResultsRecording& recording : task.Recordings) {
        const std::string dose = DoseToString(recording.Dose);
        for (const auto& [id, well] : recording.Wells)
            m_Rows.push_back(
                {well.WellLabel, dose,
                 well.ResultsExist(type, valueType) ? well.GetResults(type, valueType) * factor : NoValue()});
        // After its wells, each recording adds two summary rows, labelled Mean and StdDev in the
        // Well column.
        if (normalized) {
            const auto mean = recording.NormalizedResponses.find(type);
            const bool exists = mean != recording.NormalizedResponses.end();
            m_Rows.push_back({"Mean", dose, exists ? mean->second.normMean : NoValue()});
            m_Rows.push_back({"StdDev", dose, exists ? mean->second.normStdDev : NoValue()});
        }
    }
    m_RowCount = static_cast<int32_t>(m_Rows.size());
}

bool CReportDSResponse::GetValue(const std::string& field, CFrValue& value)
{
    if (m_Row < 0 || m_Row >= m_RowCount)
        return true;
    const Row& row = m_Rows[m_Row];
    if (field == "Well")
        value = row.Well;
    else if (field == "Dose")
        value = row.Dose;
    else if (field == "Response")
        value = std::isnan(row.Response) ? std::string() : Fixed2(row.Response);
    return true;
}

CReportDSRateEndpoints::CReportDSRateEndpoints(const CResultsTask& task)
    : m_Names{"Well", "Dose", "Beats", "RR", "RRSD", "RRCV", "Rate", "QT", "QTcF", "QTcB"}
{
    for (size_t i = 0; i < m_Names.size(); ++i)
        m_Fields += (i ? "\n" : "") + m_Names[i];
    auto number = [](bool exists, double value) { return exists ? Fixed2(value) : std::string(); };
    for (const CResultsRecording& recording : task.Recordings) {
        const std::string dose = DoseToString(recording.Dose);
        for (const auto& [id, well] : recording.Wells) {
            const bool hasQT = well.ResultsExist(ResponseQTInterval, 0);
            // The raw QT result is passed on, or 0 when the well has none.
            const double qt = hasQT ? well.GetResults(ResponseQTInterval, 0) : 0.0;
            const CRateEndpoints rate = CRateEndpoints::Compute(well.FPfastDetectionTimes, qt);
            // A period needs at least one interval and a positive mean; SD and CV also need two
            // intervals. Cells that fail their condition stay empty, and the Us values are divided
            // by 1000.
            const bool period = rate.intervals > 0 && rate.meanPeriodUs > 0.0;
            const bool spread = period && rate.intervals > 1;
            m_Rows.push_back({well.WellLabel, dose, std::to_string(well.FPfastDetectionTimes.size()),
                              number(period, rate.meanPeriodUs / 1000.0),
                              number(spread, rate.sdPeriodUs / 1000.0), number(spread, rate.cvPercent),
                              number(period, rate.rateBpm), number(rate.qtUs > 0.0, rate.qtUs / 1000.0),
                              number(rate.hasQT, rate.qtcFridericiaUs / 1000.0),
                              number(rate.hasQT, rate.qtcBazettUs / 1000.0)});
        }
    }
    m_RowCount = static_cast<int32_t>(m_Rows.size());
}

bool CReportDSRateEndpoints::GetValue(const std::string& field, CFrValue& value)
{
    if (m_Row < 0 || m_Row >= m_RowCount)
        return true;
    for (size_t i = 0; i < m_Names.size(); ++i)
        if (m_Names[i] == field) {
            value = m_Rows[m_Row][i];
            break;
        }
    return true;
}

CReportDSWellTraces::CReportDSWellTraces(int32_t sampleCount)
{
    m_Fields = "Time";
    // The row count is fixed here, whatever wells are added later.
    m_RowCount = sampleCount;
}

void CReportDSWellTraces::AddRecording(const CResultsWell& well)
{
    const std::string dose = DoseToString(well.Dose);
    m_Fields += "\n" + dose;
    // The dose text is both the field name and the map key.
    m_Wells[dose] = well;
}

bool CReportDSWellTraces::GetValue(const std::string& field, CFrValue& value)
{
    if (m_Wells.empty() || m_Row < 0)
        return true;
    const unsigned int row = static_cast<unsigned int>(m_Row);
    if (field == "Time") {
        // The map's first entry is the dose text that sorts first.
        const CResultsWell& first = m_Wells.begin()->second;
        // Rows past a well's sample count leave the cell unset, both for Time and for each dose
        // column below.
        if (row < first.GetAveSamples())
            value = static_cast<double>(first.GetAveTimeStamp(row)) / 1000.0;
        return true;
    }
    const auto well = m_Wells.find(field);
    if (well != m_Wells.end() && row < well->second.GetAveSamples())
        value = well->second.GetAveVoltage(row) * 1000000.0;
    return true;
}

int32_t CReportEvt::OnGetValue(const std::string& field, CFrValue& value)
{
    // Each adapter method maps the data set's true to 0 and false to kFailure, which ReadAll
    // reports as an error.
    return m_DataSet->GetValue(field, value) ? 0 : kFailure;
}

int32_t CReportEvt::OnCheckEOF(bool& eof)
{
    // Reaching the end of the data is never a failure.
    eof = m_DataSet->Eof();
    return 0;
}

int32_t CReportEvt::OnFirst()
{
    return m_DataSet->First() ? 0 : kFailure;
}

int32_t CReportEvt::OnNext()
{
    return m_DataSet->Next() ? 0 : kFailure;
}

int32_t CReportEvt::OnPrior()
{
    return m_DataSet->Prior() ? 0 : kFailure;
}
