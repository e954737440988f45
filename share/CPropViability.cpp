/*
 * Saves and loads the viability test settings as CPropViability::Element, with one child per field
 * under the same name in both directions. The handler does nothing for other names. A missing
 * child leaves its field at its current value, so the header's defaults survive a partial file.
 * GetDoseTexts formats the single dose with DoseToString.
 */
#include "CPropViability.h"

#include "PvGlobal.h"
#include "XMLPersist.h"

namespace {

const char* const kElement = CPropViability::Element;

} // namespace

std::vector<std::string> CPropViability::GetDoseTexts() const
{
    // The list always holds exactly one entry, even when the dose is 0.
    return {DoseToString(m_Dose)};
}

void CPropViability::Save(CXMLArchive& ar) const
{
    ar.BeginElement(kElement);
    XMLSaveValue(ar, "ApplyViabilityTest", m_ApplyViabilityTest);
    XMLSaveValue(ar, "AnalyzeHeartRate", m_AnalyzeHeartRate);
    XMLSaveValue(ar, "ApplyMinimumWellsPerCompound", m_ApplyMinimumWellsPerCompound);
    // The dose is written in pM as an unsigned 64-bit value.
    XMLSaveValue(ar, "Dose", m_Dose);
    XMLSaveValue(ar, "FMin", m_FMin);
    XMLSaveValue(ar, "FMax", m_FMax);
    XMLSaveValue(ar, "RecordTime", m_RecordTime);
    ar.EndElement();
}

void CPropViability::Load(CXMLArchive& ar)
{
    XMLLoadElement(ar, kElement, [&](const std::string& name) {
        if (name == "ApplyViabilityTest") {
            ar.ReadValue(m_ApplyViabilityTest);
        } else if (name == "AnalyzeHeartRate") {
            ar.ReadValue(m_AnalyzeHeartRate);
        } else if (name == "ApplyMinimumWellsPerCompound") {
            ar.ReadValue(m_ApplyMinimumWellsPerCompound);
        } else if (name == "Dose") {
            ar.ReadValue(m_Dose);
        } else if (name == "FMin") {
            ar.ReadValue(m_FMin);
        } else if (name == "FMax") {
            ar.ReadValue(m_FMax);
        } else if (name == "RecordTime") {
            ar.ReadValue(m_RecordTime);
        }
    });
}
