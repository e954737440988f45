#include "CPropResultsExport.h"

#include "XMLPersist.h"

namespace {

const char* const kElement = "PropResultsExport";

} // namespace

void CPropResultsExport::Save(CXMLArchive& ar) const
{
    ar.BeginElement(kElement);
    ar.EndElement();
}

void CPropResultsExport::Load(CXMLArchive& ar)
{
    // Nothing is read: the loop only moves past the element, which is
    // normally the empty "<PropResultsExport/>".
    XMLLoadElement(ar, kElement, [](const std::string&) {});
}
