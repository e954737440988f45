#pragma once

#include "CPvProperty.h"
#include "PvGlobal.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One quality check: a control compound with its doses and plate position,
// the wash timing, and the effect on one response that marks the plate as
// valid. Doses in pM, times in microseconds, effect values in percent.
class CQualityCheck
{
public:
    bool EnableQC = false;
    std::vector<int32_t> QCPerformed; // compound IDs
    std::string TaskName;
    std::string CompoundName;
    uint64_t CompoundDose = 0;
    uint64_t CompoundStockDose = 0;
    char CompoundPlateID = 'C';
    int32_t CompoundPlateCol = 0;
    std::vector<uint64_t> Series = {0, 0, 0};
    int64_t WashInWait = 0;
    int64_t RecordingTime = 0;
    int64_t WashOutWait = 0;
    int32_t WashOutCycles = 0;
    int32_t WashOutTroughID = 0;
    bool ApplyQC = false;
    enResponseType QCResponse = ResponseNotDefined;
    bool PerformCompoundQC = false;
    std::string CompoundQCEffect;     // "Enhancement" or "Suppression"
    std::string CompoundQCComparison; // "<" or ">"
    int32_t CompoundQCEffectValue = 0;
    bool PerformWashOutQC = false;
    std::string WashOutQCEffect;
    std::string WashOutQCComparison;
    int32_t WashOutQCEffectValue = 0;
};

// The quality checks run before and after the compound series, one per task
// (normally PreQC and PostQC).
class CPropQualityCheck : public CPvProperty
{
public:
    // The element the record is saved as.
    static constexpr const char* Element = "PropertyQualityCheck";

    // Replaces the map by an enabled PreQC and a disabled PostQC check.
    void SetDefaults();

    const std::map<enTask, CQualityCheck>& GetChecks() const { return m_Checks; }
    std::map<enTask, CQualityCheck>& GetChecks() { return m_Checks; }
    // Null when the task has no check.
    const CQualityCheck* GetCheck(enTask task) const;

    // The base form writes nothing; the record saves through the overload
    // below.
    using CPvProperty::Save;
    // With omitPerformed set, QCPerformed is written empty (Size 0).
    void Save(CXMLArchive& ar, bool omitPerformed) const;
    void Load(CXMLArchive& ar) override;

private:
    std::map<enTask, CQualityCheck> m_Checks;
};
