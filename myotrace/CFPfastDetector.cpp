#include "CFPfastDetector.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "CFPCalculator.h"
#include "CNotifyEvent.h"
#include "CNotifyResult.h"
#include "CSampleRing.h"

namespace {

// Truncation toward zero, saturated to the int range (a threshold set up before
// the AD factor is known divides by zero).
int TruncateToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

} // namespace

void CFPfastDetector::SetFixed(double amplitude, double adFactor, int64_t riseTimeMax, int64_t deadTime)
{
    m_autoAdjustPending = false;
    m_threshold = TruncateToInt(amplitude / adFactor);
    SetWindow(riseTimeMax, deadTime);
}

void CFPfastDetector::SetAutoAdjust(double factor, int64_t autoAdjustTime, int64_t riseTimeMax,
                                    int64_t deadTime)
{
    m_autoAdjustPending = true;
    m_learnedTime = 0;
    m_learning.clear();
    m_autoAdjustFactor = factor;
    m_autoAdjustTime = autoAdjustTime;
    m_threshold = 0;
    if (m_interval > 0 && autoAdjustTime > 0) {
        // Room for the whole learning time (at most 60 s), so learning does not
        // reallocate while samples arrive.
        const int64_t samples = std::min<int64_t>(autoAdjustTime, 60000000) / m_interval + 1;
        m_learning.reserve(static_cast<size_t>(samples));
    }
    SetWindow(riseTimeMax, deadTime);
}

void CFPfastDetector::SetWindow(int64_t riseTimeMax, int64_t deadTime)
{
    int64_t window = m_interval != 0 ? riseTimeMax / m_interval : 0;
    window = std::clamp<int64_t>(window, 0, std::numeric_limits<int>::max());
    m_window = static_cast<int>(window);
    m_differences.resize(static_cast<size_t>(m_window), 0);
    if (m_ringPos >= m_window)
        m_ringPos = 0;
    m_differenceSum = 0;
    for (int difference : m_differences)
        m_differenceSum += difference;
    m_validDifferences = 0;
    m_deadTime = deadTime;
}

void CFPfastDetector::Reset()
{
    m_armed = true;
    m_searching = false;
    m_learnedTime = 0;
    m_ringPos = 0;
    m_lastDetection = 0;
    m_triggerDifference = 0;
    m_peakTime = 0;
    m_peakValue = 0;
    std::fill(m_differences.begin(), m_differences.end(), 0);
    m_differenceSum = 0;
    m_validDifferences = 0;
}

void CFPfastDetector::OnNotify(const CNotifyEvent& event)
{
    const auto* raw = dynamic_cast<const CEvtNewRawData*>(&event);
    if (!raw || m_interval <= 0)
        return;
    if (m_autoAdjustPending)
        Learn(*raw);
    else
        Detect(*raw);
}

void CFPfastDetector::Learn(const CEvtNewRawData& event)
{
    const CSampleRing& ring = event.GetRing();
    const int64_t first = event.GetFirstTime();
    const int64_t last = event.GetLastTime();
    if (first > last)
        return;
    // Learning ends on the first sample after which the learned time reaches
    // the auto-adjust time (at least one sample); take up to that many.
    const int64_t missing = m_autoAdjustTime - m_learnedTime;
    // Rounded up without missing + interval - 1, which overflows for a learning
    // time near the int64_t limit (from a settings file or the command line).
    const int64_t needed = missing > 0 ? missing / m_interval + (missing % m_interval != 0 ? 1 : 0) : 1;
    const int64_t count = std::min((last - first) / m_interval + 1, needed);

    const uint16_t* data = ring.GetData();
    const int capacity = ring.GetCapacity();
    const int index = ring.IndexAt(first);
    const int64_t head = std::min<int64_t>(count, capacity - index);
    m_learning.insert(m_learning.end(), data + index, data + index + head);
    m_learning.insert(m_learning.end(), data, data + (count - head));
    m_learnedTime += count * m_interval;
    if (count < needed)
        return;

    const double sd = CFPCalculator::ClippedAverage(m_learning.data(), m_learning.size(), 3).stdDev;
    m_threshold = TruncateToInt(m_autoAdjustFactor * sd);
    m_autoAdjustPending = false;
    // The samples are not needed again until the next set-up clears them.
    m_learning.clear();
    m_learning.shrink_to_fit();
    // The rest of this block is not examined.
}

void CFPfastDetector::Detect(const CEvtNewRawData& event)
{
    if (m_window < 1)
        return;
    const CSampleRing& ring = event.GetRing();
    int64_t first = event.GetFirstTime();
    const int64_t last = event.GetLastTime();
    if (first == m_interval)
        first += m_interval; // the first sample of a stream has no predecessor
    if (first > last)
        return;

    // Same steps as reading every sample by time, but with the ring index
    // stepped along and the window sum kept running instead of re-summed.
    // Everything is in integers, so skipping ahead gives the same sums.
    const uint16_t* data = ring.GetData();
    const int capacity = ring.GetCapacity();
    const int64_t interval = m_interval;
    int* differences = m_differences.data();
    const int window = m_window;
    int pos = m_ringPos;
    int sum = m_differenceSum;
    int64_t lastDetection = m_lastDetection;
    const int64_t deadTime = m_deadTime;
    const int threshold = m_threshold;
    bool searching = m_searching;

    // The sample before the block; a block of the ring's whole capacity has
    // overwritten it, so the ring keeps its value.
    int index = ring.IndexAt(first - interval);
    int previous = first - interval >= ring.GetOldestTime() ? data[index] : ring.GetSampleBeforeBlock();
    int valid = m_validDifferences;
    int64_t remaining = (last - first) / interval + 1;
    int64_t t = first;
    while (remaining > 0) {
        if (++index == capacity)
            index = 0;
        const int run = static_cast<int>(std::min<int64_t>(remaining, capacity - index));
        const uint16_t* samples = data + index;
        const int before = previous; // the sample before samples[0]
        for (int k = 0; k < run;) {
            // Once the differences held are the true last `window` ones, their
            // sum is the rise over the window, samples[k] - samples[k - window]:
            // stretches where it cannot trigger are skipped with that alone,
            // and the held differences brought up to date once at the end.
            if (!searching && valid >= window && k >= window) {
                const int64_t deadEnd = lastDetection + deadTime; // no trigger up to this time
                int from = k;
                if (t <= deadEnd)
                    from = static_cast<int>(std::min<int64_t>(run, k + (deadEnd - t) / interval + 1));
                const int next = NextCandidate(samples, from, run, window, threshold);
                if (next > k) {
                    for (int j = std::max(k, next - window); j < next; ++j)
                        differences[(pos + (j - k)) % window] =
                            samples[j] - (j > 0 ? samples[j - 1] : before);
                    pos = static_cast<int>((pos + (next - k)) % window);
                    previous = samples[next - 1];
                    const int back = next - 1 - window;
                    sum = previous - (back >= 0 ? samples[back] : before);
                    t += (next - k) * interval;
                    k = next;
                    if (k == run)
                        break;
                }
            }
            const int current = samples[k];
            const int difference = current - previous;
            previous = current;
            sum += difference - differences[pos];
            differences[pos] = difference;
            if (valid < window)
                ++valid;
            if (t - lastDetection > deadTime && (searching || sum < threshold)) {
                Evaluate(ring, t, static_cast<uint16_t>(current), difference);
                lastDetection = m_lastDetection;
                searching = m_searching;
            }
            if (++pos == window)
                pos = 0;
            ++k;
            t += interval;
        }
        index += run - 1;
        remaining -= run;
    }
    m_ringPos = pos;
    m_differenceSum = sum;
    m_validDifferences = valid;
}

#if defined(__x86_64__)
namespace {

// GCC 12's headers leave the pass-through of unmasked intrinsics undefined,
// which -Wuninitialized reports inside functions compiled for AVX-512.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// NextCandidate's blocks of 32, sixteen window sums to a register: the start
// of the first block that holds a candidate, or of the first block that is
// not whole.
__attribute__((target("avx512f"))) int ScanBlocks512(const uint16_t* samples, int k, int end, int window,
                                                     int threshold)
{
    const __m512i limit = _mm512_set1_epi32(threshold);
    const auto sums = [&](const uint16_t* at) __attribute__((target("avx512f")))
    {
        const __m512i now = _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)));
        const __m512i before =
            _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at - window)));
        return _mm512_cmplt_epi32_mask(_mm512_sub_epi32(now, before), limit);
    };
    for (; k + 32 <= end; k += 32) {
        if ((sums(samples + k) | sums(samples + k + 16)) != 0)
            break;
    }
    return k;
}
#pragma GCC diagnostic pop

} // namespace
#endif

int CFPfastDetector::NextCandidate(const uint16_t* samples, int from, int end, int window, int threshold)
{
    // Blocks of 32 with no branch inside, which the compiler turns into vector
    // code; the sample that triggers is then found one by one.
    constexpr int kBlock = 32;
    int k = from;
#if defined(__x86_64__)
    static const bool wide = __builtin_cpu_supports("avx512f");
    if (wide)
        k = ScanBlocks512(samples, k, end, window, threshold);
#endif
    for (; k + kBlock <= end; k += kBlock) {
        int any = 0;
        for (int b = 0; b < kBlock; ++b)
            any |= static_cast<int>(samples[k + b]) - static_cast<int>(samples[k + b - window]) < threshold;
        if (any)
            break;
    }
    for (; k < end; ++k)
        if (static_cast<int>(samples[k]) - static_cast<int>(samples[k - window]) < threshold)
            return k;
    return end;
}

void CFPfastDetector::Evaluate(const CSampleRing& ring, int64_t t, uint16_t current, int difference)
{
    if (m_armed) {
        // The caller has seen the window sum below the threshold.
        m_armed = false;
        m_searching = true;
        m_triggerDifference = difference;
        m_peakValue = current;
    }
    if (!m_searching)
        return;
    if (m_triggerDifference == 0) {
        m_peakTime = t;
        Emit();
    } else if (m_triggerDifference < 0) {
        // Still falling: follow the fall; an equal value moves the peak later.
        if (m_peakValue >= current) {
            m_peakValue = current;
            m_peakTime = t;
        } else {
            Emit();
        }
    } else {
        // The trigger sample already rises: the bottom lies behind it. An equal
        // value moves the peak earlier. The walk never leaves the held history.
        const int64_t oldest = ring.GetOldestTime();
        for (int64_t tb = t; tb > m_interval && tb >= oldest; tb -= m_interval) {
            const uint16_t v = ring.SampleAt(tb);
            if (m_peakValue < v)
                break;
            m_peakValue = v;
            m_peakTime = tb;
        }
        Emit();
    }
}

void CFPfastDetector::Emit()
{
    m_armed = true;
    m_searching = false;
    m_lastDetection = m_peakTime;
    SendResult(CResFPfast(m_channel, m_peakTime, m_peakValue));
}
