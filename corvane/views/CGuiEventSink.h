#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include "CEventSink.h"

// The program's event sink: the controller raises its events on any thread,
// this queues them and hands them, in the order raised, to the delivery
// function on the GUI thread, so that no widget is touched from a worker.
//
// Streamed raw data is coalesced: while only raw data segments are waiting,
// they are handed over at most 25 times a second, all that arrived meanwhile in
// one go (sooner only while a backlog of over a million samples waits), so that
// a fast playback never floods the event loop; the plots themselves repaint at
// most 25 times a second. Any other event is handed over at once, after the
// segments raised before it. Hand-overs run in slices of 5 ms with the event
// loop turning in between, so that the window stays responsive. A worker that
// raises raw data faster than the GUI takes it waits (a bounded time, so that
// a GUI thread that waits for the worker cannot dead-lock with it) while more
// than a few seconds of samples are queued.
//
// The program passes the controller's DeliverToObservers as the delivery and
// hands the sink to SetEventSink. Construct and destroy on the GUI thread; stop
// the threads that raise events before destroying it (events still queued then
// are dropped).
class CGuiEventSink : public QObject, public CEventSink
{
    Q_OBJECT

public:
    using Delivery = std::function<void(const CNotifyEvent&)>;

    static constexpr int kStreamIntervalMs = 40;          // raw data at most 25 times a second
    static constexpr int kSliceMs = 5;                    // longest stretch of deliveries without a break
    static constexpr int64_t kMaxQueuedSamples = 1 << 21; // a worker waits above this
    static constexpr int kMaxWorkerWaitMs = 100;

    struct Statistics
    {
        uint64_t Raised = 0;
        uint64_t Delivered = 0;
        uint64_t Drains = 0;          // times the queue was handed over
        int64_t MaxQueuedSamples = 0; // the most raw samples waiting at once
        uint64_t WorkerWaits = 0;     // times a worker waited for the GUI
    };

    explicit CGuiEventSink(Delivery deliver, QObject* parent = nullptr);
    ~CGuiEventSink() override;

    void Raise(std::shared_ptr<const CNotifyEvent> event) override;

    // Hands over everything queued now. GUI thread only.
    void Flush();
    // Events raised and not yet handed over.
    size_t GetQueued() const;
    Statistics GetStatistics() const;

private:
    void Kick();
    void Drain(bool all);
    void PostKick();

    Delivery m_Deliver;
    mutable std::mutex m_Mutex;
    std::condition_variable m_Taken;
    std::deque<std::shared_ptr<const CNotifyEvent>> m_Queue;
    int64_t m_QueuedSamples = 0;
    size_t m_QueuedOther = 0; // queued events that are not raw data
    bool m_KickPosted = false;
    bool m_TimerArmed = false;
    bool m_Closing = false;
    Statistics m_Statistics;

    bool m_Draining = false;
    QTimer m_StreamTimer;
    QElapsedTimer m_SinceStreamDrain;
};
