#include "CResponse.h"

void CResponse::Save(CXMLArchive& ar) const
{
    ar.BeginElement("Response");
    ar.BeginElement("Label").WriteValue(Label).EndElement();
    ar.BeginElement("Value").WriteValue(Value).EndElement();
    ar.EndElement();
}

void CResponse::Load(CXMLArchive& ar)
{
    while (ar.Next()) {
        const std::string& name = ar.GetName();
        if (ar.IsEndTag()) {
            if (name == "Response")
                break;
            continue;
        }
        if (name == "Label")
            ar.ReadValue(Label);
        else if (name == "Value")
            ar.ReadValue(Value);
    }
}
