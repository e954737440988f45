/*
 * Builds a long FP average from raw AD samples. OnNotify queues peak times, and each raw-data
 * block closes the previous window, either at the next window's start or at full length. AddWindow
 * adds the closed window's samples to per-sample sums and records its length. Windows are read
 * straight from the channel's sample ring, so they must be added while the ring still holds their
 * start. ConvertTo divides each sum by the number of windows reaching that sample, may add the
 * still-open last window, and scales to volts; SetSignal and SetWindow discard all sums.
 */
#include "CFPLongAverager.h"

#include <algorithm>

#include "CNotifyEvent.h"
#include "CSampleRing.h"

void CFPLongAverager::SetSignal(int64_t interval, uint16_t adZero, double adFactor)
{
    m_interval = interval;
    m_adZero = adZero;
    m_adFactor = adFactor;
    Resize();
}

void CFPLongAverager::SetWindow(int64_t prePeakTime, int64_t maxTime)
{
    m_prePeakTime = prePeakTime;
    m_maxTime = maxTime;
    Resize();
}

void CFPLongAverager::Resize()
{
    // Sample count of the longest window, e.g. maxTime 500000 and interval 1000 give 500; a
    // non-positive interval gives 0, which makes OnNotify ignore every event.
    const int64_t n = m_interval > 0 ? std::max<int64_t>(m_maxTime / m_interval, 0) : 0;
    m_lengths.clear();
    m_sums.Clear();
    m_sums.Resize(static_cast<size_t>(n));
    Reset();
}

void CFPLongAverager::Reset()
{
    // Only the samples a window reached hold anything.
    size_t filled = 0;
    for (size_t length : m_lengths)
        filled = std::max(filled, length);
    // Clearing only up to the longest recorded window keeps Reset's cost to the part of the sums
    // that was written.
    m_sums.Clear(filled);
    m_lengths.clear();
    m_open = false;
    m_openStart = 0;
    m_peaks.clear();
}

void CFPLongAverager::OnNotify(const CNotifyEvent& event)
{
    if (m_sums.Size() == 0)
        return;
    if (const auto* peak = dynamic_cast<const CEvtFPfastDetected*>(&event))
        m_peaks.push_back(peak->GetTime());
    else if (const auto* raw = dynamic_cast<const CEvtNewRawData*>(&event))
        OnRawData(*raw);
}

void CFPLongAverager::OnRawData(const CEvtNewRawData& event)
{
    const CSampleRing& ring = event.GetRing();
    // Time span of a full-length window; no window is added longer than this.
    const int64_t longest = static_cast<int64_t>(m_sums.Size()) * m_interval;
    for (int64_t peak : m_peaks) {
        const int64_t start = peak - m_prePeakTime;
        // A new peak closes the open window at its own start, so the next beat never enters the
        // previous window.
        if (m_open)
            AddWindow(ring, m_openStart, std::min(start, m_openStart + longest));
        // As the averager: the first sample of a stream lies at time interval.
        m_open = start >= m_interval;
        m_openStart = start;
    }
    m_peaks.clear();
    // The last sample of a full window lies at openStart + longest - interval, e.g. 1000 + 500 -
    // 100 = 1400 for 5 samples of 100; once the ring holds it, the window is complete.
    if (m_open && m_openStart + longest - m_interval <= ring.GetLastTime()) {
        AddWindow(ring, m_openStart, m_openStart + longest);
        m_open = false;
    }
}

void CFPLongAverager::AddWindow(const CSampleRing& ring, int64_t start, int64_t end)
{
    // A window whose start the ring no longer holds (a block of its whole
    // capacity) is skipped rather than read outside the history.
    if (start < ring.GetOldestTime() || start > ring.GetLastTime())
        return;
    // end is exclusive, so lastTime + interval lets the ring's newest sample be counted.
    end = std::min(end, ring.GetLastTime() + m_interval);
    const auto n = static_cast<size_t>(
        std::clamp<int64_t>((end - start) / m_interval, 0, static_cast<int64_t>(m_sums.Size())));
    if (n == 0)
        return;
    // In runs up to the ring's end: no wrap test per sample.
    const uint16_t* data = ring.GetData();
    const auto capacity = static_cast<size_t>(ring.GetCapacity());
    auto index = static_cast<size_t>(ring.IndexAt(start));
    for (size_t done = 0; done < n;) {
        // Each run stops at the ring's end; the next run starts at index 0, where the ring wraps.
        const size_t run = std::min(n - done, capacity - index);
        m_sums.Add(done, data + index, run);
        done += run;
        index = 0;
    }
    m_sums.EndWindow();
    m_lengths.push_back(n);
}

size_t CFPLongAverager::OpenLength(const CSampleRing& ring) const
{
    if (!m_open || m_openStart < ring.GetOldestTime() || m_openStart > ring.GetLastTime())
        return 0;
    // Samples from openStart to lastTime inclusive, e.g. start 1000, last 1400 and interval 100
    // give 5.
    return static_cast<size_t>(std::clamp<int64_t>((ring.GetLastTime() - m_openStart) / m_interval + 1, 0,
                                                   static_cast<int64_t>(m_sums.Size())));
}

size_t CFPLongAverager::Length() const
{
    if (m_lengths.empty())
        return 0;
    std::vector<size_t> sorted = m_lengths;
    // For an even count, nth_element puts the upper of the two middle lengths here.
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    const size_t median = *middle;
    // Example: lengths 100, 98, 30, 102 give median 100; 30 is below half of it and ignored, so
    // the result is 98.
    size_t shortest = median;
    for (size_t length : m_lengths)
        if (2 * length >= median)
            shortest = std::min(shortest, length);
    return shortest;
}

int CFPLongAverager::ConvertTo(const CSampleRing& ring, std::vector<double>& volts,
                               std::vector<double>* moreBeats) const
{
    volts.clear();
    if (moreBeats)
        moreBeats->clear();
    size_t n = Length();
    size_t open = OpenLength(ring);
    size_t shortOpen = 0; // an open window too short for the average, for moreBeats
    if (n == 0) {
        n = open; // the only window
    } else if (open < n) {
        shortOpen = moreBeats ? open : 0;
        open = 0; // too short: the average would step where it ends
    }
    if (n == 0)
        return 0;
    volts.resize(n);
    if (shortOpen > 0)
        moreBeats->resize(shortOpen);
    // The windows reaching each sample: all but those shorter than it.
    std::vector<size_t> lengths = m_lengths;
    std::sort(lengths.begin(), lengths.end());
    size_t shorter = 0;
    const double zero = m_adZero;
    const uint16_t* data = ring.GetData();
    const int capacity = ring.GetCapacity();
    const size_t openSamples = open > 0 ? n : shortOpen;
    int index = openSamples > 0 ? ring.IndexAt(m_openStart) : 0;
    for (size_t i = 0; i < n; ++i) {
        // lengths is sorted, so shorter counts the windows that end at or before sample i, whose
        // sums do not include it.
        while (shorter < lengths.size() && lengths[shorter] <= i)
            ++shorter;
        double sum = static_cast<double>(m_sums.At(i));
        auto beats = static_cast<double>(lengths.size() - shorter);
        if (i < openSamples) {
            const double sample = data[index];
            if (++index == capacity)
                index = 0;
            if (open > 0) {
                sum += sample;
                ++beats;
            } else {
                (*moreBeats)[i] = ((sum + sample) / (beats + 1.0) - zero) * m_adFactor;
            }
        }
        volts[i] = (sum / beats - zero) * m_adFactor;
    }
    // Counts every closed window, including those too short to set the average's length.
    return static_cast<int>(m_lengths.size()) + (open > 0 ? 1 : 0);
}
