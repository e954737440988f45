// The Na-peak view: the window of the averages drawn, the markers that snap to
// the samples and report the maximum or the minimum, and on a real controller
// the corrected Na amplitude and the excluded recordings flowing into the
// dose-response curves and surviving save and reopen.
#include <QComboBox>
#include <QTemporaryDir>
#include <QToolBar>

#include "CIOCompPlot.h"
#include "CResults.h"
#include "CViewIOCDoseResponse.h"
#include "CViewIOCFPfast.h"
#include "PvGlobal.h"
#include "QtTestMain.h"
#include "ViewBench.h"

namespace {

// Colour the view gives a marker whose last value came with SelectionManually; the tests compare
// against it to tell hand-corrected markers from automatic ones.
const QColor kManual(0, 0, 255);

// The Na-peak tab: the view and the two curves beside it.
struct NaTab
{
    // Builds the Na-peak view and two dose-response curves on the same controller and UI; both
    // tests construct it before Open or Reopen.
    explicit NaTab(CCorvaneControl& control, CUserInterface& ui)
        : view(&control, ui), amplitude(&control, ui), slope(&control, ui)
    {
        view.resize(500, 700);
        view.InitialUpdate();
        // Each curve gets its size and InitialUpdate before its response type is set, the same
        // order Bench uses for the QT curve.
        for (CViewIOCDoseResponse* curve : {&amplitude, &slope}) {
            curve->resize(500, 350);
            curve->InitialUpdate();
        }
        amplitude.SetResponseType(ResponseNaAmplitude);
        slope.SetResponseType(ResponseNaSlope);
    }
    // Na-peak plots, one per recording, each with the two amplitude markers and a slope channel.
    CViewIOCFPfast view;
    // Dose-response curve of the Na amplitude; its point 1 is compared with recording 2's
    // normalised mean.
    CViewIOCDoseResponse amplitude;
    // Dose-response curve of the Na slope, used to check that moving the maximum marker leaves the
    // slope alone.
    CViewIOCDoseResponse slope;
};

// Puts a marker at x (ms) the way a drag leaves it, without a drag event.
void Place(CIOCompPlot* plot, int marker, double ms)
{
    // Only moves the marker with an empty label and emits nothing, so the view learns of it only
    // when a test emits MarkerDragged or MarkerReleased or asks GetSampleUnder.
    plot->SetMarker(marker, ms, "");
}

} // namespace

class TestViewFPfast : public QObject
{
    Q_OBJECT

private slots:
    // Runs on a fake controller with doses {0, 1000}, so two plots appear once a file is opened;
    // captions come from the doses, as 1000 gives "1nM".
    void windowListAndMaximumWindow()
    {
        FakeController fake({0, 1000});
        CUnattendedUI ui;
        CViewIOCFPfast view(&fake, ui);
        view.InitialUpdate();
        QVERIFY(view.GetSelectionOne());
        QCOMPARE(view.GetSelectionOne()->count(), 14);
        QCOMPARE(CViewIOC::GetSelectedText(view.GetSelectionOne()), std::string("\xB1 4 ms"));
        // 50000 is in the same microsecond unit as the settings' x values below, matching the 50
        // ms limit drawnWindow checks.
        QCOMPARE(view.GetMaximumWindow(), int64_t(50000));
        QVERIFY(view.GetToolbar() && view.GetToolbar()->isHidden());

        // Plots exist only after a file is opened; before that GetPlotCount is 0.
        fake.FileOpened();
        QCOMPARE(view.GetPlotCount(), 2);
        const CIOCompPlot* plot = view.GetPlot(1);
        QCOMPARE(plot->GetCaption(), std::string("1nM"));
        QCOMPARE(plot->GetChannelName(view.GetSlopeChannel(1)), std::string("Slope"));
        QCOMPARE(plot->GetChannelColor(view.GetSlopeChannel(1)), QColor(255, 0, 0));
        // Each plot carries two markers, one for the minimum and one for the maximum.
        QCOMPARE(plot->GetMarkerCount(), 2);
        // The default window of 4 ms either side gives x from -4 ms over 8 ms.
        QCOMPARE(plot->GetXMin(), -4.0);
        QCOMPARE(plot->GetXSpan(), 8.0);

        // The window list sets the x range of every plot and of the settings.
        QComboBox* list = view.GetSelectionOne();
        list->setCurrentIndex(list->findText(QString::fromUtf8("\xC2\xB1 10 ms")));
        QVERIFY(list->currentIndex() >= 0);
        // Changing the combo box alone is not checked; the handler is called directly, as the UI
        // would.
        view.OnSelectionOne();
        for (int r = 0; r < 2; ++r) {
            QCOMPARE(view.GetPlot(r)->GetXMin(), -10.0);
            QCOMPARE(view.GetPlot(r)->GetXSpan(), 20.0);
        }
        // The settings keep microseconds: 10 ms either side is a start of -10000 and a span of
        // 20000.
        QCOMPARE(fake.Fast.m_XStart, int64_t(-10000));
        QCOMPARE(fake.Fast.m_XSpan, int64_t(20000));
    }

    // Samples at or beyond 50 ms from the peak are not drawn; the y range grows
    // to the largest sample drawn.
    void drawnWindow_data()
    {
        QTest::addColumn<qint64>("pre");
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("points");
        QTest::addColumn<double>("firstMs");
        QTest::addColumn<double>("lastMs");
        // Sample j lies at j x 100 - 50000 us, so j = 0 and j = 1000 sit exactly at -50 and +50 ms
        // and are both dropped, leaving j = 1..999.
        QTest::newRow("last sample at +50 ms") << qint64(50000) << 1001 << 999 << -49.9 << 49.9;
        // Here sample 0 is at -50.1 ms and sample 1 at -50.0 ms, both dropped; samples 2..1000
        // span -49.9 to +49.9 ms, again 999 points.
        QTest::newRow("first sample at -50 ms") << qint64(50100) << 1001 << 999 << -49.9 << 49.9;
        // Samples run from -5.0 to +5.0 ms; only sample 0 is left out although it lies inside the
        // window, so 100 points start at -4.9 ms.
        QTest::newRow("all inside") << qint64(5000) << 101 << 100 << -4.9 << 5.0;
        // A single sample is sample 0, which is never drawn; zero points and the checks stop after
        // the info text.
        QTest::newRow("one sample") << qint64(5000) << 1 << 0 << 0.0 << 0.0;
        QTest::newRow("no sample") << qint64(5000) << 0 << 0 << 0.0 << 0.0;
    }
    void drawnWindow()
    {
        QFETCH(qint64, pre);
        QFETCH(int, samples);
        QFETCH(int, points);
        QFETCH(double, firstMs);
        QFETCH(double, lastMs);
        FakeController fake({0, 1000});
        CUnattendedUI ui;
        CViewIOCFPfast view(&fake, ui);
        view.InitialUpdate();
        fake.FileOpened();
        // A 100 uV spike at the peak, 30 uV below it 1 ms later.
        const CEvtNewAverage average = MakeAverage(1, 100, pre, samples, [&](int j) {
            // x is in microseconds, with the peak at x = 0; the spike and the dip exist only where
            // the grid hits 0 and 1000 us exactly.
            const int64_t x = j * 100 - pre;
            return x == 0 ? 100e-6 : x == 1000 ? -30e-6 : 1e-6;
        });
        view.OnNotify(average);
        const CIOCompPlot* plot = view.GetPlot(1);
        QCOMPARE(plot->GetPointCount(0), points);
        // The info text is set even when nothing is drawn, so this holds for the empty rows too.
        QCOMPARE(plot->GetInfoText(), std::string("N = 42"));
        if (points == 0)
            return;
        QCOMPARE(plot->GetX(0, 0), firstMs);
        QVERIFY(qFuzzyCompare(plot->GetX(0, points - 1), lastMs));
        // -30 uV lies inside the standard +-20 uV only at the bottom: both ends grow.
        QVERIFY(qFuzzyCompare(fake.Fast.m_YMin + fake.Fast.m_YSpan, 100e-6));
        QVERIFY(qFuzzyCompare(fake.Fast.m_YMin, -30e-6));
        // Plot 0 received no average, yet its range changed: the y range is shared by every plot.
        QVERIFY(qFuzzyCompare(view.GetPlot(0)->GetYMin(), -30.0));
        QVERIFY(qFuzzyCompare(view.GetPlot(0)->GetYSpan(), 130.0));
    }

    // A released marker stands on the nearest sample of the average's grid;
    // the amplitude is that sample's (sample j is j x 0.1 uV here).
    void markerSnapsToSample_data()
    {
        QTest::addColumn<qint64>("tick");
        QTest::addColumn<qint64>("pre");
        QTest::addColumn<int>("samples");
        QTest::addColumn<double>("markerMs");
        QTest::addColumn<qint64>("snapped");
        QTest::addColumn<int>("point");
        QTest::addColumn<int>("sample");
        // 0.26 ms is 260 us; the nearest grid point is 300 us, which is sample (300 + 5000) / 100
        // = 53 and drawn point 52, since sample 0 is not drawn.
        QTest::newRow("0.26 ms") << qint64(100) << qint64(5000) << 101 << 0.26 << qint64(300) << 52 << 53;
        QTest::newRow("0.24 ms") << qint64(100) << qint64(5000) << 101 << 0.24 << qint64(200) << 51 << 52;
        QTest::newRow("-0.26 ms") << qint64(100) << qint64(5000) << 101 << -0.26 << qint64(-300) << 46 << 47;
        QTest::newRow("-0.24 ms") << qint64(100) << qint64(5000) << 101 << -0.24 << qint64(-200) << 47 << 48;
        // -6 ms lies before the first drawn sample, so the marker is clamped to sample 1 at -4900
        // us, point 0.
        QTest::newRow("before the first sample")
            << qint64(100) << qint64(5000) << 101 << -6.0 << qint64(-4900) << 0 << 1;
        // 7 ms lies past the last sample, so it is clamped to sample 100 at +5000 us, point 99.
        QTest::newRow("past the last sample")
            << qint64(100) << qint64(5000) << 101 << 7.0 << qint64(5000) << 99 << 100;
        // Samples sit at j x 200 - 5050 us: 260 us lies 110 us from 150 (j = 26) and 90 us from
        // 350 (j = 27), so it snaps to 350, point 26.
        QTest::newRow("grid off the whole ms")
            << qint64(200) << qint64(5050) << 51 << 0.26 << qint64(350) << 26 << 27;
        // Samples at j x 100 - 60000 us; the first drawn is j = 101 at -49.9 ms, so sample 603 at
        // 300 us is point 603 - 101 = 502.
        QTest::newRow("samples before -50 ms not drawn")
            << qint64(100) << qint64(60000) << 1201 << 0.26 << qint64(300) << 502 << 603;
    }
    void markerSnapsToSample()
    {
        QFETCH(qint64, tick);
        QFETCH(qint64, pre);
        QFETCH(int, samples);
        QFETCH(double, markerMs);
        QFETCH(qint64, snapped);
        QFETCH(int, point);
        QFETCH(int, sample);
        // Three doses give three plots, so recording 2 has a plot of its own.
        FakeController fake({0, 1000, 10000});
        CUnattendedUI ui;
        CViewIOCFPfast view(&fake, ui);
        view.InitialUpdate();
        fake.FileOpened();
        // Sample j has an amplitude of j x 0.1 uV, so the expected amplitude follows from the
        // sample index alone.
        view.OnNotify(MakeAverage(2, tick, pre, samples, [](int j) { return j * 1e-7; }));
        CIOCompPlot* plot = view.GetPlot(2);
        // GetMarker takes the recording and 1 or 2 and returns that plot's marker id.
        const int marker2 = view.GetMarker(2, 2);
        // Marker 1 is parked at -4 ms; only marker 2's snapping is checked.
        Place(plot, view.GetMarker(2, 1), -4.0);
        Place(plot, marker2, markerMs);

        CViewIOCFPfast::Sample under;
        QVERIFY(view.GetSampleUnder(2, marker2, under));
        QCOMPARE(under.Point, point);
        QCOMPARE(under.Time, snapped);
        // The drag shows the amplitude the release will store.
        emit plot->MarkerDragged(1002, marker2);
        QCOMPARE(plot->GetMarkerLabel(marker2), VoltageToStringInUnit(sample * 1e-7, "\xB5V"));
        emit plot->MarkerReleased(1002, marker2);
        // Only the release hands a cursor to the controller, exactly one, with the snapped time in
        // microseconds and the amplitude in volts.
        QCOMPARE(fake.Cursors, 1);
        QCOMPARE(fake.Cursor.m_Recording, 2);
        QCOMPARE(fake.Cursor.m_ResponseType, int(ResponseNaAmplitude));
        QCOMPARE(fake.Cursor.m_Position, double(snapped));
        QVERIFY(qFuzzyCompare(fake.Cursor.m_Amplitude, sample * 1e-7));
        // The marker now stands on that sample.
        QVERIFY(qFuzzyCompare(plot->GetMarkerX(marker2) + 1e3, snapped / 1000.0 + 1e3));
    }

    // The lower marker is the minimum (kind 3), the upper the maximum (kind 2),
    // whichever of the two it is; equal amplitudes: marker 1 reports 2, marker 2 reports 3.
    void markerKinds_data()
    {
        QTest::addColumn<bool>("flat");
        QTest::addColumn<double>("marker1Ms");
        QTest::addColumn<double>("marker2Ms");
        QTest::addColumn<int>("released");
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("position");
        // On the rising ramp the later marker is higher: marker 1 at -1 ms is the minimum and
        // reports kind 3 at -1000 us.
        QTest::newRow("marker 2 above, 1 released") << false << -1.0 << 1.0 << 1 << 3 << qint64(-1000);
        QTest::newRow("marker 2 above, 2 released") << false << -1.0 << 1.0 << 2 << 2 << qint64(1000);
        QTest::newRow("marker 1 above, 1 released") << false << 1.0 << -1.0 << 1 << 2 << qint64(1000);
        QTest::newRow("marker 1 above, 2 released") << false << 1.0 << -1.0 << 2 << 3 << qint64(-1000);
        // With equal amplitudes the released marker's number decides: marker 1 reports kind 2, at
        // its own position.
        QTest::newRow("equal, 1 released") << true << -1.0 << 1.0 << 1 << 2 << qint64(-1000);
        QTest::newRow("equal, 2 released") << true << -1.0 << 1.0 << 2 << 3 << qint64(1000);
    }
    void markerKinds()
    {
        QFETCH(bool, flat);
        QFETCH(double, marker1Ms);
        QFETCH(double, marker2Ms);
        QFETCH(int, released);
        QFETCH(int, kind);
        QFETCH(qint64, position);
        FakeController fake({0, 1000});
        CUnattendedUI ui;
        CViewIOCFPfast view(&fake, ui);
        view.InitialUpdate();
        fake.FileOpened();
        // flat gives every sample 5 uV so neither marker is higher; otherwise the ramp makes the
        // later marker higher.
        view.OnNotify(MakeAverage(1, 100, 5000, 101, [&](int j) { return flat ? 5e-6 : j * 1e-7; }));
        CIOCompPlot* plot = view.GetPlot(1);
        Place(plot, view.GetMarker(1, 1), marker1Ms);
        Place(plot, view.GetMarker(1, 2), marker2Ms);
        QVERIFY(plot->GetMarkerColor(view.GetMarker(1, 1)) != kManual);
        // Released on plot 1001, the plot of recording 1.
        emit plot->MarkerReleased(1001, view.GetMarker(1, released));
        QCOMPARE(fake.Cursors, 1);
        QCOMPARE(fake.Cursor.m_Kind, kind);
        QCOMPARE(fake.Cursor.m_Position, double(position));
        // Both markers now say "corrected by hand"; the other plot's do not.
        QCOMPARE(plot->GetMarkerColor(view.GetMarker(1, 1)), kManual);
        QCOMPARE(plot->GetMarkerColor(view.GetMarker(1, 2)), kManual);
        QVERIFY(view.GetPlot(0)->GetMarkerColor(view.GetMarker(0, 1)) != kManual);
    }

    void markersSlopeAndStrayEvents()
    {
        FakeController fake({0, 1000});
        CUnattendedUI ui;
        CViewIOCFPfast view(&fake, ui);
        view.InitialUpdate();
        // Events before any plot exists change nothing.
        CEvtAveFPfast fast;
        fast.m_Recording = 0;
        view.OnNotify(fast);
        view.OnNotify(MakeAverage(0, 100, 5000, 101, [](int) { return 0.0; }));
        fake.FileOpened();
        CIOCompPlot* plot = view.GetPlot(1);
        // Before the first average the markers hand nothing on.
        Place(plot, view.GetMarker(1, 2), 0.3);
        emit plot->MarkerDragged(1001, view.GetMarker(1, 2));
        emit plot->MarkerReleased(1001, view.GetMarker(1, 2));
        QCOMPARE(fake.Cursors, 0);

        view.OnNotify(MakeAverage(1, 100, 5000, 101, [](int j) { return j * 1e-7; }));
        fast.m_Recording = 1;
        fast.m_Selection = SelectionAutomatic;
        fast.m_MaxAmplitude = 52e-6;
        fast.m_MaxTime = 200;
        fast.m_MinAmplitude = -31e-6;
        fast.m_MinTime = -300;
        // Slope ends come as microseconds and microvolts, while the amplitudes above are in volts;
        // the plot shows x in ms and y unchanged.
        fast.m_SlopeX0 = -300;
        fast.m_SlopeY0 = -31.0; // microvolts
        fast.m_SlopeX1 = 200;
        fast.m_SlopeY1 = 52.0;
        view.OnNotify(fast);
        const int slope = view.GetSlopeChannel(1);
        QCOMPARE(plot->GetPointCount(slope), 2);
        // -300 us is drawn at -0.3 ms; the marker labels are the amplitudes turned into
        // microvolts.
        QCOMPARE(plot->GetX(slope, 0), -0.3);
        QCOMPARE(plot->GetY(slope, 0), -31.0);
        QCOMPARE(plot->GetY(slope, 1), 52.0);
        QCOMPARE(plot->GetMarkerX(view.GetMarker(1, 1)), -0.3);
        QCOMPARE(plot->GetMarkerLabel(view.GetMarker(1, 1)), std::string("-31 \xB5V"));
        QCOMPARE(plot->GetMarkerX(view.GetMarker(1, 2)), 0.2);
        QCOMPARE(plot->GetMarkerLabel(view.GetMarker(1, 2)), std::string("52 \xB5V"));
        QVERIFY(plot->GetMarkerColor(view.GetMarker(1, 2)) != kManual);
        // A corrected value shows in the manual colour; a later automatic one does not.
        fast.m_Selection = SelectionManually;
        view.OnNotify(fast);
        QCOMPARE(plot->GetMarkerColor(view.GetMarker(1, 2)), kManual);
        fast.m_Selection = SelectionAutomatic;
        view.OnNotify(fast);
        QVERIFY(plot->GetMarkerColor(view.GetMarker(1, 2)) != kManual);

        // Recordings the file does not have, and markers of another plot.
        for (int recording : {-1, 2, 99}) {
            fast.m_Recording = recording;
            view.OnNotify(fast);
            view.OnNotify(MakeAverage(recording, 100, 5000, 101, [](int) { return 1.0; }));
        }
        // Plot 1005 does not exist, the status icon of plot 1 is not a Na marker, and 999 is no
        // plot id; none of them may send a cursor.
        view.OnMarkerReleased(1005, 0);
        view.OnMarkerReleased(1001, view.GetPlot(1)->GetStatusIcon(true));
        view.OnMarkerDragged(999, 0);
        QCOMPARE(fake.Cursors, 0);
        // A file with other doses rebuilds the plots; nothing of the old ones is used.
        fake.Control.m_Doses = {0};
        fake.FileOpened();
        QCOMPARE(view.GetPlotCount(), 1);
        view.OnMarkerReleased(1001, 0);
        QCOMPARE(fake.Cursors, 0);
        QVERIFY(ui.Messages.empty());
    }

    void releasedNaMarkerCorrectsAmplitudeAndSurvivesSaving()
    {
        QTemporaryDir folder(TestTmp() + "/plate-XXXXXX");
        QVERIFY(folder.isValid());
        PlateBench b;
        NaTab tab(b.control, b.ui);
        QVERIFY(b.Open(folder.path().toStdString()));
        b.Analyse();
        QCOMPARE(b.control.GetAnalysisError(), std::string());
        const enTask task = b.Task();
        const int well = b.Well();
        // Four recordings in the synthetic plate give four plots once the file is open and
        // analysed.
        QCOMPARE(tab.view.GetPlotCount(), 4);
        const CResults before = b.control.CopyResults();
        const CResultsWell* w = before.GetWellResults(task, 2, well);
        QVERIFY(w && w->FPfastDetected);
        CIOCompPlot* plot = tab.view.GetPlot(2);
        const int marker1 = tab.view.GetMarker(2, 1);
        const int marker2 = tab.view.GetMarker(2, 2);
        QVERIFY(qFuzzyCompare(plot->GetMarkerX(marker2) + 1e3, w->FPfastMaxAmpTimeStamp / 1000.0 + 1e3));
        QVERIFY(qFuzzyCompare(plot->GetMarkerX(marker1) + 1e3, w->FPfastMinAmpTimeStamp / 1000.0 + 1e3));
        QCOMPARE(plot->GetMarkerLabel(marker2), VoltageToStringInUnit(w->FPfastMaxAmp, "\xB5V"));
        QCOMPARE(plot->GetPointCount(tab.view.GetSlopeChannel(2)), 2);
        const double slopeBefore = w->GetResults(ResponseNaSlope, ValueResponse);
        const double meanBefore =
            before.GetRecording(task, 2)->NormalizedResponses.at(ResponseNaAmplitude).normMean;
        // The curves draw three points for the four recordings; point 1 belongs to recording 2.
        const double slopeCurveBefore = tab.slope.GetPlot(0)->GetY(0, 1);
        QCOMPARE(tab.amplitude.GetPlot(0)->GetPointCount(0), 3);

        // The user drags the maximum marker of the 10 nM recording three samples
        // later, onto the falling edge of the spike, and lets go.
        const int64_t tick = w->AverageTick;
        // Three ticks after the automatic maximum; with a 100 us tick, a maximum at 200 us gives
        // 500 us.
        const int64_t time = w->FPfastMaxAmpTimeStamp + 3 * tick;
        // Inverts time = j x tick - pre-peak; for 500 us with a 50000 us pre-peak and a 100 us
        // tick, j = 505.
        const size_t j = static_cast<size_t>((time + w->AveragePreFPfastTime) / tick);
        QVERIFY(j < w->Average.size());
        const double amplitude = w->Average[j];
        // The new value must stay between the minimum and the old maximum, so marker 2 remains the
        // maximum and the amplitude, max minus min, shrinks.
        QVERIFY2(amplitude < w->FPfastMaxAmp && amplitude > w->FPfastMinAmp,
                 "a lower maximum, above the minimum");
        // With the mouse, on the plot maximised as the user would have it.
        tab.view.OnPlotActivated(1002);
        tab.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab.view));
        QVERIFY(plot->GetInteraction());
        // y halfway between minimum and maximum, in microvolts; only x matters for the marker.
        const double y = (w->FPfastMinAmp + w->FPfastMaxAmp) / 2.0 * 1e6;
        const QPoint from = plot->ToPixel(plot->GetMarkerX(marker2), y);
        // Aimed 0.01 ms past the target sample; the checks below expect the release to land on
        // time itself.
        const QPoint to = plot->ToPixel(static_cast<double>(time) / 1000.0 + 0.01, y);
        QTest::mousePress(plot->GetWidget(), Qt::LeftButton, {}, from);
        // Moving in two steps passes through a drag, so the label already shows the new amplitude
        // before the button is let go.
        QTest::mouseMove(plot->GetWidget(), (from + to) / 2);
        QTest::mouseMove(plot->GetWidget(), to);
        QCOMPARE(plot->GetMarkerLabel(marker2), VoltageToStringInUnit(amplitude, "\xB5V"));
        QTest::mouseRelease(plot->GetWidget(), Qt::LeftButton, {}, to);
        // The controller re-analyses after the release; waiting and then flushing the sink
        // delivers the resulting events to the views before the checks.
        b.control.WaitForAnalysis();
        b.sink.Flush();

        const CResults after = b.control.CopyResults();
        const CResultsWell* corrected = after.GetWellResults(task, 2, well);
        QCOMPARE(corrected->FPfastMaxAmp, amplitude);
        QCOMPARE(corrected->FPfastMaxAmpTimeStamp, time);
        QCOMPARE(corrected->FPfastMinAmp, w->FPfastMinAmp);
        // The Na amplitude is maximum minus minimum; the minimum is unchanged, so only the new
        // maximum lowers it.
        QCOMPARE(corrected->GetResults(ResponseNaAmplitude, ValueResponse), amplitude - w->FPfastMinAmp);
        // The well's response in percent of its control recording's amplitude.
        const double control =
            after.GetWellResults(task, 0, well)->GetResults(ResponseNaAmplitude, ValueResponse);
        // Normalised in percent of recording 0; e.g. 60 uV against a control of 80 uV gives 75.
        QVERIFY(qFuzzyCompare(corrected->GetResults(ResponseNaAmplitude, ValueNormalized),
                              (amplitude - w->FPfastMinAmp) / control * 100.0));
        // Moving the maximum changes neither the slope result nor the slope curve.
        QCOMPARE(corrected->GetResults(ResponseNaSlope, ValueResponse), slopeBefore);
        QCOMPARE(b.control.GetRecord<CPropAnalyzer>()->GetSelection(task, 2, well, ResponseNaAmplitude),
                 SelectionManually);
        const double mean = after.GetRecording(task, 2)->NormalizedResponses.at(ResponseNaAmplitude).normMean;
        QVERIFY2(mean < meanBefore, "a smaller amplitude lowers the normalised mean of the dose");
        // The Na-Amplitude curve shows it (10 nM is its second point); the slope curve stays.
        QCOMPARE(tab.amplitude.GetPlot(0)->GetY(0, 1), mean);
        QCOMPARE(tab.slope.GetPlot(0)->GetY(0, 1), slopeCurveBefore);
        QCOMPARE(plot->GetMarkerColor(marker2), kManual);
        QCOMPARE(plot->GetMarkerColor(marker1), kManual);
        QVERIFY(tab.view.GetPlot(1)->GetMarkerColor(marker2) != kManual);
        QVERIFY(b.ui.Messages.empty());

        // Saved and opened again by a fresh program: the correction is still there.
        QVERIFY(b.control.SaveResults());
        PlateBench again;
        NaTab shown(again.control, again.ui);
        // A fresh bench and tab read the saved results back from the raw data file.
        QVERIFY(again.Reopen(b.files->RawDataPath()));
        QCOMPARE(again.Well(), well);
        const CResults stored = again.control.CopyResults();
        const CResultsWell* reopened = stored.GetWellResults(task, 2, well);
        QVERIFY(reopened);
        QCOMPARE(reopened->FPfastMaxAmp, amplitude);
        QCOMPARE(reopened->FPfastMaxAmpTimeStamp, time);
        QCOMPARE(reopened->GetResults(ResponseNaAmplitude, ValueResponse), amplitude - w->FPfastMinAmp);
        QCOMPARE(again.control.GetRecord<CPropAnalyzer>()->GetSelection(task, 2, well, ResponseNaAmplitude),
                 SelectionManually);
        CIOCompPlot* reshown = shown.view.GetPlot(2);
        // The reopened marker stands on the corrected time, in the manual colour.
        QVERIFY(qFuzzyCompare(reshown->GetMarkerX(marker2) + 1e3, time / 1000.0 + 1e3));
        QCOMPARE(reshown->GetMarkerColor(marker2), kManual);
        QCOMPARE(shown.amplitude.GetPlot(0)->GetY(0, 1), mean);
        QVERIFY(again.ui.Messages.empty());
    }

    void excludedRecordingsAndWellSurviveSaving()
    {
        QTemporaryDir folder(TestTmp() + "/plate-XXXXXX");
        QVERIFY(folder.isValid());
        PlateBench b;
        NaTab tab(b.control, b.ui);
        QVERIFY(b.Open(folder.path().toStdString()));
        b.Analyse();
        const enTask task = b.Task();
        const int well = b.Well();
        // Counts the wells behind a recording's normalised mean for one response type; 0 when the
        // type has no entry.
        auto samples = [&](const CResults& results, int r, enResponseType type) {
            const auto& responses = results.GetRecording(task, r)->NormalizedResponses;
            const auto found = responses.find(type);
            return found == responses.end() ? 0 : static_cast<int>(found->second.Samples);
        };
        auto selection = [&](int r, enResponseType type) {
            return b.control.GetRecord<CPropAnalyzer>()->GetSelection(task, r, well, type);
        };
        auto iconIncluded = [&](int r) {
            const CIOCompPlot* plot = tab.view.GetPlot(r);
            return plot->IsAnnotationVisible(plot->GetStatusIcon(true));
        };
        const CResults before = b.control.CopyResults();
        const int wellsBefore = samples(before, 2, ResponseNaAmplitude);
        // At least two wells are needed so that removing one still leaves a mean and the count
        // drops by exactly one.
        QVERIFY2(wellsBefore >= 2, "more than the selected well has a Na amplitude");
        const int qtBefore = samples(before, 2, ResponseQTInterval);

        // Recording 2 out of the Na analysis: amplitude and slope, not the QT.
        tab.view.OnStatusIconClicked(2);
        b.sink.Flush();
        QCOMPARE(selection(2, ResponseNaAmplitude), SelectionDeselected);
        QCOMPARE(selection(2, ResponseNaSlope), SelectionDeselected);
        QCOMPARE(selection(2, ResponseQTInterval), SelectionAutomatic);
        QVERIFY(!iconIncluded(2));
        QVERIFY(iconIncluded(1));
        CResults now = b.control.CopyResults();
        QCOMPARE(samples(now, 2, ResponseNaAmplitude), wellsBefore - 1);
        QCOMPARE(samples(now, 2, ResponseNaSlope), samples(before, 2, ResponseNaSlope) - 1);
        QCOMPARE(samples(now, 2, ResponseQTInterval), qtBefore);
        QCOMPARE(tab.amplitude.GetPlot(0)->GetY(0, 1),
                 now.GetRecording(task, 2)->NormalizedResponses.at(ResponseNaAmplitude).normMean);

        // The first icon takes the whole well out, and brings every recording back.
        tab.view.OnStatusIconClicked(0);
        b.sink.Flush();
        for (int r = 0; r < 4; ++r) {
            QCOMPARE(selection(r, ResponseNaAmplitude), SelectionDeselected);
            QVERIFY(!iconIncluded(r));
        }
        tab.view.OnStatusIconClicked(0);
        b.sink.Flush();
        for (int r = 0; r < 4; ++r) {
            QCOMPARE(selection(r, ResponseNaAmplitude), SelectionAutomatic);
            QCOMPARE(selection(r, ResponseNaSlope), SelectionAutomatic);
            QVERIFY(iconIncluded(r));
        }
        // Once restored, recording 2 counts as many wells as before the first exclusion.
        QCOMPARE(samples(b.control.CopyResults(), 2, ResponseNaAmplitude), wellsBefore);

        // The well out again, saved and reopened.
        tab.view.OnStatusIconClicked(0);
        b.sink.Flush();
        now = b.control.CopyResults();
        QCOMPARE(samples(now, 2, ResponseNaAmplitude), wellsBefore - 1);
        QVERIFY(b.control.SaveResults());
        PlateBench again;
        NaTab shown(again.control, again.ui);
        QVERIFY(again.Reopen(b.files->RawDataPath()));
        const CResults reopened = again.control.CopyResults();
        // After reopening, every recording of the well is deselected and each status icon stays
        // hidden.
        for (int r = 0; r < 4; ++r) {
            QCOMPARE(again.control.GetRecord<CPropAnalyzer>()->GetSelection(task, r, well, ResponseNaSlope),
                     SelectionDeselected);
            const CIOCompPlot* plot = shown.view.GetPlot(r);
            QVERIFY(!plot->IsAnnotationVisible(plot->GetStatusIcon(true)));
        }
        QCOMPARE(samples(reopened, 2, ResponseNaAmplitude), wellsBefore - 1);
        // The reopened curve shows the same mean as before saving, with the well still left out.
        QCOMPARE(shown.amplitude.GetPlot(0)->GetY(0, 1),
                 now.GetRecording(task, 2)->NormalizedResponses.at(ResponseNaAmplitude).normMean);
        QVERIFY(again.ui.Messages.empty());
    }
};

CORVANE_QTEST_MAIN(TestViewFPfast)
#include "test_view_fp_fast.moc"
