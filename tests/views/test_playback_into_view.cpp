// The whole path of a playback: the controller's playback thread reads a
// synthetic plate and raises its segments through the GUI event sink; a view on
// the GUI thread puts every sample into the plot of its recording.
#include <QTemporaryDir>

#include "CCorvaneControl.h"
#include "CGuiEventSink.h"
#include "CIOCompPlot.h"
#include "CNotifyEvent.h"
#include "CSynthFiles.h"
#include "CSynthOptions.h"
#include "CUnattendedUI.h"
#include "CViewIOC.h"
#include "QtTestMain.h"

namespace {

// What the raw data view does with a file and its playback, reduced to the
// plots: one per dose, built when the file has been opened.
class PlaybackView : public CViewIOC
{
public:
    // The thread that builds the view is taken as the GUI thread. The test builds it on its main
    // thread, so any event later seen on another thread counts in OffGuiThread.
    PlaybackView(CPvSubject* subject, CUserInterface& ui)
        : CViewIOC(subject, ui), m_Gui(QThread::currentThread())
    {
    }

    void OnNotify(const CNotifyEvent& event) override
    {
        // The base view handles each event first; the counters and plots below only add to what it
        // does.
        CViewIOC::OnNotify(event);
        if (QThread::currentThread() != m_Gui)
            ++OffGuiThread;
        // A task switch ends handling here. The open-file step reaching the recording state
        // rebuilds the plots before any segment arrives. The playback step reaching it marks the
        // end the test waits for.
        if (const auto* taskSwitch = dynamic_cast<const CEvtTaskSwitch*>(&event)) {
            if (taskSwitch->m_Step == StepOpenFile && taskSwitch->m_State == StateRecording)
                Rebuild();
            if (taskSwitch->m_Step == StepPlayback && taskSwitch->m_State == StateRecording)
                PlaybackFinished = true;
            return;
        }
        const auto* segment = dynamic_cast<const CEvtNewRawDataWell*>(&event);
        if (!segment)
            return;
        ++Segments;
        // The expected count covers an inclusive time range: start 0, end 99 900 µs and an
        // interval of 100 µs give 999 + 1 = 1000 samples. The interval is clamped to at least 1 so
        // a zero interval cannot divide by zero.
        const size_t expected = static_cast<size_t>((segment->m_SegmentEnd - segment->m_SegmentStart) /
                                                        std::max<int64_t>(segment->m_SampleInterval, 1) +
                                                    1);
        if (segment->m_Samples.size() != segment->m_Count || segment->m_Samples.size() != expected)
            ++BadSegments;
        // The recording index picks the plot; a recording without a plot counts as bad and its
        // samples are dropped.
        CIOCompPlot* plot = GetPlot(segment->m_Recording);
        if (!plot) {
            ++BadSegments;
            return;
        }
        plot->BeginBatch();
        int64_t t = segment->m_SegmentStart;
        for (uint16_t sample : segment->m_Samples) {
            // Timestamps are in microseconds and the plot's x is in seconds: 7 999 900 µs becomes
            // 7.9999 s, the last x the test checks.
            plot->AddPoint(0, static_cast<double>(t) * 1e-6, sample);
            t += segment->m_SampleInterval;
        }
        plot->EndBatch();
    }

    int Segments = 0;
    int BadSegments = 0;
    int OffGuiThread = 0;
    bool PlaybackFinished = false;

private:
    void Rebuild()
    {
        // Old plots go first, so a second open builds a fresh set. Without analyzer control no
        // plot is made, and every segment then counts as bad.
        DestroyAllPlots();
        const CPropAnalyzerControl* control = GetAnalyzerControl();
        const size_t doses = control ? control->m_Doses.size() : 0;
        for (size_t i = 0; i < doses; ++i) {
            const int index = AddPlot(true);
            SetMainChannel(index, GetPlot(index)->AddChannel("FP", false, true, false));
        }
        Layout();
    }

    QThread* m_Gui;
};

} // namespace

class TestPlaybackIntoView : public QObject
{
    Q_OBJECT

private slots:
    void everySampleReachesItsPlotOnTheGuiThread()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        CSynthOptions options;
        options.outDir = folder.path().toStdString();
        options.name = "stream";
        options.wells = 2;
        options.doses = "0pM 1nM 10nM";
        options.recordingTimeUs = 8'000'000;
        CSynthFiles files(options);
        files.Write();

        CUnattendedUI ui;
        CCorvaneControl* controlPointer = nullptr;
        // Events reach the control's observers only once controlPointer is set below; anything
        // raised before then is dropped.
        CGuiEventSink sink([&controlPointer](const CNotifyEvent& event) {
            if (controlPointer)
                controlPointer->DeliverToObservers(event);
        });
        CControlOptions controlOptions;
        controlOptions.ProgramVersion = "0.1.0.0";
        controlOptions.Playback = true;
        CCorvaneControl control(ui, controlOptions);
        controlPointer = &control;
        control.SetEventSink(&sink);
        PlaybackView view(&control, ui);
        view.resize(800, 600);
        view.InitialUpdate();
        view.show();

        QVERIFY(control.OpenRawDataFile(files.RawDataPath()));
        // Waits up to 60 s while the event loop runs, so events handed to the GUI thread can reach
        // the view meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(view.PlaybackFinished, 60000);
        control.StopPlayback();

        QVERIFY(ui.Messages.empty());
        QCOMPARE(view.OffGuiThread, 0);
        QCOMPARE(view.BadSegments, 0);
        // 3 recordings of 8 s at 10 kHz in segments of 100 ms.
        QCOMPARE(view.Segments, 3 * 80);
        QCOMPARE(view.GetPlotCount(), 3);
        for (int i = 0; i < 3; ++i) {
            const CIOCompPlot* plot = view.GetPlot(i);
            // 8 s at 10 kHz is 80 000 points per plot, the first at 0 s and the last at 7.9999 s.
            QCOMPARE(plot->GetPointCount(0), 80000);
            QCOMPARE(plot->GetX(0, 0), 0.0);
            QCOMPARE(plot->GetX(0, 79999), 7.9999);
            double minimum = 0, maximum = 0;
            QVERIFY(plot->GetDataYRange(0, minimum, maximum));
            QVERIFY2(maximum - minimum > 10, "a trace, not a flat line");
        }
    }
};

CORVANE_QTEST_MAIN(TestPlaybackIntoView)
#include "test_playback_into_view.moc"
