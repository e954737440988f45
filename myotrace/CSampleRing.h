#pragma once

#include <cstdint>
#include <memory>

// One channel's history: the newest 60 s of raw AD samples (when the interval
// is in microseconds), addressed by time. The n-th sample after a reset has
// the time n * interval.
class CSampleRing
{
public:
    // Stores the interval, sets the capacity to 60 000 000 / interval samples and
    // resets. An interval whose low 32 bits are not a positive value below 60 s
    // gives capacity 0: such a ring accepts no samples. The array grows with
    // the samples up to the capacity and is never cleared: only written slots
    // are ever read, and a recording often fills a small part of a 60 s ring,
    // so a full array would take memory for nothing.
    void SetInterval(int64_t interval);
    // Empties the ring and starts a new time base; the array keeps its contents.
    void Reset();
    // Appends count consecutive samples; 1 <= count <= capacity, other counts
    // are ignored (the channel container splits longer blocks).
    void Append(const uint16_t* samples, int count);
    // The sample at time t, for oldest time <= t <= total time.
    uint16_t SampleAt(int64_t t) const;
    // The array index of the sample at time t (same range as SampleAt). Loops
    // over consecutive times step this index by 1 and wrap at the capacity,
    // which avoids a division per sample.
    int IndexAt(int64_t t) const;

    int64_t GetFirstTime() const { return m_firstTime; }
    int64_t GetLastTime() const { return m_lastTime; }
    int64_t GetOldestTime() const { return m_oldestTime; }
    int64_t GetTotalTime() const { return m_totalTime; }
    int64_t GetInterval() const { return m_interval; }
    int GetCapacity() const { return m_capacity; }
    const uint16_t* GetData() const { return m_data.get(); }
    // The sample just before the most recent block (time first time - interval),
    // kept because a block of the full capacity overwrites it; 0 at stream start.
    uint16_t GetSampleBeforeBlock() const { return m_beforeBlock; }

private:
    // Makes room for at least `needed` samples (at most the capacity); only
    // before the first wrap.
    void Grow(int needed);

    static constexpr int kFirstAllocation = 16384;

    std::unique_ptr<uint16_t[]> m_data;
    int64_t m_interval = 0;
    int m_capacity = 0;
    int m_allocated = 0; // samples m_data holds, up to the capacity
    int m_writePos = 0;
    int m_oldestIndex = 0;
    int64_t m_oldestTime = 0;
    int64_t m_totalTime = 0;
    int64_t m_firstTime = 0;
    int64_t m_lastTime = 0;
    bool m_wrapped = false;
    uint16_t m_beforeBlock = 0;
};
