#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "CBatchOptions.h"
#include "CEndpointTable.h"
#include "CWellAverages.h"

class CPendingSave;
class CPropAnalyzer;
class CResults;

// One row of the per-dose summary: mean, sample SD and count of the wells'
// normalized responses, and the mean raw QT interval.
struct CDoseSummary
{
    uint64_t Dose = 0; // picomolar
    std::string DoseText;
    struct Value
    {
        bool Present = false;
        double Mean = 0.0;
        double SD = 0.0;
        unsigned Count = 0;
    };
    Value NaAmplitude;
    Value NaSlope;
    Value QT;
    bool HasRawQT = false;
    double RawQTms = 0.0;
    // Over the analysed wells with beat intervals: mean beat period and rate;
    // over the wells whose QT counts in the QT response: QT corrected by
    // Fridericia and Bazett (mean, SD, count of the wells' values).
    Value PeriodS;
    Value RateBpm;
    Value QTcFms;
    Value QTcBms;
};

// Analyses one raw data file with its own controller: open, average with the
// chosen parameters, detect, analyze, save, optionally export.
class CBatchJob
{
public:
    CBatchJob(std::string path, const CBatchOptions& options);
    ~CBatchJob(); // an unfinished save leaves the plate as it was

    // Runs the whole job on the calling thread: Finish(Start()). False on any
    // failure; the messages are in GetMessages(). Throws nothing.
    bool Run();
    // Opens, analyses and writes the results and settings documents without
    // putting them in place yet; exports the workbook and makes the summary.
    // The analysis's memory is freed on return.
    bool Start();
    // Puts the documents Start wrote in place once they are on the disk
    // (even when a later part of Start failed, as a save done before it
    // stands), then writes the report. May run on another thread than Start,
    // never at the same time. True when Start had succeeded and all of this did.
    bool Finish(bool started);

    // Asks the job to stop (the run was interrupted): an analysis in progress
    // stops at its next well or segment, and nothing more of the file is
    // written or put in place; an unfinished save leaves the plate as it was.
    // May be called from any thread.
    void RequestStop() { m_StopRequested = true; }
    // True when the job gave up because of RequestStop.
    bool WasStopped() const { return m_Stopped; }

    // "SIGINT", "SIGTERM", ...: the name a Linux user knows, in no locale.
    static std::string SignalName(int signal);

    const std::string& GetPath() const { return m_Path; }
    const std::vector<std::string>& GetMessages() const { return m_Messages; }
    const std::vector<CDoseSummary>& GetSummary() const { return m_Summary; }
    // One row per well and dose, in dose order, then well order.
    const std::vector<CWellDoseEndpoints>& GetEndpoints() const { return m_Endpoints; }
    const std::string& GetWorkbook() const { return m_Workbook; }
    const std::string& GetReport() const { return m_Report; }
    int GetWellCount() const { return m_WellCount; }
    // The compound's name (the program's code page), once Start has read it.
    const std::string& GetCompound() const { return m_Compound; }
    // With --xlsx: every well's averages, kept from Start for the workbook;
    // handed over and freed here.
    std::vector<CWellAverages> TakeAverages() { return std::move(m_Averages); }
    // The summary as corvane-batch prints it (UTF-8), and why the job failed
    // (its messages on one line, in the program's code page).
    std::string SummaryText() const;
    std::string FailureText() const;
    // The summary and the table rows of analysed results, as a job makes them
    // (the desktop program's workbook).
    static void SummarizeResults(const std::string& path, const CResults& results,
                                 const CPropAnalyzer& settings, const std::string& compound,
                                 std::vector<CDoseSummary>& summary, std::vector<CWellDoseEndpoints>& rows);
    // 0..1000 while running.
    int GetProgress() const { return m_Progress; }

private:
    bool StartSteps();
    // True once a stop is requested; the job then counts as stopped.
    bool Stopping();
    // Runs corvane-report on the saved file; false with its messages on failure.
    bool WriteReport();
    // The per-dose summary and the endpoints of every well and dose; called
    // under the controller's lock, so it must not call the controller.
    void Summarize(const CResults& results, const CPropAnalyzer& settings, const std::string& compound);

    friend class CBatchInterface;
    friend class CBatchProgress;

    std::string m_Path;
    const CBatchOptions& m_Options;
    std::unique_ptr<CPendingSave> m_Save;
    std::vector<std::string> m_Messages;
    std::vector<CDoseSummary> m_Summary;
    std::vector<CWellDoseEndpoints> m_Endpoints;
    std::string m_Workbook;
    std::string m_Report;
    std::string m_Compound;
    std::vector<CWellAverages> m_Averages;
    int m_WellCount = 0;
    std::atomic<int> m_Progress{0};
    std::atomic<bool> m_StopRequested{false};
    bool m_Stopped = false;
};
