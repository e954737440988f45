/*
 * Coordinates the user interface with the records, the open document, the playback and the
 * analysis chain. Settings live in m_Records, while measured data lives in m_Shared.Results,
 * guarded by m_Shared.Mutex. Step states are kept twice, in m_StepStates and in the
 * CPropAnalyzerControl record, and the step functions update both. The announce and send functions
 * collect events under the results lock and raise them after releasing it, through the event sink
 * when one is set or directly to the observers. Opening a file, changing the well and starting the
 * analysis stop the playback first, since it shares the raw data reader with the engine pass.
 */
#include "CCorvaneControl.h"

#include "CExcPvReader.h"
#include "CIniFile.h"
#include "CNotifyEvent.h"
#include "CPath.h"
#include "CPvExceptions.h"
#include "PvGlobal.h"

using namespace AnalysisSteps;

// The playback and the analysis are bound to the documents' raw data reader, and the analysis also
// to the records and the shared results. Step states start at 0 and then take the values stored in
// the analyzer control record. After that, a default plate, dialog values and analyzer are set.
CCorvaneControl::CCorvaneControl(CUserInterface& ui, CControlOptions options)
    : m_UI(ui), m_Options(std::move(options)), m_Playback(*this, m_Documents.RawData()),
      m_Analysis(*this, m_Records, m_Shared, m_Documents.RawData())
{
    m_Analysis.SetRawDataEvents(m_Options.AnalysisRawDataEvents);
    m_Analysis.SetBeatEvents(m_Options.AnalysisBeatEvents);
    m_Analysis.SetOwnThread(m_Options.AnalysisOnOwnThread);
    for (auto& state : m_StepStates)
        state = 0;
    for (const auto& [step, state] : m_Records.Get<CPropAnalyzerControl>()->m_StepStates)
        m_StepStates[static_cast<size_t>(step)] = state;

    CPropRecordPlate plate;
    plate.SetDefaults(nullptr, SystemNotDefined);
    m_Records.Set(plate);
    CPropDlgIni values;
    values.Fill(0);
    m_Records.Set(values);
    CPropAnalyzer analyzer;
    analyzer.SetDefaults();
    m_Records.Set(analyzer);
}

// The closing flag is set first so that nothing raised while the threads wind down reaches
// observers. The analysis is asked to stop before the playback stops, and Wait joins it last.
CCorvaneControl::~CCorvaneControl()
{
    // Observers may be on their way out too: nothing more is raised.
    m_Closing = true;
    m_Analysis.RequestStop();
    m_Playback.Stop();
    m_Analysis.Wait();
}

// ---- Records ------------------------------------------------------------------

const CPvProperty* CCorvaneControl::GetProperty(const std::type_info& type)
{
    // The returned pointer stays valid because its snapshot is parked in m_Handed under this
    // thread and record type; the next call from the same thread for the same type replaces it.
    // swap moves the previous snapshot into the local, which is destroyed after the lock_guard and
    // so is released outside the mutex.
    std::shared_ptr<const CPvProperty> snapshot = m_Records.Find(type, RecordHandedOut);
    if (!snapshot)
        return nullptr;
    const CPvProperty* record = snapshot.get();
    std::lock_guard lock(m_HandedMutex);
    m_Handed[{std::this_thread::get_id(), std::type_index(type)}].swap(snapshot);
    return record;
}

void CCorvaneControl::SetProperty(const CPvProperty& property)
{
    // Dispatches on the dynamic type: analyzer control, analyzer and cursor records have their own
    // handling, and any other record is stored as taken. An analyzer change recomputes the average
    // time ranges, raises an event and reruns the analyze step for the current task.
    if (const auto* control = dynamic_cast<const CPropAnalyzerControl*>(&property)) {
        TakeAnalyzerControl(*control);
    } else if (const auto* analyzer = dynamic_cast<const CPropAnalyzer*>(&property)) {
        m_Records.Set(*analyzer);
        CAnalysisChain::SetAverageTimeRanges(m_Records);
        Raise(std::make_shared<CEvtPropAnalyzerChanged>());
        RunAnalyzeStep(CurrentTask());
    } else if (const auto* cursor = dynamic_cast<const CPropCursorMoved*>(&property)) {
        TakeCursor(*cursor);
    } else {
        m_Records.Take(property, RecordTaken);
    }
}

void CCorvaneControl::TakeAnalyzerControl(const CPropAnalyzerControl& control)
{
    const auto current = m_Records.Get<CPropAnalyzerControl>();
    // A well change is refused without a message while the engine pass runs or the Average step is
    // starting. When it is taken, the incoming record replaces the stored one except for its step
    // states and current step, and playback restarts on the new well.
    if (control.m_SelectedWell != current->m_SelectedWell) {
        // The engine pass and the playback share the raw data reader.
        if (m_Analysis.EnginePass() || GetStepState(StepAverage) == StateStart)
            return;
        StopPlayback();
        // The step states belong to the controller's threads.
        m_Records.Modify<CPropAnalyzerControl>([&](CPropAnalyzerControl& record) {
            auto states = std::move(record.m_StepStates);
            const int step = record.m_CurrentStep;
            record = control;
            record.m_StepStates = std::move(states);
            record.m_CurrentStep = step;
        });
        AnnounceSelectedWell();
        StartPlayback();
        return;
    }
    if (control.m_CurrentStep == current->m_CurrentStep)
        return;
    const int requested = control.GetStepState(control.m_CurrentStep);
    // Reopening the Average step while the analysis still runs is refused with a message, and the
    // record keeps its old step.
    if (control.m_CurrentStep == StepAverage && requested == StateOpen && m_Analysis.Running()) {
        auto message = std::make_shared<CEvtMessage>();
        message->m_Step = StepAverage;
        message->m_Text = "The analysis is still running.";
        Raise(std::move(message));
        return;
    }
    // Keep the requested state, let the states of the running steps stand.
    m_Records.Modify<CPropAnalyzerControl>([&](CPropAnalyzerControl& record) {
        record = control;
        // Only the requested step's state is taken from the incoming record. Every other state is
        // overwritten with the controller's own, so a stale record cannot reset a running step.
        for (auto& [step, state] : record.m_StepStates) {
            if (step == control.m_CurrentStep)
                m_StepStates[static_cast<size_t>(step)] = state;
            state = m_StepStates[static_cast<size_t>(step)];
        }
    });
    if (GetStepState(StepAverage) == StateOpen)
        StartAnalysis();
}

void CCorvaneControl::TakeCursor(const CPropCursorMoved& cursor)
{
    // The running chain measures every average afresh and would overwrite the
    // correction without a word; the user hears why it was not taken instead.
    if (m_Analysis.Running()) {
        auto message = std::make_shared<CEvtMessage>();
        message->m_Step = StepAnalyze;
        message->m_Text = "The analysis is still running.";
        Raise(std::move(message));
        return;
    }
    // Stored only after the running check, so a refused correction changes nothing.
    m_Records.Set(cursor);
    const enTask task = CurrentTask();
    const int well = m_Records.Get<CPropAnalyzerControl>()->m_SelectedWell;
    bool applied = false;
    {
        // The results lock is taken before the analyzer record is modified, and RunAnalyzeStep
        // runs only after the lock is released.
        std::lock_guard lock(m_Shared.Mutex);
        m_Records.Modify<CPropAnalyzer>([&](CPropAnalyzer& analyzer) {
            applied = ApplyCursorCorrection(cursor, task, well, m_Shared.Results, analyzer);
        });
    }
    if (applied)
        RunAnalyzeStep(task);
}

CResults CCorvaneControl::CopyResults() const
{
    std::lock_guard lock(m_Shared.Mutex);
    return m_Shared.Results;
}

void CCorvaneControl::ReadResults(const std::function<void(const CResults&)>& read) const
{
    // The callback runs with the results lock held for its whole run, so writers wait until it
    // returns.
    std::lock_guard lock(m_Shared.Mutex);
    read(m_Shared.Results);
}

enTask CCorvaneControl::CurrentTask() const
{
    return StringToTask(m_Records.Get<CPropAnalyzerControl>()->m_CurrentTask);
}

// ---- Events and step states -----------------------------------------------------

void CCorvaneControl::Raise(std::shared_ptr<const CNotifyEvent> event)
{
    if (m_Closing)
        return;
    // With a sink, the event is handed over to it. Without one, observers are called on the
    // calling thread before Raise returns.
    if (CEventSink* sink = m_Sink.load())
        sink->Raise(std::move(event));
    else
        DeliverToObservers(*event);
}

void CCorvaneControl::RaiseAll(CEventList& events)
{
    for (auto& event : events)
        Raise(std::move(event));
    // The list is emptied so the caller can reuse it.
    events.clear();
}

// Unlike SetStepState, ignores out-of-range steps entirely, updates only states the record already
// holds and raises no event.
void CCorvaneControl::StoreStepState(int step, int state)
{
    if (step < 0 || step >= static_cast<int>(m_StepStates.size()))
        return;
    m_StepStates[static_cast<size_t>(step)] = state;
    m_Records.Modify<CPropAnalyzerControl>([&](CPropAnalyzerControl& record) {
        if (record.m_StepStates.count(step))
            record.m_StepStates[step] = state;
    });
}

void CCorvaneControl::SetStepState(int step, int state)
{
    // An out-of-range step skips the array but still reaches the record and raises a
    // CEvtTaskSwitch.
    if (step >= 0 && step < static_cast<int>(m_StepStates.size()))
        m_StepStates[static_cast<size_t>(step)] = state;
    m_Records.Modify<CPropAnalyzerControl>(
        [&](CPropAnalyzerControl& record) { record.SetStepState(step, state); });
    auto event = std::make_shared<CEvtTaskSwitch>();
    event->m_Step = step;
    event->m_State = state;
    Raise(std::move(event));
}

int CCorvaneControl::GetStepState(int step) const
{
    // Steps outside the array read as StateStopped.
    if (step < 0 || step >= static_cast<int>(m_StepStates.size()))
        return StateStopped;
    return m_StepStates[static_cast<size_t>(step)];
}

void CCorvaneControl::EnableAnalysisSteps(int state)
{
    // Raises one CEvtTaskSwitch per step, four in all.
    for (int step : {StepAverage, StepDetect, StepAnalyze, StepReport})
        SetStepState(step, state);
}

void CCorvaneControl::AnnounceSelectedWell()
{
    const auto control = m_Records.Get<CPropAnalyzerControl>();
    const auto analyzer = m_Records.Get<CPropAnalyzer>();
    const enTask task = StringToTask(control->m_CurrentTask);
    // Events go out in the order new well, beat intervals, averages. The ISI and average events
    // are gathered under the results lock.
    CEventList events;
    auto well = std::make_shared<CEvtNewWell>();
    well->m_Well = control->m_SelectedWell;
    well->m_Label = m_Records.Get<CPropRecordPlate>()->GetWellLabel(well->m_Well);
    well->m_Doses = control->m_Doses;
    events.push_back(std::move(well));
    {
        std::lock_guard lock(m_Shared.Mutex);
        IsiEvents(m_Shared.Results, task, control->m_SelectedWell, events);
        AverageEvents(m_Shared.Results, *analyzer, task, control->m_SelectedWell, events);
    }
    RaiseAll(events);
}

void CCorvaneControl::ComputeResponses(enTask task, int recording)
{
    const auto analyzer = m_Records.Get<CPropAnalyzer>();
    std::lock_guard lock(m_Shared.Mutex);
    AnalysisSteps::ComputeResponses(m_Shared.Calculator, *analyzer, task, recording, m_Shared.Results);
}

void CCorvaneControl::SendResponseDoseEvents(enTask task)
{
    CEventList events;
    {
        std::lock_guard lock(m_Shared.Mutex);
        ResponseDoseEvents(m_Shared.Results, task, events);
    }
    RaiseAll(events);
}

void CCorvaneControl::SendIsiEvents(enTask task, int well)
{
    CEventList events;
    {
        std::lock_guard lock(m_Shared.Mutex);
        IsiEvents(m_Shared.Results, task, well, events);
    }
    RaiseAll(events);
}

void CCorvaneControl::SendAverageEvents(enTask task, int well)
{
    const auto analyzer = m_Records.Get<CPropAnalyzer>();
    CEventList events;
    {
        std::lock_guard lock(m_Shared.Mutex);
        AverageEvents(m_Shared.Results, *analyzer, task, well, events);
    }
    RaiseAll(events);
}

// ---- Opening a file -------------------------------------------------------------

void CCorvaneControl::InitReportSettings()
{
    CPropReport report = *m_Records.Get<CPropReport>();
    CIniFile ini(m_Options.IniPath);
    // Both files are optional: an empty path or a failed read leaves the current report settings.
    if (!m_Options.IniPath.empty() && ini.ReadFile())
        report.ResetFromConfiguration(ini);
    CIniFile cfg(m_Options.CfgPath);
    if (!m_Options.CfgPath.empty() && cfg.ReadFile())
        report.ReadDesignerSwitch(cfg);
    m_Records.Set(std::move(report));
    EnableAnalysisSteps(StateDisabled);
}

void CCorvaneControl::OpenRawDataFile()
{
    StopPlayback();
    const std::string path = m_UI.ChooseFileToOpen("Tessaplex raw data (*.pvd)|*.pvd|All Files (*.*)|*.*||");
    // An empty path means the user cancelled.
    if (path.empty())
        return;
    OpenRawDataFile(path);
}

void CCorvaneControl::ForgetFile()
{
    m_Records.Modify<CPropAnalyzerControl>([](CPropAnalyzerControl& record) {
        // The path is reset to a default-constructed record's value, and no well stays selected.
        record.m_FilePath = CPropAnalyzerControl().m_FilePath;
        record.m_Tasks.clear();
        record.m_Wells.clear();
        record.m_Doses.clear();
        record.m_SelectedWell = -1;
    });
    std::lock_guard lock(m_Shared.Mutex);
    m_Shared.Results.Clear();
}

bool CCorvaneControl::OpenRawDataFile(const std::string& path)
{
    // The analysis reads the raw data file and fills the results.
    if (m_Analysis.Running()) {
        m_UI.ShowMessage("The analysis is still running.");
        return false;
    }
    // After the running check, Wait only joins a finished run.
    StopPlayback();
    m_Analysis.Wait();

    m_Records.Modify<CPropAnalyzerControl>([&](CPropAnalyzerControl& record) { record.m_FilePath = path; });
    InitReportSettings();
    SetStepState(StepOpenFile, StateStart);

    COpenedDocument document;
    try {
        // Nothing is taken over before every file was read, so that a failure
        // leaves the controller without a half-opened file.
        document = m_Documents.Open(path);
    } catch (const CExcPvReader& e) {
        // Only reader and Pv exceptions are caught. On either, the controller forgets the file, so
        // the path, lists and results are emptied.
        ForgetFile();
        m_UI.ShowMessage(e.GetMsg());
        return false;
    } catch (const CPvExceptions& e) {
        ForgetFile();
        m_UI.ShowMessage(e.GetMsg());
        return false;
    }

    // Copies into m_Records every record type flagged RecordFromSettings, taken from the
    // document's settings tuple.
    ForEachRecordType(CControlRecords(), [&]<class T>() {
        if constexpr ((CRecordUse<T>::Value & RecordFromSettings) != 0)
            m_Records.Set(std::get<T>(document.Settings));
    });
    m_Records.Modify<CPropAnalyzerControl>([&](CPropAnalyzerControl& record) {
        record.m_CompoundName = document.CompoundName;
        record.m_RecordingDate = document.RecordingDate;
        record.m_Tasks = document.Tasks;
        record.m_Wells = document.Wells;
        record.m_Doses = document.Doses;
        record.m_SelectedWell = document.Wells.empty() ? -1 : document.Wells.front();
        if (!document.Tasks.empty())
            record.m_CurrentTask = document.Tasks.front();
    });
    {
        std::lock_guard lock(m_Shared.Mutex);
        // The results are taken before the task and well checks. A file without tasks or wells
        // therefore still replaces the old results and keeps its path, while the function returns
        // false with the steps left disabled.
        m_Shared.Results = std::move(document.Results);
    }
    if (document.Tasks.empty()) {
        m_UI.ShowMessage("No recorded Tasks in the Raw Data File");
        return false;
    }
    if (document.Wells.empty()) {
        m_UI.ShowMessage("No Wells for recorded Tasks in the Raw Data File");
        return false;
    }

    // The recording time sets the heart-beat view's x range before the average time ranges are
    // recomputed.
    const int64_t recordingTime = std::get<CPropRecording>(document.Settings).GetRecordingTime();
    m_Records.Modify<CPropUIHeartBeat>([&](CPropUIHeartBeat& ui) { ui.SetXRange(0, recordingTime); });
    CAnalysisChain::SetAverageTimeRanges(m_Records);

    // The file is marked as recording, the selected well and dose responses are announced,
    // playback starts, and only then are the analysis steps enabled.
    SetStepState(StepOpenFile, StateRecording);
    AnnounceSelectedWell();
    SendResponseDoseEvents(CurrentTask());
    StartPlayback();
    EnableAnalysisSteps(StateEnabled);
    return true;
}

// ---- Playback and analysis ----------------------------------------------------------

void CCorvaneControl::StartPlayback()
{
    // Does nothing when playback is switched off in the options. The plan holds one playback
    // recording per dose.
    if (!m_Options.Playback)
        return;
    const auto control = m_Records.Get<CPropAnalyzerControl>();
    CPlaybackPlan plan;
    plan.TaskName = control->m_CurrentTask;
    plan.Well = control->m_SelectedWell;
    plan.Recordings = static_cast<int>(control->m_Doses.size());
    plan.Tick = m_Records.Get<CPropRecording>()->GetTick();
    m_Playback.Start(std::move(plan));
}

void CCorvaneControl::StopPlayback()
{
    m_Playback.Stop();
}

void CCorvaneControl::StartAnalysis()
{
    // Playback stops first because the engine pass uses the same raw data reader. A running
    // analysis is left alone; otherwise Wait joins a finished one before the Average step opens
    // and a run starts over all doses.
    StopPlayback();
    if (m_Analysis.Running())
        return;
    m_Analysis.Wait();
    SetStepState(StepAverage, StateOpen);
    m_Analysis.Start(static_cast<int>(m_Records.Get<CPropAnalyzerControl>()->m_Doses.size()));
}

void CCorvaneControl::StopAnalysis()
{
    m_Analysis.RequestStop();
    m_Analysis.Wait();
}

// ---- Saving and export --------------------------------------------------------------

std::string CCorvaneControl::MakeBackupTitle(const std::string& drive, const std::string& directory,
                                             const std::string& title)
{
    return CDocumentHandler::MakeBackupTitle(drive, directory, title);
}

bool CCorvaneControl::SaveResults()
{
    CWaitCursor wait(m_UI);
    // A null pending save means BeginSaveResults has already told the user. A commit failure text
    // is shown here.
    const std::unique_ptr<CPendingSave> pending = BeginSaveResults();
    if (!pending)
        return false;
    const std::string failure = pending->Commit();
    if (!failure.empty()) {
        m_UI.ShowMessage("The results were not saved.\n" + failure);
        return false;
    }
    return true;
}

std::unique_ptr<CPendingSave> CCorvaneControl::BeginSaveResults()
{
    CWaitCursor wait(m_UI);
    const std::string path = m_Records.Get<CPropAnalyzerControl>()->m_FilePath;
    // A copy of the analyzer is stamped with the program name and version, leaving the stored
    // record as it is.
    CPropAnalyzer analyzer = *m_Records.Get<CPropAnalyzer>();
    analyzer.SetProgram(m_Options.ProgramName);
    analyzer.SetProgramVersion(m_Options.ProgramVersion);
    std::unique_ptr<CPendingSave> pending;
    try {
        // Written from the shared results in place: a copy would double the
        // memory of the averages for the time of the save.
        ReadResults(
            [&](const CResults& results) { pending = m_Documents.BeginSave(path, results, analyzer); });
    } catch (const CExcPvReader& e) {
        m_UI.ShowMessage("The results were not saved.\n" + e.GetMsg());
        return nullptr;
    }
    return pending;
}

void CCorvaneControl::ExportResults()
{
    CUserInterface::SaveRequest request;
    request.Title = "Export Excel Worksheet";
    request.DefaultExtension = "xls";
    // The xlsx choice is offered only when a workbook exporter exists.
    request.Filter = m_WorkbookExport ? "Export Excel (*.xls)|*.xls|Excel Workbook (*.xlsx)|*.xlsx||"
                                      : "Export Excel (*.xls)|*.xls||";
    request.Folder = m_Records.Get<CPropResultsExport>()->GetExportDirectory();
    const std::string path = m_UI.ChooseFileToSave(request);
    if (path.empty())
        return;
    // The chosen folder is remembered before the export, so it is kept even if the export fails.
    const std::string folder = CPath(path, false, false).GetDriveDirectory();
    m_Records.Modify<CPropResultsExport>(
        [&](CPropResultsExport& settings) { settings.SetExportDirectory(folder); });
    ExportResults(path);
}

void CCorvaneControl::CreateReport()
{
    // Disables the analysis steps while the report runs and re-enables all four afterwards. The
    // report works on a copy of the results, so the results lock is not held during it.
    for (int step : {StepAverage, StepDetect, StepAnalyze})
        SetStepState(step, StateDisabled);
    SetStepState(StepReport, StateStart);
    if (m_ReportSheets) {
        const CResults results = CopyResults();
        m_ReportSheets->CreateReport(StringToTask(CopyAnalyzerControl().m_CurrentTask), results);
    }
    for (int step : {StepAverage, StepDetect, StepAnalyze, StepReport})
        SetStepState(step, StateEnabled);
}

bool CCorvaneControl::ExportResults(const std::string& path)
{
    CWaitCursor wait(m_UI);
    // Only the exact suffixes .xlsx and .XLSX count. A mixed-case suffix such as .Xlsx, or any
    // path when there is no workbook exporter, takes the xls export.
    const bool xlsx = path.size() >= 5 && (path.compare(path.size() - 5, 5, ".xlsx") == 0 ||
                                           path.compare(path.size() - 5, 5, ".XLSX") == 0);
    if (xlsx && m_WorkbookExport) {
        const CPropAnalyzerControl control = CopyAnalyzerControl();
        const CPropAnalyzer analyzer = *m_Records.Get<CPropAnalyzer>();
        std::string failure;
        // Read in place: the results hold megabytes of averages.
        ReadResults([&](const CResults& results) {
            failure = m_WorkbookExport->ExportXlsx(path, control.m_FilePath, results, analyzer,
                                                   control.m_CompoundName);
        });
        if (!failure.empty())
            m_UI.ShowMessage(failure);
        return failure.empty();
    }
    try {
        // The xls export gets a copy of the results, taken under the lock by CopyResults.
        m_Documents.ExportExcel(path, CopyResults(), *m_Records.Get<CPropAnalyzer>(),
                                *m_Records.Get<CPropResultsExport>(), *m_Records.Get<CPropRecordPlate>());
    } catch (const CExcPvReader& e) {
        m_UI.ShowMessage(e.GetMsg());
        return false;
    }
    return true;
}
