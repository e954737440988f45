#include "CGuiEventSink.h"

#include <algorithm>

#include <QThread>

#include "CNotifyEvent.h"

namespace {

// The samples of a raw data segment (at least 1), or 0 for any other event.
int64_t RawSamples(const CNotifyEvent& event)
{
    const auto* raw = dynamic_cast<const CEvtNewRawData*>(&event);
    if (!raw)
        return 0;
    return std::max<int64_t>(static_cast<int64_t>(raw->m_Samples.size()), 1);
}

} // namespace

CGuiEventSink::CGuiEventSink(Delivery deliver, QObject* parent)
    : QObject(parent), m_Deliver(std::move(deliver))
{
    m_StreamTimer.setSingleShot(true);
    connect(&m_StreamTimer, &QTimer::timeout, this, [this] {
        {
            std::lock_guard lock(m_Mutex);
            m_TimerArmed = false;
        }
        Drain(false);
    });
}

CGuiEventSink::~CGuiEventSink()
{
    std::lock_guard lock(m_Mutex);
    m_Closing = true;
    m_Queue.clear();
    m_Taken.notify_all();
}

void CGuiEventSink::Raise(std::shared_ptr<const CNotifyEvent> event)
{
    if (!event)
        return;
    const int64_t samples = RawSamples(*event);
    const bool onGuiThread = QThread::currentThread() == thread();
    std::unique_lock lock(m_Mutex);
    if (m_Closing)
        return;
    if (samples > 0 && !onGuiThread && m_QueuedSamples + samples > kMaxQueuedSamples) {
        ++m_Statistics.WorkerWaits;
        m_Taken.wait_for(lock, std::chrono::milliseconds(kMaxWorkerWaitMs),
                         [&] { return m_Closing || m_QueuedSamples + samples <= kMaxQueuedSamples; });
        if (m_Closing)
            return;
    }
    m_Queue.push_back(std::move(event));
    ++m_Statistics.Raised;
    if (samples > 0) {
        m_QueuedSamples += samples;
        m_Statistics.MaxQueuedSamples = std::max(m_Statistics.MaxQueuedSamples, m_QueuedSamples);
    } else {
        ++m_QueuedOther;
    }
    // A segment waits for the stream timer unless the queue grows long; one
    // pending kick serves any number of events.
    const bool urgent = samples == 0 || m_QueuedSamples >= kMaxQueuedSamples / 2;
    if (m_KickPosted || (m_TimerArmed && !urgent))
        return;
    m_KickPosted = true;
    lock.unlock();
    PostKick();
}

void CGuiEventSink::PostKick()
{
    QMetaObject::invokeMethod(this, &CGuiEventSink::Kick, Qt::QueuedConnection);
}

// On the GUI thread: hand over now, or arm the stream timer when only raw data
// is waiting and the last hand-over was less than 40 ms ago.
void CGuiEventSink::Kick()
{
    {
        std::lock_guard lock(m_Mutex);
        m_KickPosted = false;
        if (m_Queue.empty())
            return;
        const bool urgent = m_QueuedOther > 0 || m_QueuedSamples >= kMaxQueuedSamples / 2;
        if (!urgent && m_SinceStreamDrain.isValid() && m_SinceStreamDrain.elapsed() < kStreamIntervalMs) {
            if (!m_TimerArmed) {
                m_TimerArmed = true;
                m_StreamTimer.start(static_cast<int>(kStreamIntervalMs - m_SinceStreamDrain.elapsed()));
            }
            return;
        }
    }
    Drain(false);
}

void CGuiEventSink::Flush()
{
    Drain(true);
}

// Hands the queued events over one by one, in order. A long queue is handed
// over in slices of 20 ms with the event loop running between them.
void CGuiEventSink::Drain(bool all)
{
    if (m_Draining)
        return; // a delivery ran a nested event loop; the outer drain goes on
    m_Draining = true;
    QElapsedTimer slice;
    slice.start();
    bool more = false;
    bool sawRaw = false;
    for (;;) {
        std::shared_ptr<const CNotifyEvent> event;
        {
            std::lock_guard lock(m_Mutex);
            if (m_Queue.empty())
                break;
            if (!all && slice.elapsed() >= kSliceMs) {
                more = true;
                break;
            }
            event = std::move(m_Queue.front());
            m_Queue.pop_front();
            const int64_t samples = RawSamples(*event);
            if (samples > 0) {
                m_QueuedSamples -= samples;
                sawRaw = true;
                m_Taken.notify_all();
            } else {
                --m_QueuedOther;
            }
            ++m_Statistics.Delivered;
        }
        if (m_Deliver)
            m_Deliver(*event);
    }
    {
        std::lock_guard lock(m_Mutex);
        ++m_Statistics.Drains;
        if (more && !m_KickPosted) {
            m_KickPosted = true;
            PostKick();
        }
    }
    if (sawRaw)
        m_SinceStreamDrain.start();
    m_Draining = false;
}

size_t CGuiEventSink::GetQueued() const
{
    std::lock_guard lock(m_Mutex);
    return m_Queue.size();
}

CGuiEventSink::Statistics CGuiEventSink::GetStatistics() const
{
    std::lock_guard lock(m_Mutex);
    return m_Statistics;
}
