// The program's window, offscreen.
//
// 1. Start to window: a fresh process builds the controller and the main
//    window, shows it, opens the demo plate (12 wells, 6 doses of 10 s) and
//    waits until the control panel shows the plate; the time from the process
//    start (as the parent sees it) to that point, best and median of 5 runs.
//    Baseline in the same run: a process that shows an empty QMainWindow.
// 2. Responsiveness: every compound file of the big plate (pvsynth --big: 8
//    files of 12 wells, 8 doses of 10 s) is opened and analysed in the window
//    (900 ms averaging window); a 5 ms timer on the GUI thread records its
//    longest gap beyond its period while the analysis runs, and separately
//    while a file is opened (that reading runs on the GUI thread).
//
//   bench_main_window [--plates FOLDER]   (default: bench-plates in the working folder)
// Targets: under 1 s to the window, stalls under 50 ms.
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

#include "CCorvaneControl.h"
#include "CGuiEventSink.h"
#include "CMainFrame.h"
#include "CPropAnalyzerControl.h"
#include "CUnattendedUI.h"
#include "CViewControl.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The calling thread's processor time in ms.
double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void Run(const std::string& command)
{
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "bench_main_window: failed: %s\n", command.c_str());
        std::exit(1);
    }
}

// Runs this program with the arguments, returns the wall time to its exit.
double TimeChild(const char* self, const std::vector<std::string>& args)
{
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv{const_cast<char*>(self)};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(self, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_main_window: child failed\n");
        std::exit(1);
    }
    return Ms(Clock::now() - start);
}

struct Controller
{
    Controller()
        : sink([this](const CNotifyEvent& event) { control.DeliverToObservers(event); }),
          control(ui, Options())
    {
        control.SetEventSink(&sink);
    }
    static CControlOptions Options()
    {
        CControlOptions options;
        options.ProgramVersion = "0.1.0.0";
        return options;
    }
    CUnattendedUI ui;
    CGuiEventSink sink;
    CCorvaneControl control;
};

CMainFrameOptions FrameOptions()
{
    CMainFrameOptions options;
    options.Screen = QSize(1280, 1024);
    options.RememberState = false;
    return options;
}

// Child: the window with the plate open, then exit.
int ShowWindow(int argc, char** argv, const std::string& plate)
{
    QApplication app(argc, argv);
    Controller c;
    CMainFrame frame(c.control, c.ui, FrameOptions());
    frame.show();
    if (!c.control.OpenRawDataFile(plate))
        return 1;
    const QString compound =
        QString::fromStdString(c.control.GetRecord<CPropAnalyzerControl>()->m_CompoundName);
    QElapsedTimer limit;
    limit.start();
    while (frame.GetControlView()->CompoundLabel()->text() != compound && limit.elapsed() < 10000)
        QCoreApplication::processEvents();
    frame.repaint();
    c.control.StopPlayback();
    return 0;
}

// Child: the baseline, an empty window.
int ShowEmpty(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1280, 1024);
    window.show();
    QCoreApplication::processEvents();
    window.repaint();
    return 0;
}

struct Probe
{
    Probe()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            const double gap = Ms(now - last) - 5.0;
            const double cpu = ThreadCpuMs();
            last = now;
            if (phase >= 0) {
                worst[phase] = std::max(worst[phase], gap);
                worstCpu[phase] = std::max(worstCpu[phase], cpu - lastCpu);
            }
            lastCpu = cpu;
            if (phase == 1 && gap > 50.0)
                ++over50;
        });
        last = Clock::now();
        timer.start();
    }
    void Enter(int p)
    {
        // The gap that ends now belongs to the phase before.
        QCoreApplication::processEvents();
        phase = p;
        last = Clock::now();
        lastCpu = ThreadCpuMs();
    }
    QTimer timer;
    Clock::time_point last;
    double lastCpu = 0;
    int phase = -1;              // 0 opening, 1 analysing
    double worst[2] = {0, 0};    // ms beyond the period
    double worstCpu[2] = {0, 0}; // the GUI thread's most processor time between two ticks
    int over50 = 0;
};

void Responsiveness(int argc, char** argv, const std::vector<std::string>& plates)
{
    QApplication app(argc, argv);
    Controller c;
    CMainFrame frame(c.control, c.ui, FrameOptions());
    frame.show();
    frame.GetRightTabs()->setCurrentIndex(1); // the averages grow on the QT page
    Probe probe;
    double analysing = 0;
    for (int round = 0; round < 2; ++round) {
        for (const std::string& plate : plates) {
            probe.Enter(0);
            if (!c.control.OpenRawDataFile(plate))
                std::exit(1);
            QElapsedTimer settle;
            settle.start();
            while (settle.elapsed() < 200)
                QCoreApplication::processEvents();
            probe.Enter(1);
            const auto start = Clock::now();
            CPropAnalyzer analyzer = *c.control.GetRecord<CPropAnalyzer>();
            analyzer.SetFPAverageTime(900000);
            c.control.SetProperty(analyzer);
            CPropAnalyzerControl request = *c.control.GetRecord<CPropAnalyzerControl>();
            request.SetStepState(StepAverage, StateOpen);
            c.control.SetProperty(request);
            QCoreApplication::processEvents();
            while (c.control.GetStepState(StepAverage) != StateEnabled ||
                   c.control.GetStepState(StepAnalyze) != StateEnabled || c.sink.GetQueued() > 0)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            analysing += Ms(Clock::now() - start);
            probe.Enter(-1);
            c.control.WaitForAnalysis();
        }
    }
    c.control.StopPlayback();
    std::printf("responsiveness: %zu files x 2, analysis in the window %.0f ms in all\n", plates.size(),
                analysing);
    std::printf(
        "  longest event-loop stall while analysing: %.1f ms (%d stalls over 50 ms)  target < 50 ms\n",
        probe.worst[1], probe.over50);
    std::printf("    the GUI thread's most processor time between two ticks: %.1f ms (the rest of a stall\n"
                "    is time the thread waited for a core)\n",
                probe.worstCpu[1]);
    std::printf(
        "  longest stall while opening a file (reading on the GUI thread): %.1f ms (processor %.1f ms)\n",
        probe.worst[0], probe.worstCpu[0]);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 && std::strcmp(argv[1], "--child-window") == 0)
        return ShowWindow(argc, argv, argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "--child-empty") == 0)
        return ShowEmpty(argc, argv);

    std::filesystem::path folder = "bench-plates";
    if (argc == 3 && std::strcmp(argv[1], "--plates") == 0)
        folder = argv[2];
    const std::string synth = PVSYNTH_EXE;
    const std::filesystem::path demo = folder / "demo" / "run.pvd";
    if (!std::filesystem::exists(demo))
        Run(synth + " --out " + (folder / "demo").string() + " --name run --seed 1 > /dev/null");
    const std::filesystem::path big = folder / "big";
    if (!std::filesystem::exists(big / "big-1.pvd"))
        Run(synth + " --big --out " + big.string() + " --name big > /dev/null");

    // The results files are rewritten by nothing here: every run opens the same plates.
    std::vector<double> window, empty;
    for (int i = 0; i < 5; ++i) {
        window.push_back(TimeChild(argv[0], {"--child-window", demo.string()}));
        empty.push_back(TimeChild(argv[0], {"--child-empty"}));
    }
    std::sort(window.begin(), window.end());
    std::sort(empty.begin(), empty.end());
    std::printf("start to window with the demo plate open: best %.0f ms, median %.0f ms  target < 1000 ms\n",
                window[0], window[2]);
    std::printf("  baseline, an empty window: best %.0f ms, median %.0f ms (%.1f x)\n", empty[0], empty[2],
                window[2] / empty[2]);

    std::vector<std::string> plates;
    for (int i = 1; i <= 8; ++i) {
        const std::filesystem::path file = big / ("big-" + std::to_string(i) + ".pvd");
        if (std::filesystem::exists(file))
            plates.push_back(file.string());
    }
    if (plates.empty()) {
        std::fprintf(stderr, "bench_main_window: no big plate in %s\n", big.c_str());
        return 1;
    }
    Responsiveness(argc, argv, plates);
    return 0;
}
