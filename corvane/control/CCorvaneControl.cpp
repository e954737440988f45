#include "CCorvaneControl.h"

#include <chrono>
#include <limits>

#include "CExcPvReader.h"
#include "CFPmaxFit.h"
#include "CIniFile.h"
#include "CNotifyEvent.h"
#include "CNotifyResult.h"
#include "CPath.h"
#include "CPvExceptions.h"
#include "PvGlobal.h"

namespace {

constexpr int64_t kDeadTime = 10000; // microseconds; the detectors' fixed dead time
constexpr auto kStopPollInterval = std::chrono::milliseconds(50);
// Sent for a missing Na measurement: the smallest positive normalised double.
constexpr double kMissingValue = std::numeric_limits<double>::min();
constexpr enTask kAnalysisTask = TaskSeries;
// The engine keeps the last 60 s of every channel. A longer averaging window
// or rise time could never be seen whole, and the engine's arrays for them
// would be sized by a settings file alone.
constexpr int64_t kMaxEngineTime = 60000000;

// Mean of the differences of consecutive times: (last - first) / (n - 1).
int64_t MeanIsi(const std::vector<int64_t>& times)
{
    int64_t sum = 0;
    for (size_t i = 1; i < times.size(); ++i)
        sum += times[i] - times[i - 1];
    return sum / static_cast<int64_t>(times.size() - 1);
}

} // namespace

CCorvaneControl::CCorvaneControl(CUserInterface& ui, CControlOptions options)
    : m_UI(ui), m_Options(std::move(options))
{
    for (auto& state : m_StepStates)
        state = 0;
    for (const auto& [step, state] : m_AnalyzerControl.m_StepStates)
        m_StepStates[static_cast<size_t>(step)] = state;

    m_Engine.SetDataHandler(&CCorvaneControl::EngineHandler, this);
    m_RecordPlate.SetDefaults(nullptr, SystemNotDefined);
    m_DlgIni.Fill(0);
    m_Analyzer.SetDefaults();
}

CCorvaneControl::~CCorvaneControl()
{
    StopPlayback();
    JoinPlayback();
    JoinAnalysis();
}

// ---- Records -------------------------------------------------------------

const CPvProperty* CCorvaneControl::GetProperty(const std::type_info& type)
{
    const CPvProperty* records[] = {
        &m_RecordPlate, &m_Recording, &m_QualityCheck,    &m_Viability,   &m_Analyzer,    &m_Notebook,
        &m_Robot,       &m_UIRaw,     &m_UIHeartBeat,     &m_UIFPAverage, &m_UIFPOverlay, &m_UIFPfast,
        &m_UIResults,   &m_DlgIni,    &m_AnalyzerControl, &m_WashIn,      &m_Report,      &m_Cursor,
    };
    for (const CPvProperty* record : records) {
        if (typeid(*record) == type)
            return record;
    }
    return nullptr;
}

void CCorvaneControl::SetProperty(const CPvProperty& property)
{
    if (const auto* control = dynamic_cast<const CPropAnalyzerControl*>(&property)) {
        int selected;
        int currentStep;
        {
            std::lock_guard lock(m_Mutex);
            selected = m_AnalyzerControl.m_SelectedWell;
            currentStep = m_AnalyzerControl.m_CurrentStep;
        }
        if (control->m_SelectedWell != selected) {
            // The engine pass and the playback share the raw data reader.
            if (m_EnginePass || GetStepState(StepAverage) == StateStart)
                return;
            StopPlayback();
            JoinPlayback();
            {
                std::lock_guard lock(m_Mutex);
                m_AnalyzerControl = *control;
                NotifyNewWell();
                const enTask task = StringToTask(m_AnalyzerControl.m_CurrentTask);
                SendIsiEvents(task, control->m_SelectedWell);
                SendAverageEvents(task, control->m_SelectedWell);
            }
            StartPlayback();
        } else if (control->m_CurrentStep != currentStep) {
            {
                std::lock_guard lock(m_Mutex);
                m_AnalyzerControl = *control;
                // The step states belong to the controller's threads: keep the
                // requested one, let the running ones stand.
                for (const auto& [step, state] : control->m_StepStates) {
                    if (step == control->m_CurrentStep)
                        m_StepStates[static_cast<size_t>(step)] = state;
                    m_AnalyzerControl.m_StepStates[step] = m_StepStates[static_cast<size_t>(step)];
                }
            }
            if (GetStepState(StepAverage) == StateOpen)
                StartAnalysis();
        }
        return;
    }
    if (const auto* analyzer = dynamic_cast<const CPropAnalyzer*>(&property)) {
        std::lock_guard lock(m_Mutex);
        m_Analyzer = *analyzer;
        SetAverageTimeRanges();
        NotifyLocked(CEvtPropAnalyzerChanged());
        RunAnalyzeStep(StringToTask(m_AnalyzerControl.m_CurrentTask));
        return;
    }
    if (const auto* cursor = dynamic_cast<const CPropCursorMoved*>(&property)) {
        std::lock_guard lock(m_Mutex);
        m_Cursor = *cursor;
        ApplyCursorCorrection(*cursor);
        return;
    }

    std::lock_guard lock(m_Mutex);
    if (const auto* p = dynamic_cast<const CPropRecordPlate*>(&property))
        m_RecordPlate = *p;
    else if (const auto* p = dynamic_cast<const CPropRecording*>(&property))
        m_Recording = *p;
    else if (const auto* p = dynamic_cast<const CPropQualityCheck*>(&property))
        m_QualityCheck = *p;
    else if (const auto* p = dynamic_cast<const CPropViability*>(&property))
        m_Viability = *p;
    else if (const auto* p = dynamic_cast<const CPropNotebook*>(&property))
        m_Notebook = *p;
    else if (const auto* p = dynamic_cast<const CPropRobot*>(&property))
        m_Robot = *p;
    else if (const auto* p = dynamic_cast<const CPropWashIn*>(&property))
        m_WashIn = *p;
    else if (const auto* p = dynamic_cast<const CPropReport*>(&property))
        m_Report = *p;
    else if (const auto* p = dynamic_cast<const CPropUIRaw*>(&property))
        m_UIRaw = *p;
    else if (const auto* p = dynamic_cast<const CPropUIHeartBeat*>(&property))
        m_UIHeartBeat = *p;
    else if (const auto* p = dynamic_cast<const CPropUIFPAverage*>(&property))
        m_UIFPAverage = *p;
    else if (const auto* p = dynamic_cast<const CPropUIFPOverlay*>(&property))
        m_UIFPOverlay = *p;
    else if (const auto* p = dynamic_cast<const CPropUIFPfast*>(&property))
        m_UIFPfast = *p;
    else if (const auto* p = dynamic_cast<const CPropUIResults*>(&property))
        m_UIResults = *p;
}

CResults CCorvaneControl::CopyResults() const
{
    std::lock_guard lock(m_Mutex);
    return m_Results;
}

CPropAnalyzer CCorvaneControl::CopyAnalyzer() const
{
    std::lock_guard lock(m_Mutex);
    return m_Analyzer;
}

CPropAnalyzerControl CCorvaneControl::CopyAnalyzerControl() const
{
    std::lock_guard lock(m_Mutex);
    return m_AnalyzerControl;
}

std::string CCorvaneControl::GetAnalysisError() const
{
    std::lock_guard lock(m_Mutex);
    return m_AnalysisError;
}

// ---- Events and step states ------------------------------------------------

void CCorvaneControl::NotifyLocked(const CNotifyEvent& event)
{
    std::lock_guard lock(m_Mutex);
    Notify(event);
}

void CCorvaneControl::StoreStepState(int step, int state)
{
    if (step < 0 || step >= static_cast<int>(m_StepStates.size()))
        return;
    m_StepStates[static_cast<size_t>(step)] = state;
    std::lock_guard lock(m_Mutex);
    if (m_AnalyzerControl.m_StepStates.count(step))
        m_AnalyzerControl.m_StepStates[step] = state;
}

void CCorvaneControl::SetStepState(int step, int state)
{
    std::lock_guard lock(m_Mutex);
    StoreStepState(step, state);
    m_AnalyzerControl.SetStepState(step, state);
    CEvtTaskSwitch event;
    event.m_Step = step;
    event.m_State = state;
    NotifyLocked(event);
}

int CCorvaneControl::GetStepState(int step) const
{
    if (step < 0 || step >= static_cast<int>(m_StepStates.size()))
        return StateStopped;
    return m_StepStates[static_cast<size_t>(step)];
}

void CCorvaneControl::EnableAnalysisSteps(int state)
{
    for (int step : {StepAverage, StepDetect, StepAnalyze, StepReport})
        SetStepState(step, state);
}

std::string CCorvaneControl::WellLabel(int well) const
{
    return m_RecordPlate.GetWellLabel(well);
}

// ---- Opening a file ---------------------------------------------------------

void CCorvaneControl::InitReportSettings()
{
    {
        std::lock_guard lock(m_Mutex);
        CIniFile ini(m_Options.IniPath);
        if (!m_Options.IniPath.empty() && ini.ReadFile())
            m_Report.ResetFromConfiguration(ini);
        CIniFile cfg(m_Options.CfgPath);
        if (!m_Options.CfgPath.empty() && cfg.ReadFile())
            m_Report.ReadDesignerSwitch(cfg);
    }
    EnableAnalysisSteps(StateDisabled);
}

void CCorvaneControl::OpenRawDataFile()
{
    StopPlayback();
    const std::string path = m_UI.ChooseFileToOpen("Tessaplex raw data (*.pvd)|*.pvd|All Files (*.*)|*.*||");
    if (path.empty())
        return;
    OpenRawDataFile(path);
}

void CCorvaneControl::ForgetFile()
{
    std::lock_guard lock(m_Mutex);
    m_AnalyzerControl.m_FilePath = CPropAnalyzerControl().m_FilePath;
    m_AnalyzerControl.m_Tasks.clear();
    m_AnalyzerControl.m_Wells.clear();
    m_AnalyzerControl.m_Doses.clear();
    m_AnalyzerControl.m_SelectedWell = -1;
    m_Results.Clear();
}

bool CCorvaneControl::OpenRawDataFile(const std::string& path)
{
    if (m_AnalysisThread.joinable() && m_EnginePass) {
        m_UI.ShowMessage("The analysis is still running.");
        return false;
    }
    StopPlayback();
    JoinPlayback();
    JoinAnalysis();

    {
        std::lock_guard lock(m_Mutex);
        m_AnalyzerControl.m_FilePath = path;
    }
    InitReportSettings();
    SetStepState(StepOpenFile, StateStart);

    try {
        // Nothing is taken over before every file was read, so that a failure
        // leaves the controller without a half-opened file.
        COpenedDocument document = m_Documents.Open(path);

        std::lock_guard lock(m_Mutex);
        m_RecordPlate = document.RecordPlate;
        m_Recording = document.Recording;
        m_QualityCheck = document.QualityCheck;
        m_Viability = document.Viability;
        m_Analyzer = document.Analyzer;
        m_Notebook = document.Notebook;
        m_Robot = document.Robot;
        m_WashIn = document.WashIn;
        m_AnalyzerControl.m_CompoundName = document.CompoundName;
        m_AnalyzerControl.m_RecordingDate = document.RecordingDate;
        m_AnalyzerControl.m_Tasks = document.Tasks;
        m_AnalyzerControl.m_Wells.clear();
        m_AnalyzerControl.m_Doses.clear();
        m_AnalyzerControl.m_SelectedWell = -1;
        m_Results.Clear();
        if (document.Tasks.empty()) {
            m_UI.ShowMessage("No recorded Tasks in the Raw Data File");
            return false;
        }
        m_AnalyzerControl.m_CurrentTask = document.Tasks.front();
        if (document.Wells.empty()) {
            m_UI.ShowMessage("No Wells for recorded Tasks in the Raw Data File");
            return false;
        }
        m_AnalyzerControl.m_Wells = document.Wells;
        m_AnalyzerControl.m_SelectedWell = document.Wells.front();
        m_AnalyzerControl.m_Doses = document.Doses;
        m_Results = std::move(document.Results);

        m_UIHeartBeat.SetXRange(0, m_Recording.GetRecordingTime());
        SetAverageTimeRanges();
    } catch (const CExcPvReader& e) {
        ForgetFile();
        m_UI.ShowMessage(e.GetMsg());
        return false;
    } catch (const CPvExceptions& e) {
        ForgetFile();
        m_UI.ShowMessage(e.GetMsg());
        return false;
    }

    SetStepState(StepOpenFile, StateRecording);
    {
        std::lock_guard lock(m_Mutex);
        NotifyNewWell();
        const enTask task = StringToTask(m_AnalyzerControl.m_CurrentTask);
        SendIsiEvents(task, m_AnalyzerControl.m_SelectedWell);
        SendAverageEvents(task, m_AnalyzerControl.m_SelectedWell);
        SendResponseDoseEvents(task);
    }
    StartPlayback();
    EnableAnalysisSteps(StateEnabled);
    return true;
}

void CCorvaneControl::SetAverageTimeRanges()
{
    const int64_t pre = m_Analyzer.GetPreFPfastTime();
    const int64_t window = m_Analyzer.GetFPAverageTime();
    m_UIFPAverage.SetXRange(-pre, window - pre);
    m_UIFPOverlay.SetXRange(-pre, window - pre);
}

// ---- Playback -----------------------------------------------------------------

void CCorvaneControl::JoinPlayback()
{
    if (m_PlaybackThread.joinable())
        m_PlaybackThread.join();
}

void CCorvaneControl::JoinAnalysis()
{
    if (m_AnalysisThread.joinable())
        m_AnalysisThread.join();
}

void CCorvaneControl::StartPlayback()
{
    if (!m_Options.Playback)
        return;
    JoinPlayback();
    SetStepState(StepPlayback, StateStart);
    m_PlaybackThread = std::thread(&CCorvaneControl::PlaybackThread, this);
}

void CCorvaneControl::StopPlayback()
{
    if (GetStepState(StepPlayback) != StateStart)
        return;
    StoreStepState(StepPlayback, StateRunning);
    while (GetStepState(StepPlayback) != StateReady) {
        // The thread may have run out of data before it saw the request.
        if (GetStepState(StepPlayback) == StateEnabled)
            break;
        std::this_thread::sleep_for(kStopPollInterval);
    }
    StoreStepState(StepPlayback, StateEnabled);
    JoinPlayback();
}

void CCorvaneControl::PlaybackThread()
{
    std::string taskName;
    std::vector<int64_t> doses;
    int well;
    int64_t tick;
    {
        std::lock_guard lock(m_Mutex);
        taskName = m_AnalyzerControl.m_CurrentTask;
        doses = m_AnalyzerControl.m_Doses;
        well = m_AnalyzerControl.m_SelectedWell;
        tick = m_Recording.GetTick();
    }
    CIRawDataReader* reader = &m_Documents.RawData();
    try {
        reader->SelectWellID(well);
        for (int i = 0; i < static_cast<int>(doses.size()); ++i) {
            if (!reader->JumpToData(taskName, i))
                continue;
            int segmentWell = 0;
            int64_t from = 0;
            int64_t to = 0;
            unsigned int count = 0;
            const uint16_t* samples = nullptr;
            while (reader->ReadSegment(segmentWell, from, to, count, samples)) {
                if (GetStepState(StepPlayback) == StateRunning) {
                    StoreStepState(StepPlayback, StateReady);
                    return;
                }
                CEvtNewRawDataWell event;
                event.m_Samples = samples;
                event.m_Task = StringToTask(taskName);
                event.m_Well = segmentWell;
                event.m_Recording = i;
                event.m_SegmentStart = from;
                event.m_SegmentEnd = to;
                event.m_SampleInterval = tick;
                NotifyLocked(event);
            }
        }
    } catch (const CExcPvReader& e) {
        m_UI.ShowMessage(e.GetMsg());
    }
    if (GetStepState(StepPlayback) == StateRunning) {
        StoreStepState(StepPlayback, StateReady);
        return;
    }
    SetStepState(StepPlayback, StateRecording);
    SetStepState(StepPlayback, StateEnabled);
}

// ---- The analysis chain ----------------------------------------------------------

void CCorvaneControl::StartAnalysis()
{
    StopPlayback();
    JoinAnalysis();
    SetStepState(StepAverage, StateOpen);
    std::string refusal;
    {
        std::lock_guard lock(m_Mutex);
        m_AnalysisError.clear();
        refusal = CheckEngineIntervals();
    }
    if (!refusal.empty()) {
        EndAnalysisWithError(refusal);
        return;
    }
    m_EnginePass = true;
    m_AnalysisThread = std::thread(&CCorvaneControl::AnalysisThread, this);
}

void CCorvaneControl::WaitForAnalysis()
{
    JoinAnalysis();
}

void CCorvaneControl::AnalysisThread()
{
    try {
        RunAverageStep();
        m_EnginePass = false;
        RunDetectStep(kAnalysisTask);
        std::lock_guard lock(m_Mutex);
        RunAnalyzeStep(kAnalysisTask);
    } catch (const CExcPvReader& e) {
        EndAnalysisWithError(e.GetMsg());
    } catch (const std::exception& e) {
        // Nothing may escape a thread; memory running out on a huge plate is
        // the one way here.
        EndAnalysisWithError(std::string("The analysis failed: ") + e.what());
    }
    m_EnginePass = false;
}

std::string CCorvaneControl::CheckEngineIntervals() const
{
    const int64_t window = m_Analyzer.GetFPAverageTime();
    if (window <= 0 || window > kMaxEngineTime)
        return "The averaging interval of " + TimeToString(window) +
               " cannot be analysed: it must be longer than 0 and at most " + TimeToString(kMaxEngineTime) +
               ".";
    const int64_t riseTime = m_Analyzer.GetFPfastRiseTimeMax();
    if (riseTime > kMaxEngineTime)
        return "The maximum rise time of " + TimeToString(riseTime) +
               " cannot be analysed: it must be at most " + TimeToString(kMaxEngineTime) + ".";
    return {};
}

void CCorvaneControl::EndAnalysisWithError(const std::string& message)
{
    m_EnginePass = false;
    {
        std::lock_guard lock(m_Mutex);
        m_AnalysisError = message;
    }
    m_UI.ShowMessage(message);
    for (int step : {StepAverage, StepDetect, StepAnalyze})
        SetStepState(step, StateEnabled);
}

void CCorvaneControl::InitResults()
{
    const int64_t tick = m_Recording.GetTick();
    const int64_t window = m_Analyzer.GetFPAverageTime();
    m_Results.SetFPAverage(tick > 0 ? static_cast<unsigned long>(window / tick) : 0, tick,
                           m_Analyzer.GetPreFPfastTime());
    const std::vector<int32_t> compounds = m_RecordPlate.GetUsableCompounds();
    const int compound = compounds.empty() ? CPropRecordPlate::NoCompound : compounds.front();
    std::vector<int> wells;
    std::vector<std::string> labels;
    if (!compounds.empty()) {
        for (int32_t well : m_RecordPlate.GetUsableWellsOfCompound(compound)) {
            wells.push_back(well);
            labels.push_back(WellLabel(well));
        }
    }
    // The plate's doses as they are: their texts cannot show every dose exactly.
    m_Results.Init(compound, kAnalysisTask, TaskToString(kAnalysisTask), m_RecordPlate.GetSeries(), wells,
                   labels);
}

void CCorvaneControl::SetUpEngine()
{
    const std::vector<int32_t> wells = m_RecordPlate.GetUsableWells();
    m_Engine.SetChannels(std::vector<int>(wells.begin(), wells.end()));
    for (int32_t well : wells) {
        m_Engine.SetSignal(well, m_Recording.GetTick(), m_Recording.GetADZero(),
                           m_Recording.GetVoltPerADStep());
        if (m_Analyzer.GetFPfastAutoAdjust()) {
            m_Engine.SetFPfastDetector(
                well, m_Analyzer.GetFPfastAutoAdjustFactor(), m_Analyzer.GetFPfastAutoAdjustTime(),
                m_Analyzer.GetFPfastRiseTimeMin(), m_Analyzer.GetFPfastRiseTimeMax(), kDeadTime);
        } else {
            m_Engine.SetFPfastDetector(well, m_Analyzer.GetFPfastAmplitude(),
                                       m_Analyzer.GetFPfastRiseTimeMin(), m_Analyzer.GetFPfastRiseTimeMax(),
                                       kDeadTime);
        }
        m_Engine.SetFPAverager(well, m_Analyzer.GetPreFPfastTime(), m_Analyzer.GetFPAverageTime());
    }
}

void CCorvaneControl::RunAverageStep()
{
    std::vector<int64_t> doses;
    int64_t tick;
    {
        std::lock_guard lock(m_Mutex);
        SetAverageTimeRanges();
        InitResults();
        SetUpEngine();
        doses = m_AnalyzerControl.m_Doses;
        tick = m_Recording.GetTick();
    }
    SetStepState(StepAverage, StateStart);

    const std::string taskName = TaskToString(kAnalysisTask);
    CIRawDataReader* reader = &m_Documents.RawData();
    for (int i = 0; i < static_cast<int>(doses.size()); ++i) {
        {
            std::lock_guard lock(m_Mutex);
            m_CurrentRecording = i;
            m_Engine.Reset();
        }
        reader->SelectWellID(-1);
        if (!reader->JumpToData(taskName, i))
            continue;
        int well = 0;
        int64_t from = 0;
        int64_t to = 0;
        unsigned int count = 0;
        const uint16_t* samples = nullptr;
        while (reader->ReadSegment(well, from, to, count, samples)) {
            std::lock_guard lock(m_Mutex);
            if (!m_Analyzer.GetAnalyze(kAnalysisTask, i, well))
                continue;
            m_Engine.NewRawData(well, samples, static_cast<int>(count));
            CEvtNewRawData event;
            event.m_Samples = samples;
            event.m_Task = kAnalysisTask;
            event.m_Well = well;
            event.m_Recording = i;
            event.m_SegmentStart = from;
            event.m_SegmentEnd = to;
            event.m_SampleInterval = tick;
            NotifyLocked(event);
        }
    }
    SetStepState(StepAverage, StateRecording);
}

void CCorvaneControl::EngineHandler(void* userData, const CNotifyResult& result)
{
    static_cast<CCorvaneControl*>(userData)->OnEngineResult(result);
}

// Runs on the analysis thread inside NewRawData, with the lock held.
void CCorvaneControl::OnEngineResult(const CNotifyResult& result)
{
    // Filed under the task the engine pass analyses, whatever task the file lists first.
    const enTask task = kAnalysisTask;
    const int recording = m_CurrentRecording;
    const int selected = m_AnalyzerControl.m_SelectedWell;

    if (const auto* fast = dynamic_cast<const CResFPfast*>(&result)) {
        CResultsWell* well = m_Results.GetWellResults(task, recording, fast->GetChID());
        if (!well)
            return;
        std::vector<int64_t>& times = well->FPfastDetectionTimes;
        const bool hadPrevious = !times.empty();
        const int64_t previous = hadPrevious ? times.back() : 0;
        times.push_back(fast->GetTime());
        if (fast->GetChID() == selected && hadPrevious) {
            CEvtISI event;
            event.m_Recording = recording;
            event.m_DetectionTime = fast->GetTime();
            event.m_ISI = fast->GetTime() - previous;
            event.m_MeanISI = MeanIsi(times);
            NotifyLocked(event);
        }
    } else if (const auto* ave = dynamic_cast<const CResFPAve*>(&result)) {
        CResultsWell* well = m_Results.GetWellResults(task, recording, ave->GetChID());
        if (!well)
            return;
        well->Average = ave->GetData();
        well->AverageCount = static_cast<unsigned int>(ave->GetCount());
        if (ave->GetChID() == selected) {
            CEvtNewAverage event;
            event.m_Recording = recording;
            event.m_AverageTick = well->AverageTick;
            event.m_AveragePrePeakTime = well->AveragePreFPfastTime;
            event.m_Count = static_cast<int>(well->AverageCount);
            event.m_Average = &well->Average;
            NotifyLocked(event);
        }
    }
}

void CCorvaneControl::RunDetectStep(enTask task)
{
    SetStepState(StepDetect, StateStart);
    int recordings;
    {
        std::lock_guard lock(m_Mutex);
        recordings = m_Results.GetRecordingCount(task);
    }
    for (int q = 0; q < recordings; ++q) {
        std::lock_guard lock(m_Mutex);
        const int selected = m_AnalyzerControl.m_SelectedWell;
        const int64_t pre = m_Analyzer.GetPreFPfastTime();
        for (int wellID : m_Results.GetWellIDs(task, q)) {
            if (!m_Analyzer.GetAnalyze(task, q, wellID))
                continue;
            for (enResponseType type : GetResponseTypes())
                m_Analyzer.SetSelection(task, q, wellID, type, SelectionAutomatic);
            CResultsWell* well = m_Results.GetWellResults(task, q, wellID);
            if (!well || !well->AverageExist())
                continue;

            const CFPfast fast = m_Engine.FPfast(well->Average, well->AverageTick, pre, SlopeRange10to90);
            if (fast.detected) {
                well->SetResults(ResponseNaAmplitude, ValueResponse, fast.maxAmp - fast.minAmp);
                well->SetResults(ResponseNaSlope, ValueResponse, fast.slope);
                well->FPfastDetected = true;
                well->FPfastMaxAmp = fast.maxAmp;
                well->FPfastMaxAmpTimeStamp = fast.maxTime;
                well->FPfastMinAmp = fast.minAmp;
                well->FPfastMinAmpTimeStamp = fast.minTime;
                well->FPfastSlopeX0 = fast.slopeX0;
                well->FPfastSlopeY0 = fast.slopeY0;
                well->FPfastSlopeX1 = fast.slopeX1;
                well->FPfastSlopeY1 = fast.slopeY1;
                if (wellID == selected)
                    NotifyAveFPfast(task, q, wellID, *well);
            }

            const CFPmax max =
                m_Analyzer.GetQTMethod() == QTMethodPeakFit
                    ? CFPmaxFit()
                          .Measure(well->Average, well->AverageTick, pre, m_Analyzer.GetFPmaxSearchBegin(),
                                   m_Analyzer.GetFPmaxSearchEnd(),
                                   CFPmaxFit::NextBeat(well->FPfastDetectionTimes))
                          .extremum
                    : m_Engine.FPmax(well->Average, well->AverageTick, pre, m_Analyzer.GetFPmaxSearchBegin(),
                                     m_Analyzer.GetFPmaxSearchEnd());
            if (max.found) {
                well->SetResults(ResponseQTInterval, ValueResponse, static_cast<double>(max.time));
                well->FPmaxType = static_cast<enFPmaxType>(max.type);
                if (wellID == selected)
                    NotifyAveFPmax(task, q, wellID, *well);
            }
        }
        ComputeResponses(task, q);
    }
    SetStepState(StepDetect, StateRecording);
}

// ---- Responses ----------------------------------------------------------------------

void CCorvaneControl::ComputeResponses(enTask task, int recording)
{
    std::lock_guard lock(m_Mutex);
    for (enResponseType type : GetResponseTypes())
        m_Results.ClearCompoundResults(task, recording, type);

    std::map<enResponseType, std::vector<double>> lists;
    for (int wellID : m_Results.GetWellIDs(task, recording)) {
        CResultsWell* current = m_Results.GetWellResults(task, recording, wellID);
        if (!current)
            continue;
        current->ClearNormalizedResponses();
        if (!m_Analyzer.GetAnalyze(task, recording, wellID))
            continue;
        const CResultsWell* reference = m_Results.GetWellResults(task, 0, wellID);
        if (!reference)
            continue;
        for (enResponseType type : GetResponseTypes()) {
            if (m_Analyzer.GetSelection(task, recording, wellID, type) == SelectionDeselected)
                continue;
            if (!reference->ResultsExist(type, ValueResponse) || !current->ResultsExist(type, ValueResponse))
                continue;
            const double base = reference->GetResults(type, ValueResponse);
            if (base == 0.0)
                continue;
            const double normalized = current->GetResults(type, ValueResponse) * 100.0 / base;
            current->SetResults(type, ValueNormalized, normalized);
            lists[type].push_back(normalized);
        }
    }
    for (const auto& [type, values] : lists) {
        const CAve ave = m_Engine.Average(values, 0);
        m_Results.SetCompoundResults(task, recording, type, ave.mean, ave.stdDev, ave.count);
    }
}

void CCorvaneControl::RunAnalyzeStep(enTask task)
{
    std::lock_guard lock(m_Mutex);
    SetStepState(StepAnalyze, StateStart);
    const int recordings = m_Results.GetRecordingCount(task);
    for (int r = 0; r < recordings; ++r)
        ComputeResponses(task, r);
    SendResponseDoseEvents(task);
    SetStepState(StepAnalyze, StateRecording);
    for (int step : {StepAverage, StepDetect, StepAnalyze})
        SetStepState(step, StateEnabled);
}

void CCorvaneControl::SendResponseDoseEvents(enTask task)
{
    std::lock_guard lock(m_Mutex);
    const int recordings = m_Results.GetRecordingCount(task);
    for (enResponseType type : GetResponseTypes()) {
        CEvtResponseDose event;
        event.m_ResponseType = type;
        for (int r = 0; r < recordings; ++r) {
            const CResultsRecording* recording = m_Results.GetRecording(task, r);
            if (!recording || !recording->ResultsExist(type))
                continue;
            const CResponseMean& mean = recording->NormalizedResponses.at(type);
            event.m_Doses.push_back(recording->Dose);
            event.m_Means.push_back(mean.normMean);
            event.m_SDs.push_back(mean.normStdDev);
        }
        NotifyLocked(event);
    }
}

void CCorvaneControl::SendIsiEvents(enTask task, int wellID)
{
    std::lock_guard lock(m_Mutex);
    const int recordings = m_Results.GetRecordingCount(task);
    for (int r = 0; r < recordings; ++r) {
        const CResultsWell* well = m_Results.GetWellResults(task, r, wellID);
        if (!well || well->FPfastDetectionTimes.size() <= 2)
            continue;
        const std::vector<int64_t>& times = well->FPfastDetectionTimes;
        const int64_t mean = MeanIsi(times);
        for (size_t i = 1; i < times.size(); ++i) {
            CEvtISI event;
            event.m_Recording = r;
            event.m_DetectionTime = times[i];
            event.m_ISI = times[i] - times[i - 1];
            event.m_MeanISI = mean;
            NotifyLocked(event);
        }
    }
}

void CCorvaneControl::SendAverageEvents(enTask task, int wellID)
{
    std::lock_guard lock(m_Mutex);
    const int recordings = m_Results.GetRecordingCount(task);
    for (int r = 0; r < recordings; ++r) {
        const CResultsWell* well = m_Results.GetWellResults(task, r, wellID);
        if (!well || !well->AverageExist())
            continue;
        CEvtNewAverage average;
        average.m_Recording = r;
        average.m_AverageTick = well->AverageTick;
        average.m_AveragePrePeakTime = well->AveragePreFPfastTime;
        average.m_Count = static_cast<int>(well->AverageCount);
        average.m_Average = &well->Average;
        NotifyLocked(average);
        if (well->ResultsExist(ResponseQTInterval, ValueResponse))
            NotifyAveFPmax(task, r, wellID, *well);
        if (well->FPfastDetected)
            NotifyAveFPfast(task, r, wellID, *well);
    }
}

void CCorvaneControl::NotifyAveFPmax(enTask task, int recording, int wellID, const CResultsWell& well)
{
    CEvtAveFPmax event;
    event.m_Recording = recording;
    event.m_Selection = m_Analyzer.GetSelection(task, recording, wellID, ResponseQTInterval);
    event.m_QT = static_cast<int64_t>(well.GetResults(ResponseQTInterval, ValueResponse));
    NotifyLocked(event);
}

void CCorvaneControl::NotifyAveFPfast(enTask task, int recording, int wellID, const CResultsWell& well)
{
    auto raw = [&](enResponseType type) {
        return well.ResultsExist(type, ValueResponse) ? well.GetResults(type, ValueResponse) : kMissingValue;
    };
    CEvtAveFPfast event;
    event.m_Recording = recording;
    event.m_Selection = m_Analyzer.GetSelection(task, recording, wellID, ResponseNaAmplitude);
    event.m_NaSlope = raw(ResponseNaSlope);
    event.m_NaAmplitude = raw(ResponseNaAmplitude);
    event.m_MaxAmplitude = well.FPfastMaxAmp;
    event.m_MaxTime = well.FPfastMaxAmpTimeStamp;
    event.m_MinAmplitude = well.FPfastMinAmp;
    event.m_MinTime = well.FPfastMinAmpTimeStamp;
    event.m_SlopeX0 = well.FPfastSlopeX0;
    event.m_SlopeY0 = well.FPfastSlopeY0;
    event.m_SlopeX1 = well.FPfastSlopeX1;
    event.m_SlopeY1 = well.FPfastSlopeY1;
    NotifyLocked(event);
}

void CCorvaneControl::NotifyNewWell()
{
    CEvtNewWell event;
    event.m_Well = m_AnalyzerControl.m_SelectedWell;
    event.m_Label = WellLabel(event.m_Well);
    event.m_Doses = m_AnalyzerControl.m_Doses;
    NotifyLocked(event);
}

void CCorvaneControl::ApplyCursorCorrection(const CPropCursorMoved& cursor)
{
    const enTask task = StringToTask(m_AnalyzerControl.m_CurrentTask);
    const int wellID = m_AnalyzerControl.m_SelectedWell;
    CResultsWell* well = m_Results.GetWellResults(task, cursor.m_Recording, wellID);
    if (!well)
        return;
    double value = 0.0;
    switch (cursor.m_Kind) {
    case CPropCursorMoved::KindQT:
        value = cursor.m_Position;
        break;
    case CPropCursorMoved::KindMaxAmplitude:
        well->FPfastMaxAmpTimeStamp = static_cast<int64_t>(cursor.m_Position);
        well->FPfastMaxAmp = cursor.m_Amplitude;
        value = well->FPfastMaxAmp - well->FPfastMinAmp;
        break;
    case CPropCursorMoved::KindMinAmplitude:
        well->FPfastMinAmpTimeStamp = static_cast<int64_t>(cursor.m_Position);
        well->FPfastMinAmp = cursor.m_Amplitude;
        value = well->FPfastMaxAmp - well->FPfastMinAmp;
        break;
    default:
        break;
    }
    const auto type = static_cast<enResponseType>(cursor.m_ResponseType);
    m_Analyzer.SetSelection(task, cursor.m_Recording, wellID, type, SelectionManually);
    well->SetResults(type, ValueResponse, value);
    RunAnalyzeStep(task);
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
    std::string path;
    CResults results;
    CPropAnalyzer analyzer;
    {
        std::lock_guard lock(m_Mutex);
        path = m_AnalyzerControl.m_FilePath;
        results = m_Results;
        analyzer = m_Analyzer;
    }
    analyzer.SetProgram(m_Options.ProgramName);
    analyzer.SetProgramVersion(m_Options.ProgramVersion);
    try {
        m_Documents.Save(path, results, analyzer);
    } catch (const CExcPvReader& e) {
        m_UI.ShowMessage("The results were not saved.\n" + e.GetMsg());
        return false;
    }
    return true;
}

void CCorvaneControl::ExportResults()
{
    CUserInterface::SaveRequest request;
    request.Title = "Export Excel Worksheet";
    request.DefaultExtension = "xls";
    request.Filter = "Export Excel (*.xls)|*.xls||";
    {
        std::lock_guard lock(m_Mutex);
        request.Folder = m_ResultsExport.GetExportDirectory();
    }
    const std::string path = m_UI.ChooseFileToSave(request);
    if (path.empty())
        return;
    {
        std::lock_guard lock(m_Mutex);
        m_ResultsExport.SetExportDirectory(CPath(path, false, false).GetDriveDirectory());
    }
    ExportResults(path);
}

bool CCorvaneControl::ExportResults(const std::string& path)
{
    CWaitCursor wait(m_UI);
    CResults results;
    CPropAnalyzer analyzer;
    CPropResultsExport settings;
    CPropRecordPlate plate;
    {
        std::lock_guard lock(m_Mutex);
        results = m_Results;
        analyzer = m_Analyzer;
        settings = m_ResultsExport;
        plate = m_RecordPlate;
    }
    try {
        m_Documents.ExportExcel(path, results, analyzer, settings, plate);
    } catch (const CExcPvReader& e) {
        m_UI.ShowMessage(e.GetMsg());
        return false;
    }
    return true;
}
