// A manual QT correction as the user sees it: the plate analysed by the
// controller, the "QT-Interval" and "Na-Peak" pages shown offscreen (average,
// overlay and Na-peak views, the three dose-response views) and fed through the
// GUI event sink. Measures
//   - drawing the averages of a well: from selecting the well to every plot of
//     the three average views painted;
//   - a released QT marker: from the release to all three dose-response views
//     painted again (the controller's Analyze step, the events, the repaint);
// with the controller's share (the Analyze step alone, the same correction
// handed to it directly) as the baseline in the same run. The target is 50 ms
// from release to redrawn curves on the demo plate.
//
//   bench_view_correction [--doses N] [--runs N]
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QSplitter>

#include "CCorvaneControl.h"
#include "CGuiEventSink.h"
#include "CIOCompPlot.h"
#include "CNotifyEvent.h"
#include "CPropAnalyzer.h"
#include "CPropAnalyzerControl.h"
#include "CPropCursorMoved.h"
#include "CSynthFiles.h"
#include "CSynthOptions.h"
#include "CUnattendedUI.h"
#include "CViewIOCDoseResponse.h"
#include "CViewIOCFPAverage.h"
#include "CViewIOCFPOverlay.h"
#include "CViewIOCFPfast.h"

namespace fs = std::filesystem;

namespace {

// Notes which of the watched widgets have painted since the last reset.
class PaintWatch : public QObject
{
public:
    void Watch(QWidget* widget)
    {
        widget->installEventFilter(this);
        m_Watched.insert(widget);
    }
    void Reset() { m_Painted.clear(); }
    int Count() const { return static_cast<int>(m_Watched.size()); }
    bool AllPainted() const { return m_Painted.size() == m_Watched.size(); }
    // Names what did not paint (after a time-out).
    void Report() const
    {
        for (QObject* o : m_Watched)
            if (!m_Painted.count(o)) {
                auto* w = static_cast<QWidget*>(o);
                std::fprintf(stderr, "not painted: %s %dx%d visible %d\n", qPrintable(w->objectName()),
                             w->width(), w->height(), w->isVisible());
            }
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            m_Painted.insert(object);
        return false;
    }

private:
    std::set<QObject*> m_Watched;
    std::set<QObject*> m_Painted;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Turns the event loop until every watched widget has painted; the time in ms.
double WaitPainted(PaintWatch& watch, const QElapsedTimer& since)
{
    // The sink hands the events over on its own, as in the program.
    while (!watch.AllPainted() && since.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    watch.Report();
    return static_cast<double>(since.nsecsElapsed()) / 1e6;
}

// A user's pause between two actions: the plots' repaint limit (25 a second)
// then no longer holds the next repaint back.
void Idle(int ms)
{
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char** argv)
{
    int doses = 12;
    int runs = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--doses") == 0)
            doses = std::max(2, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // The demo plate's 12 wells of 10 s per dose; doses from 1 pM in half decades.
    const fs::path dir = fs::temp_directory_path() / ("bench_view_correction_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    CSynthOptions options;
    options.outDir = dir.string();
    options.name = "demo";
    options.wells = 12;
    std::string list = "0pM";
    const int mantissas[] = {1, 3, 10, 30, 100, 300};
    const char* units[] = {"pM", "nM", "\xB5M"};
    for (int d = 1; d < doses; ++d)
        list += " " + std::to_string(mantissas[(d - 1) % 6]) + units[(d - 1) / 6 % 3];
    options.doses = list;
    CSynthFiles files(options);
    files.Write();

    CUnattendedUI ui;
    ui.Echo = stderr;
    CCorvaneControl* controlPointer = nullptr;
    CGuiEventSink sink([&controlPointer](const CNotifyEvent& event) {
        if (controlPointer)
            controlPointer->DeliverToObservers(event);
    });
    CControlOptions controlOptions;
    controlOptions.Playback = false;
    CCorvaneControl control(ui, controlOptions);
    controlPointer = &control;
    control.SetEventSink(&sink);

    // The two pages as the main window lays them out.
    auto* average = new CViewIOCFPAverage(&control, ui);
    auto* qt = new CViewIOCDoseResponse(&control, ui);
    auto* overlay = new CViewIOCFPOverlay(&control, ui);
    auto* fast = new CViewIOCFPfast(&control, ui);
    auto* amplitude = new CViewIOCDoseResponse(&control, ui);
    auto* slope = new CViewIOCDoseResponse(&control, ui);
    QSplitter qtPage;
    QSplitter naPage;
    for (auto [page, left, top, bottom] :
         {std::tuple{&qtPage, (CViewIOC*)average, (CViewIOC*)qt, (CViewIOC*)overlay},
          std::tuple{&naPage, (CViewIOC*)fast, (CViewIOC*)amplitude, (CViewIOC*)slope}}) {
        auto* right = new QSplitter(Qt::Vertical);
        right->addWidget(top);
        right->addWidget(bottom);
        page->addWidget(left);
        page->addWidget(right);
        page->resize(1400, 900);
        page->setSizes({700, 700});
        right->setSizes({450, 450});
        for (CViewIOC* view : {left, top, bottom})
            view->InitialUpdate();
        page->show();
    }
    qt->SetResponseType(ResponseQTInterval);
    amplitude->SetResponseType(ResponseNaAmplitude);
    slope->SetResponseType(ResponseNaSlope);

    if (!control.OpenRawDataFile(files.RawDataPath()))
        return 1;
    sink.Flush();
    CPropAnalyzer analyzer = *control.GetRecord<CPropAnalyzer>();
    analyzer.SetFPAverageTime(900000);
    control.SetProperty(analyzer);
    CPropAnalyzerControl request = *control.GetRecord<CPropAnalyzerControl>();
    request.SetStepState(StepAverage, StateOpen);
    control.SetProperty(request);
    while (control.GetStepState(StepAverage) != StateEnabled)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    control.WaitForAnalysis();
    sink.Flush();
    if (!control.GetAnalysisError().empty()) {
        std::fprintf(stderr, "analysis: %s\n", control.GetAnalysisError().c_str());
        return 1;
    }
    const int averagePoints = average->GetPlot(0) ? average->GetPlot(0)->GetPointCount(0) : 0;
    std::printf("plate: 12 wells, %d doses of 10 s at 10 kHz, averages of %d points (900 ms)\n", doses,
                averagePoints);

    // Drawing the averages of a well: switch between two wells.
    PaintWatch averages;
    for (CViewIOC* view : {(CViewIOC*)average, (CViewIOC*)overlay, (CViewIOC*)fast})
        for (int i = 0; i < view->GetPlotCount(); ++i)
            averages.Watch(view->GetPlot(i)->GetWidget());
    const std::vector<int> wells = control.GetRecord<CPropAnalyzerControl>()->m_Wells;
    std::vector<double> wellTimes;
    for (int run = 0; run < runs; ++run) {
        CPropAnalyzerControl select = *control.GetRecord<CPropAnalyzerControl>();
        select.m_SelectedWell = wells[static_cast<size_t>(run + 1) % wells.size()];
        Idle(200);
        averages.Reset();
        QElapsedTimer since;
        since.start();
        control.SetProperty(select);
        wellTimes.push_back(WaitPainted(averages, since));
    }

    // A released QT marker, moved back and forth by 20 ms.
    PaintWatch curves;
    for (CViewIOCDoseResponse* view : {qt, amplitude, slope})
        curves.Watch(view->GetPlot(0)->GetWidget());
    const int recording = std::min(2, doses - 1);
    CIOCompPlot* plot = average->GetPlot(recording);
    const int marker = average->GetQTMarker();
    const double start = plot->GetMarkerX(marker);
    std::vector<double> releaseTimes;
    std::vector<double> controllerTimes;
    for (int run = 0; run < runs; ++run) {
        plot->SetMarker(marker, start + (run % 2 == 0 ? 20.0 : 0.0), "");
        Idle(200);
        curves.Reset();
        QElapsedTimer since;
        since.start();
        emit plot->MarkerReleased(CViewIOC::kFirstPlotId + recording, marker);
        releaseTimes.push_back(WaitPainted(curves, since));
        // The controller's share: the same correction handed to it directly.
        CPropCursorMoved cursor = *control.GetRecord<CPropCursorMoved>();
        QElapsedTimer alone;
        alone.start();
        control.SetProperty(cursor);
        controllerTimes.push_back(static_cast<double>(alone.nsecsElapsed()) / 1e6);
        sink.Flush();
        QCoreApplication::processEvents();
    }

    std::printf(
        "averages of a %d-dose well drawn (well selected -> %d plots painted): median %.1f ms, max %.1f ms\n",
        doses, averages.Count(), Median(wellTimes), *std::max_element(wellTimes.begin(), wellTimes.end()));
    std::printf(
        "QT marker released -> 3 dose-response views redrawn: median %.1f ms, max %.1f ms (target < 50 ms)\n",
        Median(releaseTimes), *std::max_element(releaseTimes.begin(), releaseTimes.end()));
    std::printf("  baseline, the controller's Analyze step alone: median %.2f ms (%.1f x)\n",
                Median(controllerTimes),
                Median(controllerTimes) > 0 ? Median(releaseTimes) / Median(controllerTimes) : 0.0);
    fs::remove_all(dir);
    return 0;
}
