#include "CToolBoxCont.h"

#include <algorithm>

#include "CMyotrace.h"
#include "CNotifyEvent.h"
#include "CNotifyResult.h"

CToolBoxCont::CToolBoxCont(CMyotrace* owner, int channel) : m_owner(owner), m_channel(channel)
{
    // The detector must see every block before the averager does, so that the
    // averager knows of the block's Na peaks when it reads the block.
    m_detector.Bind(this);
    m_averager.Bind(this);
    m_detector.SetChannelID(channel);
    m_averager.SetChannelID(channel);
}

void CToolBoxCont::SetSignal(int64_t interval, uint16_t adZero, double adFactor)
{
    m_interval = interval;
    m_adZero = adZero;
    m_adFactor = adFactor;
    m_ring.SetInterval(interval);
    m_detector.SetInterval(interval);
    m_averager.SetSignal(interval, adZero, adFactor);
    if (m_longAverager)
        m_longAverager->SetSignal(interval, adZero, adFactor);
}

void CToolBoxCont::SetFPfastDetector(double amplitude, int64_t /*riseTimeMin*/, int64_t riseTimeMax,
                                     int64_t deadTime)
{
    m_detector.SetFixed(amplitude, m_adFactor, riseTimeMax, deadTime);
}

void CToolBoxCont::SetFPfastDetector(double autoAdjustFactor, int64_t autoAdjustTime, int64_t /*riseTimeMin*/,
                                     int64_t riseTimeMax, int64_t deadTime)
{
    m_detector.SetAutoAdjust(autoAdjustFactor, autoAdjustTime, riseTimeMax, deadTime);
}

void CToolBoxCont::SetFPAverager(int64_t prePeakTime, int64_t averageTime)
{
    m_averager.SetWindow(prePeakTime, averageTime);
}

void CToolBoxCont::SetFPLongAverager(int64_t prePeakTime, int64_t maxTime)
{
    if (!m_longAverager) {
        if (maxTime <= 0)
            return;
        m_longAverager = std::make_unique<CFPLongAverager>();
        m_longAverager->Bind(this);
        m_longAverager->SetSignal(m_interval, m_adZero, m_adFactor);
    }
    m_longAverager->SetWindow(prePeakTime, std::max<int64_t>(maxTime, 0));
}

void CToolBoxCont::NewRawData(const uint16_t* samples, int count)
{
    if (!samples || count < 1)
        return;
    // The ring takes at most its capacity per block; a longer block goes in as
    // consecutive blocks of that size, which is what it means sample by sample.
    const int capacity = m_ring.GetCapacity();
    if (capacity < 1)
        return; // no signal set up: there is no time base to place samples on
    while (count > 0) {
        const int block = std::min(count, capacity);
        m_ring.Append(samples, block);
        Notify(CEvtNewRawData(m_ring, m_ring.GetFirstTime(), m_ring.GetLastTime()));
        samples += block;
        count -= block;
    }
}

void CToolBoxCont::Reset()
{
    m_ring.Reset();
    m_detector.Reset();
    m_averager.Reset();
    if (m_longAverager)
        m_longAverager->Reset();
}

void CToolBoxCont::NotifyResult(const CNotifyResult& result)
{
    if (const auto* peak = dynamic_cast<const CResFPfast*>(&result)) {
        Notify(CEvtFPfastDetected(peak->GetTime()));
        m_owner->OnNotifyResult(result);
    } else if (dynamic_cast<const CResFPAve*>(&result)) {
        m_owner->OnNotifyResult(result);
    }
}
