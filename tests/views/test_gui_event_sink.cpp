// The GUI side of the event seam: events raised on worker threads reach the
// delivery function on the GUI thread, whole and in the order raised.
#include <atomic>
#include <thread>

#include "CGuiEventSink.h"
#include "CNotifyEvent.h"
#include "QtTestMain.h"

namespace {

// Any other event, with its sender and sequence number.
class Tagged : public CNotifyEvent
{
public:
    int Sender = 0;
    int Sequence = 0;
    std::string Text;
};

struct Received
{
    int Sender = -1;
    int Sequence = -1;
    bool Raw = false;
    bool Intact = false;
    bool OnGuiThread = false;
};

constexpr int kSegmentSamples = 1000;

// Segment i of a sender holds the samples sender * 10000 + i + k.
uint16_t Pattern(int sender, int sequence, int k)
{
    return static_cast<uint16_t>(sender * 10000 + sequence + k);
}

// A worker raising `count` events, alternately a raw segment and a tagged event,
// each built from a buffer that it overwrites right after raising.
void RunSender(CEventSink& sink, int sender, int count)
{
    std::vector<uint16_t> buffer(kSegmentSamples);
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i % 2 == 0) {
            for (int k = 0; k < kSegmentSamples; ++k)
                buffer[k] = Pattern(sender, i, k);
            auto event = std::make_shared<CEvtNewRawDataWell>();
            event->m_Samples = buffer;
            event->m_Count = kSegmentSamples;
            event->m_Well = sender;
            event->m_Recording = i;
            event->m_SegmentStart = int64_t(i) * kSegmentSamples * 100;
            event->m_SegmentEnd = event->m_SegmentStart + (kSegmentSamples - 1) * 100;
            event->m_SampleInterval = 100;
            sink.Raise(event);
            std::fill(buffer.begin(), buffer.end(), uint16_t(0xDEAD));
        } else {
            text = "sender " + std::to_string(sender) + " event " + std::to_string(i);
            auto event = std::make_shared<Tagged>();
            event->Sender = sender;
            event->Sequence = i;
            event->Text = text;
            sink.Raise(event);
            text.assign(text.size(), 'X');
        }
    }
}

} // namespace

class TestGuiEventSink : public QObject
{
    Q_OBJECT

private:
    std::vector<Received> m_Received;

    CGuiEventSink::Delivery Recorder()
    {
        QThread* gui = QThread::currentThread();
        return [this, gui](const CNotifyEvent& event) {
            Received r;
            r.OnGuiThread = QThread::currentThread() == gui;
            if (const auto* segment = dynamic_cast<const CEvtNewRawDataWell*>(&event)) {
                r.Raw = true;
                r.Sender = segment->m_Well;
                r.Sequence = segment->m_Recording;
                r.Intact = segment->m_Samples.size() == size_t(kSegmentSamples);
                for (int k = 0; r.Intact && k < kSegmentSamples; ++k)
                    r.Intact = segment->m_Samples[k] == Pattern(r.Sender, r.Sequence, k);
            } else if (const auto* tagged = dynamic_cast<const Tagged*>(&event)) {
                r.Sender = tagged->Sender;
                r.Sequence = tagged->Sequence;
                r.Intact = tagged->Text == "sender " + std::to_string(tagged->Sender) + " event " +
                                               std::to_string(tagged->Sequence);
            }
            m_Received.push_back(r);
        };
    }

private slots:
    void init() { m_Received.clear(); }

    void twoWorkersArriveOnTheGuiThreadWholeAndInOrder()
    {
        constexpr int kCount = 400;
        CGuiEventSink sink(Recorder());
        std::thread first(RunSender, std::ref(sink), 1, kCount);
        std::thread second(RunSender, std::ref(sink), 2, kCount);
        first.join();
        second.join();
        // Nothing was handed over on the workers: the GUI thread has not run yet.
        QVERIFY(m_Received.empty());
        QTRY_COMPARE_WITH_TIMEOUT(m_Received.size(), size_t(2 * kCount), 10000);

        int next[3] = {0, 0, 0};
        for (const Received& r : m_Received) {
            QVERIFY(r.OnGuiThread);
            QVERIFY(r.Sender == 1 || r.Sender == 2);
            QCOMPARE(r.Sequence, next[r.Sender]);
            QCOMPARE(r.Raw, r.Sequence % 2 == 0);
            QVERIFY2(r.Intact, qPrintable(QString("sender %1 event %2").arg(r.Sender).arg(r.Sequence)));
            ++next[r.Sender];
        }
        QCOMPARE(sink.GetQueued(), size_t(0));
        // Far fewer hand-overs than events: the stream was coalesced.
        QVERIFY2(sink.GetStatistics().Drains < 2 * kCount / 4,
                 qPrintable(QString::number(sink.GetStatistics().Drains)));
    }

    // A stream of segments is handed over in bursts, at most about 25 a second;
    // an event that is not raw data goes at once, after the segments before it.
    void aStreamIsCoalescedAndOtherEventsAreNotHeldBack()
    {
        CGuiEventSink sink(Recorder());
        std::atomic<bool> done{false};
        std::thread worker([&] {
            std::vector<uint16_t> buffer(kSegmentSamples);
            for (int i = 0; i < 300; ++i) {
                auto event = std::make_shared<CEvtNewRawDataWell>();
                for (int k = 0; k < kSegmentSamples; ++k)
                    buffer[k] = Pattern(3, i, k);
                event->m_Samples = buffer;
                event->m_Count = kSegmentSamples;
                event->m_Well = 3;
                event->m_Recording = i;
                event->m_SegmentEnd = (kSegmentSamples - 1) * 100;
                event->m_SampleInterval = 100;
                sink.Raise(event);
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            auto last = std::make_shared<Tagged>();
            last->Sender = 3;
            last->Sequence = 300;
            last->Text = "sender 3 event 300";
            sink.Raise(last);
            done = true;
        });
        QElapsedTimer clock;
        clock.start();
        while (!done || m_Received.size() < 301) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QVERIFY(clock.elapsed() < 10000);
        }
        worker.join();
        const auto statistics = sink.GetStatistics();
        QCOMPARE(statistics.Delivered, uint64_t(301));
        for (size_t i = 0; i < m_Received.size(); ++i) {
            QCOMPARE(m_Received[i].Sequence, int(i));
            QVERIFY(m_Received[i].Intact);
        }
        // 300 segments over at least 150 ms: a hand-over per 40 ms at most, and
        // a few more for the final event and the timer's phase.
        const qint64 maxDrains = clock.elapsed() / CGuiEventSink::kStreamIntervalMs + 4;
        QVERIFY2(int64_t(statistics.Drains) <= maxDrains,
                 qPrintable(QString("%1 hand-overs in %2 ms").arg(statistics.Drains).arg(clock.elapsed())));
    }

    // A worker far ahead of the GUI waits, but only for a bounded time: a GUI
    // thread that waits for the worker cannot dead-lock with it.
    void aFastWorkerWaitsForTheGuiButNeverForever()
    {
        CGuiEventSink sink(Recorder());
        const int64_t big = CGuiEventSink::kMaxQueuedSamples / 2 + 1;
        std::thread worker([&] {
            for (int i = 0; i < 4; ++i) {
                auto event = std::make_shared<CEvtNewRawDataWell>();
                event->m_Well = 4;
                event->m_Recording = i;
                event->m_Samples.assign(static_cast<size_t>(big), uint16_t(32768));
                event->m_Count = static_cast<unsigned int>(big);
                event->m_SegmentEnd = (big - 1) * 100;
                event->m_SampleInterval = 100;
                sink.Raise(event);
            }
        });
        worker.join(); // the GUI thread does not run the event loop meanwhile
        QVERIFY(sink.GetStatistics().WorkerWaits >= 1);
        QTRY_COMPARE(m_Received.size(), size_t(4));
        for (int i = 0; i < 4; ++i)
            QCOMPARE(m_Received[i].Sequence, i);
    }

    // Events raised on the GUI thread during a delivery come after it, in order.
    void eventsRaisedWhileDeliveringFollowInOrder()
    {
        std::vector<int> order;
        CGuiEventSink* sinkPointer = nullptr;
        CGuiEventSink sink([&](const CNotifyEvent& event) {
            const auto& tagged = dynamic_cast<const Tagged&>(event);
            order.push_back(tagged.Sequence);
            if (tagged.Sequence < 3) {
                auto next = std::make_shared<Tagged>();
                next->Sequence = tagged.Sequence + 10;
                sinkPointer->Raise(next);
            }
        });
        sinkPointer = &sink;
        for (int i = 0; i < 3; ++i) {
            auto event = std::make_shared<Tagged>();
            event->Sequence = i;
            sink.Raise(event);
        }
        QTRY_COMPARE(order.size(), size_t(6));
        QCOMPARE(order, (std::vector<int>{0, 1, 2, 10, 11, 12}));
        // Flush hands over at once, without the event loop.
        auto late = std::make_shared<Tagged>();
        late->Sequence = 99;
        sink.Raise(late);
        sink.Flush();
        QCOMPARE(order.back(), 99);
    }
};

CORVANE_QTEST_MAIN(TestGuiEventSink)
#include "test_gui_event_sink.moc"
