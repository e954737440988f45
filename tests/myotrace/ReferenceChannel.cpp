/*
 * Models the engine's Na peak detector and averager for one channel, so that tests can compare the
 * engine's results with it. Feed appends each block to a ring of 60000000 / interval samples,
 * where sample n lies at time n * interval. It then either learns an automatic threshold or runs
 * the detector over the block, and afterwards fills any open averaging window. A detected peak is
 * pushed to results and may open a window; a completed window pushes the running mean in volts.
 * The Set calls size the buffers and should come before Feed. Reset clears stream state but keeps
 * the settings.
 */
#include "ReferenceChannel.h"

#include <cmath>

ReferenceChannel::ReferenceChannel(int64_t interval, uint16_t adZero, double adFactor)
    : m_interval(interval), m_adZero(adZero), m_adFactor(adFactor),
      m_capacity(static_cast<int>(60000000 / interval))
{
    m_data.assign(static_cast<size_t>(m_capacity), 0);
    Reset();
}

void ReferenceChannel::SetFixed(double amplitude, int64_t riseTimeMax, int64_t deadTime)
{
    m_pending = false;
    // The amplitude in volts divided by volts per step gives the threshold in AD steps, truncated
    // toward zero: -15 / 0.25 = -60.
    m_threshold = static_cast<int>(amplitude / m_adFactor);
    // The number of differences summed per sample, for example 700 / 100 = 7.
    m_differences.assign(static_cast<size_t>(riseTimeMax / m_interval), 0);
    m_deadTime = deadTime;
}

void ReferenceChannel::SetAutoAdjust(double factor, int64_t autoAdjustTime, int64_t riseTimeMax,
                                     int64_t deadTime)
{
    // The threshold stays 0 until learning ends, and m_pending makes Feed learn instead of detect.
    m_pending = true;
    m_learnedTime = 0;
    m_learning.clear();
    m_factor = factor;
    m_autoTime = autoAdjustTime;
    m_threshold = 0;
    m_differences.assign(static_cast<size_t>(riseTimeMax / m_interval), 0);
    m_deadTime = deadTime;
}

void ReferenceChannel::SetAverager(int64_t prePeakTime, int64_t averageTime)
{
    m_prePeak = prePeakTime;
    m_averageTime = averageTime;
    // One sum per window sample, for example 3000 / 100 = 30.
    m_sums.assign(static_cast<size_t>(averageTime / m_interval), 0);
}

void ReferenceChannel::Reset()
{
    m_writePos = 0;
    m_oldestIndex = 0;
    // Before the ring wraps, the oldest sample is the first one, at time interval and index 0.
    m_oldestTime = m_interval;
    m_totalTime = 0;
    m_wrapped = false;

    m_armed = true;
    m_searching = false;
    m_learnedTime = 0;
    m_pos = 0;
    m_lastDetection = 0;
    m_triggerDifference = 0;
    m_peakTime = 0;
    m_peakValue = 0;
    for (int& d : m_differences)
        d = 0;

    m_collecting = false;
    m_windowStart = m_windowEnd = 0;
    m_count = 0;
    m_index = 0;
    for (int64_t& s : m_sums)
        s = 0;
}

uint16_t ReferenceChannel::SampleAt(int64_t t) const
{
    // Converts time to an index by counting samples from the oldest held one, then wrapping once.
    // Example: capacity 10, oldest at time 800 and index 7, interval 100; t = 1100 gives 3 + 7 =
    // 10, which wraps to 0.
    int64_t index = (t - m_oldestTime) / m_interval + m_oldestIndex;
    if (index >= m_capacity)
        index -= m_capacity;
    return m_data.at(static_cast<size_t>(index));
}

void ReferenceChannel::Append(const uint16_t* samples, int count)
{
    // Once wrapped, a block of count samples moves the oldest held sample forward by count.
    if (m_wrapped) {
        m_oldestTime += count * m_interval;
        m_oldestIndex += count;
        if (m_oldestIndex >= m_capacity)
            m_oldestIndex -= m_capacity;
    }
    for (int i = 0; i < count; ++i) {
        m_data[static_cast<size_t>(m_writePos)] = samples[i];
        if (++m_writePos == m_capacity) {
            m_writePos = 0;
            if (!m_wrapped) {
                m_wrapped = true;
                // First wrap inside this block. Example: capacity 10 with 8 samples held and a
                // block of 5: sample i = 1 fills slot 9, and the remaining 3 overwrite slots 0..2.
                // That leaves 13 samples in total, with the oldest at time 4 * interval and index
                // 3 = 5 - 1 - 1.
                m_oldestTime = (count - i) * m_interval;
                m_oldestIndex = count - 1 - i;
            }
        }
    }
    m_totalTime += count * m_interval;
}

void ReferenceChannel::Feed(const uint16_t* samples, int count)
{
    const int64_t first = m_totalTime + m_interval;
    // Saved before Append because a block of the whole capacity overwrites it; it is 0 for the
    // very first block.
    m_beforeBlock = m_totalTime > 0 ? SampleAt(m_totalTime) : 0;
    Append(samples, count);
    const int64_t last = m_totalTime;
    if (m_pending)
        Learn(first, last);
    else
        Detect(first, last);
    // Averaging runs after detection, so a peak found in this block can open a window that this
    // same block then fills.
    if (m_collecting)
        Average(first, last);
}

double ReferenceChannel::ClippedSd(const std::vector<double>& values)
{
    // Computes the mean and the sample standard deviation (dividing by n - 1) with a correction
    // term for rounding in the mean. An empty input gives 0 and 0, and one value gives only a
    // mean. A negative variance from rounding leaves sd at 0.
    auto plain = [](const std::vector<double>& v, double& mean, double& sd) {
        mean = 0.0;
        sd = 0.0;
        const size_t n = v.size();
        if (n == 0)
            return;
        if (n == 1) {
            mean = v[0];
            return;
        }
        double sum = 0.0;
        for (double x : v)
            sum += x;
        mean = sum / static_cast<double>(n);
        double ep = 0.0;
        double ss = 0.0;
        for (double x : v) {
            ep += x - mean;
            ss += (x - mean) * (x - mean);
        }
        const double variance = (ss - ep * ep / static_cast<double>(n)) / (static_cast<double>(n) - 1.0);
        if (variance >= 0.0)
            sd = std::sqrt(variance);
    };
    double mean = 0.0;
    double sd = 0.0;
    plain(values, mean, sd);
    std::vector<double> kept;
    for (double x : values) {
        // Keeps only values strictly within 3 sd of the mean before recomputing. When sd is 0, no
        // value passes, so the result is 0.
        if (x > mean - 3 * sd && x < mean + 3 * sd)
            kept.push_back(x);
    }
    plain(kept, mean, sd);
    return sd;
}

void ReferenceChannel::Learn(int64_t first, int64_t last)
{
    // Learning stops as soon as the learned time reaches autoTime; the rest of that block is
    // neither learned nor searched.
    for (int64_t t = first; t <= last; t += m_interval) {
        m_learning.push_back(SampleAt(t));
        m_learnedTime += m_interval;
        if (m_learnedTime >= m_autoTime) {
            // For example, factor 4.5 times a clipped sd of 10.3 gives 46.35, truncated to 46
            // steps.
            m_threshold = static_cast<int>(m_factor * ClippedSd(m_learning));
            m_pending = false;
            return;
        }
    }
}

void ReferenceChannel::Detect(int64_t first, int64_t last)
{
    // The very first sample has no predecessor, so detection starts at the second.
    if (first == m_interval)
        first += m_interval;
    if (first > last)
        return;
    // A block of the whole capacity overwrites the sample before it.
    int previous = first - m_interval >= m_oldestTime ? SampleAt(first - m_interval) : m_beforeBlock;
    const int window = static_cast<int>(m_differences.size());
    for (int64_t t = first; t <= last; t += m_interval) {
        const int current = SampleAt(t);
        m_differences[static_cast<size_t>(m_pos)] = current - previous;
        // Differences keep being recorded during the dead time, but no search starts or continues
        // until it has passed.
        if (t - m_lastDetection > m_deadTime) {
            if (m_armed) {
                int sum = 0;
                for (int d : m_differences)
                    sum += d;
                // The sum covers the last `window` differences. With a threshold of -60, seven
                // differences that sum to -100 trigger a search.
                if (sum < m_threshold) {
                    m_armed = false;
                    m_searching = true;
                    m_triggerDifference = m_differences[static_cast<size_t>(m_pos)];
                    m_peakValue = static_cast<uint16_t>(current);
                }
            }
            if (m_searching) {
                // The sign of the trigger difference chooses how to find the bottom. At zero, this
                // sample is the peak. If negative, the signal is still falling, so the search
                // follows it forward and emits at the first rise. If positive, the signal is
                // already rising, so the search walks back over held samples to the minimum and
                // emits at once.
                if (m_triggerDifference == 0) {
                    m_peakTime = t;
                    Emit();
                } else if (m_triggerDifference < 0) {
                    if (m_peakValue >= current) {
                        m_peakValue = static_cast<uint16_t>(current);
                        m_peakTime = t;
                    } else {
                        Emit();
                    }
                } else {
                    int64_t tb = t;
                    // Only samples still held (a block of the whole capacity
                    // has overwritten the ones before it).
                    while (tb > m_interval && tb >= m_oldestTime) {
                        const uint16_t v = SampleAt(tb);
                        if (m_peakValue >= v) {
                            m_peakValue = v;
                            m_peakTime = tb;
                            tb -= m_interval;
                        } else {
                            break;
                        }
                    }
                    Emit();
                }
            }
        }
        // m_pos cycles, so the differences form a ring of the most recent window.
        if (++m_pos == window)
            m_pos = 0;
        previous = current;
    }
}

void ReferenceChannel::Emit()
{
    m_armed = true;
    m_searching = false;
    // The dead time is counted from the peak's time, not from when it was detected.
    m_lastDetection = m_peakTime;
    Result r;
    r.isPeak = true;
    r.time = m_peakTime;
    r.amplitude = m_peakValue;
    results.push_back(r);
    OnPeak(m_peakTime);
}

void ReferenceChannel::OnPeak(int64_t time)
{
    // Only one window is open at a time; peaks that arrive while it is open open none.
    if (m_collecting)
        return;
    m_windowStart = time - m_prePeak;
    // Example: peak at 20000 with prePeak 1000, averageTime 3000 and interval 100 gives the window
    // 19000..21900, which is 30 samples.
    m_windowEnd = m_windowStart + m_averageTime - m_interval;
    // A window starting at time 0 or earlier would reach before the first sample, so it is not
    // opened.
    if (m_windowStart >= m_interval)
        m_collecting = true;
}

void ReferenceChannel::Average(int64_t first, int64_t last)
{
    if (m_index == 0 && m_windowStart < m_oldestTime) {
        // The window's start is no longer held (overwritten by a block of the
        // whole capacity): the beat is skipped.
        m_collecting = false;
        m_windowStart = m_windowEnd = 0;
        return;
    }
    // The first pass reads from the window start, which may lie in earlier blocks; later passes
    // continue from the block's first sample.
    const int64_t from = m_index == 0 ? m_windowStart : first;
    const int64_t to = last < m_windowEnd ? last : m_windowEnd;
    for (int64_t t = from; t <= to; t += m_interval) {
        m_sums.at(static_cast<size_t>(m_index)) += SampleAt(t);
        ++m_index;
    }
    // The window is not complete yet; the next Feed continues it at m_index.
    if (to != m_windowEnd)
        return;
    m_collecting = false;
    ++m_count;
    m_index = 0;
    m_windowStart = m_windowEnd = 0;
    Result r;
    r.count = m_count;
    for (int64_t s : m_sums)
        r.data.push_back((static_cast<double>(s) / m_count - m_adZero) * m_adFactor);
    results.push_back(r);
}
