/*
 * Saves and loads the wash-in time in microseconds as the single child WashIn of
 * CPropWashIn::Element; a missing child keeps the current value.
 */
#include "CPropWashIn.h"

#include "XMLPersist.h"

namespace {

const char* const kElement = CPropWashIn::Element;

} // namespace

void CPropWashIn::Save(CXMLArchive& ar) const
{
    ar.BeginElement(kElement);
    XMLSaveValue(ar, "WashIn", m_WashIn);
    ar.EndElement();
}

void CPropWashIn::Load(CXMLArchive& ar)
{
    XMLLoadElement(ar, kElement, [&](const std::string& name) {
        if (name == "WashIn") {
            ar.ReadValue(m_WashIn);
        }
    });
}
