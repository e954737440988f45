#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CAnalysisSteps.h"
#include "CMyotrace.h"
#include "CRecordStore.h"
#include "CResults.h"

class CIRawDataReader;
class CNotifyResult;
class CWorkerHost;

// The results of the open file and the calculator of the offline measurements,
// behind one lock. It is held for one segment of the engine pass, one well of the
// Detect step or one pass over plain data, never while events are raised.
struct CSharedResults
{
    std::mutex Mutex;
    CResults Results;
    CMyotrace Calculator; // FPfast, FPmax and averages only, never the online engine
};

// The analysis chain Average, Detect, Analyze on its own thread.
//
// Average feeds every recording of the task to the engine segment by segment;
// Detect measures every stored average; Analyze computes the responses and the
// dose-response. A stop request is seen before each segment and each well, so at
// most one segment's or one well's work follows it; the chain then ends with the
// analysis steps enabled and the error "The analysis was stopped.". A refusal or
// a failure ends it with a CEvtMessage and the error text.
class CAnalysisChain
{
public:
    // Filed under this task whatever task the raw data file lists first.
    static constexpr enTask kTask = TaskSeries;

    CAnalysisChain(CWorkerHost& host, CRecordStore& records, CSharedResults& results,
                   CIRawDataReader& reader);
    CAnalysisChain(const CAnalysisChain&) = delete;
    CAnalysisChain& operator=(const CAnalysisChain&) = delete;
    ~CAnalysisChain();

    // Whether the engine pass sends each segment as a CEvtNewRawData (the
    // default). Call before Start.
    void SetRawDataEvents(bool send) { m_RawDataEvents = send; }
    // Whether the engine pass follows the selected well at every beat (its
    // beat intervals and running average, as events; the default). Without,
    // the well gets its average when the recording ends, as the others do.
    // Call before Start.
    void SetBeatEvents(bool send) { m_BeatEvents = send; }
    // Whether Start runs the chain on a thread of its own (the default) or on
    // the calling thread, returning when it has ended. Call before Start.
    void SetOwnThread(bool own) { m_OwnThread = own; }
    // Starts the chain over that many recordings; StepAverage must be 2 ("Open").
    // The reader is the chain's until it has ended. Call on the owner's thread.
    void Start(int recordings);
    // Whether the chain's thread is still working (any thread).
    bool Running() const { return m_Running; }
    // Whether the engine pass is running: the reader is in use (any thread).
    bool EnginePass() const { return m_EnginePass; }
    void RequestStop();
    bool StopRequested() const;
    // Waits for the chain's thread to end. Call on the owner's thread.
    void Wait();
    std::string GetError() const;

    // The Analyze step on the calling thread.
    void RunAnalyzeStep(enTask task);
    // Sets the FP average and FP overlay plots' time ranges from the analyzer record.
    static void SetAverageTimeRanges(CRecordStore& records);

private:
    void Run(std::stop_token stop, int recordings);
    bool RunAverageStep(const std::stop_token& stop, int recordings);
    bool RunDetectStep(const std::stop_token& stop);
    void EndWithError(const std::string& message, bool tellUser);
    void RaiseAll(CEventList& events);
    static void EngineHandler(void* userData, const CNotifyResult& result);
    // Called by the engine inside NewRawData, with the results' lock held.
    void OnEngineResult(const CNotifyResult& result);
    void TakeAverages(int recording);

    CWorkerHost& m_Host;
    CRecordStore& m_Records;
    CSharedResults& m_Shared;
    CIRawDataReader& m_Reader;

    CMyotrace m_Engine; // used by the chain's thread only
    // The engine's long averages of every beat per recording and well (peak fit
    // only), for the Detect step of the same run; never stored in the results.
    struct CLongAverage
    {
        std::vector<float> Average;
        std::vector<float> MoreBeats; // with the last beat cut short, over the samples it reaches
    };
    std::map<std::pair<int, int>, CLongAverage> m_LongAverages;
    int m_CurrentRecording = 0;
    int m_SelectedWell = -1;
    CEventList m_EngineEvents; // collected during NewRawData

    std::atomic<bool> m_Running{false};
    std::atomic<bool> m_EnginePass{false};
    bool m_RawDataEvents = true;
    bool m_BeatEvents = true;
    bool m_OwnThread = true;
    mutable std::mutex m_ErrorMutex;
    std::string m_Error;
    std::stop_source m_Stop;
    std::jthread m_Thread;
};
