// The program's window on a plate, for screenshots: opens the plate, runs the
// analysis (900 ms averaging window, as the demo's T waves need), waits for it,
// then shows every page in turn and saves a picture of the window for each:
// Control (the left page beside the raw data), Raw Data, QT-Interval, Na-Peak
// and Log.
//
//     frame_demo PLATE.pvd OUTPUT_FOLDER
//
// Exits 0 when every picture was written, 1 otherwise.
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

#include "CCorvaneControl.h"
#include "CGuiEventSink.h"
#include "CMainFrame.h"
#include "CPropAnalyzerControl.h"
#include "CQtUserInterface.h"
#include "CodePage.h"

namespace {

void Wait(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool Save(CMainFrame& frame, const QString& path)
{
    Wait(600); // the plots repaint at a capped rate
    // What the X server shows, where there is one; else the widgets themselves.
    QPixmap shot;
    if (QGuiApplication::platformName() == "xcb" && frame.screen())
        shot = frame.screen()->grabWindow(frame.winId());
    if (shot.isNull())
        shot = frame.grab();
    const bool saved = shot.save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: frame_demo PLATE.pvd OUTPUT_FOLDER\n");
        return 2;
    }
    QApplication app(argc, argv);
    app.setApplicationName("Corvane");
    const QString output = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(output);

    CQtUserInterface ui;
    CControlOptions options;
    options.ProgramVersion = "0.1.0.0";
    CCorvaneControl control(ui, options);
    CGuiEventSink sink([&control](const CNotifyEvent& event) { control.DeliverToObservers(event); });
    control.SetEventSink(&sink);
    CMainFrameOptions frameOptions;
    frameOptions.RememberState = false;
    CMainFrame frame(control, ui, frameOptions);
    ui.SetParent(&frame);
    frame.showMaximized();
    Wait(300);

    if (!control.OpenRawDataFile(Utf8ToWin1252(argv[1])))
        return 1;
    CPropAnalyzer analyzer = *control.GetRecord<CPropAnalyzer>();
    analyzer.SetFPAverageTime(900000);
    control.SetProperty(analyzer);
    CPropAnalyzerControl request = *control.GetRecord<CPropAnalyzerControl>();
    request.SetStepState(StepAverage, StateOpen);
    control.SetProperty(request);

    QElapsedTimer analysis;
    analysis.start();
    Wait(200);
    while (control.GetStepState(StepAverage) != StateEnabled ||
           control.GetStepState(StepAnalyze) != StateEnabled) {
        if (analysis.elapsed() > 300000) {
            std::fprintf(stderr, "frame_demo: the analysis did not end within 5 minutes\n");
            return 1;
        }
        Wait(100);
    }
    control.WaitForAnalysis();
    std::printf("analysis: %.1f s\n", static_cast<double>(analysis.elapsed()) / 1000.0);
    // Playback shows the raw traces once more.
    control.StartPlayback();

    bool saved = true;
    QTabWidget* left = frame.GetLeftTabs();
    QTabWidget* right = frame.GetRightTabs();
    left->setCurrentIndex(0);
    right->setCurrentIndex(0);
    Wait(2500);
    saved &= Save(frame, output + "/control.png");
    const char* pages[3] = {"raw_data", "qt_interval", "na_peak"};
    for (int i = 0; i < 3; ++i) {
        right->setCurrentIndex(i);
        saved &= Save(frame, output + "/" + pages[i] + ".png");
    }
    left->setCurrentIndex(1);
    saved &= Save(frame, output + "/log.png");
    control.StopPlayback();
    return saved ? 0 : 1;
}
