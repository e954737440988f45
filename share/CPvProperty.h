#pragma once

#include "CXMLArchive.h"

// Common base of all property records. A record is a value type: it is
// copied, assigned and destroyed through its own type, so the base has no
// virtual destructor (the protected one keeps a record from being deleted
// through a base pointer). Code handed a CPvProperty finds the concrete
// record with dynamic_cast.
class CPvProperty
{
public:
    // Writes the record as one element of an open archive.
    virtual void Save(CXMLArchive& ar) const { (void)ar; }
    // Reads the record from an archive positioned at the record's element.
    virtual void Load(CXMLArchive& ar) { (void)ar; }

protected:
    CPvProperty() = default;
    CPvProperty(const CPvProperty&) = default;
    CPvProperty& operator=(const CPvProperty&) = default;
    ~CPvProperty() = default;
};
