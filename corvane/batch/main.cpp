// corvane-batch: the analysis of Corvane without the user interface.

#include <signal.h>
#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "CBatchJob.h"
#include "CBatchOptions.h"
#include "CodePage.h"
#include "PvGlobal.h"
#include "Version.h"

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

void PrintSummary(const CBatchJob& job, std::ostream& out)
{
    char line[512];
    // Paths are printed as the file system has them, the texts converted.
    out << job.GetPath()
        << Win1252ToUtf8(": " + std::to_string(job.GetWellCount()) + " wells, " +
                         std::to_string(job.GetSummary().size()) + " doses\n");
    std::snprintf(line, sizeof line, "  %-8s %-22s %-22s %-22s %-8s %-16s %-12s %-14s %s\n", "Dose",
                  "Na-Amplitude [%]", "Na-Slope [%]", "QT-Interval [%]", "QT [ms]", "RR [s]", "Rate [bpm]",
                  "QTcF [ms]", "QTcB [ms]");
    out << line;
    for (const CDoseSummary& row : job.GetSummary()) {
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
        out << Win1252ToUtf8(line);
    }
    out << "  results saved beside the raw data file";
    if (!job.GetWorkbook().empty())
        out << "; workbook " << job.GetWorkbook();
    if (!job.GetReport().empty())
        out << "; report " << job.GetReport();
    out << "\n";
}

// One status line on stderr with every running job's percentage.
void ShowProgress(const std::vector<std::unique_ptr<CBatchJob>>& jobs, const std::vector<int>& state)
{
    std::string line = "\r";
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (state[i] != 1)
            continue;
        const std::string name = std::filesystem::path(jobs[i]->GetPath()).filename().string();
        line += "[" + name + " " + std::to_string(jobs[i]->GetProgress() / 10) + "%] ";
    }
    line += "\x1b[K";
    std::cerr << line << std::flush;
}

// The signal that interrupted the run (Ctrl-C, a TERM from the system or a
// scheduler, a hang-up), 0 while none did.
std::atomic<int> g_Interrupt{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

extern "C" void OnInterrupt(int signal)
{
    g_Interrupt = signal;
}

// The first interrupt stops the run cleanly: no new file starts, the files in
// progress are dropped, each plate stays as it was or saved whole. A second
// one ends the process at once (the saves stay whole even then). A signal
// ignored from the start (nohup, a background job) stays ignored.
void CatchInterrupts()
{
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Reads and writes in progress go on rather than fail with EINTR.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current = {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}

} // namespace

int main(int argc, char** argv)
{
#ifdef __GLIBC__
    // Files are analysed one after another with allocations of the same sizes
    // (averages, results): keep freed memory for the next file rather than
    // hand it back to the system and fault it in again. Blocks from 1 MiB (a
    // sample ring grown to a long recording, read windows) are mapped apart:
    // on the heap, the next file's allocations would fill and touch their
    // unused room, and the process would grow with no use.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
    // A file-size limit fails the write like a full disk (EFBIG), which is
    // reported and leaves no temporary file, instead of ending the process.
    ::signal(SIGXFSZ, SIG_IGN);
    CBatchOptions options;
    try {
        options = ParseBatchOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& e) {
        std::cerr << "corvane-batch: " << Win1252ToUtf8(e.what()) << "\nTry 'corvane-batch --help'.\n";
        return 2;
    }
    if (options.Help) {
        std::cout << Win1252ToUtf8(BatchUsage());
        return 0;
    }
    if (options.Version) {
        std::cout << "corvane-batch " << CORVANE_VERSION << '\n';
        return 0;
    }

    const int jobsAtOnce =
        options.Jobs > 0 ? options.Jobs : std::max(1u, std::thread::hardware_concurrency());
    const bool showProgress = !options.Quiet && isatty(STDERR_FILENO);

    std::vector<std::unique_ptr<CBatchJob>> jobs;
    for (const std::string& file : options.Files)
        jobs.push_back(std::make_unique<CBatchJob>(file, options));
    std::vector<int> state(jobs.size(), 0); // 0 waiting, 1 running, 2 done
    std::vector<bool> ok(jobs.size(), false);
    std::atomic<size_t> next{0};
    std::mutex stateMutex;
    CatchInterrupts();

    // Each worker analyses its files one after the other. A file's documents
    // reach the disk (Finish) on this thread while its worker analyses the
    // next file: the wait for the disk costs no worker its core. A worker
    // hands on a file only once its previous one is finished, so at most one
    // save per worker waits. (This thread, not one made per file: a new
    // thread would take the allocator arena the analysis threads hand on to
    // each other, and every analysis would grow a new one.) A report takes
    // far longer than the save it follows: with reports, each worker finishes
    // its files itself, so that the reports are written side by side.
    std::condition_variable changed;
    std::deque<std::pair<size_t, bool>> toFinish; // job, started
    const int workers = std::min<int>(jobsAtOnce, static_cast<int>(jobs.size()));
    int working = workers;
    auto done = [&](size_t i, bool success) { // with stateMutex held
        ok[i] = success;
        state[i] = 2;
    };
    auto worker = [&] {
        size_t previous = jobs.size();
        for (size_t i = next++; i < jobs.size() && g_Interrupt == 0; i = next++) {
            {
                std::lock_guard lock(stateMutex);
                state[i] = 1;
            }
            const bool started = jobs[i]->Start();
            if (options.Report) {
                const bool success = jobs[i]->Finish(started);
                std::lock_guard lock(stateMutex);
                done(i, success);
                changed.notify_all();
                continue;
            }
            {
                std::unique_lock lock(stateMutex);
                changed.wait(lock, [&] { return previous == jobs.size() || state[previous] == 2; });
                toFinish.emplace_back(i, started);
            }
            changed.notify_all();
            previous = i;
        }
        std::lock_guard lock(stateMutex);
        --working;
        changed.notify_all();
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < workers; ++t)
        threads.emplace_back(worker);
    {
        std::unique_lock lock(stateMutex);
        auto shown = std::chrono::steady_clock::now();
        bool stopping = false;
        while (working > 0 || !toFinish.empty()) {
            changed.wait_for(lock, std::chrono::milliseconds(100),
                             [&] { return !toFinish.empty() || working == 0; });
            if (g_Interrupt != 0 && !stopping) {
                stopping = true;
                for (const auto& job : jobs)
                    job->RequestStop();
            }
            while (!toFinish.empty()) {
                const auto [i, started] = toFinish.front();
                toFinish.pop_front();
                lock.unlock();
                const bool success = jobs[i]->Finish(started);
                lock.lock();
                done(i, success);
                changed.notify_all();
            }
            if (showProgress && std::chrono::steady_clock::now() - shown >= std::chrono::milliseconds(100)) {
                ShowProgress(jobs, state);
                shown = std::chrono::steady_clock::now();
            }
        }
    }
    if (showProgress)
        std::cerr << "\r\x1b[K" << std::flush;
    for (std::thread& t : threads)
        t.join();

    const int interrupt = g_Interrupt;
    int failed = 0;
    int dropped = 0; // not analysed, or not saved, because of the interrupt
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (ok[i]) {
            PrintSummary(*jobs[i], std::cout);
        } else if (interrupt != 0 && (state[i] == 0 || jobs[i]->WasStopped())) {
            ++dropped;
        } else {
            ++failed;
            std::string text;
            for (const std::string& m : jobs[i]->GetMessages())
                text += (text.empty() ? "" : " ") + m;
            std::replace(text.begin(), text.end(), '\n', ' ');
            std::cerr << "corvane-batch: " << jobs[i]->GetPath() << ": "
                      << Win1252ToUtf8(text.empty() ? "failed" : text) << '\n';
        }
    }
    if (jobs.size() > 1)
        std::cout << jobs.size() - failed - dropped << " of " << jobs.size() << " files analysed\n";
    if (interrupt != 0) {
        // A table of part of the files would pass for the whole run's.
        std::cerr << "corvane-batch: interrupted by " << CBatchJob::SignalName(interrupt) << ": " << dropped
                  << " of " << jobs.size() << (jobs.size() == 1 ? " file" : " files")
                  << " not analysed, their documents left as they were"
                  << (options.CsvPath.empty() ? "" : "; no table written") << '\n';
        return 128 + interrupt;
    }
    if (!options.CsvPath.empty()) {
        std::vector<CWellDoseEndpoints> rows;
        for (size_t i = 0; i < jobs.size(); ++i)
            if (ok[i])
                rows.insert(rows.end(), jobs[i]->GetEndpoints().begin(), jobs[i]->GetEndpoints().end());
        std::string error;
        if (!CEndpointTable::Write(options.CsvPath, rows, error)) {
            std::cerr << "corvane-batch: " << Win1252ToUtf8(error) << '\n';
            return 1;
        }
        std::cout << "table of every well and dose: " << options.CsvPath << '\n';
    }
    return failed == 0 ? 0 : 1;
}
