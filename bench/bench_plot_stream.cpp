// Playback of one well through the GUI event sink into a six-plot view,
// offscreen: one recording per dose, 6 doses of 60 s at 10 kHz, in segments of
// 100 ms as the raw data file holds them. A worker raises the segments as fast as
// the sink takes them; the view adds every sample to the plot of its recording
// and follows the stream with a 10 s window.
//
// Prints samples delivered per second and the multiple of real time, the GUI
// thread's busy share (its CPU time over the wall time), the longest stall of
// the event loop (a 5 ms timer's longest gap beyond its period) with the most
// CPU time the GUI thread spent between two ticks (on a loaded machine the
// difference is time the thread waited for a core), and the peak memory; first
// for the sink alone (delivery does nothing), then with the view.
//
//   bench_plot_stream [--doses N] [--seconds S]
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "CGuiEventSink.h"
#include "CIOCompPlot.h"
#include "CNotifyEvent.h"
#include "CPvSubject.h"
#include "CUnattendedUI.h"
#include "CUserInterface.h"
#include "CViewIOC.h"

namespace {

constexpr int64_t kTick = 100;        // microseconds: 10 kHz
constexpr int kSegmentSamples = 1000; // 100 ms
constexpr uint16_t kAdZero = 32768;
constexpr double kVoltPerStep = 0.1e-6; // 0.1 uV per AD step
constexpr double kWindowSeconds = 10.0;

class NoSubject : public CPvSubject
{
public:
    void SetProperty(const CPvProperty&) override {}
    const CPvProperty* GetProperty(const std::type_info&) override { return nullptr; }
};

// What the raw data view does with a stream: one plot per recording.
class StreamView : public CViewIOC
{
public:
    StreamView(CPvSubject* subject, CUserInterface& ui, int doses, int64_t pointsPerRecording)
        : CViewIOC(subject, ui), m_Doses(doses), m_Points(pointsPerRecording)
    {
    }

    void OnNotify(const CNotifyEvent& event) override
    {
        CViewIOC::OnNotify(event);
        const auto* segment = dynamic_cast<const CEvtNewRawDataWell*>(&event);
        if (!segment)
            return;
        CIOCompPlot* plot = GetPlot(segment->m_Recording);
        if (!plot)
            return;
        plot->BeginBatch();
        int64_t t = segment->m_SegmentStart;
        for (uint16_t sample : segment->m_Samples) {
            const double y = (static_cast<double>(sample) - kAdZero) * kVoltPerStep;
            plot->AddPoint(0, static_cast<double>(t) * 1e-6, y * 1e6);
            t += segment->m_SampleInterval;
        }
        const double end = static_cast<double>(segment->m_SegmentEnd) * 1e-6;
        plot->SetXRange(std::max(0.0, end - kWindowSeconds), kWindowSeconds);
        plot->EndBatch();
        Samples += static_cast<int64_t>(segment->m_Samples.size());
    }

    int64_t Samples = 0;

protected:
    void BuildView() override
    {
        CreateToolbar(false);
        for (int i = 0; i < m_Doses; ++i) {
            const int index = AddPlot(true);
            CIOCompPlot* plot = GetPlot(index);
            SetMainChannel(index, plot->AddChannel("FP", false, true, false));
            plot->SetChannelCapacity(0, static_cast<int>(m_Points));
            plot->SetCaption(std::to_string(static_cast<int>(std::pow(10, i))) + "nM");
            plot->SetXTitle("Time [s]");
            plot->SetYTitle("FP [\xB5V]");
            plot->SetXRange(0.0, kWindowSeconds);
            plot->SetYRange(-150.0, 250.0);
        }
    }

private:
    int m_Doses;
    int64_t m_Points;
};

// A beating well: a sharp negative Na spike every 0.8 s, a slow T wave, noise.
// Made once before the stream, so that the worker only copies, as a reader does.
std::vector<uint16_t> MakeRecording(int64_t samplesCount)
{
    uint32_t noise = 12345;
    std::vector<uint16_t> samples(static_cast<size_t>(samplesCount));
    for (int64_t n = 0; n < samplesCount; ++n) {
        const int64_t k = n;
        const double beat = static_cast<double>(n % 8000) / 10000.0; // seconds since the spike
        double uv = -120.0 * std::exp(-beat / 0.0008) + 25.0 * std::exp(-std::pow((beat - 0.35) / 0.06, 2));
        noise = noise * 1664525u + 1013904223u;
        uv += (static_cast<double>(noise >> 16) / 65536.0 - 0.5) * 8.0;
        samples[static_cast<size_t>(k)] =
            static_cast<uint16_t>(std::lround(kAdZero + uv * 1e-6 / kVoltPerStep));
    }
    return samples;
}

double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

long PeakMemoryMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

struct Result
{
    double Wall = 0;
    double GuiCpu = 0;
    double LongestStallMs = 0;
    int64_t Samples = 0;
    uint64_t Drains = 0;
    uint64_t WorkerWaits = 0;
    int StallsOver20 = 0;     // stalls longer than 20 ms
    double LongestBusyMs = 0; // the GUI thread's own work within the longest-working gap
};

// Streams every segment through a sink whose delivery is `deliver`, running the
// event loop until the last one has been delivered.
Result Stream(int doses, int seconds, const std::function<void(const CNotifyEvent&)>& deliver,
              const std::function<int64_t()>& delivered)
{
    const int segmentsPerDose = seconds * 10;
    const int64_t total = int64_t(doses) * segmentsPerDose * kSegmentSamples;
    const std::vector<uint16_t> recording = MakeRecording(int64_t(segmentsPerDose) * kSegmentSamples);
    CGuiEventSink sink(deliver);

    // The stall probe: a 5 ms timer whose longest gap beyond 5 ms is the
    // longest time the event loop did not get round.
    QElapsedTimer probeClock;
    double longestGap = 0;
    double longestBusy = 0; // GUI thread CPU time within one gap
    double cpuAtTick = ThreadCpuSeconds();
    int gapsOver20 = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const double gap = static_cast<double>(probeClock.nsecsElapsed()) * 1e-6;
        longestGap = std::max(longestGap, gap);
        gapsOver20 += gap > 25.0;
        const double cpu = ThreadCpuSeconds();
        longestBusy = std::max(longestBusy, (cpu - cpuAtTick) * 1e3);
        cpuAtTick = cpu;
        probeClock.restart();
    });

    QEventLoop loop;
    QTimer done;
    done.setInterval(1);
    QObject::connect(&done, &QTimer::timeout, [&] {
        if (delivered() >= total)
            loop.quit();
    });

    QElapsedTimer wall;
    const double cpu0 = ThreadCpuSeconds();
    wall.start();
    probeClock.start();
    probe.start();
    done.start();
    std::thread worker([&] {
        for (int dose = 0; dose < doses; ++dose)
            for (int s = 0; s < segmentsPerDose; ++s) {
                auto segment = std::make_shared<CEvtNewRawDataWell>();
                const int64_t first = int64_t(s) * kSegmentSamples;
                segment->m_Samples.assign(recording.begin() + first,
                                          recording.begin() + first + kSegmentSamples);
                segment->m_Count = kSegmentSamples;
                segment->m_Recording = dose;
                segment->m_SegmentStart = first * kTick;
                segment->m_SegmentEnd = (first + kSegmentSamples - 1) * kTick;
                segment->m_SampleInterval = kTick;
                sink.Raise(segment);
            }
    });
    loop.exec();
    Result result;
    result.Wall = static_cast<double>(wall.nsecsElapsed()) * 1e-9;
    result.GuiCpu = ThreadCpuSeconds() - cpu0;
    worker.join();
    probe.stop();
    result.LongestStallMs = std::max(0.0, longestGap - 5.0);
    result.StallsOver20 = gapsOver20;
    result.LongestBusyMs = longestBusy;
    result.Samples = delivered();
    result.Drains = sink.GetStatistics().Drains;
    result.WorkerWaits = sink.GetStatistics().WorkerWaits;
    return result;
}

void Print(const char* name, const Result& r, double realSeconds)
{
    std::printf("%-22s %10.0f samples/s %7.1f x real time  GUI busy %5.1f %%  longest stall %5.1f ms "
                "(GUI thread work between two ticks at most %4.1f ms; %d stalls over 20 ms)  %llu hand-overs "
                " %llu worker waits\n",
                name, static_cast<double>(r.Samples) / r.Wall, realSeconds / r.Wall,
                100.0 * r.GuiCpu / r.Wall, r.LongestStallMs, r.LongestBusyMs, r.StallsOver20,
                static_cast<unsigned long long>(r.Drains), static_cast<unsigned long long>(r.WorkerWaits));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int doses = 6;
    int seconds = 60;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--doses") == 0)
            doses = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::max(1, std::atoi(argv[i + 1]));
    }
    QApplication app(argc, argv);
    const double realSeconds = static_cast<double>(doses) * seconds;
    std::printf("One well, %d doses of %d s at 10 kHz: %lld samples, %.0f s of recording\n", doses, seconds,
                static_cast<long long>(int64_t(doses) * seconds * 10000), realSeconds);

    // Baseline: the sink alone, every event delivered to nothing.
    int64_t baselineSamples = 0;
    const Result baseline = Stream(
        doses, seconds,
        [&](const CNotifyEvent& event) {
            if (const auto* segment = dynamic_cast<const CEvtNewRawDataWell*>(&event))
                baselineSamples += static_cast<int64_t>(segment->m_Samples.size());
        },
        [&] { return baselineSamples; });
    Print("sink alone", baseline, realSeconds);

    NoSubject subject;
    CUnattendedUI ui;
    StreamView view(&subject, ui, doses, int64_t(seconds) * 10000);
    view.resize(1280, 1024);
    view.InitialUpdate();
    view.show();
    app.processEvents();
    const Result viewed = Stream(
        doses, seconds, [&](const CNotifyEvent& event) { view.OnNotify(event); },
        [&] { return view.Samples; });
    Print("sink + six-plot view", viewed, realSeconds);
    std::printf("view / sink alone: %.2f x the time\n", viewed.Wall / baseline.Wall);
    std::printf("peak memory: %ld MiB\n", PeakMemoryMiB());
    const bool fastEnough = realSeconds / viewed.Wall >= 20.0;
    const bool smooth = viewed.LongestStallMs < 50.0;
    std::printf("target: >= 20 x real time %s, longest stall < 50 ms %s\n", fastEnough ? "met" : "MISSED",
                smooth ? "met" : "MISSED");
    if (const char* shot = std::getenv("BENCH_PLOT_SCREENSHOT"))
        view.grab().save(QString::fromLocal8Bit(shot));
    return 0;
}
