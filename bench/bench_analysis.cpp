// The whole analysis of a large plate against its parts.
//
// Writes the benchmark plate with pvsynth --big (96 wells in 8 raw data files of
// 12 wells, 8 doses of 10 s at 10 kHz), then measures in one run:
//   1. reading the raw data files' bytes in large blocks (page cache warm);
//   2. the engine alone on the same samples, already in memory, set up as the
//      controller sets it up;
//   3. corvane-batch on the plate (open, Average, Detect, Analyze, save), one job;
//   4. corvane-batch with 2 jobs on two such plates;
//   5. the same analysis in this process through the controller, phase by
//      phase: open, the analysis steps (Average, Detect, Analyze), save;
// and prints the figures (best of three rounds), the ratios and corvane-batch's
// peak memory.
// Usage: bench_analysis [folder]   (default: a folder in /tmp, removed at the end)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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
#include "CUserInterface.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Runs command through the shell; returns the peak memory (KiB) of the
// command and the processes it waited for.
long Run(const std::string& command)
{
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    return usage.ru_maxrss;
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
            engine.SetFPAverager(w, an.GetPreFPfastTime(), an.GetFPAverageTime());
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

class CQuietInterface : public CUserInterface
{
public:
    std::string ChooseFileToOpen(const std::string&) override { return {}; }
    std::string ChooseFileToSave(const SaveRequest&) override { return {}; }
    void ShowMessage(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
};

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
        CQuietInterface ui;
        CControlOptions options;
        options.Playback = false;
        CCorvaneControl control(ui, options);
        auto start = Clock::now();
        if (!control.OpenRawDataFile(raw))
            std::exit(1);
        phases.open += Seconds(start);

        start = Clock::now();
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
    const double read = PlainRead(a, bytes);

    // The machine's other load shows as noise: each figure is the best of
    // kRounds, the rounds interleaved so that all parts see the same machine.
    constexpr int kRounds = 3;
    uint64_t samples = 0;
    uint64_t results = 0;
    double engine = 1e9;
    double one = 1e9;
    double two = 1e9;
    long peakKiB = 0;
    Phases phases{1e9, 1e9, 1e9};
    const std::string batch = std::string(CORVANE_BATCH_EXE) + " -q";
    for (int round = 0; round < kRounds; ++round) {
        engine = std::min(engine, EngineOnly(a, samples, results));

        auto start = Clock::now();
        peakKiB = std::max(peakKiB, Run(batch + " --jobs 1" + Join(a) + " >/dev/null"));
        one = std::min(one, Seconds(start));
        Reset(a);

        start = Clock::now();
        Run(batch + " --jobs 2" + Join(both) + " >/dev/null");
        two = std::min(two, Seconds(start));
        Reset(both);

        const Phases p = ControllerPhases(a);
        Reset(a);
        if (p.open + p.analysis + p.save < phases.open + phases.analysis + phases.save)
            phases = p;
    }

    std::printf("plate: %zu raw data files, %.1f MB, %.1f M samples\n", a.size(), bytes / 1e6, samples / 1e6);
    std::printf("plain read of the raw files:      %7.3f s  (%.0f MB/s)\n", read, bytes / 1e6 / read);
    std::printf("engine alone, samples in memory:  %7.3f s  (%.1f M samples/s, %llu results)\n", engine,
                samples / 1e6 / engine, static_cast<unsigned long long>(results));
    std::printf("corvane-batch, 1 job:             %7.3f s  = %.2f x engine, %.2f x plain read\n", one,
                one / engine, one / read);
    std::printf("corvane-batch peak memory:        %7.1f MB\n", peakKiB / 1024.0);
    std::printf("corvane-batch, 2 jobs, 2 plates:  %7.3f s  throughput %.2f x one job\n", two,
                (2.0 * one) / two);
    const double inProcess = phases.open + phases.analysis + phases.save;
    std::printf("the same through the controller:  %7.3f s  = %.2f x engine\n", inProcess,
                inProcess / engine);
    std::printf("  open (settings, results, index):%7.3f s\n", phases.open);
    std::printf("  Average, Detect, Analyze:       %7.3f s  = %.2f x engine\n", phases.analysis,
                phases.analysis / engine);
    std::printf("  save (results and settings):    %7.3f s\n", phases.save);
    std::printf("  all but the save:               %7.3f s  = %.2f x engine\n", phases.open + phases.analysis,
                (phases.open + phases.analysis) / engine);
    if (!keep)
        fs::remove_all(root);
    return 0;
}
