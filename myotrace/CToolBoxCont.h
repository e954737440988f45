#pragma once

#include <cstdint>
#include <memory>

#include "CFPAverager.h"
#include "CFPLongAverager.h"
#include "CFPfastDetector.h"
#include "CSampleRing.h"
#include "CSubject.h"

class CMyotrace;

// One channel of the engine: its sample ring, its Na-peak detector (first
// observer) and its averager (second observer). Routes every result of the
// two to the owning engine.
class CToolBoxCont : public CSubject
{
public:
    // owner: not owned; receives every result.
    CToolBoxCont(CMyotrace* owner, int channel);
    ~CToolBoxCont() override = default;

    void SetSignal(int64_t interval, uint16_t adZero, double adFactor);
    void SetFPfastDetector(double amplitude, int64_t riseTimeMin, int64_t riseTimeMax, int64_t deadTime);
    void SetFPfastDetector(double autoAdjustFactor, int64_t autoAdjustTime, int64_t riseTimeMin,
                           int64_t riseTimeMax, int64_t deadTime);
    void SetFPAverager(int64_t prePeakTime, int64_t averageTime);
    // The long average of every beat (third observer, made on first use); a
    // maxTime of 0 turns it off.
    void SetFPLongAverager(int64_t prePeakTime, int64_t maxTime);
    // Appends the block to the ring and hands it to the detector, then the averager.
    void NewRawData(const uint16_t* samples, int count);
    void Reset();

    void NotifyResult(const CNotifyResult& result) override;

    int GetChID() const { return m_channel; }
    const CSampleRing& GetRing() const { return m_ring; }
    const CFPfastDetector& GetDetector() const { return m_detector; }
    const CFPAverager& GetAverager() const { return m_averager; }
    // Null until SetFPLongAverager was called.
    const CFPLongAverager* GetLongAverager() const { return m_longAverager.get(); }

private:
    CMyotrace* m_owner;
    CSampleRing m_ring;
    CFPfastDetector m_detector;
    CFPAverager m_averager;
    std::unique_ptr<CFPLongAverager> m_longAverager;
    int m_channel;
    uint16_t m_adZero = 0;
    double m_adFactor = 0.0;
    int64_t m_interval = 0;
};
