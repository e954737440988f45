#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <typeindex>
#include <typeinfo>
#include <utility>

#include "CAnalysisChain.h"
#include "CDocumentHandler.h"
#include "CEventSink.h"
#include "CPlayback.h"
#include "CPvSubject.h"
#include "CRecordStore.h"
#include "CReportSheets.h"
#include "CResults.h"
#include "CUserInterface.h"
#include "CWorkbookExport.h"
#include "CWorkerHost.h"

// Where the controller finds the program's identity and configuration.
struct CControlOptions
{
    std::string ProgramName = "Corvane";
    std::string ProgramVersion;
    std::string IniPath; // Corvane.ini: the report template
    std::string CfgPath; // Corvane.cfg: the report designer switch
    // The batch front end has no raw data view and plays nothing back.
    bool Playback = true;
    // The analysis sends every segment it reads as an event, for a raw data
    // view; a program without one saves the copies.
    bool AnalysisRawDataEvents = true;
    // The analysis follows the selected well at every beat for its views (beat
    // intervals, the running average); a program without views saves the work.
    bool AnalysisBeatEvents = true;
    // The analysis runs on a thread of its own, so that the GUI thread stays
    // free; a program that would only wait for it runs it on the thread that
    // asks for it (the request returns when the analysis has ended), where
    // its data stay in that core's cache.
    bool AnalysisOnOwnThread = true;
};

// The controller: owns the files, the engine, the results and one instance of
// every property record; the views observe it. The work is done by its parts:
// CDocumentHandler (open, save, export), CPlayback (the playback thread),
// CAnalysisChain (the analysis thread) and the plain functions of AnalysisSteps.
//
// Threads. Commands and SetProperty run on the GUI thread (the thread that
// created the controller); GetProperty, GetRecord, CopyResults and GetStepState
// on any thread. The user is asked and told things only by commands, on the
// GUI thread; the workers report their failures, refusals and progress as
// events (CEvtMessage, CEvtProgress).
//
// Events. Every event is raised through one seam, never with a lock of the
// controller held: to the event sink when one is set (the program's Qt layer
// queues them to the GUI thread and there calls DeliverToObservers), else inline
// to the attached observers on the raising thread (the batch front end, the
// tests). Observers reached inline from a worker must not wait for the GUI
// thread, and must not run a command from OnNotify.
//
// Records. Each record is kept as an immutable snapshot; a change publishes a new
// one. GetProperty hands out the current snapshot: it stays valid and unchanged
// until the same thread asks for the same type again; GetRecord gives a
// snapshot to keep. Step states are also readable on any thread (GetStepState).
// A stop request (StopPlayback, StopAnalysis, the destructor) is separate from
// the step states and is seen within one segment of data.
class CCorvaneControl : public CPvSubject, private CWorkerHost
{
public:
    CCorvaneControl(CUserInterface& ui, CControlOptions options);
    CCorvaneControl(const CCorvaneControl&) = delete;
    CCorvaneControl& operator=(const CCorvaneControl&) = delete;
    // Stops the playback and the analysis and waits for both; raises no more events.
    virtual ~CCorvaneControl();

    void SetProperty(const CPvProperty& property) override;
    const CPvProperty* GetProperty(const std::type_info& type) override;
    template <class T> std::shared_ptr<const T> GetRecord() const { return m_Records.Get<T>(); }

    // Where events go from now on; null delivers inline. Set it before any
    // command, from the GUI thread.
    void SetEventSink(CEventSink* sink) { m_Sink = sink; }
    // The report generator CreateReport runs (not owned); null: no reports.
    void SetReportSheets(CReportSheets* sheets) { m_ReportSheets = sheets; }
    // What writes .xlsx workbooks (not owned); null: Export Results offers
    // the .xls workbooks only.
    void SetWorkbookExport(CWorkbookExport* workbooks) { m_WorkbookExport = workbooks; }
    // Calls OnNotify of every attached observer on the calling thread. The Qt
    // layer's sink calls it on the GUI thread for every queued event.
    void DeliverToObservers(const CNotifyEvent& event) { Notify(event); }

    // Menu "Open": asks for the raw data file, then opens it.
    void OpenRawDataFile();
    // Opens a raw data file with the settings and results files beside it.
    // False when the file could not be opened (the user was told why).
    bool OpenRawDataFile(const std::string& path);
    void InitReportSettings();

    void StartPlayback();
    // Returns once the playback thread has ended; at most the segment being
    // delivered arrives after the request.
    void StopPlayback();

    // Starts the chain Average, Detect, Analyze on the analysis thread.
    void StartAnalysis();
    // Asks the analysis to stop and returns at once.
    void RequestStopAnalysis() { m_Analysis.RequestStop(); }
    bool AnalysisStopRequested() const { return m_Analysis.StopRequested(); }
    // Asks the analysis to stop and waits for it.
    void StopAnalysis();
    // Blocks until the analysis thread has ended.
    void WaitForAnalysis() { m_Analysis.Wait(); }
    // The message of the error that ended the last analysis, or empty.
    std::string GetAnalysisError() const { return m_Analysis.GetError(); }

    // Menu "Save Results": the results and settings files beside the raw data
    // file, the previous ones kept under a numbered backup title. False when
    // nothing was written (the user was told why).
    bool SaveResults();
    // The same save up to both documents written, the plate locked and left
    // as it was: the caller commits it (see CPendingSave), for a batch while
    // it analyses its next file. Null when nothing was written (the user was
    // told why).
    std::unique_ptr<CPendingSave> BeginSaveResults();
    // Menu "Export Results": asks for the workbook path, then exports: the
    // .xls workbooks, or one .xlsx workbook when the path ends in ".xlsx".
    void ExportResults();
    bool ExportResults(const std::string& path);
    // The report sheets of the current task's results; the analysis steps are
    // disabled while the report runs.
    void CreateReport();

    // A file title under which no results file exists yet in the folder.
    static std::string MakeBackupTitle(const std::string& drive, const std::string& directory,
                                       const std::string& title);

    void ComputeResponses(enTask task, int recording);
    void RunAnalyzeStep(enTask task) { m_Analysis.RunAnalyzeStep(task); }
    void SendResponseDoseEvents(enTask task);
    void SendIsiEvents(enTask task, int well);
    void SendAverageEvents(enTask task, int well);

    // A copy of the results; waits at most for one segment's or one well's work.
    CResults CopyResults() const;
    // Lets read look at the results without a copy (their averages are
    // megabytes), under the controller's lock: read must be quick and must not
    // call the controller.
    void ReadResults(const std::function<void(const CResults&)>& read) const;
    CPropAnalyzer CopyAnalyzer() const { return *m_Records.Get<CPropAnalyzer>(); }
    CPropAnalyzerControl CopyAnalyzerControl() const { return *m_Records.Get<CPropAnalyzerControl>(); }
    // The state of a step, on any thread.
    int GetStepState(int step) const override;

private:
    // The seam: to the sink, else inline to the observers.
    void Raise(std::shared_ptr<const CNotifyEvent> event) override;
    void RaiseAll(CEventList& events);
    // Stores the state and raises CEvtTaskSwitch.
    void SetStepState(int step, int state) override;
    // Stores the state without an event.
    void StoreStepState(int step, int state) override;
    void EnableAnalysisSteps(int state);

    void TakeAnalyzerControl(const CPropAnalyzerControl& control);
    void TakeCursor(const CPropCursorMoved& cursor);
    void ForgetFile();
    // CEvtNewWell of the selected well, then its stored intervals and averages.
    void AnnounceSelectedWell();
    enTask CurrentTask() const;

    CUserInterface& m_UI;
    const CControlOptions m_Options;
    std::atomic<CEventSink*> m_Sink{nullptr};
    CReportSheets* m_ReportSheets = nullptr;
    CWorkbookExport* m_WorkbookExport = nullptr;
    std::atomic<bool> m_Closing{false};
    std::array<std::atomic<int>, 9> m_StepStates{};

    CRecordStore m_Records;
    mutable CSharedResults m_Shared;
    CDocumentHandler m_Documents;

    // The snapshots GetProperty handed out, per thread and type.
    std::mutex m_HandedMutex;
    std::map<std::pair<std::thread::id, std::type_index>, std::shared_ptr<const CPvProperty>> m_Handed;

    // Last: their threads use everything above.
    CPlayback m_Playback;
    CAnalysisChain m_Analysis;
};
