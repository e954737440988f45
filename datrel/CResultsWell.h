#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "CResponse.h"
#include "CXMLArchive.h"
#include "PvGlobal.h"

// Selects one of a well's two response maps: 1 the normalized responses, any
// other value the responses themselves.
enum enValueType : int {
    ValueResponse = 0,
    ValueNormalized = 1,
};

// Everything the analysis produces for one well in one recording.
// Times are microseconds, doses picomolar, amplitudes volts; the average is in
// volts, one value per sample, its first sample lying AverageTick after the
// start of the averaging window.
class CResultsWell
{
public:
    CResultsWell() = default;
    // Average becomes sampleCount zeros; every other member not named is zero or empty.
    CResultsWell(uint64_t dose, const std::string& label, unsigned long sampleCount, int64_t tick,
                 int64_t preFPfastTime);

    std::string WellLabel;
    uint64_t Dose = 0;
    int64_t AveragePreFPfastTime = 0;
    std::vector<int64_t> FPfastDetectionTimes;
    unsigned int AverageCount = 0; // FPs averaged; 0 means no average
    std::vector<double> Average;
    int64_t AverageTick = 0;
    bool FPfastDetected = false; // the FPfast members below are valid
    double FPfastMaxAmp = 0.0;
    double FPfastMinAmp = 0.0;
    int64_t FPfastMaxAmpTimeStamp = 0;
    int64_t FPfastMinAmpTimeStamp = 0;
    double FPfastSlopeX0 = 0.0;
    double FPfastSlopeY0 = 0.0;
    double FPfastSlopeX1 = 0.0;
    double FPfastSlopeY1 = 0.0;
    enFPmaxType FPmaxType = FPmaxUndefined;
    std::map<enResponseType, CResponse> Responses;
    std::map<enResponseType, CResponse> NormalizedResponses;

    void SetResults(enResponseType type, int valueType, double value);
    // 0.0 when the selected map has no entry of that type.
    double GetResults(enResponseType type, int valueType) const;
    bool ResultsExist(enResponseType type, int valueType) const;
    void ClearResponses();
    void ClearNormalizedResponses();

    bool AverageExist() const { return AverageCount != 0; }
    unsigned int GetAveSamples() const { return static_cast<unsigned int>(Average.size()); }
    // Average value i in volts; 0.0 outside 0 .. GetAveSamples() - 1.
    double GetAveVoltage(unsigned int i) const;
    // Time of sample i relative to the FPfast: (i + 1) * AverageTick - AveragePreFPfastTime.
    int64_t GetAveTimeStamp(unsigned int i) const;

    void Clear();

    // The well's part of a "Well" element; the recording writes the element
    // itself and its "WellID".
    void Save(CXMLArchive& ar) const;
    // Reads up to and including the "Well" end tag.
    void Load(CXMLArchive& ar);

private:
    std::map<enResponseType, CResponse>& Select(int valueType);
    const std::map<enResponseType, CResponse>& Select(int valueType) const;
};
