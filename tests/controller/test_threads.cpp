// The controller's threads: stop requests, the event seam, reads from another
// thread. No test sleeps: a worker is held inside an event until the test has
// done what it wants to race against it.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <set>
#include <thread>
#include <tuple>
#include <typeindex>

#include "CIRawDataReader.h"
#include "ControllerFixture.h"

namespace {

constexpr auto kGuard = std::chrono::seconds(120); // only against a hang

// A door a worker waits at until the test opens it.
class Gate
{
public:
    void Open()
    {
        std::lock_guard lock(m_Mutex);
        m_Open = true;
        m_Changed.notify_all();
    }
    void Wait()
    {
        std::unique_lock lock(m_Mutex);
        m_Changed.wait(lock, [&] { return m_Open; });
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Open = false;
};

bool IsSwitch(const CNotifyEvent& event, int step, int state)
{
    const auto* e = dynamic_cast<const CEvtTaskSwitch*>(&event);
    return e && e->m_Step == step && e->m_State == state;
}

bool Saw(const EventLog& log, int step, int state)
{
    for (const CEvtTaskSwitch& e : log.Switches) {
        if (e.m_Step == step && e.m_State == state)
            return true;
    }
    return false;
}

// Logs every event and, at the event `holdAt` picks, tells the test and waits
// until `until` is true.
class HoldingLog : public EventLog
{
public:
    HoldingLog(CPvSubject* subject, std::function<bool(const CNotifyEvent&)> holdAt,
               std::function<bool()> until)
        : EventLog(subject), m_HoldAt(std::move(holdAt)), m_Until(std::move(until))
    {
    }
    void OnNotify(const CNotifyEvent& event) override
    {
        EventLog::OnNotify(event);
        if (m_Held || !m_HoldAt(event))
            return;
        m_Held = true;
        Reached.set_value();
        while (!m_Until())
            std::this_thread::yield();
    }
    std::promise<void> Reached;

private:
    std::function<bool(const CNotifyEvent&)> m_HoldAt;
    std::function<bool()> m_Until;
    bool m_Held = false;
};

// Keeps every event, as the program's Qt layer queues them for the GUI thread.
class QueueSink : public CEventSink
{
public:
    void Raise(std::shared_ptr<const CNotifyEvent> event) override
    {
        if (m_OnRaise)
            m_OnRaise(*event);
        std::lock_guard lock(Mutex);
        Events.push_back(std::move(event));
    }
    void OnRaise(std::function<void(const CNotifyEvent&)> f) { m_OnRaise = std::move(f); }
    template <class T> std::vector<std::shared_ptr<const T>> Of() const
    {
        std::vector<std::shared_ptr<const T>> found;
        for (const auto& e : Events) {
            if (auto t = std::dynamic_pointer_cast<const T>(e))
                found.push_back(std::move(t));
        }
        return found;
    }

    std::mutex Mutex;
    std::vector<std::shared_ptr<const CNotifyEvent>> Events;

private:
    std::function<void(const CNotifyEvent&)> m_OnRaise;
};

CControlOptions WithPlayback()
{
    CControlOptions options = HeadlessOptions();
    options.Playback = true;
    return options;
}

void RequestAverage(CCorvaneControl& control)
{
    CPropAnalyzerControl request = Record<CPropAnalyzerControl>(control);
    request.SetStepState(StepAverage, StateOpen);
    control.SetProperty(request);
}

} // namespace

// Held through the sink: an observer held inside its delivery would keep the
// GUI thread from raising its own events (delivery to observers is one at a time).
TEST(ControllerThreads, APlaybackStopIsSeenBeforeTheNextSegment)
{
    PlateFolder plate("playback");
    ScriptedUI ui;
    CCorvaneControl control(ui, WithPlayback());
    QueueSink sink;
    Gate release;
    std::promise<void> reached;
    int segments = 0;
    sink.OnRaise([&](const CNotifyEvent& e) {
        if (dynamic_cast<const CEvtNewRawDataWell*>(&e) && ++segments == 3) {
            reached.set_value();
            release.Wait();
        }
    });
    control.SetEventSink(&sink);
    ASSERT_TRUE(control.OpenRawDataFile(plate.RawPath()));
    ASSERT_EQ(reached.get_future().wait_for(kGuard), std::future_status::ready);

    // The playback is inside the delivery of its third segment.
    std::thread stopper([&] { control.StopPlayback(); });
    while (control.GetStepState(StepPlayback) != StateRunning)
        std::this_thread::yield();
    release.Open();
    stopper.join();

    EXPECT_EQ(sink.Of<CEvtNewRawDataWell>().size(), 3u);
    EXPECT_EQ(control.GetStepState(StepPlayback), StateEnabled);
    EXPECT_EQ(Record<CPropAnalyzerControl>(control).GetStepState(StepPlayback), StateEnabled);
    // A stopped playback stores its states without announcing them.
    for (const auto& e : sink.Of<CEvtTaskSwitch>())
        EXPECT_FALSE(e->m_Step == StepPlayback && e->m_State != StateStart) << e->m_State;
    EXPECT_TRUE(sink.Of<CEvtMessage>().empty());
}

TEST(ControllerThreads, PlaybackRunsToTheEndOfTheRecordingsAndEnablesItself)
{
    PlateFolder plate("toend", 7, 2, "0pM 1nM");
    ScriptedUI ui;
    CCorvaneControl control(ui, WithPlayback());
    std::promise<void> ended;
    HoldingLog log(
        &control, [](const CNotifyEvent& e) { return IsSwitch(e, StepPlayback, StateEnabled); },
        [&] {
            ended.set_value();
            return true;
        });
    ASSERT_TRUE(control.OpenRawDataFile(plate.RawPath()));
    ASSERT_EQ(ended.get_future().wait_for(kGuard), std::future_status::ready);
    control.StopPlayback(); // joins the thread that has just ended

    std::lock_guard lock(log.Mutex);
    // 2 recordings of 8 s in 100 ms segments of the selected well.
    EXPECT_EQ(log.PlaybackSegments, 160);
    std::vector<int> states;
    for (const CEvtTaskSwitch& e : log.Switches) {
        if (e.m_Step == StepPlayback)
            states.push_back(e.m_State);
    }
    EXPECT_EQ(states, (std::vector<int>{StateStart, StateRecording, StateEnabled}));
    EXPECT_EQ(control.GetStepState(StepPlayback), StateEnabled);
}

TEST(ControllerThreads, AWellChangeDuringTheEnginePassIsRefused)
{
    PlateFolder plate("refuse");
    ScriptedUI ui;
    CCorvaneControl control(ui, HeadlessOptions());
    ASSERT_TRUE(control.OpenRawDataFile(plate.RawPath()));
    const CPropAnalyzerControl before = Record<CPropAnalyzerControl>(control);
    Gate release;
    HoldingLog log(
        &control, [](const CNotifyEvent& e) { return dynamic_cast<const CEvtNewRawData*>(&e) != nullptr; },
        [&] {
            release.Wait();
            return true;
        });
    std::future<void> reached = log.Reached.get_future();
    RequestAverage(control);
    ASSERT_EQ(reached.wait_for(kGuard), std::future_status::ready);

    CPropAnalyzerControl change = before;
    change.m_SelectedWell = before.m_Wells.back();
    control.SetProperty(change); // the engine pass holds the raw data reader
    release.Open();
    control.WaitForAnalysis();

    EXPECT_EQ(Record<CPropAnalyzerControl>(control).m_SelectedWell, before.m_SelectedWell);
    EXPECT_TRUE(log.NewWells.empty());
    EXPECT_EQ(control.GetStepState(StepAverage), StateEnabled);
    EXPECT_EQ(control.GetAnalysisError(), "");
}

// A marker released while the chain runs would be measured over by the Detect
// step: the correction is refused with a message, and the chain's step states
// are not touched by an Analyze step on the GUI thread.
TEST(ControllerThreads, ACursorCorrectionDuringTheAnalysisIsRefused)
{
    PlateFolder plate("cursor");
    ScriptedUI ui;
    CCorvaneControl control(ui, HeadlessOptions());
    QueueSink sink;
    Gate release;
    std::promise<void> reached;
    sink.OnRaise([&](const CNotifyEvent& e) {
        if (IsSwitch(e, StepDetect, StateStart)) {
            reached.set_value();
            release.Wait();
        }
    });
    control.SetEventSink(&sink);
    ASSERT_TRUE(control.OpenRawDataFile(plate.RawPath()));
    RequestAverage(control);
    ASSERT_EQ(reached.get_future().wait_for(kGuard), std::future_status::ready);

    // The engine pass is done, the Detect step about to start.
    const enTask task = StringToTask(Record<CPropAnalyzerControl>(control).m_CurrentTask);
    const int well = Record<CPropAnalyzerControl>(control).m_SelectedWell;
    size_t raised = 0;
    {
        std::lock_guard lock(sink.Mutex);
        raised = sink.Events.size();
    }
    CPropCursorMoved cursor;
    cursor.m_Kind = CPropCursorMoved::KindQT;
    cursor.m_Recording = 1;
    cursor.m_ResponseType = ResponseQTInterval;
    cursor.m_Position = 123456.0;
    control.SetProperty(cursor);
    EXPECT_NE(Record<CPropAnalyzer>(control).GetSelection(task, 1, well, ResponseQTInterval),
              SelectionManually);
    {
        std::lock_guard lock(sink.Mutex);
        ASSERT_EQ(sink.Events.size(), raised + 1); // the message and nothing else
        const auto* message = dynamic_cast<const CEvtMessage*>(sink.Events.back().get());
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->m_Text, "The analysis is still running.");
    }
    EXPECT_NE(control.GetStepState(StepAverage), StateEnabled);
    release.Open();
    control.WaitForAnalysis();

    EXPECT_EQ(control.GetAnalysisError(), "");
    EXPECT_EQ(control.GetStepState(StepAverage), StateEnabled);
    const CResults results = control.CopyResults();
    const CResultsWell* w = results.GetWellResults(task, 1, well);
    ASSERT_NE(w, nullptr);
    EXPECT_NE(w->GetResults(ResponseQTInterval, ValueResponse), 123456.0);
    // Once the chain has ended, the same correction is taken.
    control.SetProperty(cursor);
    EXPECT_EQ(Record<CPropAnalyzer>(control).GetSelection(task, 1, well, ResponseQTInterval),
              SelectionManually);
    EXPECT_EQ(
        control.CopyResults().GetWellResults(task, 1, well)->GetResults(ResponseQTInterval, ValueResponse),
        123456.0);
}

// A stop request is honoured before the next segment of the engine pass and
// before the next well of the Detect step; the chain then ends with its steps
// enabled and says it was stopped, without a message for the user.
TEST(ControllerThreads, AStoppedAnalysisEndsWithinOneSegmentOrWell)
{
    struct Case
    {
        const char* name;
        bool (*holdAt)(const CNotifyEvent&, int& counter);
        int rawSegments; // delivered in all, -1: not checked
    };
    const Case cases[] = {
        {"engine pass",
         [](const CNotifyEvent& e, int& n) {
             return dynamic_cast<const CEvtNewRawData*>(&e) && !dynamic_cast<const CEvtNewRawDataWell*>(&e) &&
                    ++n == 5;
         },
         5},
        {"detect", [](const CNotifyEvent& e, int&) { return IsSwitch(e, StepDetect, StateStart); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlateFolder plate(c.name);
        ScriptedUI ui;
        CCorvaneControl control(ui, HeadlessOptions());
        ASSERT_TRUE(control.OpenRawDataFile(plate.RawPath()));
        int counter = 0;
        HoldingLog log(
            &control, [&](const CNotifyEvent& e) { return c.holdAt(e, counter); },
            [&] { return control.AnalysisStopRequested(); });
        std::future<void> reached = log.Reached.get_future();
        RequestAverage(control);
        ASSERT_EQ(reached.wait_for(kGuard), std::future_status::ready);
        control.RequestStopAnalysis();
        control.WaitForAnalysis();

        if (c.rawSegments >= 0) {
            EXPECT_EQ(log.RawSegments, c.rawSegments);
            EXPECT_FALSE(Saw(log, StepAverage, StateRecording));
            EXPECT_FALSE(Saw(log, StepDetect, StateStart));
        }
        EXPECT_TRUE(log.FPfast.empty());
        EXPECT_TRUE(log.FPmax.empty());
        EXPECT_FALSE(Saw(log, StepDetect, StateRecording));
        EXPECT_FALSE(Saw(log, StepAnalyze, StateStart));
        EXPECT_TRUE(log.ResponseDoses.empty());
        for (int step : {StepAverage, StepDetect, StepAnalyze})
            EXPECT_EQ(control.GetStepState(step), StateEnabled) << step;
        EXPECT_EQ(control.GetAnalysisError(), "The analysis was stopped.");
        EXPECT_TRUE(log.Messages.empty());
        EXPECT_TRUE(ui.GetMessages().empty());
    }
}

TEST(ControllerThreads, DestroyingTheControllerStopsTheAnalysisAtOnce)
{
    PlateFolder plate("destroy");
    ScriptedUI ui;
    auto control = std::make_unique<CCorvaneControl>(ui, HeadlessOptions());
    CCorvaneControl* const raw = control.get(); // unique_ptr::reset clears the pointer first
    QueueSink sink;
    std::promise<void> reached;
    int segments = 0;
    sink.OnRaise([&](const CNotifyEvent& e) {
        if (!dynamic_cast<const CEvtNewRawData*>(&e) || ++segments != 2)
            return;
        reached.set_value();
        while (!raw->AnalysisStopRequested())
            std::this_thread::yield();
    });
    control->SetEventSink(&sink);
    ASSERT_TRUE(control->OpenRawDataFile(plate.RawPath()));
    RequestAverage(*control);
    ASSERT_EQ(reached.get_future().wait_for(kGuard), std::future_status::ready);
    control.reset(); // returns only once the analysis thread has ended

    EXPECT_EQ(sink.Of<CEvtNewRawData>().size(), 2u);
    for (const auto& e : sink.Of<CEvtTaskSwitch>())
        EXPECT_FALSE(e->m_Step == StepAverage && e->m_State == StateRecording);
    EXPECT_TRUE(sink.Of<CEvtMessage>().empty());
}

// Every event owns what it carries: the samples of a segment and an average
// stay as they were sent after the reader's buffer and the well's average have
// been overwritten many times, and reach the observers when delivered later.
TEST(ControllerThreads, QueuedEventsStayCompleteAfterTheSenderMovedOn)
{
    PlateFolder plate("queued", 11, 3, "0pM 10nM 100nM");
    ScriptedUI ui;
    CCorvaneControl control(ui, WithPlayback());
    QueueSink sink;
    std::promise<void> playedBack;
    sink.OnRaise([&](const CNotifyEvent& e) {
        if (IsSwitch(e, StepPlayback, StateEnabled))
            playedBack.set_value();
    });
    control.SetEventSink(&sink);
    ASSERT_TRUE(control.OpenRawDataFile(plate.RawPath()));
    ASSERT_EQ(playedBack.get_future().wait_for(kGuard), std::future_status::ready);
    RunAnalysis(control);
    ASSERT_EQ(control.GetAnalysisError(), "");
    const int selected = Record<CPropAnalyzerControl>(control).m_SelectedWell;
    const int64_t tick = Record<CPropRecording>(control).GetTick();

    // The segments as an independent reader of the file sees them.
    std::map<std::tuple<int, int, int64_t>, std::vector<uint16_t>> file;
    CIRawDataReader reader;
    reader.Open(plate.RawPath());
    for (int r = 0; r < 3; ++r) {
        reader.SelectWellID(-1);
        ASSERT_TRUE(reader.JumpToData("Series", r));
        int well = 0;
        int64_t from = 0, to = 0;
        unsigned int count = 0;
        const uint16_t* samples = nullptr;
        while (reader.ReadSegment(well, from, to, count, samples))
            file[{r, well, from}] = std::vector<uint16_t>(samples, samples + count);
    }

    std::lock_guard lock(sink.Mutex);
    const auto raw = sink.Of<CEvtNewRawData>();
    size_t playback = 0;
    for (const auto& e : raw) {
        ASSERT_EQ(e->m_Samples.size(), e->m_Count);
        EXPECT_EQ(static_cast<int64_t>(e->m_Count), (e->m_SegmentEnd - e->m_SegmentStart) / tick + 1);
        EXPECT_EQ(e->m_SampleInterval, tick);
        const auto it = file.find({e->m_Recording, e->m_Well, e->m_SegmentStart});
        ASSERT_NE(it, file.end());
        EXPECT_EQ(e->m_Samples, it->second);
        if (dynamic_cast<const CEvtNewRawDataWell*>(e.get())) {
            EXPECT_EQ(e->m_Well, selected);
            ++playback;
        }
    }
    // 3 recordings of 8 s in 100 ms segments: the selected well played back,
    // every well analysed.
    EXPECT_EQ(playback, 240u);
    EXPECT_EQ(raw.size() - playback, file.size());

    const CResults results = control.CopyResults();
    // The averages of the engine pass, not those replayed when the file was opened.
    std::vector<std::shared_ptr<const CEvtNewAverage>> pass;
    bool passStarted = false;
    for (const auto& e : sink.Events) {
        passStarted = passStarted || IsSwitch(*e, StepAverage, StateStart);
        if (auto average = std::dynamic_pointer_cast<const CEvtNewAverage>(e); average && passStarted)
            pass.push_back(std::move(average));
    }
    for (int r = 0; r < 3; ++r) {
        std::vector<std::shared_ptr<const CEvtNewAverage>> of;
        for (const auto& e : pass) {
            if (e->m_Recording == r)
                of.push_back(e);
        }
        ASSERT_GE(of.size(), 3u) << "recording " << r;
        for (size_t i = 1; i < of.size(); ++i)
            EXPECT_GT(of[i]->m_Count, of[i - 1]->m_Count);
        const CResultsWell* well = results.GetWellResults(TaskSeries, r, selected);
        EXPECT_EQ(of.back()->m_Average, well->Average);
        EXPECT_EQ(static_cast<unsigned>(of.back()->m_Count), well->AverageCount);
        // The first average sent was built from fewer beats: its own values.
        EXPECT_EQ(of.front()->m_Average.size(), well->Average.size());
        EXPECT_NE(of.front()->m_Average, well->Average);
    }

    // Delivered later, on this thread, as the Qt layer does.
    EventLog log(&control);
    for (const auto& e : sink.Events)
        control.DeliverToObservers(*e);
    EXPECT_EQ(static_cast<size_t>(log.PlaybackSegments), playback);
    EXPECT_EQ(log.AverageRecordings.size(), sink.Of<CEvtNewAverage>().size());
    EXPECT_EQ(log.ResponseDoses.size(), sink.Of<CEvtResponseDose>().size());
}

// The GUI thread reads every record while the analysis changes the analyzer's
// selections and the plots' ranges; run under ThreadSanitizer this shows the
// reads are free of data races. A snapshot handed out never changes under its
// reader.
TEST(ControllerThreads, RecordsReadWhileTheAnalysisRuns)
{
    PlateFolder plate("race");
    ScriptedUI ui;
    CCorvaneControl control(ui, HeadlessOptions());
    ASSERT_TRUE(control.OpenRawDataFile(plate.RawPath()));
    const int well = Record<CPropAnalyzerControl>(control).m_SelectedWell;
    CPropAnalyzer analyzer = Record<CPropAnalyzer>(control);
    analyzer.SetPreFPfastTime(40000);
    analyzer.SetFPAverageTime(800000);
    // The Detect step makes it automatic again.
    analyzer.SetSelection(TaskSeries, 1, well, ResponseQTInterval, SelectionDeselected);
    control.SetProperty(analyzer);

    std::atomic<bool> done{false};
    HoldingLog log(
        &control, [](const CNotifyEvent& e) { return IsSwitch(e, StepAnalyze, StateEnabled); },
        [&] {
            done = true;
            return true;
        });
    const std::shared_ptr<const CPropAnalyzer> held = control.GetRecord<CPropAnalyzer>();
    ASSERT_EQ(held->GetSelection(TaskSeries, 1, well, ResponseQTInterval), SelectionDeselected);

    RequestAverage(control);
    int reads = 0;
    int64_t sum = 0;
    while (!done) {
        ForEachRecordType(CControlRecords(), [&]<class T>() {
            if (const CPvProperty* p = control.GetProperty(typeid(T)))
                sum += static_cast<int64_t>(typeid(*p) == typeid(T));
        });
        const CPropAnalyzerControl& state = Record<CPropAnalyzerControl>(control);
        sum += state.GetStepState(StepAverage) + static_cast<int64_t>(state.m_Doses.size());
        sum += Record<CPropAnalyzer>(control).GetSelection(TaskSeries, 1, well, ResponseQTInterval);
        sum += static_cast<int64_t>(Record<CPropUIFPAverage>(control).GetDisplayedXSpan() != 0.0);
        sum += control.GetStepState(StepDetect);
        if (++reads % 64 == 0)
            sum += control.CopyResults().GetRecordingCount(TaskSeries);
    }
    control.WaitForAnalysis();
    EXPECT_GT(reads, 0);
    EXPECT_GT(sum, 0);
    EXPECT_EQ(control.GetAnalysisError(), "");
    EXPECT_EQ(held->GetSelection(TaskSeries, 1, well, ResponseQTInterval), SelectionDeselected);
    EXPECT_EQ(control.CopyAnalyzer().GetSelection(TaskSeries, 1, well, ResponseQTInterval),
              SelectionAutomatic);
    CPropUIFPAverage expected;
    expected.SetXRange(-40000, 760000);
    EXPECT_EQ(Record<CPropUIFPAverage>(control).GetDisplayedXMin(), expected.GetDisplayedXMin());
    EXPECT_EQ(Record<CPropUIFPAverage>(control).GetDisplayedXSpan(), expected.GetDisplayedXSpan());
}

// What the views may get and hand back, checked against the controller's one
// list of records: everything but the export's settings is handed out, and
// everything but those and the dialogs' value lists is taken back.
TEST(ControllerRecords, EveryRecordIsHandedOutAndTakenBackAsTheViewsExpect)
{
    ScriptedUI ui;
    CCorvaneControl control(ui, HeadlessOptions());
    int types = 0;
    ForEachRecordType(CControlRecords(), [&]<class T>() {
        SCOPED_TRACE(typeid(T).name());
        ++types;
        const bool exportSettings = typeid(T) == typeid(CPropResultsExport);
        const bool dialogValues = typeid(T) == typeid(CPropDlgIni);
        const CPvProperty* handed = control.GetProperty(typeid(T));
        EXPECT_EQ(handed != nullptr, !exportSettings);
        if (handed) {
            EXPECT_EQ(typeid(*handed), typeid(T));
        }
        // The working state has its own rules for what it takes.
        if (typeid(T) == typeid(CPropAnalyzerControl))
            return;
        const std::shared_ptr<const T> before = control.GetRecord<T>();
        control.SetProperty(T(*before));
        const bool taken = control.GetRecord<T>() != before;
        EXPECT_EQ(taken, !exportSettings && !dialogValues);
    });
    EXPECT_EQ(types, 19);
    EXPECT_EQ(control.GetProperty(typeid(CPvProperty)), nullptr);
    EXPECT_EQ(control.GetProperty(typeid(CResults)), nullptr);
}

// Opening a file takes the settings file's records and sets the working state,
// the report settings and the plots' time ranges; it leaves the other records.
TEST(ControllerRecords, OpeningAFileReplacesTheRecordsItReads)
{
    PlateFolder plate("records", 7, 2, "0pM 1nM");
    ScriptedUI ui;
    CCorvaneControl control(ui, HeadlessOptions());
    std::map<std::type_index, std::shared_ptr<const void>> before;
    ForEachRecordType(CControlRecords(), [&]<class T>() { before[typeid(T)] = control.GetRecord<T>(); });
    ASSERT_TRUE(control.OpenRawDataFile(plate.RawPath()));

    const std::set<std::type_index> replaced = {
        typeid(CPropRecordPlate),     typeid(CPropRecording),   typeid(CPropQualityCheck),
        typeid(CPropViability),       typeid(CPropAnalyzer),    typeid(CPropNotebook),
        typeid(CPropRobot),           typeid(CPropWashIn),      typeid(CPropReport),
        typeid(CPropAnalyzerControl), typeid(CPropUIHeartBeat), typeid(CPropUIFPAverage),
        typeid(CPropUIFPOverlay),
    };
    ForEachRecordType(CControlRecords(), [&]<class T>() {
        const bool changed =
            std::static_pointer_cast<const void>(control.GetRecord<T>()) != before[typeid(T)];
        EXPECT_EQ(changed, replaced.count(typeid(T)) == 1) << typeid(T).name();
    });
    EXPECT_EQ(control.GetRecord<CPropRecording>()->GetTick(), 100);
}
