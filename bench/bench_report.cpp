// Report sheets: the demo plate (12 wells, 6 doses) analysed by the controller,
// then the default template with the overlay trace pages written as PDF by the
// report generator, offscreen. Prints the time of the report alone (template to
// PDF, best of a few runs) and its pages; then the same for a 96-well plate and
// the time per well of both, which should stay about the same (linear growth).
//
//   bench_report [--runs N] [--demo-only]
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <QApplication>

#include "CCorvaneControl.h"
#include "CReportGenerator.h"
#include "CSynthFiles.h"
#include "CSynthOptions.h"
#include "CUnattendedUI.h"

namespace fs = std::filesystem;

namespace {

template <class T> const T& Record(CCorvaneControl& control)
{
    return *static_cast<const T*>(control.GetProperty(typeid(T)));
}

// Pages of a PDF as its page objects count them.
// Where the generator writes the report of a raw data file.
std::string generator_pdf(const std::string& raw, const fs::path& dir)
{
    return (dir / (fs::path(raw).stem().string() + ".pdf")).string();
}

int CountPages(const fs::path& pdf)
{
    std::ifstream in(pdf, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int pages = 0;
    for (size_t at = 0; (at = bytes.find("/Type /Page\n", at)) != std::string::npos; ++at)
        ++pages;
    for (size_t at = 0; (at = bytes.find("/Type /Page\r", at)) != std::string::npos; ++at)
        ++pages;
    return pages;
}

struct Figures
{
    double Seconds = 0.0; // wall time
    double Cpu = 0.0;     // CPU time of the process: the machine may be shared
    int Pages = 0;
    int Files = 0;
};

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// Every compound file of a plate: analysed, then its report timed (best of runs).
Figures Measure(const fs::path& dir, int wells, int runs)
{
    CSynthOptions options;
    options.outDir = dir.string();
    options.name = "plate" + std::to_string(wells);
    options.wells = wells;
    options.recordingTimeUs = 8'000'000;
    CSynthFiles files(options);
    files.Write();

    Figures figures;
    for (size_t compound = 0; compound < files.CompoundCount(); ++compound) {
        CUnattendedUI ui;
        ui.Echo = stderr;
        CControlOptions controlOptions;
        controlOptions.Playback = false;
        CCorvaneControl control(ui, controlOptions);
        if (!control.OpenRawDataFile(files.RawDataPath(compound)))
            std::exit(1);
        CPropAnalyzerControl request = Record<CPropAnalyzerControl>(control);
        request.SetStepState(StepAverage, StateOpen);
        control.SetProperty(request);
        control.WaitForAnalysis();

        CPropReport report = Record<CPropReport>(control);
        report.SetReportTemplateFile(CORVANE_DEFAULT_TEMPLATE);
        report.SetAppendOverlayPlots(true);
        report.SetEnablePreview(false);
        report.SetEnablePrint(false);
        report.SetEnableExportPDF(true);
        report.SetNaPeakTimeFrom(-10000);
        report.SetNaPeakTimeTo(10000);
        report.SetTWaveAmpMin(-0.00005);
        report.SetTWaveAmpMax(0.00005);
        control.SetProperty(report);
        const CResults results = control.CopyResults();

        double best = 1e9, bestCpu = 1e9;
        for (int run = 0; run < runs; ++run) {
            const auto start = std::chrono::steady_clock::now();
            const double cpu = CpuSeconds();
            CReportGenerator generator(control, ui, dir.string());
            generator.SetTask(TaskSeries, &results);
            generator.Run();
            best = std::min(best,
                            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            bestCpu = std::min(bestCpu, CpuSeconds() - cpu);
        }
        figures.Seconds += best;
        figures.Cpu += bestCpu;
        const fs::path pdf = fs::path(generator_pdf(files.RawDataPath(compound), dir));
        figures.Pages += CountPages(pdf);
        ++figures.Files;
    }
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 3;
    bool demoOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--demo-only") == 0)
            demoOnly = true;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const fs::path dir = fs::temp_directory_path() / "corvane-bench-report";
    fs::remove_all(dir);
    fs::create_directories(dir);

    const Figures demo = Measure(dir, 12, runs);
    std::printf(
        "demo plate, 12 wells, 6 doses, overlay pages: %.3f s wall, %.3f s CPU, %d pages (target < 1 s)\n",
        demo.Seconds, demo.Cpu, demo.Pages);
    if (demoOnly) {
        fs::remove_all(dir);
        return 0;
    }
    const Figures full = Measure(dir, 96, runs);
    std::printf("96 wells (%d compound files), overlay pages:  %.3f s wall, %.3f s CPU, %d pages\n",
                full.Files, full.Seconds, full.Cpu, full.Pages);
    std::printf("CPU per well: %.1f ms (12 wells), %.1f ms (96 wells), ratio %.2f (1 = linear)\n",
                1000 * demo.Cpu / 12, 1000 * full.Cpu / 96, (full.Cpu / 96) / (demo.Cpu / 12));
    fs::remove_all(dir);
    return 0;
}
