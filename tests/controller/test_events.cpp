/*
 * Checks which events the controller raises during an analysis and when the selected well changes,
 * with an EventLog observer attached to the controller collecting them. One test counts the
 * beat-interval events of a detection run, and another the intervals and averages replayed on a
 * well switch. A third shows that turning off raw-data or beat events, or running the analysis on
 * the calling thread, leaves the results unchanged. Each test builds its own plate folder, UI and
 * controller, and reads the log under its mutex.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

#include "ControllerFixture.h"

// The first detection of a recording has no interval, so n detections give n-1 interval events.
// The first carries times[1]-times[0] as both interval and mean; the second carries the mean of
// two intervals. Example: detections at 0, 800000 and 1700000 give means of 800000 and then
// 850000.
TEST(ControllerEvents, FirstDetectionSendsNoIntervalAndTheSecondOneItsOwnMean)
{
    PlateFolder plate("events");
    ScriptedUI ui;
    CCorvaneControl control(ui, HeadlessOptions());
    ASSERT_TRUE(control.OpenRawDataFile(plate.RawPath()));
    const int selected = Record<CPropAnalyzerControl>(control).m_SelectedWell;
    EventLog log(&control);
    RunAnalysis(control);

    const CResults results = control.CopyResults();
    std::lock_guard lock(log.Mutex);
    for (int r = 0; r < results.GetRecordingCount(TaskSeries); ++r) {
        const std::vector<int64_t>& times =
            results.GetWellResults(TaskSeries, r, selected)->FPfastDetectionTimes;
        ASSERT_GE(times.size(), 3u);
        std::vector<CEvtISI> ofRecording;
        for (const CEvtISI& e : log.Isi) {
            if (e.m_Recording == r)
                ofRecording.push_back(e);
        }
        ASSERT_EQ(ofRecording.size(), times.size() - 1) << "recording " << r;
        EXPECT_EQ(ofRecording[0].m_DetectionTime, times[1]);
        EXPECT_EQ(ofRecording[0].m_ISI, times[1] - times[0]);
        EXPECT_EQ(ofRecording[0].m_MeanISI, ofRecording[0].m_ISI);
        // Integer division: an odd span of two intervals is truncated, as the controller's mean is
        // expected to be.
        EXPECT_EQ(ofRecording[1].m_MeanISI, (times[2] - times[0]) / 2);
    }
    // Only the selected well's averages are announced during the pass.
    EXPECT_FALSE(log.AverageRecordings.empty());
    EXPECT_GT(log.RawSegments, 0);
}

// Selecting another well after the analysis raises one NewWell event with its label and doses,
// then replays what is stored for it. Per recording, that is its intervals, an average where one
// exists, and an FPmax event where a QT interval exists; one FPfast event is sent per average.
TEST(ControllerEvents, AWellSwitchReplaysTheStoredIntervalsAndAverages)
{
    PlateFolder plate("replay");
    ScriptedUI ui;
    CCorvaneControl control(ui, HeadlessOptions());
    ASSERT_TRUE(control.OpenRawDataFile(plate.RawPath()));
    RunAnalysis(control);

    CPropAnalyzerControl state = Record<CPropAnalyzerControl>(control);
    ASSERT_GE(state.m_Wells.size(), 2u);
    const int other = state.m_Wells[1];
    // Attached only after the analysis, so only the replay is counted.
    EventLog log(&control);
    state.m_SelectedWell = other;
    control.SetProperty(state);
    EXPECT_EQ(Record<CPropAnalyzerControl>(control).m_SelectedWell, other);

    const CResults results = control.CopyResults();
    std::lock_guard lock(log.Mutex);
    ASSERT_EQ(log.NewWells.size(), 1u);
    EXPECT_EQ(log.NewWells[0].m_Well, other);
    EXPECT_EQ(log.NewWells[0].m_Label, "A2");
    EXPECT_EQ(log.NewWells[0].m_Doses, state.m_Doses);
    size_t expectedIsi = 0;
    std::vector<int> withAverage;
    size_t withQt = 0;
    for (int r = 0; r < results.GetRecordingCount(TaskSeries); ++r) {
        const CResultsWell* well = results.GetWellResults(TaskSeries, r, other);
        // Recordings with one or two detections replay no intervals, hence the strict comparison
        // with 2.
        if (well->FPfastDetectionTimes.size() > 2)
            expectedIsi += well->FPfastDetectionTimes.size() - 1;
        if (well->AverageExist())
            withAverage.push_back(r);
        if (well->ResultsExist(ResponseQTInterval, ValueResponse))
            ++withQt;
    }
    EXPECT_EQ(log.Isi.size(), expectedIsi);
    EXPECT_EQ(log.AverageRecordings, withAverage);
    EXPECT_EQ(log.FPmax.size(), withQt);
    EXPECT_EQ(log.FPfast.size(), withAverage.size());
}

// A program without views turns events of the analysis off: without a raw
// data view no segment is sent, and without any view the selected well is
// not followed at every beat (no beat intervals, no running averages); progress
// is still sent, and the results are those of a run that sends everything.
// The batch, which only waits for the analysis, runs it on its own thread.
TEST(ControllerEvents, AnalysisWithoutViewEventsGivesTheSameResults)
{
    struct Case
    {
        bool rawData;
        bool beats;
        bool ownThread;
    };
    // The threads the analysis raised its progress on.
    class ProgressThreads : public CPvObserver
    {
    public:
        explicit ProgressThreads(CPvSubject* subject) : CPvObserver(subject) {}
        // Collects the id of each thread a progress event arrives on; the set is guarded because
        // OnNotify may run on the analysis thread.
        void OnNotify(const CNotifyEvent& event) override
        {
            if (dynamic_cast<const CEvtProgress*>(&event)) {
                std::lock_guard lock(Mutex);
                Ids.insert(std::this_thread::get_id());
            }
        }
        std::mutex Mutex;
        std::set<std::thread::id> Ids;
    };
    PlateFolder plate("quiet");
    std::vector<CResults> results;
    // The first case sends everything on a thread of its own and is the reference for the other
    // three.
    for (const Case c : {Case{true, true, true}, Case{false, true, true}, Case{true, false, true},
                         Case{false, false, false}}) {
        ScriptedUI ui;
        CControlOptions options = HeadlessOptions();
        options.AnalysisRawDataEvents = c.rawData;
        options.AnalysisBeatEvents = c.beats;
        options.AnalysisOnOwnThread = c.ownThread;
        CCorvaneControl control(ui, options);
        ASSERT_TRUE(control.OpenRawDataFile(plate.RawPath()));
        EventLog log(&control);
        ProgressThreads threads(&control);
        RunAnalysis(control);
        ASSERT_EQ(control.GetAnalysisError(), "");
        std::lock_guard lock(log.Mutex);
        const std::string which = std::string("raw data events ") + (c.rawData ? "on" : "off") +
                                  ", beat events " + (c.beats ? "on" : "off") + ", own thread " +
                                  (c.ownThread ? "yes" : "no");
        EXPECT_EQ(log.RawSegments > 0, c.rawData) << which;
        EXPECT_EQ(!log.Isi.empty(), c.beats) << which;
        EXPECT_EQ(!log.AverageRecordings.empty(), c.beats) << which;
        EXPECT_FALSE(log.Progress.empty()) << which;
        std::lock_guard threadLock(threads.Mutex);
        // Progress comes from exactly one thread: the calling one when the analysis runs inline,
        // another one otherwise.
        EXPECT_EQ(threads.Ids.size(), 1u) << which;
        EXPECT_EQ(threads.Ids.count(std::this_thread::get_id()), c.ownThread ? 0u : 1u) << which;
        results.push_back(control.CopyResults());
    }
    // Each case is compared well by well with the first: average, average count, detection times
    // and three response values.
    for (size_t k = 1; k < results.size(); ++k) {
        ASSERT_EQ(results[0].GetRecordingCount(TaskSeries), results[k].GetRecordingCount(TaskSeries));
        int compared = 0;
        for (int r = 0; r < results[0].GetRecordingCount(TaskSeries); ++r) {
            for (int well : results[0].GetWellIDs(TaskSeries, r)) {
                const CResultsWell* a = results[0].GetWellResults(TaskSeries, r, well);
                const CResultsWell* b = results[k].GetWellResults(TaskSeries, r, well);
                ASSERT_TRUE(a && b) << "case " << k << ", recording " << r << ", well " << well;
                EXPECT_EQ(a->Average, b->Average) << "case " << k << ", recording " << r << ", well " << well;
                EXPECT_EQ(a->AverageCount, b->AverageCount) << "case " << k << ", recording " << r;
                EXPECT_EQ(a->FPfastDetectionTimes, b->FPfastDetectionTimes)
                    << "case " << k << ", recording " << r << ", well " << well;
                for (enResponseType type : {ResponseNaAmplitude, ResponseNaSlope, ResponseQTInterval})
                    EXPECT_EQ(a->GetResults(type, ValueResponse), b->GetResults(type, ValueResponse))
                        << "case " << k << ", recording " << r << ", well " << well;
                // Counts wells that had an average, so at least one real comparison is required
                // instead of passing on empty results.
                compared += a->AverageCount > 0 ? 1 : 0;
            }
        }
        EXPECT_GT(compared, 0);
    }
}
