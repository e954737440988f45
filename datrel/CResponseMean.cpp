#include "CResponseMean.h"

void CResponseMean::Save(CXMLArchive& ar) const
{
    ar.BeginElement("Response");
    ar.BeginElement("Label").WriteValue(Label).EndElement();
    ar.BeginElement("normMean").WriteValue(normMean).EndElement();
    ar.BeginElement("normStdDev").WriteValue(normStdDev).EndElement();
    ar.BeginElement("Samples").WriteValue(Samples).EndElement();
    ar.EndElement();
}

void CResponseMean::Load(CXMLArchive& ar)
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
        else if (name == "normMean")
            ar.ReadValue(normMean);
        else if (name == "normStdDev")
            ar.ReadValue(normStdDev);
        else if (name == "Samples")
            ar.ReadValue(Samples);
    }
}
