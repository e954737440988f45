#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <thread>

class CIRawDataReader;
class CWorkerHost;

// What the playback streams: the raw data of one well of one task, recording by
// recording.
struct CPlaybackPlan
{
    std::string TaskName;
    int Well = -1;
    int Recordings = 0;
    int64_t Tick = 0; // sample interval, microseconds
};

// The playback of the selected well on its own thread: one CEvtNewRawDataWell
// per segment, each owning a copy of its samples. It owns the states of
// StepPlayback: 3 while it runs, then 5 and 1 at the end of the data, or 4 (stop
// requested), 6 (stopped) and 1 when stopped. A stop is seen before the next
// segment, so at most the segment being delivered still arrives.
// A read error ends the playback with a CEvtMessage.
class CPlayback
{
public:
    CPlayback(CWorkerHost& host, CIRawDataReader& reader) : m_Host(host), m_Reader(reader) {}
    CPlayback(const CPlayback&) = delete;
    CPlayback& operator=(const CPlayback&) = delete;
    ~CPlayback() { Stop(); }

    // The reader must not be used by anyone else until Stop returns.
    void Start(CPlaybackPlan plan);
    // Requests the stop and waits for the thread to end; returns at once when
    // no playback runs. Call on the thread that started it.
    void Stop();

private:
    void Run(std::stop_token stop, CPlaybackPlan plan);

    CWorkerHost& m_Host;
    CIRawDataReader& m_Reader;
    std::jthread m_Thread;
};
