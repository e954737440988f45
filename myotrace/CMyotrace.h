#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "CFPCalculator.h"
#include "CNotifyResult.h"
#include "MyotraceExport.h"

class CToolBoxCont;

// The analysis engine. Online: declare channels, set each channel's signal,
// detector and averager, then feed blocks of raw AD samples; Na peaks
// (CResFPfast) and running averages (CResFPAve) come back through the data
// handler before NewRawData returns. Offline: the stateless measurements.
//
// Times are signed 64-bit in the unit of the sample interval (microseconds in
// Corvane); after a Reset the n-th sample of a channel has the time n * interval.
// Calls for channels that were not declared are ignored.
//
// Not thread-safe: drive one engine from one thread at a time. The data
// handler must not call back into the engine's set-up, Reset or NewRawData.
class MYOTRACE_API CMyotrace
{
public:
    // The result reference is valid only during the call.
    using DataHandler = void (*)(void* userData, const CNotifyResult& result);

    CMyotrace();
    CMyotrace(const CMyotrace&) = delete;
    CMyotrace& operator=(const CMyotrace&) = delete;
    virtual ~CMyotrace();

    void SetDataHandler(DataHandler handler, void* userData);
    // Declares every ID not declared yet; declared channels keep their state.
    void SetChannels(std::vector<int> channels);
    // Interval (time unit per sample), AD zero and volts per AD step. Allocates
    // the channel's 60 s ring and resets it. Must precede the detector set-up.
    void SetSignal(int channel, int64_t interval, uint16_t adZero, double adFactor);
    // Fixed threshold: a fall of more than amplitude (volts; negative for a
    // fall) within riseTimeMax. riseTimeMin has no effect. A riseTimeMax shorter
    // than one sample interval (or a set-up before SetSignal) disables detection.
    void SetFPfastDetector(int channel, double amplitude, int64_t riseTimeMin, int64_t riseTimeMax,
                           int64_t deadTime);
    // Threshold learned from the first autoAdjustTime of signal: autoAdjustFactor
    // times the noise's standard deviation. riseTimeMin has no effect.
    void SetFPfastDetector(int channel, double autoAdjustFactor, int64_t autoAdjustTime, int64_t riseTimeMin,
                           int64_t riseTimeMax, int64_t deadTime);
    void SetFPAverager(int channel, int64_t prePeakTime, int64_t averageTime);
    // Also averages every detected beat from prePeakTime before its Na peak up
    // to prePeakTime before the next one, at most maxTime (0: not at all, the
    // default). Costs maxTime / interval sums per channel.
    void SetFPLongAverager(int channel, int64_t prePeakTime, int64_t maxTime);
    // One block of consecutive samples (not kept after the call).
    void NewRawData(int channel, const uint16_t* samples, int count);
    // New time base for every channel; all settings stay.
    void Reset();
    // The channel's average since the last Reset, in volts: the values of the
    // last CResFPAve sent for it, stored into average. Returns the number of
    // windows averaged; with none (also for an undeclared channel) it returns
    // 0 and leaves average as it was. A caller that keeps only the final
    // average takes it here once instead of at every beat.
    int GetFPAverage(int channel, std::vector<double>& average) const;
    // The channel's long average since the last Reset, in volts, on the time
    // axis of GetFPAverage and as long as its longest window: the last beat's
    // window runs to the newest sample. Returns the number of beats; with
    // none (or no long averager) 0 and average is empty. moreBeats (optional):
    // when the last beat's window is too short for the average, the average
    // with it over the samples it reaches, one beat more there (else empty).
    int GetFPLongAverage(int channel, std::vector<double>& average,
                         std::vector<double>* moreBeats = nullptr) const;
    // Passes a result to the data handler, if one is set.
    void OnNotifyResult(const CNotifyResult& result);

    std::vector<double> Normalize(double reference, const std::vector<double>& values) const;
    CFPmax FPmax(const std::vector<double>& v, int64_t dt, int64_t t0, int64_t begin, int64_t end) const;
    CFPfast FPfast(const std::vector<double>& v, int64_t dt, int64_t t0, enFPfastSlopeRange range) const;
    CAve Average(const std::vector<double>& values, int clipFactor) const;

private:
    CToolBoxCont* Find(int channel) const;

    void* m_userData = nullptr;
    DataHandler m_handler = nullptr;
    std::map<int, std::unique_ptr<CToolBoxCont>> m_channels;
    std::unique_ptr<CFPCalculator> m_calculator;
};
