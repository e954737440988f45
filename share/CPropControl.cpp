/*
 * Writes and reads the "PropertyControl" record: three modes stored as text names, plus the path
 * of the simulation data file. Load walks the element's children by name and ignores unknown ones.
 * A mode changes only when its text was read.
 */
#include "CPropControl.h"

#include "XMLPersist.h"

namespace {

const char* const kElement = CPropControl::Element;

} // namespace

void CPropControl::Save(CXMLArchive& ar) const
{
    ar.BeginElement(kElement);
    XMLSaveValue(ar, "TessaplexMode", SystemModeToString(m_TessaplexMode));
    XMLSaveValue(ar, "RobotMode", OperationModeToString(m_RobotMode));
    XMLSaveValue(ar, "DataAcqMode", OperationModeToString(m_DataAcqMode));
    XMLSaveValue(ar, "SimulationDataFile", m_SimulationDataFile);
    ar.EndElement();
}

void CPropControl::Load(CXMLArchive& ar)
{
    XMLLoadElement(ar, kElement, [&](const std::string& name) {
        // The text is declared inside the callback, so each child starts from an empty string and
        // no value carries over from the previous child.
        std::string text;
        if (name == "TessaplexMode") {
            if (ar.ReadValue(text)) {
                m_TessaplexMode = StringToSystemMode(text);
            }
        } else if (name == "RobotMode") {
            if (ar.ReadValue(text)) {
                m_RobotMode = StringToOperationMode(text);
            }
        } else if (name == "DataAcqMode") {
            if (ar.ReadValue(text)) {
                m_DataAcqMode = StringToOperationMode(text);
            }
        } else if (name == "SimulationDataFile") {
            ar.ReadValue(m_SimulationDataFile);
        }
    });
}
