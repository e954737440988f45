// corvane-batch: the analysis of Corvane without the user interface.

#include <signal.h>
#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <atomic>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "CBatchJob.h"
#include "CBatchOptions.h"
#include "CBatchRun.h"
#include "CodePage.h"
#include "PvGlobal.h"
#include "Version.h"

namespace {

// One status line on stderr with every running job's percentage.
void ShowProgress(const CBatchRun& run)
{
    std::string line = "\r";
    for (size_t i : run.Running()) {
        const CBatchJob& job = run.GetJob(i);
        const std::string name = std::filesystem::path(job.GetPath()).filename().string();
        line += "[" + name + " " + std::to_string(job.GetProgress() / 10) + "%] ";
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

    const bool showProgress = !options.Quiet && isatty(STDERR_FILENO);
    CBatchRun run(options);
    CatchInterrupts();
    run.Run([] { return g_Interrupt != 0; },
            [&] {
                if (showProgress)
                    ShowProgress(run);
            });
    if (showProgress)
        std::cerr << "\r\x1b[K" << std::flush;

    const int interrupt = g_Interrupt;
    int failed = 0;
    int dropped = 0; // not analysed, or not saved, because of the interrupt
    for (size_t i = 0; i < run.GetCount(); ++i) {
        const CBatchJob& job = run.GetJob(i);
        if (run.Succeeded(i)) {
            std::cout << job.SummaryText();
        } else if (run.Dropped(i)) {
            ++dropped;
        } else {
            ++failed;
            std::cerr << "corvane-batch: " << job.GetPath() << ": " << Win1252ToUtf8(job.FailureText())
                      << '\n';
        }
    }
    if (run.GetCount() > 1)
        std::cout << run.GetCount() - failed - dropped << " of " << run.GetCount() << " files analysed\n";
    if (interrupt != 0) {
        // A table of part of the files would pass for the whole run's.
        const bool tables = !options.CsvPath.empty() || !options.XlsxPath.empty();
        std::cerr << "corvane-batch: interrupted by " << CBatchJob::SignalName(interrupt) << ": " << dropped
                  << " of " << run.GetCount() << (run.GetCount() == 1 ? " file" : " files")
                  << " not analysed, their documents left as they were"
                  << (tables ? "; no table written" : "") << '\n';
        return 128 + interrupt;
    }
    std::vector<std::string> written;
    std::string error;
    const bool tablesWritten = run.WriteTables(written, error);
    for (const std::string& line : written)
        std::cout << line << '\n';
    if (!tablesWritten) {
        std::cerr << "corvane-batch: " << Win1252ToUtf8(error) << '\n';
        return 1;
    }
    return failed == 0 ? 0 : 1;
}
