#pragma once

#include <cstdint>
#include <vector>

#include "CSubject.h"
#include "CWindowSums.h"

class CEvtNewRawData;

// Averages one channel's FP over a window around every Na peak that arrives
// while no window is open: the window starts pre-peak time before the peak and
// holds average time / interval samples. After each completed window it sends
// the running average of all windows since the last reset, in volts. Second
// observer of its channel's container.
//
// The sums hold completed windows only (the open one is kept apart), so the
// average of the last completed window stays available until the next reset;
// it is converted to volts only when asked for.
class CFPAverager : public CObserver
{
public:
    void SetChannelID(int channel) { m_channel = channel; }
    // Sizes the sums when the interval is known.
    void SetSignal(int64_t interval, uint16_t adZero, double adFactor);
    // Sizes the sums when the interval is known.
    void SetWindow(int64_t prePeakTime, int64_t averageTime);
    // Back to idle with zero sums and count.
    void Reset();

    void OnNotify(const CNotifyEvent& event) override;

    // The number of windows averaged since the last reset, and their average
    // in volts (empty with none): the values of the last CResFPAve sent.
    int GetCount() const { return m_count; }
    const std::vector<double>& GetVolts() const;
    // The same values written into volts (for a count above 0), without the
    // averager keeping a copy.
    void ConvertTo(std::vector<double>& volts) const;

private:
    void Resize();
    void OnPeak(int64_t time);
    void OnRawData(const CEvtNewRawData& event);
    static const std::vector<double>& VoltsOf(const void* averager);

    int m_channel = -1;
    bool m_collecting = false;
    int64_t m_windowStart = 0;
    int64_t m_windowEnd = 0;
    int64_t m_prePeakTime = 0;
    int64_t m_averageTime = 0;
    int m_count = 0;
    int m_index = 0;

    CWindowSums m_sums;             // the completed windows' raw AD values per sample
    std::vector<uint16_t> m_window; // the open window's samples so far (m_index of them)
    // The average in volts of m_voltsCount windows, converted with the AD zero
    // and factor in force when the last window completed.
    mutable std::vector<double> m_volts;
    mutable int m_voltsCount = 0;
    uint16_t m_voltsZero = 0;
    double m_voltsFactor = 0.0;
    int64_t m_interval = 0;
    uint16_t m_adZero = 0;
    double m_adFactor = 0.0;
};
