/*
 * Stores the quality checks that run before and after the compound series, keyed by task in a map,
 * and moves them to and from the XML archive. SetDefaults fills the map from DefaultCheck, with
 * extra response rules for the PreQC task. Save writes a "QualityChecks" list with one "QC"
 * element per map entry through SaveCheck, and Load rebuilds the map from such a list through
 * LoadCheck. Each loaded check is filed under the task parsed from its own TaskName text, so the
 * key always comes from the saved data.
 */
#include "CPropQualityCheck.h"

#include "XMLPersist.h"

namespace {

const char* const kElement = CPropQualityCheck::Element;

// Builds the common part of a default check. The task's name is stored as text, because LoadCheck
// and Load key the check by that text. The Series holds three doses in pM, with a single non-zero
// middle dose of 1000000.
CQualityCheck DefaultCheck(enTask task, bool enabled, int32_t plateColumn)
{
    CQualityCheck check;
    check.EnableQC = enabled;
    check.TaskName = TaskToString(task);
    check.CompoundDose = 1000000; // 1 uM
    check.Series = {0, 1000000, 0};
    check.CompoundStockDose = 10000000; // 10 uM
    check.CompoundPlateID = 'C';
    check.CompoundPlateCol = plateColumn;
    return check;
}

// Writes one check as a "QC" element. omitPerformed exists so that a template can be stored
// without the compound IDs already checked.
void SaveCheck(CXMLArchive& ar, const CQualityCheck& check, bool omitPerformed)
{
    ar.BeginElement("QC");
    XMLSaveValue(ar, "TaskName", check.TaskName);
    XMLSaveValue(ar, "EnableQC", check.EnableQC);
    // A temporary empty vector stands in for the list, so the element is still written, only with
    // no entries.
    XMLSaveValueList(ar, "QCPerformed", "CompoundID",
                     omitPerformed ? std::vector<int32_t>() : check.QCPerformed);
    XMLSaveValue(ar, "CompoundName", check.CompoundName);
    XMLSaveValue(ar, "CompoundDose", check.CompoundDose);
    XMLSaveValueList(ar, "Series", "Dose", check.Series);
    XMLSaveValue(ar, "CompoundStockDose", check.CompoundStockDose);
    // The plate letter is written as a one-character string, and LoadCheck reads back its first
    // character.
    XMLSaveValue(ar, "CompoundPlateID", std::string(1, check.CompoundPlateID));
    XMLSaveValue(ar, "CompoundPlateCol", check.CompoundPlateCol);
    XMLSaveValue(ar, "WashInWait", check.WashInWait);
    XMLSaveValue(ar, "RecordingTime", check.RecordingTime);
    XMLSaveValue(ar, "WashOutCycles", check.WashOutCycles);
    XMLSaveValue(ar, "WashOutTroughID", check.WashOutTroughID);
    XMLSaveValue(ar, "WashOutWait", check.WashOutWait);
    XMLSaveValue(ar, "ApplyQC", check.ApplyQC);
    // The response is saved as its text name and mapped back by StringToResponseType on load.
    XMLSaveValue(ar, "QCResponse", ResponseTypeToString(check.QCResponse));
    XMLSaveValue(ar, "PerformCompoundQC", check.PerformCompoundQC);
    XMLSaveValue(ar, "CompoundQCEffect", check.CompoundQCEffect);
    XMLSaveValue(ar, "CompoundQCComparison", check.CompoundQCComparison);
    XMLSaveValue(ar, "CompoundQCEffectValue", check.CompoundQCEffectValue);
    XMLSaveValue(ar, "PerformWashOutQC", check.PerformWashOutQC);
    XMLSaveValue(ar, "WashOutQCEffect", check.WashOutQCEffect);
    XMLSaveValue(ar, "WashOutQCComparison", check.WashOutQCComparison);
    XMLSaveValue(ar, "WashOutQCEffectValue", check.WashOutQCEffectValue);
    ar.EndElement();
}

// Reads the children of one "QC" element by name, in any order. Unknown names are ignored, and
// fields missing from the file keep whatever value `check` held before the call.
void LoadCheck(CXMLArchive& ar, CQualityCheck& check)
{
    XMLLoadElement(ar, "QC", [&](const std::string& name) {
        if (name == "TaskName") {
            ar.ReadValue(check.TaskName);
        } else if (name == "EnableQC") {
            ar.ReadValue(check.EnableQC);
        } else if (name == "QCPerformed") {
            XMLLoadNamedValues(ar, "CompoundID", check.QCPerformed);
        } else if (name == "CompoundName") {
            ar.ReadValue(check.CompoundName);
        } else if (name == "CompoundDose") {
            ar.ReadValue(check.CompoundDose);
        } else if (name == "Series") {
            XMLLoadNamedValues(ar, "Dose", check.Series);
        } else if (name == "CompoundStockDose") {
            ar.ReadValue(check.CompoundStockDose);
        } else if (name == "CompoundPlateID") {
            // A failed read leaves the previous plate letter in place.
            std::string text;
            if (ar.ReadValue(text)) {
                // A blank letter is written as a blank and read back as empty text.
                check.CompoundPlateID = text.empty() ? ' ' : text.front();
            }
        } else if (name == "CompoundPlateCol") {
            ar.ReadValue(check.CompoundPlateCol);
        } else if (name == "WashInWait") {
            ar.ReadValue(check.WashInWait);
        } else if (name == "RecordingTime") {
            ar.ReadValue(check.RecordingTime);
        } else if (name == "WashOutCycles") {
            ar.ReadValue(check.WashOutCycles);
        } else if (name == "WashOutTroughID") {
            ar.ReadValue(check.WashOutTroughID);
        } else if (name == "WashOutWait") {
            ar.ReadValue(check.WashOutWait);
        } else if (name == "ApplyQC") {
            ar.ReadValue(check.ApplyQC);
        } else if (name == "QCResponse") {
            std::string text;
            if (ar.ReadValue(text)) {
                check.QCResponse = StringToResponseType(text);
            }
        } else if (name == "PerformCompoundQC") {
            ar.ReadValue(check.PerformCompoundQC);
        } else if (name == "CompoundQCEffect") {
            ar.ReadValue(check.CompoundQCEffect);
        } else if (name == "CompoundQCComparison") {
            ar.ReadValue(check.CompoundQCComparison);
        } else if (name == "CompoundQCEffectValue") {
            ar.ReadValue(check.CompoundQCEffectValue);
        } else if (name == "PerformWashOutQC") {
            ar.ReadValue(check.PerformWashOutQC);
        } else if (name == "WashOutQCEffect") {
            ar.ReadValue(check.WashOutQCEffect);
        } else if (name == "WashOutQCComparison") {
            ar.ReadValue(check.WashOutQCComparison);
        } else if (name == "WashOutQCEffectValue") {
            ar.ReadValue(check.WashOutQCEffectValue);
        }
    });
}

} // namespace

// The map is cleared first, so any check of another task disappears. PreQC is enabled in plate
// column 1. It passes when the QT interval shows an enhancement above 200 percent, and its
// wash-out rule is switched off.
void CPropQualityCheck::SetDefaults()
{
    m_Checks.clear();

    CQualityCheck pre = DefaultCheck(TaskPreQC, true, 1);
    pre.QCResponse = ResponseQTInterval;
    pre.PerformCompoundQC = true;
    pre.CompoundQCEffect = "Enhancement";
    pre.CompoundQCComparison = ">";
    pre.CompoundQCEffectValue = 200;
    pre.PerformWashOutQC = false;
    pre.WashOutQCEffect = "Enhancement";
    pre.WashOutQCComparison = "<";
    pre.WashOutQCEffectValue = 100;
    m_Checks[TaskPreQC] = pre;

    // PostQC keeps the class defaults for its response rules: ResponseNotDefined and both QC flags
    // false.
    m_Checks[TaskPostQC] = DefaultCheck(TaskPostQC, false, 2);
}

// The pointer aims into the map. It stays valid until that entry is erased, for example by the
// clear in SetDefaults or Load.
const CQualityCheck* CPropQualityCheck::GetCheck(enTask task) const
{
    const auto it = m_Checks.find(task);
    return it == m_Checks.end() ? nullptr : &it->second;
}

void CPropQualityCheck::Save(CXMLArchive& ar, bool omitPerformed) const
{
    ar.BeginElement(kElement);
    // Size is the number of map entries. std::map iterates in key order, so the checks are written
    // in enTask order.
    ar.BeginElement("QualityChecks").AddAttribute("Size").WriteValue(static_cast<int>(m_Checks.size()));
    for (const auto& entry : m_Checks) {
        SaveCheck(ar, entry.second, omitPerformed);
    }
    ar.EndElement();
    ar.EndElement();
}

// The map is touched only when a "QualityChecks" child carrying a Size attribute is found. A file
// without one leaves the current checks as they are.
void CPropQualityCheck::Load(CXMLArchive& ar)
{
    XMLLoadElement(ar, kElement, [&](const std::string& name) {
        if (name != "QualityChecks") {
            return;
        }
        int size = 0;
        if (!ar.ReadAttribute("Size", size)) {
            return; // not the list
        }
        // Size only signals a list. The entries actually present decide what is loaded, not the
        // number in Size.
        m_Checks.clear();
        XMLLoadList(ar, [&](int) {
            if (ar.GetName() != "QC") {
                return;
            }
            CQualityCheck check;
            LoadCheck(ar, check);
            // Two entries with the same TaskName go into one slot, so the later one wins. A name
            // that StringToTask does not recognise is filed under whatever task that function
            // returns.
            m_Checks[StringToTask(check.TaskName)] = check;
        });
    });
}
