#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "CSubject.h"
#include "CWindowSums.h"

class CEvtNewRawData;
class CSampleRing;

// Averages one channel's FP over every detected beat, each from pre-peak time
// before its Na peak up to pre-peak time before the next Na peak, at most
// maxTime long. Unlike CFPAverager it has no block rule (a beat inside another
// beat's window is taken too) and its window follows the beat interval, so a
// T wave beyond a short averaging window is still seen and the next beat never
// enters.
//
// The average is as long as the shortest window (not counting windows shorter
// than half the median: a spurious double detection), so that its samples
// hold the same beats: where beats dropped out, the mean would step by the
// differences of their baselines. The window of the last beat, which no next
// beat has closed, is read from the ring when the average is asked for, up to
// the ring's newest sample (the end of the recording), and taken only when it
// is that long. Memory: one array of maxTime / interval sums and the
// length of each window. Observer of its channel's container, attached after
// the detector; sends no results.
class CFPLongAverager : public CObserver
{
public:
    void SetSignal(int64_t interval, uint16_t adZero, double adFactor);
    // A maxTime of 0 (or below one interval) keeps nothing.
    void SetWindow(int64_t prePeakTime, int64_t maxTime);
    void Reset();

    void OnNotify(const CNotifyEvent& event) override;

    // The average in volts, sample i at i * interval - pre-peak time from the
    // Na peak (empty with no beat); ring: the channel's, for the open last
    // window. Returns the number of beats averaged. moreBeats (optional): when
    // the open last window is too short for the average, the average with it
    // over the samples it reaches (one beat more there; else empty).
    int ConvertTo(const CSampleRing& ring, std::vector<double>& volts,
                  std::vector<double>* moreBeats = nullptr) const;

private:
    void Resize();
    void OnRawData(const CEvtNewRawData& event);
    // The average's length in samples without the open window (0 with no window closed).
    size_t Length() const;
    // Adds the samples of [start, end) (times; end exclusive) to the sums when the ring
    // still holds them.
    void AddWindow(const CSampleRing& ring, int64_t start, int64_t end);
    // The open window's samples held by the ring, at most the longest window.
    size_t OpenLength(const CSampleRing& ring) const;

    bool m_open = false;
    int64_t m_openStart = 0; // the open window's first sample time
    int64_t m_prePeakTime = 0;
    int64_t m_maxTime = 0;
    int64_t m_interval = 0;
    uint16_t m_adZero = 0;
    double m_adFactor = 0.0;
    // Na peaks detected in the block not yet read: the detector sees a block first.
    std::vector<int64_t> m_peaks;
    CWindowSums m_sums;            // per-sample sums of raw AD values
    std::vector<size_t> m_lengths; // the completed windows' lengths, samples
};
