/*
 * Writes a response as a "Response" element with "Label" and "Value" children. Reads it back
 * through XMLLoadElement with a lambda that fills the matching member and ignores any other child
 * name.
 */
#include "CResponse.h"

#include "XMLPersist.h"

void CResponse::Save(CXMLArchive& ar) const
{
    ar.BeginElement("Response");
    ar.BeginElement("Label").WriteValue(Label).EndElement();
    ar.BeginElement("Value").WriteValue(Value).EndElement();
    ar.EndElement();
}

void CResponse::Load(CXMLArchive& ar)
{
    XMLLoadElement(ar, "Response", [&](const std::string& name) {
        if (name == "Label")
            ar.ReadValue(Label);
        else if (name == "Value")
            ar.ReadValue(Value);
    });
}
