#pragma once

#include "CSynthCompound.h"
#include "CSynthSettings.h"
#include "CSynthWell.h"

#include <cstddef>
#include <vector>

// The synthetic plate: one compound applied to a list of wells over a dose
// series. Everything is drawn from the seed of the settings; the same settings
// give the same plate.
class CSynthPlate
{
public:
    CSynthPlate(const CSynthSettings& settings, const std::vector<CSynthWellPlan>& wells);

    const CSynthSettings& Settings() const { return m_settings; }
    const CSynthCompound& Compound() const { return m_compound; }
    size_t WellCount() const { return m_wells.size(); }
    const CSynthWell& Well(size_t index) const { return m_wells.at(index); }

private:
    CSynthSettings m_settings;
    CSynthCompound m_compound;
    std::vector<CSynthWell> m_wells;
};
