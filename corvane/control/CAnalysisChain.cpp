/*
 * Runs the Average, Detect and Analyze steps over a plate's recordings, on a thread of its own or
 * on the caller's. Start checks the settings and the memory, then Run chains the steps, each only
 * after the one before completed without a stop. Average feeds the analysed wells' raw segments to
 * the engine under the shared results lock. The engine answers through EngineHandler into
 * OnEngineResult, whose events wait in m_EngineEvents until the lock is released. TakeAverages
 * keeps each recording's final and long averages for Detect, which measures every stored average;
 * Analyze then computes the responses and the dose-response.
 */
#include "CAnalysisChain.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "CExcPvReader.h"
#include "CIRawDataReader.h"
#include "CNotifyResult.h"
#include "CWorkerHost.h"
#include "PvGlobal.h"

using namespace AnalysisSteps;

namespace {

// Whether each well of one recording is analysed, as the analyzer record says
// now: asked for every segment, it takes the record again only when a record
// has changed, and keeps the answers for the usual well numbers.
class CAnalysedWells
{
public:
    CAnalysedWells(const CRecordStore& records, int recording) : m_Records(records), m_Recording(recording) {}

    // Wells 0 to kKept-1 are answered from m_Known, asking the record once per record version;
    // other well numbers ask every time. Example: the first call for well 7 grows m_Known to 8
    // entries, asks the analyzer and stores kYes or kNo for later calls.
    bool operator()(int well)
    {
        const uint64_t version = m_Records.Version();
        // The null check makes the first call load the record even when Version still equals the
        // initial m_Version of 0.
        if (!m_Analyzer || version != m_Version) {
            // The version first: a change after it is seen at the next call.
            m_Version = version;
            m_Analyzer = m_Records.Get<CPropAnalyzer>();
            // Answers cached from the previous record may no longer hold.
            m_Known.clear();
        }
        if (well < 0 || well >= kKept)
            return m_Analyzer->GetAnalyze(CAnalysisChain::kTask, m_Recording, well);
        const auto at = static_cast<size_t>(well);
        if (at >= m_Known.size())
            m_Known.resize(at + 1, kUnknown);
        if (m_Known[at] == kUnknown)
            m_Known[at] = m_Analyzer->GetAnalyze(CAnalysisChain::kTask, m_Recording, well) ? kYes : kNo;
        return m_Known[at] == kYes;
    }

private:
    static constexpr int kKept = 4096;
    enum : unsigned char { kUnknown, kNo, kYes };

    const CRecordStore& m_Records;
    const int m_Recording;
    uint64_t m_Version = 0;
    std::shared_ptr<const CPropAnalyzer> m_Analyzer;
    std::vector<unsigned char> m_Known;
};

} // namespace

CAnalysisChain::CAnalysisChain(CWorkerHost& host, CRecordStore& records, CSharedResults& results,
                               CIRawDataReader& reader)
    : m_Host(host), m_Records(records), m_Shared(results), m_Reader(reader)
{
    // The engine calls EngineHandler with this as its user data; copying is deleted, so the
    // pointer stays the chain's own.
    m_Engine.SetDataHandler(&CAnalysisChain::EngineHandler, this);
}

CAnalysisChain::~CAnalysisChain()
{
    // The thread watches m_Stop's token, not the jthread's own, so the jthread's destructor alone
    // would not stop it. The stop is requested, then the thread is joined before the members go
    // away.
    RequestStop();
    Wait();
}

void CAnalysisChain::SetAverageTimeRanges(CRecordStore& records)
{
    const auto analyzer = records.Get<CPropAnalyzer>();
    const int64_t pre = analyzer->GetPreFPfastTime();
    const int64_t window = analyzer->GetFPAverageTime();
    // Both come from the settings file: any value must give a range.
    const int64_t start = SaturatedDifference(0, pre);
    const int64_t end = SaturatedDifference(window, pre);
    records.Modify<CPropUIFPAverage>([&](CPropUIFPAverage& ui) { ui.SetXRange(start, end); });
    records.Modify<CPropUIFPOverlay>([&](CPropUIFPOverlay& ui) { ui.SetXRange(start, end); });
}

void CAnalysisChain::Start(int recordings)
{
    Wait();
    {
        std::lock_guard lock(m_ErrorMutex);
        m_Error.clear();
    }
    // An empty text means accepted; the memory check only runs once the engine intervals pass.
    std::string refusal = CheckEngineIntervals(*m_Records.Get<CPropAnalyzer>());
    if (refusal.empty())
        refusal = CheckMemory(*m_Records.Get<CPropRecordPlate>(), *m_Records.Get<CPropRecording>(),
                              *m_Records.Get<CPropAnalyzer>(), recordings);
    if (!refusal.empty()) {
        // A refused start raises the text as a message, re-enables the steps and leaves m_Running
        // false.
        EndWithError(refusal, true);
        return;
    }
    // These are set before the thread starts, so Running and EnginePass are true as soon as Start
    // returns.
    m_Running = true;
    m_EnginePass = true;
    // A fresh source before the thread exists: the thread and its observers may
    // ask for it at once, while m_Thread is still being assigned.
    m_Stop = std::stop_source();
    if (!m_OwnThread) {
        Run(m_Stop.get_token(), recordings);
        return;
    }
    // Wait above left m_Thread unjoinable, so the move assignment replaces it without joining or
    // stopping anything.
    m_Thread = std::jthread([this, recordings, stop = m_Stop.get_token()] { Run(stop, recordings); });
}

void CAnalysisChain::RequestStop()
{
    m_Stop.request_stop();
}

bool CAnalysisChain::StopRequested() const
{
    return m_Stop.stop_requested();
}

void CAnalysisChain::Wait()
{
    if (m_Thread.joinable())
        m_Thread.join();
}

std::string CAnalysisChain::GetError() const
{
    std::lock_guard lock(m_ErrorMutex);
    return m_Error;
}

void CAnalysisChain::RaiseAll(CEventList& events)
{
    for (auto& event : events)
        m_Host.Raise(std::move(event));
    events.clear();
}

void CAnalysisChain::EndWithError(const std::string& message, bool tellUser)
{
    m_EnginePass = false;
    {
        std::lock_guard lock(m_ErrorMutex);
        // This is set under the lock because GetError may be called from another thread.
        m_Error = message;
    }
    if (tellUser) {
        auto event = std::make_shared<CEvtMessage>();
        event->m_Step = StepAverage;
        event->m_Text = message;
        m_Host.Raise(std::move(event));
    }
    // Every ending, whether stopped, refused or failed, leaves all three steps enabled for a new
    // start.
    for (int step : {StepAverage, StepDetect, StepAnalyze})
        m_Host.SetStepState(step, StateEnabled);
}

void CAnalysisChain::Run(std::stop_token stop, int recordings)
{
    try {
        // Detect runs only after a complete Average, and Analyze only after a complete Detect; a
        // stop in either step makes it return false.
        if (RunAverageStep(stop, recordings)) {
            m_EnginePass = false;
            if (RunDetectStep(stop))
                RunAnalyzeStep(kTask);
        }
        if (stop.stop_requested())
            EndWithError("The analysis was stopped.", false);
    } catch (const CExcPvReader& e) {
        EndWithError(e.GetMsg(), true);
    } catch (const std::exception& e) {
        // Nothing may escape a thread; memory running out on a huge plate is
        // the one way here.
        EndWithError(std::string("The analysis failed: ") + e.what(), true);
    }
    m_LongAverages.clear(); // needed by this run's Detect step only
    m_EnginePass = false;
    // This is cleared last, so a thread that sees the chain not running also sees its final error
    // and flags.
    m_Running = false;
}

bool CAnalysisChain::RunAverageStep(const std::stop_token& stop, int recordings)
{
    SetAverageTimeRanges(m_Records);
    const auto plate = m_Records.Get<CPropRecordPlate>();
    const auto recording = m_Records.Get<CPropRecording>();
    const int64_t tick = recording->GetTick();
    const int64_t recordingTime = recording->GetRecordingTime();
    // With beat events off, the selected well is -1, the value the per-beat branches of
    // OnEngineResult compare the well ID against.
    m_SelectedWell = m_BeatEvents ? m_Records.Get<CPropAnalyzerControl>()->m_SelectedWell : -1;
    {
        const auto analyzer = m_Records.Get<CPropAnalyzer>();
        std::lock_guard lock(m_Shared.Mutex);
        InitResults(m_Shared.Results, kTask, *plate, *recording, *analyzer, recordings);
        m_LongAverages.clear();
        ApplyEngineSetup(m_Engine, EngineSetup(*plate, *recording, *analyzer));
    }
    m_Host.SetStepState(StepAverage, StateStart);

    const std::string taskName = TaskToString(kTask);
    int perMille = -1;
    for (int i = 0; i < recordings; ++i) {
        if (stop.stop_requested())
            return false;
        m_CurrentRecording = i;
        // The engine is reset per recording so no engine state carries from one recording into the
        // next.
        m_Engine.Reset();
        m_Reader.SelectWellID(-1);
        // A recording the reader cannot find is skipped, and its wells get no average from
        // TakeAverages.
        if (!m_Reader.JumpToData(taskName, i))
            continue;
        int well = 0;
        int64_t from = 0;
        int64_t to = 0;
        unsigned int count = 0;
        const uint16_t* samples = nullptr;
        CAnalysedWells analysed(m_Records, i);
        while (!stop.stop_requested() && m_Reader.ReadSegment(well, from, to, count, samples)) {
            // Segments of wells not to be analysed are read past without reaching the engine.
            if (!analysed(well))
                continue;
            {
                // The engine calls OnEngineResult inside NewRawData, which writes the results, so
                // the lock covers the whole call.
                std::lock_guard lock(m_Shared.Mutex);
                m_Engine.NewRawData(well, samples, static_cast<int>(count));
            }
            if (m_RawDataEvents) {
                auto event = std::make_shared<CEvtNewRawData>();
                event->AssignSegment(samples, count, from, to);
                event->m_Task = kTask;
                event->m_Well = well;
                event->m_Recording = i;
                event->m_SampleInterval = tick;
                m_EngineEvents.push_back(std::move(event));
            }

            // Example: recording 1 of 4, with the segment ending at half the recording time, gives
            // within 0.5 and now 1000 * 1.5 / 4 = 375.
            const double within =
                recordingTime > 0
                    ? std::min(1.0, static_cast<double>(to) / static_cast<double>(recordingTime))
                    : 0.0;
            const int now = static_cast<int>(1000.0 * (i + within) / recordings);
            // A progress event goes out only when the per-mille value changes, not for every
            // segment.
            if (now != perMille) {
                perMille = now;
                auto progress = std::make_shared<CEvtProgress>();
                progress->m_Step = StepAverage;
                progress->m_Recording = i;
                progress->m_Recordings = recordings;
                progress->m_PerMille = now;
                m_EngineEvents.push_back(std::move(progress));
            }
            // The events are raised after the lock is released, so the host never handles them
            // while the results are locked.
            RaiseAll(m_EngineEvents);
        }
        // This runs even when a stop cut the recording short; the next loop turn then returns
        // false.
        TakeAverages(i);
    }
    if (stop.stop_requested())
        return false;
    m_Host.SetStepState(StepAverage, StateRecording);
    return true;
}

void CAnalysisChain::TakeAverages(int recording)
{
    // The final average of every well, converted to volts once per recording
    // instead of at every beat; the same values as the last beat's.
    std::vector<double> longAverage, moreBeats;
    std::lock_guard lock(m_Shared.Mutex);
    for (int wellID : m_Shared.Results.GetWellIDs(kTask, recording)) {
        CResultsWell* well = m_Shared.Results.GetWellResults(kTask, recording, wellID);
        if (!well)
            continue;
        // The count is stored only when the engine reports one; otherwise AverageCount is left as
        // it was.
        const int count = m_Engine.GetFPAverage(wellID, well->Average);
        if (count > 0)
            well->AverageCount = static_cast<unsigned int>(count);
        // Long averages exist only when the engine returns a positive count. They are stored as
        // floats and turned back into doubles by the Detect step.
        if (m_Engine.GetFPLongAverage(wellID, longAverage, &moreBeats) > 0) {
            CLongAverage& kept = m_LongAverages[{recording, wellID}];
            kept.Average.assign(longAverage.begin(), longAverage.end());
            kept.MoreBeats.assign(moreBeats.begin(), moreBeats.end());
        }
    }
}

void CAnalysisChain::EngineHandler(void* userData, const CNotifyResult& result)
{
    static_cast<CAnalysisChain*>(userData)->OnEngineResult(result);
}

void CAnalysisChain::OnEngineResult(const CNotifyResult& result)
{
    // Results arrive during NewRawData for the recording that RunAverageStep set in
    // m_CurrentRecording.
    const int recording = m_CurrentRecording;
    if (const auto* fast = dynamic_cast<const CResFPfast*>(&result)) {
        CResultsWell* well = m_Shared.Results.GetWellResults(kTask, recording, fast->GetChID());
        if (!well)
            return;
        std::vector<int64_t>& times = well->FPfastDetectionTimes;
        const bool hadPrevious = !times.empty();
        const int64_t previous = hadPrevious ? times.back() : 0;
        times.push_back(fast->GetTime());
        // An interval needs a previous detection, so the selected well's first beat raises no
        // CEvtISI.
        if (fast->GetChID() == m_SelectedWell && hadPrevious) {
            auto event = std::make_shared<CEvtISI>();
            event->m_Recording = recording;
            event->m_DetectionTime = fast->GetTime();
            event->m_ISI = fast->GetTime() - previous;
            event->m_MeanISI = MeanIsi(times);
            m_EngineEvents.push_back(std::move(event));
        }
    } else if (const auto* ave = dynamic_cast<const CResFPAve*>(&result)) {
        // Only the well on show follows every beat; the others take their
        // average when the recording ends (TakeAverages).
        if (ave->GetChID() != m_SelectedWell)
            return;
        CResultsWell* well = m_Shared.Results.GetWellResults(kTask, recording, ave->GetChID());
        if (!well)
            return;
        well->Average = ave->GetData();
        well->AverageCount = static_cast<unsigned int>(ave->GetCount());
        m_EngineEvents.push_back(NewAverageEvent(recording, *well));
    }
}

bool CAnalysisChain::RunDetectStep(const std::stop_token& stop)
{
    m_Host.SetStepState(StepDetect, StateStart);
    int recordings;
    {
        std::lock_guard lock(m_Shared.Mutex);
        recordings = m_Shared.Results.GetRecordingCount(kTask);
    }
    CEventList events;
    std::vector<double> longAverage, moreBeats;
    for (int q = 0; q < recordings; ++q) {
        std::vector<int> wells;
        {
            std::lock_guard lock(m_Shared.Mutex);
            wells = m_Shared.Results.GetWellIDs(kTask, q);
        }
        // Every analysed well's responses count as found automatically from here on.
        m_Records.Modify<CPropAnalyzer>([&](CPropAnalyzer& analyzer) {
            for (int wellID : wells) {
                if (!analyzer.GetAnalyze(kTask, q, wellID))
                    continue;
                for (enResponseType type : GetResponseTypes())
                    analyzer.SetSelection(kTask, q, wellID, type, SelectionAutomatic);
            }
        });
        // The record is read after the change above, so this copy includes the automatic
        // selections.
        const auto analyzer = m_Records.Get<CPropAnalyzer>();
        const int selected = m_Records.Get<CPropAnalyzerControl>()->m_SelectedWell;
        for (size_t w = 0; w < wells.size(); ++w) {
            const int wellID = wells[w];
            if (stop.stop_requested())
                return false;
            if (!analyzer->GetAnalyze(kTask, q, wellID))
                continue;
            {
                std::lock_guard lock(m_Shared.Mutex);
                CResultsWell* well = m_Shared.Results.GetWellResults(kTask, q, wellID);
                if (!well || !well->AverageExist())
                    continue;
                // The averages were written while the recording was read and
                // have left the cache since: the next well's is fetched while
                // this one is measured.
                if (w + 1 < wells.size()) {
                    if (const CResultsWell* next = m_Shared.Results.GetWellResults(kTask, q, wells[w + 1])) {
                        const auto* bytes = reinterpret_cast<const char*>(next->Average.data());
                        const size_t size = next->Average.size() * sizeof(double);
                        // One read prefetch is issued per 64 bytes of the next well's average.
                        for (size_t offset = 0; offset < size; offset += 64)
                            __builtin_prefetch(bytes + offset, 0, 2);
                    }
                }
                const auto found = m_LongAverages.find({q, wellID});
                const bool hasLong = found != m_LongAverages.end();
                if (hasLong) {
                    // The long averages, kept as floats, are copied into double buffers for
                    // MeasureWell. Without one, both pointers are null, and an empty MoreBeats
                    // passes null for that pointer alone.
                    longAverage.assign(found->second.Average.begin(), found->second.Average.end());
                    moreBeats.assign(found->second.MoreBeats.begin(), found->second.MoreBeats.end());
                }
                MeasureWell(m_Shared.Calculator, *analyzer, kTask, q, wellID, wellID == selected, *well,
                            events, hasLong ? &longAverage : nullptr,
                            hasLong && !moreBeats.empty() ? &moreBeats : nullptr);
            }
            RaiseAll(events);
        }
        {
            std::lock_guard lock(m_Shared.Mutex);
            // A recording's responses are computed once all its wells are measured.
            ComputeResponses(m_Shared.Calculator, *analyzer, kTask, q, m_Shared.Results);
        }
        auto progress = std::make_shared<CEvtProgress>();
        progress->m_Step = StepDetect;
        progress->m_Recording = q;
        progress->m_Recordings = recordings;
        // Example: recording 0 of 4 reports 1000 * 1 / 4 = 250.
        progress->m_PerMille = 1000 * (q + 1) / recordings;
        m_Host.Raise(std::move(progress));
    }
    m_Host.SetStepState(StepDetect, StateRecording);
    return true;
}

void CAnalysisChain::RunAnalyzeStep(enTask task)
{
    m_Host.SetStepState(StepAnalyze, StateStart);
    const auto analyzer = m_Records.Get<CPropAnalyzer>();
    CEventList events;
    {
        std::lock_guard lock(m_Shared.Mutex);
        // Every recording's responses are recomputed before the dose-response events are built,
        // all under one lock; the events are raised only after the lock is released.
        const int recordings = m_Shared.Results.GetRecordingCount(task);
        for (int r = 0; r < recordings; ++r)
            ComputeResponses(m_Shared.Calculator, *analyzer, task, r, m_Shared.Results);
        ResponseDoseEvents(m_Shared.Results, task, events);
    }
    RaiseAll(events);
    m_Host.SetStepState(StepAnalyze, StateRecording);
    for (int step : {StepAverage, StepDetect, StepAnalyze})
        m_Host.SetStepState(step, StateEnabled);
}
