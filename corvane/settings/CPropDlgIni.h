#pragma once

#include <string>
#include <vector>

#include "CPvProperty.h"

// The fixed choice lists of the dialogs and plot views. Every entry is a text
// that the unit conversions of PvGlobal parse and, for the stored values,
// produce again, because dialogs select the current value by exact text
// comparison. Never written to a file.
class CPropDlgIni : public CPvProperty
{
public:
    using StringList = std::vector<std::string>;

    // Fills every list; the lists do not depend on the system mode.
    void Fill(int systemMode);

    StringList GetFPfastAmplitudeList() const { return m_FPfastAmplitude; }
    StringList GetAutoAdjustFactorList() const { return m_AutoAdjustFactor; }
    StringList GetRiseTimeMinList() const { return m_RiseTimeMin; }
    StringList GetRiseTimeMaxList() const { return m_RiseTimeMax; }
    StringList GetPreFPfastTimeList() const { return m_PreFPfastTime; }
    StringList GetFPAverageTimeList() const { return m_FPAverageTime; }
    StringList GetTimeWindowList() const { return m_TimeWindow; }
    StringList GetVoltageRangeList() const { return m_VoltageRange; }
    StringList GetNaPlotTimeAxisList() const { return m_NaPlotTimeAxis; }
    StringList GetIntervalPlotVoltageAxisList() const { return m_IntervalPlotVoltageAxis; }

private:
    StringList m_FPfastAmplitude;
    StringList m_AutoAdjustFactor;
    StringList m_RiseTimeMin;
    StringList m_RiseTimeMax;
    StringList m_PreFPfastTime;
    StringList m_FPAverageTime;
    StringList m_TimeWindow;
    StringList m_VoltageRange;
    StringList m_NaPlotTimeAxis;
    StringList m_IntervalPlotVoltageAxis;
};
