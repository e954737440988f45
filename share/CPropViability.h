#pragma once

#include "CPvProperty.h"

#include <cstdint>
#include <string>
#include <vector>

// The viability test applied to the wells before the compound tests.
class CPropViability : public CPvProperty
{
public:
    // The element the record is saved as.
    static constexpr const char* Element = "PropertyViability";

    bool GetApplyViabilityTest() const { return m_ApplyViabilityTest; }
    void SetApplyViabilityTest(bool apply) { m_ApplyViabilityTest = apply; }
    bool GetAnalyzeHeartRate() const { return m_AnalyzeHeartRate; }
    void SetAnalyzeHeartRate(bool analyze) { m_AnalyzeHeartRate = analyze; }
    bool GetApplyMinimumWellsPerCompound() const { return m_ApplyMinimumWellsPerCompound; }
    void SetApplyMinimumWellsPerCompound(bool apply) { m_ApplyMinimumWellsPerCompound = apply; }
    uint64_t GetDose() const { return m_Dose; }
    void SetDose(uint64_t picomolar) { m_Dose = picomolar; }
    double GetFMin() const { return m_FMin; }
    void SetFMin(double hertz) { m_FMin = hertz; }
    double GetFMax() const { return m_FMax; }
    void SetFMax(double hertz) { m_FMax = hertz; }
    int64_t GetRecordTime() const { return m_RecordTime; }
    void SetRecordTime(int64_t microseconds) { m_RecordTime = microseconds; }

    // The dose as a one-entry list of its display text ("10nM").
    std::vector<std::string> GetDoseTexts() const;

    void Save(CXMLArchive& ar) const override;
    void Load(CXMLArchive& ar) override;

private:
    bool m_ApplyViabilityTest = false;
    bool m_AnalyzeHeartRate = true;
    bool m_ApplyMinimumWellsPerCompound = false;
    uint64_t m_Dose = 0;             // pM
    double m_FMin = 0.5;             // Hz, lowest accepted beat rate
    double m_FMax = 4.0;             // Hz, highest accepted beat rate
    int64_t m_RecordTime = 10000000; // us
};
