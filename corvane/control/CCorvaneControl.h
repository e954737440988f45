#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <typeinfo>

#include "CDocumentHandler.h"
#include "CMyotrace.h"
#include "CPropAnalyzer.h"
#include "CPropAnalyzerControl.h"
#include "CPropControl.h"
#include "CPropCursorMoved.h"
#include "CPropDlgIni.h"
#include "CPropNotebook.h"
#include "CPropQualityCheck.h"
#include "CPropRecordPlate.h"
#include "CPropRecording.h"
#include "CPropReport.h"
#include "CPropResultsExport.h"
#include "CPropRobot.h"
#include "CPropUI.h"
#include "CPropViability.h"
#include "CPropWashIn.h"
#include "CPvSubject.h"
#include "CResults.h"
#include "CUserInterface.h"

class CNotifyResult;

// Where the controller finds the program's identity and configuration.
struct CControlOptions
{
    std::string ProgramName = "Corvane";
    std::string ProgramVersion;
    std::string IniPath; // Corvane.ini: the report template
    std::string CfgPath; // Corvane.cfg: the report designer switch
    // The batch front end has no raw data view and plays nothing back.
    bool Playback = true;
};

// The controller: owns the file facade, the engine, the results and one
// instance of every property record; the views observe it.
//
// Threads. Commands, SetProperty and GetProperty run on the calling (GUI)
// thread; the playback and the analysis chain run on worker threads. Records,
// results and the engine set-up are guarded by one recursive mutex: a worker
// holds it for each segment it handles and each well it measures, the calling
// thread for each record exchange, and every event is notified under it, so
// the lock order is always this mutex, then the subject's observer list.
// Observers run on the raising thread and must not wait for another thread.
// GetProperty hands out the controller's own record: read it on the calling
// thread, and copy it where a worker may change it (the Detect step sets the
// analyzer's selections). Step states are atomic.
class CCorvaneControl : public CPvSubject
{
public:
    CCorvaneControl(CUserInterface& ui, CControlOptions options);
    CCorvaneControl(const CCorvaneControl&) = delete;
    CCorvaneControl& operator=(const CCorvaneControl&) = delete;
    virtual ~CCorvaneControl();

    void SetProperty(const CPvProperty& property) override;
    const CPvProperty* GetProperty(const std::type_info& type) override;

    // Menu "Open": asks for the raw data file, then opens it.
    void OpenRawDataFile();
    // Opens a raw data file with the settings and results files beside it.
    // False when the file could not be opened (the user was told why).
    bool OpenRawDataFile(const std::string& path);
    void InitReportSettings();

    void StartPlayback();
    // Returns once the playback thread has acknowledged the stop.
    void StopPlayback();

    // Starts the chain Average, Detect, Analyze on the analysis thread.
    void StartAnalysis();
    // Blocks until the analysis thread has ended.
    void WaitForAnalysis();
    // The message of the error that ended the last analysis, or empty.
    std::string GetAnalysisError() const;

    // Menu "Save Results": the results and settings files beside the raw data
    // file, the previous ones kept under a numbered backup title. False when
    // nothing was written (the user was told why).
    bool SaveResults();
    // Menu "Export Results": asks for the workbook path, then exports.
    void ExportResults();
    bool ExportResults(const std::string& path);

    // A file title under which no results file exists yet in the folder.
    static std::string MakeBackupTitle(const std::string& drive, const std::string& directory,
                                       const std::string& title);

    void ComputeResponses(enTask task, int recording);
    void RunAnalyzeStep(enTask task);
    void SendResponseDoseEvents(enTask task);
    void SendIsiEvents(enTask task, int well);
    void SendAverageEvents(enTask task, int well);

    // A copy of the results, taken under the lock.
    CResults CopyResults() const;
    // A copy of the analyzer record, taken under the lock.
    CPropAnalyzer CopyAnalyzer() const;
    // A copy of the working-state record, taken under the lock.
    CPropAnalyzerControl CopyAnalyzerControl() const;
    // The state of a step, safe on any thread (the record's map is written by
    // the workers under the lock).
    int GetStepState(int step) const;

private:
    static void EngineHandler(void* userData, const CNotifyResult& result);
    void OnEngineResult(const CNotifyResult& result);

    void NotifyLocked(const CNotifyEvent& event);
    // Stores the state and notifies CEvtTaskSwitch.
    void SetStepState(int step, int state);
    // Stores the state without an event.
    void StoreStepState(int step, int state);
    void EnableAnalysisSteps(int state);

    void PlaybackThread();
    void AnalysisThread();
    void RunAverageStep();
    void RunDetectStep(enTask task);
    void InitResults();
    void SetUpEngine();
    // Why the analyzer's intervals cannot be analysed, or empty.
    std::string CheckEngineIntervals() const;
    void EndAnalysisWithError(const std::string& message);
    void SetAverageTimeRanges();
    void ForgetFile();
    void JoinPlayback();
    void JoinAnalysis();
    std::string WellLabel(int well) const;
    void ApplyCursorCorrection(const CPropCursorMoved& cursor);
    void NotifyAveFPmax(enTask task, int recording, int wellID, const CResultsWell& well);
    void NotifyAveFPfast(enTask task, int recording, int wellID, const CResultsWell& well);
    // CEvtNewWell of the selected well and its doses.
    void NotifyNewWell();

    CUserInterface& m_UI;
    const CControlOptions m_Options;

    mutable std::recursive_mutex m_Mutex;
    std::thread m_AnalysisThread;
    std::thread m_PlaybackThread;
    std::array<std::atomic<int>, 9> m_StepStates{};
    std::atomic<bool> m_EnginePass{false};
    std::string m_AnalysisError;

    CDocumentHandler m_Documents;
    int m_CurrentRecording = 0;

    CPropRecordPlate m_RecordPlate;
    CPropRecording m_Recording;
    CPropQualityCheck m_QualityCheck;
    CPropViability m_Viability;
    CPropAnalyzer m_Analyzer;
    CPropNotebook m_Notebook;
    CPropRobot m_Robot;
    CPropWashIn m_WashIn;
    CPropReport m_Report;
    CPropResultsExport m_ResultsExport;
    CPropAnalyzerControl m_AnalyzerControl;
    CPropDlgIni m_DlgIni;
    CPropUIRaw m_UIRaw;
    CPropUIHeartBeat m_UIHeartBeat;
    CPropUIFPAverage m_UIFPAverage;
    CPropUIFPOverlay m_UIFPOverlay;
    CPropUIFPfast m_UIFPfast;
    CPropUIResults m_UIResults;
    CPropCursorMoved m_Cursor;

    CResults m_Results;
    CMyotrace m_Engine;
};
