#pragma once

#include <cstdint>
#include <vector>

#include "CSubject.h"

class CEvtNewRawData;
class CSampleRing;

// Finds the Na peak of every beat in one channel: the signal must fall by more
// than the threshold (in AD steps, negative for a fall) within the maximum rise
// time, then the fall is followed to its bottom. The threshold is fixed or
// learned once from the signal's noise. Times are in the unit of the sample
// interval. First observer of its channel's container.
class CFPfastDetector : public CObserver
{
public:
    void SetChannelID(int channel) { m_channel = channel; }
    void SetInterval(int64_t interval) { m_interval = interval; }
    // Fixed threshold: amplitude (volts) / adFactor (volts per AD step), truncated.
    void SetFixed(double amplitude, double adFactor, int64_t riseTimeMax, int64_t deadTime);
    // Threshold learned from the first autoAdjustTime of signal: factor times the
    // standard deviation of the samples (clipped at 3 sd).
    void SetAutoAdjust(double factor, int64_t autoAdjustTime, int64_t riseTimeMax, int64_t deadTime);
    // Back to armed with an empty history; keeps the threshold and any pending learning.
    void Reset();

    void OnNotify(const CNotifyEvent& event) override;

    int GetThreshold() const { return m_threshold; }
    bool IsLearning() const { return m_autoAdjustPending; }

private:
    void SetWindow(int64_t riseTimeMax, int64_t deadTime);
    void Learn(const CEvtNewRawData& event);
    void Detect(const CEvtNewRawData& event);
    // Trigger and search step for the sample at t (outside the dead time).
    void Evaluate(const CSampleRing& ring, int64_t t, uint16_t current, int difference);
    void Emit();
    // The first k in [from, end) whose window sum samples[k] - samples[k -
    // window] lies below the threshold, or end; samples[from - window] must exist.
    static int NextCandidate(const uint16_t* samples, int from, int end, int window, int threshold);

    int m_channel = -1;
    bool m_autoAdjustPending = false;
    int64_t m_autoAdjustTime = 0;
    int64_t m_learnedTime = 0;
    double m_autoAdjustFactor = 0.0;
    std::vector<uint16_t> m_learning; // raw values; their clipped average is the same as of doubles
    int m_threshold = 0;
    int m_window = 0;
    int64_t m_deadTime = 0;
    int64_t m_lastDetection = 0;
    int m_triggerDifference = 0;
    int64_t m_peakTime = 0;
    uint16_t m_peakValue = 0;
    bool m_armed = true;
    bool m_searching = false;
    std::vector<int> m_differences; // the last window sample-to-sample differences
    int m_differenceSum = 0;        // always the sum of m_differences
    int m_validDifferences = 0;     // differences held that came from the signal, up to the window
    int m_ringPos = 0;
    int64_t m_interval = 0;
};
