#pragma once

#include "CPvProperty.h"

#include <cstdint>

// The wash-in time of an experiment.
class CPropWashIn : public CPvProperty
{
public:
    // The element the record is saved as.
    static constexpr const char* Element = "PropertyWashIn";

    // Wash-in of 10 s.
    void SetDefaults() { m_WashIn = 10000000; }

    int64_t GetWashIn() const { return m_WashIn; }
    void SetWashIn(int64_t microseconds) { m_WashIn = microseconds; }

    void Save(CXMLArchive& ar) const override;
    void Load(CXMLArchive& ar) override;

private:
    int64_t m_WashIn = 0; // us
};
