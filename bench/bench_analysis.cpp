// The whole analysis of a large plate against its parts.
//
// Writes the benchmark plate with pvsynth --big (96 wells in 8 raw data files of
// 12 wells, 8 doses of 10 s at 10 kHz), then measures in one run, with the
// 900 ms averaging window that users run:
//   1. `cat` of the raw data files to /dev/null, and a plain read of them in
//      large blocks in this process (page cache warm);
//   2. the engine alone on the same samples, already in memory, set up as the
//      controller sets it up;
//   3. corvane-batch --jobs 1 on the plate (open, Average, Detect, Analyze,
//      save), its peak memory, and its time as a multiple of `cat`'s;
//   4. corvane-batch --jobs 2 on two such plates;
//   5. the same analysis in this process through the controller, phase by
//      phase: open, the analysis steps (Average, Detect, Analyze), save;
// and prints the figures (best of three rounds), wall-clock and processor time.
// The machine may be shared: processor time (user + system) of the programs
// run is the steadier figure, and every ratio compares figures of this run.
// The programs are started by a small helper process forked before this one
// grows, so the peak memory reported is the program's own.
// Usage: bench_analysis [folder]   (default: a folder in /tmp, removed at the end)
// CORVANE_BATCH=path/to/corvane-batch measures another build's program (an
// older one, for a before-and-after table) against the same plates.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CCorvaneControl.h"
#include "CIRawDataReader.h"
#include "CISettingsReader.h"
#include "CMyotrace.h"
#include "CNotifyResult.h"
#include "CPropAnalyzer.h"
#include "CPropRecordPlate.h"
#include "CPropRecording.h"
#include "CUnattendedUI.h"
#include "CUserInterface.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The averaging window users run (the README's example), in microseconds.
constexpr int64_t kAverageTime = 900000;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// What one command cost: wall-clock and processor time (user + system) in
// seconds, peak memory in KiB.
struct Cost
{
    double wall = 0.0;
    double cpu = 0.0;
    long peakKiB = 0;
};

double Seconds(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

// Runs commands through the shell from a process forked at the start, while
// this one is still small: a child's peak memory as wait4 reports it starts
// from the size of the process that forked it.
class CLauncher
{
public:
    void Start()
    {
        int request[2];
        int reply[2];
        if (pipe(request) != 0 || pipe(reply) != 0)
            std::exit(1);
        m_Pid = fork();
        if (m_Pid == 0) {
            close(request[1]);
            close(reply[0]);
            Serve(request[0], reply[1]);
            _exit(0);
        }
        close(request[0]);
        close(reply[1]);
        m_Request = request[1];
        m_Reply = reply[0];
    }

    Cost Run(const std::string& command)
    {
        const size_t size = command.size();
        Cost cost;
        int ok = 0;
        if (!WriteAll(m_Request, &size, sizeof size) || !WriteAll(m_Request, command.data(), size) ||
            !ReadAll(m_Reply, &ok, sizeof ok) || !ReadAll(m_Reply, &cost, sizeof cost) || !ok) {
            std::fprintf(stderr, "failed: %s\n", command.c_str());
            std::exit(1);
        }
        return cost;
    }

    void Stop()
    {
        close(m_Request);
        close(m_Reply);
        waitpid(m_Pid, nullptr, 0);
    }

private:
    static bool WriteAll(int fd, const void* data, size_t size)
    {
        return write(fd, data, size) == static_cast<ssize_t>(size);
    }
    static bool ReadAll(int fd, void* data, size_t size)
    {
        auto* at = static_cast<char*>(data);
        while (size > 0) {
            const ssize_t n = read(fd, at, size);
            if (n <= 0)
                return false;
            at += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    static void Serve(int request, int reply)
    {
        size_t size = 0;
        while (ReadAll(request, &size, sizeof size)) {
            std::string command(size, '\0');
            if (!ReadAll(request, command.data(), size))
                break;
            const auto start = Clock::now();
            const pid_t pid = fork();
            if (pid == 0) {
                execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            int status = 0;
            rusage usage{};
            const int ok = pid > 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) &&
                           WEXITSTATUS(status) == 0;
            Cost cost;
            cost.wall = Seconds(start);
            cost.cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
            cost.peakKiB = usage.ru_maxrss;
            if (!WriteAll(reply, &ok, sizeof ok) || !WriteAll(reply, &cost, sizeof cost))
                break;
        }
    }

    pid_t m_Pid = -1;
    int m_Request = -1;
    int m_Reply = -1;
};

CLauncher g_Launcher;

Cost Run(const std::string& command)
{
    return g_Launcher.Run(command);
}

std::vector<std::string> RawFiles(const fs::path& dir)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() == ".pvd")
            files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string Join(const std::vector<std::string>& files)
{
    std::string all;
    for (const std::string& f : files)
        all += " '" + f + "'";
    return all;
}

// Restores the results files that a batch run moved to backups, so that every
// run starts from the same files.
void Reset(const std::vector<std::string>& files)
{
    for (const std::string& raw : files) {
        const fs::path p(raw);
        const fs::path dir = p.parent_path();
        const std::string title = p.stem().string();
        if (fs::exists(dir / (title + "_old0001.pvr"))) {
            fs::rename(dir / (title + "_old0001.pvr"), dir / (title + ".pvr"));
            fs::rename(dir / (title + "_old0001.pvs"), dir / (title + ".pvs"));
        }
    }
}

double PlainRead(const std::vector<std::string>& files, uint64_t& bytes)
{
    std::vector<char> block(1 << 20);
    bytes = 0;
    uint64_t sum = 0;
    const auto start = Clock::now();
    for (const std::string& f : files) {
        std::ifstream in(f, std::ios::binary);
        while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
            bytes += static_cast<uint64_t>(in.gcount());
            sum += static_cast<unsigned char>(block[0]);
        }
    }
    const double t = Seconds(start);
    if (sum == 1)
        std::puts("");
    return t;
}

struct Segment
{
    int well;
    std::vector<uint16_t> samples;
};

void CountResults(void* user, const CNotifyResult&)
{
    ++*static_cast<uint64_t*>(user);
}

// The engine pass as the controller runs it, on segments read beforehand.
double EngineOnly(const std::vector<std::string>& files, uint64_t& samples, uint64_t& results)
{
    samples = 0;
    results = 0;
    double total = 0.0;
    for (const std::string& raw : files) {
        CISettingsReader settings;
        settings.ReadFile(fs::path(raw).replace_extension(".pvs").string());
        const CPropRecording& rec = *settings.GetRecordingProperty();
        const CPropAnalyzer& an = *settings.GetAnalyzerProperty();
        const std::vector<int32_t> wells = settings.GetRecordPlateProperty()->GetUsableWells();

        CIRawDataReader reader;
        reader.Open(raw);
        std::vector<std::vector<Segment>> recordings;
        const auto tasks = reader.GetTasks();
        const auto doses = reader.GetDoses(tasks.front(), reader.GetWellIDs(tasks.front()).front());
        for (int i = 0; i < static_cast<int>(doses.size()); ++i) {
            recordings.emplace_back();
            reader.SelectWellID(-1);
            if (!reader.JumpToData("Series", i))
                continue;
            int well = 0;
            int64_t from = 0, to = 0;
            unsigned count = 0;
            const uint16_t* data = nullptr;
            while (reader.ReadSegment(well, from, to, count, data))
                recordings.back().push_back({well, std::vector<uint16_t>(data, data + count)});
        }

        CMyotrace engine;
        engine.SetDataHandler(&CountResults, &results);
        const int64_t averageTime = kAverageTime;
        const auto start = Clock::now();
        engine.SetChannels(std::vector<int>(wells.begin(), wells.end()));
        for (int32_t w : wells) {
            engine.SetSignal(w, rec.GetTick(), rec.GetADZero(), rec.GetVoltPerADStep());
            if (an.GetFPfastAutoAdjust())
                engine.SetFPfastDetector(w, an.GetFPfastAutoAdjustFactor(), an.GetFPfastAutoAdjustTime(),
                                         an.GetFPfastRiseTimeMin(), an.GetFPfastRiseTimeMax(), 10000);
            else
                engine.SetFPfastDetector(w, an.GetFPfastAmplitude(), an.GetFPfastRiseTimeMin(),
                                         an.GetFPfastRiseTimeMax(), 10000);
            engine.SetFPAverager(w, an.GetPreFPfastTime(), averageTime);
        }
        for (const auto& segments : recordings) {
            engine.Reset();
            for (const Segment& s : segments) {
                engine.NewRawData(s.well, s.samples.data(), static_cast<int>(s.samples.size()));
                samples += s.samples.size();
            }
        }
        total += Seconds(start);
    }
    return total;
}

struct Phases
{
    double open = 0.0;
    double analysis = 0.0;
    double save = 0.0;
};

// What corvane-batch does for each file, timed phase by phase.
Phases ControllerPhases(const std::vector<std::string>& files)
{
    Phases phases;
    for (const std::string& raw : files) {
        CUnattendedUI ui;
        ui.Echo = stderr;
        CControlOptions options; // as corvane-batch sets them
        options.Playback = false;
        options.AnalysisRawDataEvents = false;
        options.AnalysisBeatEvents = false;
        CCorvaneControl control(ui, options);
        auto start = Clock::now();
        if (!control.OpenRawDataFile(raw))
            std::exit(1);
        phases.open += Seconds(start);

        start = Clock::now();
        // As corvane-batch --average does.
        CPropAnalyzer analyzer =
            *static_cast<const CPropAnalyzer*>(control.GetProperty(typeid(CPropAnalyzer)));
        analyzer.SetFPAverageTime(kAverageTime);
        control.SetProperty(analyzer);
        CPropAnalyzerControl request =
            *static_cast<const CPropAnalyzerControl*>(control.GetProperty(typeid(CPropAnalyzerControl)));
        request.SetStepState(StepAverage, StateOpen);
        control.SetProperty(request);
        control.WaitForAnalysis();
        phases.analysis += Seconds(start);
        if (!control.GetAnalysisError().empty())
            std::exit(1);

        start = Clock::now();
        if (!control.SaveResults())
            std::exit(1);
        phases.save += Seconds(start);
    }
    return phases;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fprintf(stderr, "usage: bench_analysis [folder]\n");
        return 2;
    }
    g_Launcher.Start();
    const bool keep = argc > 1;
    const fs::path root = keep ? fs::path(argv[1]) : fs::temp_directory_path() / "corvane-bench-analysis";
    const fs::path plateA = root / "a";
    const fs::path plateB = root / "b";
    if (!fs::exists(plateA / "big-1.pvd")) {
        std::puts("writing two benchmark plates (pvsynth --big) ...");
        Run(std::string(PVSYNTH_EXE) + " --big --seed 1 --name big --out '" + plateA.string() +
            "' >/dev/null");
        Run(std::string(PVSYNTH_EXE) + " --big --seed 2 --name big --out '" + plateB.string() +
            "' >/dev/null");
    }
    const std::vector<std::string> a = RawFiles(plateA);
    std::vector<std::string> both = a;
    for (const std::string& f : RawFiles(plateB))
        both.push_back(f);
    Reset(both);

    uint64_t bytes = 0;
    PlainRead(a, bytes); // warm the page cache

    // The machine's other load shows as noise: each figure is the best of
    // kRounds, the rounds interleaved so that all parts see the same machine.
    constexpr int kRounds = 3;
    uint64_t samples = 0;
    uint64_t results = 0;
    double read = 1e9;
    double engine = 1e9;
    Cost cat{1e9, 1e9, 0};
    Cost one{1e9, 1e9, 0};
    Cost two{1e9, 1e9, 0};
    Phases phases{1e9, 1e9, 1e9};
    const char* other = std::getenv("CORVANE_BATCH");
    const std::string batch =
        "'" + std::string(other && *other ? other : CORVANE_BATCH_EXE) + "' -q --average \"900 ms\"";
    for (int round = 0; round < kRounds; ++round) {
        read = std::min(read, PlainRead(a, bytes));
        const Cost c = Run("cat" + Join(a) + " >/dev/null");
        cat = {std::min(cat.wall, c.wall), std::min(cat.cpu, c.cpu), 0};

        engine = std::min(engine, EngineOnly(a, samples, results));

        const Cost o = Run(batch + " --jobs 1" + Join(a) + " >/dev/null");
        one = {std::min(one.wall, o.wall), std::min(one.cpu, o.cpu), std::max(one.peakKiB, o.peakKiB)};
        Reset(a);

        const Cost t = Run(batch + " --jobs 2" + Join(both) + " >/dev/null");
        two = {std::min(two.wall, t.wall), std::min(two.cpu, t.cpu), std::max(two.peakKiB, t.peakKiB)};
        Reset(both);

        const Phases p = ControllerPhases(a);
        Reset(a);
        if (p.open + p.analysis + p.save < phases.open + phases.analysis + phases.save)
            phases = p;
    }
    g_Launcher.Stop();

    std::printf("plate: %zu raw data files, %.1f MB, %.1f M samples; averaging window 900 ms; best of %d\n",
                a.size(), bytes / 1e6, samples / 1e6, kRounds);
    std::printf("                                    wall clock        processor\n");
    std::printf("cat of the raw files:              %7.3f s          %7.3f s\n", cat.wall, cat.cpu);
    std::printf("plain read in this process:        %7.3f s  (%.0f MB/s)\n", read, bytes / 1e6 / read);
    std::printf("engine alone, samples in memory:   %7.3f s  (%.1f M samples/s, %llu results)\n", engine,
                samples / 1e6 / engine, static_cast<unsigned long long>(results));
    std::printf("corvane-batch --jobs 1:            %7.3f s          %7.3f s\n", one.wall, one.cpu);
    std::printf("  as a multiple of cat:            %7.2f x          %7.2f x   (target: 8 x)\n",
                one.wall / cat.wall, one.cpu / cat.cpu);
    std::printf("  as a multiple of the engine:     %7.2f x\n", one.wall / engine);
    std::printf("  peak memory:                     %7.1f MB\n", one.peakKiB / 1024.0);
    std::printf("corvane-batch --jobs 2, 2 plates:  %7.3f s          %7.3f s   peak %.1f MB\n", two.wall,
                two.cpu, two.peakKiB / 1024.0);
    std::printf("  throughput against one job:      %7.2f x          (target: 1.8 x; needs two idle cores)\n",
                2.0 * one.wall / two.wall);
    std::printf(
        "  processor time per plate:        %7.2f x one job's (1.00: nothing lost to the second job)\n",
        two.cpu / 2.0 / one.cpu);
    const double inProcess = phases.open + phases.analysis + phases.save;
    std::printf("the same through the controller:   %7.3f s  = %.2f x engine\n", inProcess,
                inProcess / engine);
    std::printf("  open (settings, results, index): %7.3f s\n", phases.open);
    std::printf("  Average, Detect, Analyze:        %7.3f s  = %.2f x engine\n", phases.analysis,
                phases.analysis / engine);
    std::printf("  save (results and settings):     %7.3f s\n", phases.save);
    if (!keep)
        fs::remove_all(root);
    return 0;
}
