#include "CBatchJob.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <mutex>

#include "CCorvaneControl.h"
#include "CNotifyEvent.h"
#include "CPath.h"
#include "CPropRecordPlate.h"
#include "CPvObserver.h"
#include "CodePage.h"
#include "PvGlobal.h"
#include "Version.h"

// The user of a batch run: nobody to ask, messages collected for the report.
class CBatchInterface : public CUserInterface
{
public:
    explicit CBatchInterface(CBatchJob& job) : m_Job(job) {}
    std::string ChooseFileToOpen(const std::string&) override { return {}; }
    std::string ChooseFileToSave(const SaveRequest&) override { return {}; }
    // Commands run on the batch's own thread; the analysis reports through events.
    void ShowMessage(const std::string& text) override { m_Job.m_Messages.push_back(text); }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}

private:
    CBatchJob& m_Job;
};

// Follows the analysis: its progress, and the failures it reports. Passes a
// stop request of the job on to the analysis, which reports progress after
// each well and segment.
class CBatchProgress : public CPvObserver
{
public:
    CBatchProgress(CBatchJob& job, CCorvaneControl* control)
        : CPvObserver(control), m_Job(job), m_Control(*control)
    {
    }
    void OnNotify(const CNotifyEvent& event) override
    {
        if (const auto* progress = dynamic_cast<const CEvtProgress*>(&event)) {
            if (m_Job.m_StopRequested && !m_Control.AnalysisStopRequested())
                m_Control.RequestStopAnalysis();
            if (progress->m_Step == StepAverage)
                m_Job.m_Progress = progress->m_PerMille;
        } else if (const auto* message = dynamic_cast<const CEvtMessage*>(&event)) {
            m_Job.m_Messages.push_back(message->m_Text);
        }
    }

private:
    CBatchJob& m_Job;
    CCorvaneControl& m_Control;
};

CBatchJob::CBatchJob(std::string path, const CBatchOptions& options)
    : m_Path(std::move(path)), m_Options(options)
{
}

CBatchJob::~CBatchJob() = default;

namespace {

template <class T> const T& Record(CCorvaneControl& control)
{
    return *static_cast<const T*>(control.GetProperty(typeid(T)));
}

CDoseSummary::Value Mean(const CResultsRecording& recording, enResponseType type)
{
    CDoseSummary::Value v;
    if (!recording.ResultsExist(type))
        return v;
    const CResponseMean& mean = recording.NormalizedResponses.at(type);
    v.Present = true;
    v.Mean = mean.normMean;
    v.SD = mean.normStdDev;
    v.Count = mean.Samples;
    return v;
}

bool AnyWellAnalysed(const CResults& results)
{
    for (int r = 0; r < results.GetRecordingCount(TaskSeries); ++r) {
        for (int id : results.GetWellIDs(TaskSeries, r)) {
            const CResultsWell* well = results.GetWellResults(TaskSeries, r, id);
            if (well && well->AverageExist())
                return true;
        }
    }
    return false;
}

// Responses are normalised to the control dose (recording 0): a raw data file
// without it gives averages but not one response.
bool AnyResponseNormalised(const CResults& results)
{
    for (int r = 0; r < results.GetRecordingCount(TaskSeries); ++r) {
        for (int id : results.GetWellIDs(TaskSeries, r)) {
            const CResultsWell* well = results.GetWellResults(TaskSeries, r, id);
            if (!well)
                continue;
            for (enResponseType type : GetResponseTypes())
                if (well->ResultsExist(type, ValueNormalized))
                    return true;
        }
    }
    return false;
}

// Mean, sample SD and count of a list of per-well values.
CDoseSummary::Value Summarise(const std::vector<double>& values)
{
    CDoseSummary::Value v;
    if (values.empty())
        return v;
    double sum = 0.0;
    for (double x : values)
        sum += x;
    v.Present = true;
    v.Count = static_cast<unsigned>(values.size());
    v.Mean = sum / static_cast<double>(values.size());
    if (values.size() > 1) {
        double ss = 0.0;
        for (double x : values)
            ss += (x - v.Mean) * (x - v.Mean);
        v.SD = std::sqrt(ss / static_cast<double>(values.size() - 1));
    }
    return v;
}

double NormalizedOrNaN(const CResultsWell& well, enResponseType type)
{
    return well.ResultsExist(type, ValueNormalized) ? well.GetResults(type, ValueNormalized) : std::nan("");
}

} // namespace

bool CBatchJob::Run()
{
    return Finish(Start());
}

bool CBatchJob::Start()
{
    // Nothing may escape a job, which runs on a thread of its own: any error
    // fails this file with its message, and the other files go on.
    try {
        return StartSteps();
    } catch (const std::exception& e) {
        m_Messages.push_back(e.what());
        return false;
    }
}

std::string CBatchJob::SignalName(int signal)
{
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    case SIGKILL:
        return "SIGKILL";
    default:
        return "signal " + std::to_string(signal);
    }
}

bool CBatchJob::Stopping()
{
    if (m_StopRequested)
        m_Stopped = true;
    return m_Stopped;
}

bool CBatchJob::Finish(bool started)
{
    if (Stopping()) {
        m_Save.reset();
        return false;
    }
    if (m_Save) {
        const std::string failure = m_Save->Commit();
        m_Save.reset();
        if (!failure.empty()) {
            m_Messages.push_back("The results were not saved.\n" + failure);
            return false;
        }
    }
    if (!started)
        return false;
    try {
        return !m_Options.Report || WriteReport();
    } catch (const std::exception& e) {
        m_Messages.push_back(e.what());
        return false;
    }
}

bool CBatchJob::StartSteps()
{
    if (Stopping())
        return false;
    CBatchInterface ui(*this);
    CControlOptions options;
    options.ProgramVersion = CORVANE_VERSION_FULL;
    options.Playback = false;
    options.AnalysisRawDataEvents = false;
    options.AnalysisBeatEvents = false;
    options.AnalysisOnOwnThread = false;
    CCorvaneControl control(ui, options);

    if (!control.OpenRawDataFile(m_Path))
        return false;
    // The summary names every dose by its unit text: a dose beyond the texts
    // (1 M or more) fails the file here, before anything is analysed or saved.
    (void)Record<CPropRecordPlate>(control).GetSeriesTexts();

    // As the averaging dialog's "Average" button does: a changed copy of the
    // analyzer record, then the Average step requested.
    CPropAnalyzer analyzer = Record<CPropAnalyzer>(control);
    if (m_Options.Threshold) {
        analyzer.SetFPfastAutoAdjust(false);
        analyzer.SetFPfastAmplitude(*m_Options.Threshold);
    }
    if (m_Options.AutoFactor) {
        analyzer.SetFPfastAutoAdjust(true);
        analyzer.SetFPfastAutoAdjustFactor(*m_Options.AutoFactor);
    }
    if (m_Options.AutoTime)
        analyzer.SetFPfastAutoAdjustTime(*m_Options.AutoTime);
    if (m_Options.RiseTimeMin)
        analyzer.SetFPfastRiseTimeMin(*m_Options.RiseTimeMin);
    if (m_Options.RiseTimeMax)
        analyzer.SetFPfastRiseTimeMax(*m_Options.RiseTimeMax);
    if (m_Options.QTMethod)
        analyzer.SetQTMethod(*m_Options.QTMethod);
    analyzer.SetPreFPfastTime(m_Options.PrePeak.value_or(analyzer.GetPreFPfastTime()));
    analyzer.SetFPAverageTime(m_Options.Average.value_or(analyzer.GetFPAverageTime()));
    if (analyzer.GetPreFPfastTime() >= analyzer.GetFPAverageTime()) {
        m_Messages.push_back("The pre-peak interval must be shorter than the averaging interval.");
        return false;
    }
    control.SetProperty(analyzer);

    CBatchProgress progress(*this, &control);
    CPropAnalyzerControl request = Record<CPropAnalyzerControl>(control);
    request.SetStepState(StepAverage, StateOpen);
    control.SetProperty(request);
    control.WaitForAnalysis();
    m_Progress = 1000;
    if (Stopping())
        return false;
    if (!control.GetAnalysisError().empty())
        return false;
    // Results without a single average would replace good ones with empty
    // ones; a run that analysed nothing is a failure.
    // Read in place: the results hold megabytes of averages.
    bool anyWell = false;
    bool anyNormalised = false;
    control.ReadResults([&](const CResults& analysed) {
        anyWell = AnyWellAnalysed(analysed);
        anyNormalised = AnyResponseNormalised(analysed);
    });
    if (!anyWell) {
        m_Messages.push_back("No well could be analysed; the results were not saved.");
        return false;
    }
    if (!anyNormalised) {
        m_Messages.push_back(
            "No response could be normalised to the control dose; the results were not saved.");
        return false;
    }

    // The documents reach the disk and their places in Finish, which a batch
    // runs while it analyses its next file.
    m_Save = control.BeginSaveResults();
    if (!m_Save)
        return false;

    std::string workbook = m_Options.ExcelPath;
    if (!m_Options.ExcelDir.empty())
        workbook =
            (std::filesystem::path(m_Options.ExcelDir) / (CPath(m_Path).GetFileTitle() + ".xls")).string();
    if (Stopping())
        return false; // Finish drops the written save
    if (!workbook.empty()) {
        if (!control.ExportResults(workbook))
            return false;
        m_Workbook = workbook;
    }
    // The summary needs the means, the QT and the beat times only: the results
    // are read in place, without copying their averages.
    const CPropAnalyzer settings = Record<CPropAnalyzer>(control);
    const std::string compound = Record<CPropAnalyzerControl>(control).m_CompoundName;
    control.ReadResults([&](const CResults& results) { Summarize(results, settings, compound); });
    m_Compound = compound;
    if (!m_Options.XlsxPath.empty())
        control.ReadResults([&](const CResults& results) { m_Averages = CWellAverages::Collect(results); });
    return true;
}

void CBatchJob::Summarize(const CResults& results, const CPropAnalyzer& settings, const std::string& compound)
{
    const CResultsTask* task = results.GetTaskResults(TaskSeries);
    if (task) {
        for (int r = 0; r < results.GetRecordingCount(TaskSeries); ++r) {
            const CResultsRecording& recording = *results.GetRecording(TaskSeries, r);
            CDoseSummary row;
            row.Dose = recording.Dose;
            row.DoseText = DoseToString(recording.Dose);
            row.NaAmplitude = Mean(recording, ResponseNaAmplitude);
            row.NaSlope = Mean(recording, ResponseNaSlope);
            row.QT = Mean(recording, ResponseQTInterval);
            double sum = 0.0;
            int n = 0;
            std::vector<double> periods, rates, qtcF, qtcB;
            for (int wellID : results.GetWellIDs(TaskSeries, r)) {
                const CResultsWell* w = results.GetWellResults(TaskSeries, r, wellID);
                if (!w)
                    continue;
                const bool analysed = settings.GetAnalyze(TaskSeries, r, wellID);
                const bool hasQT = w->ResultsExist(ResponseQTInterval, ValueResponse);
                const CRateEndpoints rate = CRateEndpoints::Compute(
                    w->FPfastDetectionTimes, hasQT ? w->GetResults(ResponseQTInterval, ValueResponse) : 0.0);
                // The wells that count in the QT response count here too.
                const bool qtCounts = w->ResultsExist(ResponseQTInterval, ValueNormalized);
                if (qtCounts) {
                    sum += w->GetResults(ResponseQTInterval, ValueResponse);
                    ++n;
                    if (rate.hasQT) {
                        qtcF.push_back(rate.qtcFridericiaUs / 1000.0);
                        qtcB.push_back(rate.qtcBazettUs / 1000.0);
                    }
                }
                if (analysed && rate.intervals > 0) {
                    periods.push_back(rate.meanPeriodUs / 1e6);
                    rates.push_back(rate.rateBpm);
                }

                CWellDoseEndpoints e;
                e.File = m_Path;
                e.Compound = compound;
                e.WellID = wellID;
                e.Well = w->WellLabel;
                e.Dose = recording.Dose;
                e.Analysed = analysed;
                e.Beats = static_cast<int>(w->FPfastDetectionTimes.size());
                e.Rate = rate;
                e.QTMethod = QTMethodToString(settings.GetQTMethod());
                e.QTSelection =
                    SelectionToString(settings.GetSelection(TaskSeries, r, wellID, ResponseQTInterval));
                e.TWave = FPmaxTypeToString(w->FPmaxType);
                e.HasNa = w->ResultsExist(ResponseNaAmplitude, ValueResponse);
                e.NaAmplitude = w->GetResults(ResponseNaAmplitude, ValueResponse);
                e.NaSlope = w->GetResults(ResponseNaSlope, ValueResponse);
                e.NaAmplitudePercent = NormalizedOrNaN(*w, ResponseNaAmplitude);
                e.NaSlopePercent = NormalizedOrNaN(*w, ResponseNaSlope);
                e.QTPercent = NormalizedOrNaN(*w, ResponseQTInterval);
                m_Endpoints.push_back(e);
            }
            row.HasRawQT = n > 0;
            row.RawQTms = n > 0 ? sum / n / 1000.0 : 0.0;
            row.PeriodS = Summarise(periods);
            row.RateBpm = Summarise(rates);
            row.QTcFms = Summarise(qtcF);
            row.QTcBms = Summarise(qtcB);
            m_Summary.push_back(row);
            m_WellCount = std::max(m_WellCount, static_cast<int>(results.GetWellIDs(TaskSeries, r).size()));
        }
    }
}

void CBatchJob::SummarizeResults(const std::string& path, const CResults& results,
                                 const CPropAnalyzer& settings, const std::string& compound,
                                 std::vector<CDoseSummary>& summary, std::vector<CWellDoseEndpoints>& rows)
{
    const CBatchOptions options;
    CBatchJob job(path, options);
    job.Summarize(results, settings, compound);
    summary = std::move(job.m_Summary);
    rows = std::move(job.m_Endpoints);
}

namespace {

std::string Value(const CDoseSummary::Value& v)
{
    if (!v.Present)
        return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.1f \xB1 %.1f (%u)", v.Mean, v.SD, v.Count);
    return text;
}

// Mean and SD over the wells, with the given number of decimals.
std::string Endpoint(const CDoseSummary::Value& v, int decimals)
{
    if (!v.Present)
        return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f \xB1 %.*f", decimals, v.Mean, decimals, v.SD);
    return text;
}

} // namespace

std::string CBatchJob::SummaryText() const
{
    std::string out;
    char line[512];
    // Paths are printed as the file system has them, the texts converted.
    out += GetPath() + Win1252ToUtf8(": " + std::to_string(GetWellCount()) + " wells, " +
                                     std::to_string(GetSummary().size()) + " doses\n");
    std::snprintf(line, sizeof line, "  %-8s %-22s %-22s %-22s %-8s %-16s %-12s %-14s %s\n", "Dose",
                  "Na-Amplitude [%]", "Na-Slope [%]", "QT-Interval [%]", "QT [ms]", "RR [s]", "Rate [bpm]",
                  "QTcF [ms]", "QTcB [ms]");
    out += line;
    for (const CDoseSummary& row : GetSummary()) {
        const std::string qt = row.HasRawQT ? [&] {
            char t[32];
            std::snprintf(t, sizeof t, "%.1f", row.RawQTms);
            return std::string(t);
        }()
                                            : std::string("-");
        std::snprintf(line, sizeof line, "  %-8s %-22s %-22s %-22s %-8s %-16s %-12s %-14s %s\n",
                      row.DoseText.c_str(), Value(row.NaAmplitude).c_str(), Value(row.NaSlope).c_str(),
                      Value(row.QT).c_str(), qt.c_str(), Endpoint(row.PeriodS, 3).c_str(),
                      Endpoint(row.RateBpm, 1).c_str(), Endpoint(row.QTcFms, 1).c_str(),
                      Endpoint(row.QTcBms, 1).c_str());
        out += Win1252ToUtf8(line);
    }
    out += "  results saved beside the raw data file";
    if (!GetWorkbook().empty())
        out += "; workbook " + GetWorkbook();
    if (!GetReport().empty())
        out += "; report " + GetReport();
    return out + "\n";
}

std::string CBatchJob::FailureText() const
{
    std::string text;
    for (const std::string& m : m_Messages)
        text += (text.empty() ? "" : " ") + m;
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text.empty() ? "failed" : text;
}

// The report sheets need the toolkit, which this program does without: a
// program of their own beside this one writes the PDF from the saved files.
// Started with an argument vector (no shell), its error output read back.
bool CBatchJob::WriteReport()
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::string program = m_Options.ReportProgram.empty()
                                    ? (self.parent_path() / "corvane-report").string()
                                    : m_Options.ReportProgram;
    if ((ec && m_Options.ReportProgram.empty()) || !std::filesystem::exists(program)) {
        m_Messages.push_back(
            "Report Error!\nThe report program corvane-report is not installed beside corvane-batch");
        return false;
    }
    const std::string dir = m_Options.ReportDir.empty() ? std::string(".") : m_Options.ReportDir;
    // The PDF the program writes, as it is before: the program puts the new one
    // in place whole (a new file renamed over the old), so a signal that ends it
    // after that has not taken the report away.
    const std::string pdf = dir + "/" + CPath(m_Path).GetFileTitle() + ".pdf";
    struct stat before = {};
    const bool existed = stat(pdf.c_str(), &before) == 0;
    // Paths go as the file system takes them.
    std::vector<std::string> args = {program, "--report-dir", dir, m_Path};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // One pipe for the output and the errors: nothing can block on a full
    // second pipe. The program prints the PDF's path on success.
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        m_Messages.push_back("Report Error!\nCannot start corvane-report");
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    const bool ok =
        spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;

    // Qt's notes about the session are no message of the report.
    std::vector<std::string> lines;
    text = Utf8ToWin1252(text);
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        if (!line.empty() && line.rfind("QStandardPaths:", 0) != 0)
            lines.push_back(line);
        start = end + 1;
    }
    if (spawned == 0 && WIFSIGNALED(status)) {
        // Ctrl-C in a terminal reaches the report program too, which may have
        // written the report already.
        struct stat after = {};
        if (stat(pdf.c_str(), &after) == 0 &&
            (!existed || after.st_ino != before.st_ino || after.st_dev != before.st_dev)) {
            m_Report = pdf;
            return true;
        }
        m_Messages.push_back("Report Error!\ncorvane-report was ended by " + SignalName(WTERMSIG(status)) +
                             "; no report was written");
        return false;
    }
    if (!ok || lines.empty()) {
        std::string message;
        for (const std::string& line : lines)
            message += (message.empty() ? "" : "\n") + line;
        m_Messages.push_back(message.empty() ? std::string("Report Error!\ncorvane-report failed") : message);
        return false;
    }
    m_Report = pdf;
    return true;
}
