/*
 * Forwards the engine's calls to per-channel containers. Each declared ID maps to one owned
 * CToolBoxCont, which is built with a pointer back to the engine. Every set-up, data, reset and
 * result query goes through Find, so a call for an undeclared ID does nothing. Results flow the
 * other way, through OnNotifyResult to the data handler. The offline measurements hold no channel
 * state and pass straight to the owned calculator.
 */
#include "CMyotrace.h"

#include "CToolBoxCont.h"

CMyotrace::CMyotrace() : m_calculator(std::make_unique<CFPCalculator>()) {}

CMyotrace::~CMyotrace()
{
    // Destroys the containers while the handler and calculator are still set. Left to the members
    // alone, destruction runs in reverse order, so the calculator would go before the map.
    m_channels.clear();
}

void CMyotrace::SetDataHandler(DataHandler handler, void* userData)
{
    m_handler = handler;
    m_userData = userData;
}

void CMyotrace::SetChannels(std::vector<int> channels)
{
    // IDs already declared are skipped, as is an ID listed twice, so their containers keep their
    // ring, detector and averages.
    for (int channel : channels) {
        if (!m_channels.contains(channel))
            m_channels.emplace(channel, std::make_unique<CToolBoxCont>(this, channel));
    }
}

CToolBoxCont* CMyotrace::Find(int channel) const
{
    // Null for an undeclared channel; every caller tests it before use.
    const auto it = m_channels.find(channel);
    return it != m_channels.end() ? it->second.get() : nullptr;
}

void CMyotrace::SetSignal(int channel, int64_t interval, uint16_t adZero, double adFactor)
{
    if (CToolBoxCont* box = Find(channel))
        box->SetSignal(interval, adZero, adFactor);
}

void CMyotrace::SetFPfastDetector(int channel, double amplitude, int64_t riseTimeMin, int64_t riseTimeMax,
                                  int64_t deadTime)
{
    if (CToolBoxCont* box = Find(channel))
        box->SetFPfastDetector(amplitude, riseTimeMin, riseTimeMax, deadTime);
}

void CMyotrace::SetFPfastDetector(int channel, double autoAdjustFactor, int64_t autoAdjustTime,
                                  int64_t riseTimeMin, int64_t riseTimeMax, int64_t deadTime)
{
    if (CToolBoxCont* box = Find(channel))
        box->SetFPfastDetector(autoAdjustFactor, autoAdjustTime, riseTimeMin, riseTimeMax, deadTime);
}

void CMyotrace::SetFPAverager(int channel, int64_t prePeakTime, int64_t averageTime)
{
    if (CToolBoxCont* box = Find(channel))
        box->SetFPAverager(prePeakTime, averageTime);
}

void CMyotrace::SetFPLongAverager(int channel, int64_t prePeakTime, int64_t maxTime)
{
    if (CToolBoxCont* box = Find(channel))
        box->SetFPLongAverager(prePeakTime, maxTime);
}

void CMyotrace::NewRawData(int channel, const uint16_t* samples, int count)
{
    if (CToolBoxCont* box = Find(channel))
        box->NewRawData(samples, count);
}

void CMyotrace::Reset()
{
    for (auto& [channel, box] : m_channels)
        box->Reset();
}

int CMyotrace::GetFPAverage(int channel, std::vector<double>& average) const
{
    const CToolBoxCont* box = Find(channel);
    // Checked before converting, so that average stays as it was when nothing has been averaged
    // yet.
    if (!box || box->GetAverager().GetCount() == 0)
        return 0;
    box->GetAverager().ConvertTo(average);
    return box->GetAverager().GetCount();
}

int CMyotrace::GetFPLongAverage(int channel, std::vector<double>& average,
                                std::vector<double>* moreBeats) const
{
    // Cleared before any check, so every return of 0 leaves both outputs empty.
    average.clear();
    if (moreBeats)
        moreBeats->clear();
    const CToolBoxCont* box = Find(channel);
    if (!box || !box->GetLongAverager())
        return 0;
    // The long averager converts from the channel's ring, because the last beat's window runs up
    // to the newest sample stored there.
    return box->GetLongAverager()->ConvertTo(box->GetRing(), average, moreBeats);
}

void CMyotrace::OnNotifyResult(const CNotifyResult& result)
{
    // Without a handler the result is dropped.
    if (m_handler)
        m_handler(m_userData, result);
}

std::vector<double> CMyotrace::Normalize(double reference, const std::vector<double>& values) const
{
    return m_calculator->Normalize(reference, values);
}

CFPmax CMyotrace::FPmax(const std::vector<double>& v, int64_t dt, int64_t t0, int64_t begin,
                        int64_t end) const
{
    return m_calculator->FPmax(v, dt, t0, begin, end);
}

CFPfast CMyotrace::FPfast(const std::vector<double>& v, int64_t dt, int64_t t0,
                          enFPfastSlopeRange range) const
{
    return m_calculator->FPfast(v, dt, t0, range);
}

CAve CMyotrace::Average(const std::vector<double>& values, int clipFactor) const
{
    return m_calculator->Average(values, clipFactor);
}
