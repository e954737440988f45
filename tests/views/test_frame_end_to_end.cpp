// The whole window on a real controller: a generated plate is opened, the
// analysis started from the Average dialog, the dose-response pages checked against the
// controller's results, the results saved and the plate opened again.
// Closing the window during an analysis stops it.
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <filesystem>

#include "CCorvaneControl.h"
#include "CDlgAverage.h"
#include "CFilenameEdit.h"
#include "CGuiEventSink.h"
#include "CIOCompPlot.h"
#include "CMainFrame.h"
#include "CNotifyEvent.h"
#include "CPropAnalyzerControl.h"
#include "CResults.h"
#include "CSynthFiles.h"
#include "CSynthOptions.h"
#include "CUnattendedUI.h"
#include "CViewControl.h"
#include "CViewIOCDoseResponse.h"
#include "CViewState.h"
#include "FrameTestMain.h"

namespace {

// Returns the folder for test files: the CORVANE_TEST_TMP environment variable when it is set and
// not empty, otherwise the system temporary path. The generated plates and the saved screenshot
// both go there.
QString Tmp()
{
    const QByteArray dir = qgetenv("CORVANE_TEST_TMP");
    return dir.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(dir);
}

// One running program for a test: unattended UI, event sink, controller and window. The
// declaration order matters: ui and sink are built before control, which takes ui in its
// constructor. The sink's lambda captures this, but it only reaches control when an event is
// delivered, which happens after construction.
struct Program
{
    Program()
        : sink([this](const CNotifyEvent& event) { control.DeliverToObservers(event); }),
          control(ui, Options())
    {
        // The sink is attached before the window is built, so events raised from then on are
        // delivered on the GUI thread through the sink.
        control.SetEventSink(&sink);
        CMainFrameOptions options;
        options.Screen = QSize(1280, 1024);
        options.RememberState = false;
        frame = std::make_unique<CMainFrame>(control, ui, options);
        // As the application wires it: the Average item opens the dialog.
        CViewControl* panel = frame->GetControlView();
        // The panel is the connection's context, so the connection ends with the panel. exec shows
        // the dialog modally at the panel's click point and runs a nested event loop until the
        // dialog closes.
        QObject::connect(panel, &CViewControl::averageRequested, panel, [this, panel] {
            CDlgAverage dialog(control, ui, panel->GetClickPoint().x(), panel->GetClickPoint().y(), panel);
            dialog.exec();
        });
        frame->show();
    }
    // Destroys the window first and then stops any analysis still running. The remaining members
    // are then destroyed in reverse declaration order: control before the sink and ui.
    ~Program()
    {
        frame.reset();
        control.StopAnalysis();
    }
    static CControlOptions Options()
    {
        CControlOptions options;
        options.ProgramVersion = "0.1.0.0";
        return options;
    }
    // Writes a plate of 4 wells dosed 0 pM, 1 nM, 10 nM and 100 nM of E-4031. recordingUs is the
    // recording time in microseconds, so 8'000'000 is 8 s. The fixed seed makes every run write
    // the same data. Returns the path of the raw data file.
    std::string Write(const std::string& dir, int64_t recordingUs)
    {
        CSynthOptions options;
        options.outDir = dir;
        options.name = "plate";
        options.compound = "E-4031";
        options.wells = 4;
        options.doses = "0pM 1nM 10nM 100nM";
        options.recordingTimeUs = recordingUs;
        options.seed = 11;
        CSynthFiles files(options);
        files.Write();
        return files.RawDataPath();
    }
    // The user clicks the Average item, picks a 50 ms pre-peak time and a
    // 900 ms averaging window (the demo's T waves end near 750 ms) and
    // presses "Average".
    void RequestAverage()
    {
        CViewControl* panel = frame->GetControlView();
        // The dialog is modal, so the click below does not return until the dialog closes. This
        // zero-delay timer fires inside the dialog's own event loop and fills it in. A failing
        // QVERIFY here only leaves the lambda.
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<CDlgAverage*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            Choose(dialog->PreFPfastTimeBox(), "50 ms");
            Choose(dialog->FPAverageTimeBox(), "900 ms");
            QTest::mouseClick(dialog->AverageButton(), Qt::LeftButton);
        });
        // Clicks the centre of workflow icon 1, the Average item, which opens the dialog through
        // the connection made in the constructor.
        QTest::mouseClick(panel->Workflow(), Qt::LeftButton, {}, panel->Workflow()->GetIconRect(1).center());
        // 900 ms is stored as 900000, in microseconds. It is already in the analyzer record when
        // the click returns.
        QCOMPARE(control.GetRecord<CPropAnalyzer>()->GetFPAverageTime(), int64_t(900000));
    }
    // Emits activated after setting the index because setCurrentIndex alone does not emit
    // activated, the signal QComboBox raises for a user's choice.
    static void Choose(QComboBox* box, const char* text)
    {
        const int index = box->findText(text);
        QVERIFY2(index >= 0, text);
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    // qobject_cast yields null when the node holds a view of another class.
    CViewIOCDoseResponse* Curve(int node) const
    {
        return qobject_cast<CViewIOCDoseResponse*>(frame->GetNode(node));
    }

    CUnattendedUI ui;
    CGuiEventSink sink;
    CCorvaneControl control;
    std::unique_ptr<CMainFrame> frame;
};

// The points of a dose-response view against the controller's normalised means.
void CheckCurve(const CViewIOCDoseResponse* view, const CResults& results, enTask task)
{
    const int type = view->GetResponseType();
    const CIOCompPlot* plot = view->GetPlot(0);
    const int channel = view->GetMainChannel(0);
    // The plate's doses in mol/L, indexed by recording: recording 2 is 10 nM, which is 1e-8.
    const double doseMol[4] = {0.0, 1e-9, 1e-8, 1e-7};
    int point = 0;
    // The loop starts at recording 1, so the 0 pM recording gives no point. Recordings without a
    // result of this type are skipped, so the plot's point index can lag behind r.
    for (int r = 1; r < results.GetRecordingCount(task); ++r) {
        const CResultsRecording* recording = results.GetRecording(task, r);
        if (!recording->ResultsExist(static_cast<enResponseType>(type)))
            continue;
        const double mean = recording->NormalizedResponses.at(static_cast<enResponseType>(type)).normMean;
        // X is compared fuzzily because the dose is a floating-point value. Y must equal the
        // controller's mean exactly.
        QVERIFY(qFuzzyCompare(plot->GetX(channel, point), doseMol[r]));
        QCOMPARE(plot->GetY(channel, point), mean);
        ++point;
    }
    // The point count must equal the matches found, so the plot holds no extra points.
    QCOMPARE(plot->GetPointCount(channel), point);
    QVERIFY2(point == 3, "every dose of the clean plate has a response");
}

} // namespace

class TestFrameEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void openAverageSaveAndReopen()
    {
        QTemporaryDir folder(Tmp() + "/e2e-XXXXXX");
        QVERIFY(folder.isValid());
        Program p;
        // Waits until the window is on screen before the plate is opened.
        QVERIFY(QTest::qWaitForWindowExposed(p.frame.get()));
        const std::string path = p.Write(folder.path().toStdString(), 8'000'000);
        QVERIFY(p.control.OpenRawDataFile(path));
        CViewControl* panel = p.frame->GetControlView();
        // The label is filled through the sink on the GUI thread, so the test waits for it instead
        // of reading it at once.
        QTRY_COMPARE(panel->CompoundLabel()->text(), QString("E-4031"));
        QCOMPARE(panel->WellList()->count(), 4);
        // A plate never analysed: empty curves.
        for (int node :
             {CMainFrame::NodeQTDoseResponse, CMainFrame::NodeNaAmplitude, CMainFrame::NodeNaSlope})
            QCOMPARE(p.Curve(node)->GetPlot(0)->GetPointCount(p.Curve(node)->GetMainChannel(0)), 0);

        // Hands queued events over immediately, so the panel shows the opened plate before the
        // Average item is clicked.
        p.sink.Flush();
        p.RequestAverage();
        // The window's event loop runs on while the chain works.
        QTRY_VERIFY_WITH_TIMEOUT(p.control.GetStepState(StepAnalyze) == StateEnabled &&
                                     p.control.GetStepState(StepAverage) == StateEnabled,
                                 60000);
        // Waits for the worker and then flushes, so every event it raised has reached the views
        // before the checks.
        p.control.WaitForAnalysis();
        p.sink.Flush();
        QCOMPARE(p.control.GetAnalysisError(), std::string());
        QVERIFY(panel->WellList()->isEnabled());
        for (int item : {1, 2, 3, 5})
            QCOMPARE(panel->Workflow()->GetCurrentLook(item), int(CViewState::LookEnabled));

        const CResults results = p.control.CopyResults();
        const enTask task = StringToTask(p.control.GetRecord<CPropAnalyzerControl>()->m_CurrentTask);
        // Four recordings, one for each dose.
        QCOMPARE(results.GetRecordingCount(task), 4);
        for (int node :
             {CMainFrame::NodeQTDoseResponse, CMainFrame::NodeNaAmplitude, CMainFrame::NodeNaSlope})
            CheckCurve(p.Curve(node), results, task);
        // The QT page for a look.
        p.frame->GetRightTabs()->setCurrentIndex(1);
        QCoreApplication::processEvents();
        QVERIFY(p.frame->grab().save(Tmp() + "/frame_qt_page.png"));

        // Save, then open the plate again: the curves come from the results file.
        QVERIFY(p.control.SaveResults());
        QVERIFY(p.control.OpenRawDataFile(path));
        p.sink.Flush();
        for (int node :
             {CMainFrame::NodeQTDoseResponse, CMainFrame::NodeNaAmplitude, CMainFrame::NodeNaSlope})
            CheckCurve(p.Curve(node), results, task);
        QCOMPARE(panel->PathField()->GetPath(), path);
        // No message reached the user during the whole run.
        QVERIFY(p.ui.Messages.empty());
    }

    void aDroppedRawDataFileIsOpened()
    {
        QTemporaryDir folder(Tmp() + "/e2e-XXXXXX");
        Program p;
        const std::string path = p.Write(folder.path().toStdString(), 2'000'000);
        // Sends a drag-enter to the window directly and, only if it was accepted, a drop at the
        // same point. Returns whether the drop was accepted.
        auto drop = [&](const QString& file) {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(file)});
            QDragEnterEvent enter(QPoint(600, 400), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(p.frame.get(), &enter);
            if (!enter.isAccepted())
                return false;
            QDropEvent dropped(QPointF(600, 400), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(p.frame.get(), &dropped);
            return dropped.isAccepted();
        };
        // The settings file beside it is no raw data file: refused.
        QVERIFY(!drop(QString::fromStdString(folder.path().toStdString() + "/plate.pvs")));
        QVERIFY(drop(QString::fromStdString(path)));
        CViewControl* panel = p.frame->GetControlView();
        // Opening reaches the panel through the sink, so the test waits for the path and the well
        // list.
        QTRY_COMPARE(panel->PathField()->GetPath(), path);
        QTRY_COMPARE(panel->WellList()->count(), 4);
        QVERIFY(p.ui.Messages.empty());
    }

    void recentFilesOpenAgain()
    {
        QTemporaryDir folder(Tmp() + "/e2e-XXXXXX");
        Program p;
        const std::string first = p.Write(folder.path().toStdString() + "/first", 2'000'000);
        const std::string second = p.Write(folder.path().toStdString() + "/second", 2'000'000);
        auto* menu = p.frame->findChild<QMenu*>("RecentFiles");
        QVERIFY(menu);
        // The list starts empty because this window remembers no state, so the menu is disabled.
        QVERIFY(!menu->isEnabled());
        // Opening first, second and then first again moves first back to the front without a
        // second entry, giving first, second.
        for (const std::string& path : {first, second, first}) {
            QVERIFY(p.control.OpenRawDataFile(path));
            p.sink.Flush();
        }
        // Most recent first, each file once.
        QCOMPARE(p.frame->GetRecentFiles(),
                 QStringList({QString::fromStdString(first), QString::fromStdString(second)}));
        QVERIFY(menu->isEnabled());
        QCOMPARE(menu->actions().size(), 2);
        // Entries are numbered with an accelerator and show only the file name; the status tip
        // holds the full path.
        QCOMPARE(menu->actions()[1]->text(), QString("&2 plate.pvd"));
        QCOMPARE(menu->actions()[1]->statusTip(), QString::fromStdString(second));
        // Opening second from the menu moves it to the front: the list becomes second, first.
        menu->actions()[1]->trigger();
        p.sink.Flush();
        QCOMPARE(p.frame->GetControlView()->PathField()->GetPath(), second);
        QCOMPARE(p.frame->GetRecentFiles().front(), QString::fromStdString(second));

        // A file that went away: the user is told, the open plate stays.
        std::filesystem::remove_all(folder.path().toStdString() + "/first");
        // After the reordering, entry 1 is now the file under the removed folder.
        menu->actions()[1]->trigger();
        p.sink.Flush();
        QCOMPARE(p.ui.Messages.size(), size_t(1));
        QCOMPARE(p.frame->GetControlView()->PathField()->GetPath(), second);
        QVERIFY(p.frame->isVisible());
    }

    void closingTheWindowStopsTheAnalysis()
    {
        QTemporaryDir folder(Tmp() + "/e2e-XXXXXX");
        Program p;
        // Long recordings: the analysis is still running when the window closes.
        QVERIFY(p.control.OpenRawDataFile(p.Write(folder.path().toStdString(), 60'000'000)));
        p.sink.Flush();
        p.RequestAverage();
        // Waits until averaging has started on the worker.
        QTRY_COMPARE(p.control.GetStepState(StepAverage), int(StateStart));
        // close returns true: the window accepts closing while the analysis runs.
        QVERIFY(p.frame->close());
        // The worker has ended: nothing is running any more.
        QVERIFY(p.control.AnalysisStopRequested());
        QVERIFY(p.control.GetStepState(StepPlayback) != StateStart);
        p.control.WaitForAnalysis();
        const CResults results = p.control.CopyResults();
        const enTask task = StringToTask(p.control.GetRecord<CPropAnalyzerControl>()->m_CurrentTask);
        // Stopped early: the last recording was never reached.
        const CResultsWell* last =
            results.GetWellResults(task, 3, p.control.GetRecord<CPropAnalyzerControl>()->m_SelectedWell);
        QVERIFY(!last || !last->AverageExist());
    }
};

CORVANE_FRAME_TEST_MAIN(TestFrameEndToEnd)
#include "test_frame_end_to_end.moc"
