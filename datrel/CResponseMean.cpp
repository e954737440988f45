/*
 * Writes a compound-level mean as a "Response" element with "Label", "normMean", "normStdDev" and
 * "Samples" children. The element name is the same one CResponse uses, so which class reads it
 * depends only on where it sits in the document.
 */
#include "CResponseMean.h"

#include "XMLPersist.h"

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
    // The lambda assigns a member only when its child is present, so any field missing from the
    // document keeps the value it had before Load.
    XMLLoadElement(ar, "Response", [&](const std::string& name) {
        if (name == "Label")
            ar.ReadValue(Label);
        else if (name == "normMean")
            ar.ReadValue(normMean);
        else if (name == "normStdDev")
            ar.ReadValue(normStdDev);
        else if (name == "Samples")
            ar.ReadValue(Samples);
    });
}
