#include "CFPAverager.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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
    m_sums.Resize(static_cast<size_t>(n));
    m_window.resize(m_sums.Size());
    m_voltsCount = 0;
}

void CFPAverager::Reset()
{
    m_collecting = false;
    m_windowStart = 0;
    m_windowEnd = 0;
    m_count = 0;
    m_index = 0;
    m_sums.Clear();
    m_voltsCount = 0;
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
        const int64_t room = static_cast<int64_t>(m_window.size()) - m_index;
        int64_t remaining = std::min(wanted, room);
        uint16_t* window = m_window.data() + m_index;
        m_index += static_cast<int>(std::max<int64_t>(remaining, 0));
        while (remaining > 0) {
            const int run = static_cast<int>(std::min<int64_t>(remaining, capacity - index));
            std::copy_n(data + index, run, window);
            window += run;
            remaining -= run;
            index = 0;
        }
    }

    if (to != m_windowEnd)
        return;
    // The window is complete: its samples join the sums, which therefore
    // always hold whole windows only.
    const size_t filled = std::min({static_cast<size_t>(m_index), m_window.size(), m_sums.Size()});
    m_sums.Add(0, m_window.data(), filled);
    m_sums.EndWindow();
    m_collecting = false;
    ++m_count;
    m_index = 0;
    m_windowStart = m_windowEnd = 0;
    m_voltsZero = m_adZero;
    m_voltsFactor = m_adFactor;
    // Converted only when asked for: a handler that keeps the average of the
    // last beat only need not pay for the conversion at every beat.
    CResFPAve result(m_channel, m_count);
    result.ShowData(&CFPAverager::VoltsOf, this);
    SendResult(result);
}

namespace {

// (sum / count - zero) * factor for each sum: the conversion of the sums to
// volts, one value after the other.
// The sum of a sample is the older windows' in sums (null: none yet) plus the
// recent ones' in recent.
void SumsToVolts(const int64_t* sums, const uint32_t* recent, size_t n, int count, double zero, double factor,
                 double* volts)
{
    if (!sums) {
        for (size_t i = 0; i < n; ++i)
            volts[i] = (static_cast<double>(int64_t{recent[i]}) / count - zero) * factor;
        return;
    }
    for (size_t i = 0; i < n; ++i)
        volts[i] = (static_cast<double>(sums[i] + recent[i]) / count - zero) * factor;
}

#if defined(__x86_64__)
// The same operations on eight values at a time (a sum becomes a double with
// one rounding either way, and the division, the subtraction and the
// multiplication are each rounded as in the plain loop), so the same bits.
__attribute__((target("avx512f,avx512dq"))) size_t SumsToVolts8(const int64_t* sums, const uint32_t* recent,
                                                                size_t n, int count, double zero,
                                                                double factor, double* volts)
{
    const __m512d divisor = _mm512_set1_pd(static_cast<double>(count));
    const __m512d zeros = _mm512_set1_pd(zero);
    const __m512d factors = _mm512_set1_pd(factor);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        // The masked form: GCC 12 reports the unmasked one's undefined
        // pass-through as uninitialised.
        const __m512i recentSums = _mm512_maskz_cvtepu32_epi64(
            0xFF, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(recent + i)));
        const __m512i older = sums ? _mm512_loadu_si512(sums + i) : _mm512_setzero_si512();
        const __m512d sum = _mm512_cvtepi64_pd(_mm512_add_epi64(older, recentSums));
        _mm512_storeu_pd(volts + i,
                         _mm512_mul_pd(_mm512_sub_pd(_mm512_div_pd(sum, divisor), zeros), factors));
    }
    return i;
}
#endif

} // namespace

void CFPAverager::ConvertTo(std::vector<double>& volts) const
{
    const size_t n = m_sums.Size();
    volts.resize(n);
    const double zero = m_voltsZero;
    size_t done = 0;
#if defined(__x86_64__)
    static const bool vector = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
    if (vector)
        done = SumsToVolts8(m_sums.Folded(), m_sums.Recent(), n, m_count, zero, m_voltsFactor, volts.data());
#endif
    const int64_t* folded = m_sums.Folded();
    SumsToVolts(folded ? folded + done : nullptr, m_sums.Recent() + done, n - done, m_count, zero,
                m_voltsFactor, volts.data() + done);
}

const std::vector<double>& CFPAverager::GetVolts() const
{
    if (m_voltsCount != m_count) {
        ConvertTo(m_volts);
        m_voltsCount = m_count;
    }
    if (m_count == 0)
        m_volts.clear();
    return m_volts;
}

const std::vector<double>& CFPAverager::VoltsOf(const void* averager)
{
    return static_cast<const CFPAverager*>(averager)->GetVolts();
}
