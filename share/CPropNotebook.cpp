/*
 * Writes the eleven notebook entries of an experiment as children of "PropertyNotebook" and reads
 * them back by name. Save writes them in a fixed order. Load accepts any order, ignores unknown
 * names, and leaves fields whose elements are missing as they were.
 */
#include "CPropNotebook.h"

#include "XMLPersist.h"

namespace {

const char* const kElement = CPropNotebook::Element;

} // namespace

void CPropNotebook::Save(CXMLArchive& ar) const
{
    ar.BeginElement(kElement);
    XMLSaveValue(ar, "ExperimentID", m_ExperimentID);
    XMLSaveValue(ar, "FileName", m_FileName);
    XMLSaveValue(ar, "Director", m_Director);
    XMLSaveValue(ar, "Scientist", m_Scientist);
    XMLSaveValue(ar, "Operator", m_Operator);
    XMLSaveValue(ar, "Department", m_Department);
    XMLSaveValue(ar, "Company", m_Company);
    XMLSaveValue(ar, "StudyDesignator", m_StudyDesignator);
    XMLSaveValue(ar, "Species", m_Species);
    XMLSaveValue(ar, "Age", m_Age);
    XMLSaveValue(ar, "Comment", m_Comment);
    ar.EndElement();
}

void CPropNotebook::Load(CXMLArchive& ar)
{
    // Each name here must match the one Save writes; a field whose name differs would not come
    // back on a round trip.
    XMLLoadElement(ar, kElement, [&](const std::string& name) {
        if (name == "ExperimentID") {
            ar.ReadValue(m_ExperimentID);
        } else if (name == "FileName") {
            ar.ReadValue(m_FileName);
        } else if (name == "Director") {
            ar.ReadValue(m_Director);
        } else if (name == "Scientist") {
            ar.ReadValue(m_Scientist);
        } else if (name == "Operator") {
            ar.ReadValue(m_Operator);
        } else if (name == "Department") {
            ar.ReadValue(m_Department);
        } else if (name == "Company") {
            ar.ReadValue(m_Company);
        } else if (name == "StudyDesignator") {
            ar.ReadValue(m_StudyDesignator);
        } else if (name == "Species") {
            ar.ReadValue(m_Species);
        } else if (name == "Age") {
            ar.ReadValue(m_Age);
        } else if (name == "Comment") {
            ar.ReadValue(m_Comment);
        }
    });
}
