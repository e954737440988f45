#include "CFPAverager.h"

#include <algorithm>

#include "CNotifyEvent.h"
#include "CNotifyResult.h"
#include "CSampleRing.h"

void CFPAverager::SetSignal(int64_t interval, uint16_t adZero, double adFactor)
{
    m_interval = interval;
    m_adZero = adZero;
    m_adFactor = adFactor;
    Resize();
}

void CFPAverager::SetWindow(int64_t prePeakTime, int64_t averageTime)
{
    m_prePeakTime = prePeakTime;
    m_averageTime = averageTime;
    Resize();
}

void CFPAverager::Resize()
{
    if (m_interval == 0)
        return;
    const int64_t n = std::max<int64_t>(m_averageTime / m_interval, 0);
    m_sums.resize(static_cast<size_t>(n), 0);
    m_volts.resize(m_sums.size());
}

void CFPAverager::Reset()
{
    m_collecting = false;
    m_windowStart = 0;
    m_windowEnd = 0;
    m_count = 0;
    m_index = 0;
    std::fill(m_sums.begin(), m_sums.end(), 0);
}

void CFPAverager::OnNotify(const CNotifyEvent& event)
{
    if (const auto* peak = dynamic_cast<const CEvtFPfastDetected*>(&event))
        OnPeak(peak->GetTime());
    else if (const auto* raw = dynamic_cast<const CEvtNewRawData*>(&event))
        OnRawData(*raw);
}

void CFPAverager::OnPeak(int64_t time)
{
    if (m_collecting || m_interval <= 0)
        return; // no second window while one is open
    m_windowStart = time - m_prePeakTime;
    m_windowEnd = m_windowStart + m_averageTime - m_interval;
    // The first sample of a stream lies at time interval: a window that would
    // begin earlier cannot be filled, so the beat is skipped.
    m_collecting = m_windowStart >= m_interval;
}

void CFPAverager::OnRawData(const CEvtNewRawData& event)
{
    if (!m_collecting)
        return;
    const CSampleRing& ring = event.GetRing();
    if (m_index == 0 && m_windowStart < ring.GetOldestTime()) {
        // The window's start is no longer held (a pre-peak time beyond the
        // ring's 60 s, or a block of the ring's whole capacity that overwrote
        // it): skip the beat rather than read outside the history.
        m_collecting = false;
        m_windowStart = m_windowEnd = 0;
        return;
    }
    const int64_t from = m_index == 0 ? m_windowStart : event.GetFirstTime();
    const int64_t to = std::min(event.GetLastTime(), m_windowEnd);

    if (from <= to) {
        // Read by stepping the ring index instead of dividing for every time.
        const uint16_t* data = ring.GetData();
        const int capacity = ring.GetCapacity();
        int index = ring.IndexAt(from);
        // A window never reads more samples than there are sums, even if the
        // settings changed while it was open.
        const int64_t wanted = (to - from) / m_interval + 1;
        const int64_t room = static_cast<int64_t>(m_sums.size()) - m_index;
        int64_t remaining = std::min(wanted, room);
        int64_t* sums = m_sums.data() + m_index;
        m_index += static_cast<int>(std::max<int64_t>(remaining, 0));
        while (remaining > 0) {
            const int run = static_cast<int>(std::min<int64_t>(remaining, capacity - index));
            const uint16_t* samples = data + index;
            for (int k = 0; k < run; ++k)
                sums[k] += samples[k];
            sums += run;
            remaining -= run;
            index = 0;
        }
    }

    if (to != m_windowEnd)
        return;
    m_collecting = false;
    ++m_count;
    m_index = 0;
    m_windowStart = m_windowEnd = 0;
    // Converted into the same buffer at every beat: the handler copies what it keeps.
    m_volts.resize(m_sums.size());
    const double zero = m_adZero;
    for (size_t i = 0; i < m_sums.size(); ++i)
        m_volts[i] = (static_cast<double>(m_sums[i]) / m_count - zero) * m_adFactor;
    CResFPAve result(m_channel, m_count);
    result.ShowData(&m_volts);
    SendResult(result);
}
