#pragma once

#include <cstdint>

class CSampleRing;

// Engine-internal events between a channel container and its observers. They
// are built on the stack and valid only while they are delivered.
class CNotifyEvent
{
public:
    virtual ~CNotifyEvent() = default;
};

// A block of samples has been appended to the channel's ring: its samples lie
// at the times first, first + interval, ..., last.
class CEvtNewRawData : public CNotifyEvent
{
public:
    CEvtNewRawData(const CSampleRing& ring, int64_t firstTime, int64_t lastTime)
        : m_ring(ring), m_firstTime(firstTime), m_lastTime(lastTime)
    {
    }

    const CSampleRing& GetRing() const { return m_ring; }
    int64_t GetFirstTime() const { return m_firstTime; }
    int64_t GetLastTime() const { return m_lastTime; }

private:
    const CSampleRing& m_ring;
    int64_t m_firstTime;
    int64_t m_lastTime;
};

// The detector found a Na peak at this time.
class CEvtFPfastDetected : public CNotifyEvent
{
public:
    explicit CEvtFPfastDetected(int64_t time) : m_time(time) {}

    int64_t GetTime() const { return m_time; }

private:
    int64_t m_time;
};
