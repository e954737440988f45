// The average view on a real controller: a synthetic plate is opened and
// analysed, the averages and QT points of the selected well reach the view
// through the GUI event sink; a released QT marker corrects the QT interval in
// the controller's results and the dose-response curve follows; the status
// icons exclude and restore recordings.
#include <QComboBox>
#include <QTemporaryDir>

#include "CCorvaneControl.h"
#include "CGuiEventSink.h"
#include "CIOCompPlot.h"
#include "CNotifyEvent.h"
#include "CResults.h"
#include "CSynthFiles.h"
#include "CSynthOptions.h"
#include "CUnattendedUI.h"
#include "CViewIOCDoseResponse.h"
#include "CViewIOCFPAverage.h"
#include "QtTestMain.h"
#include "ViewBench.h"

namespace {

// A plate opened and analysed through the sink, with the views the QT tab has.
struct Bench : PlateBench
{
    Bench() : view(&control, ui), curve(&control, ui)
    {
        view.resize(500, 700);
        view.InitialUpdate();
        curve.resize(500, 350);
        curve.InitialUpdate();
        curve.SetResponseType(ResponseQTInterval);
    }

    CViewIOCFPAverage view;
    CViewIOCDoseResponse curve;
};

} // namespace

class TestViewFPAverage : public QObject
{
    Q_OBJECT

private slots:
    void averagesAndQTMarkersOfTheSelectedWell()
    {
        QTemporaryDir folder(TestTmp() + "/plate-XXXXXX");
        QVERIFY(folder.isValid());
        Bench b;
        // The voltage list shows the settings' range of +-20 uV.
        QVERIFY(b.view.GetSelectionTwo());
        QCOMPARE(b.view.GetSelectionTwo()->count(), 12);
        QCOMPARE(CViewIOC::GetSelectedText(b.view.GetSelectionTwo()), std::string("\xB1 20 \xB5V"));
        QCOMPARE(b.view.GetPlotCount(), 0);

        QVERIFY(b.Open(folder.path().toStdString()));
        QTRY_COMPARE(b.view.GetPlotCount(), 4);
        const char* captions[4] = {"0pM", "1nM", "10nM", "100nM"};
        for (int r = 0; r < 4; ++r) {
            const CIOCompPlot* plot = b.view.GetPlot(r);
            QCOMPARE(plot->GetCaption(), std::string(captions[r]));
            QCOMPARE(plot->GetXTitle(), std::string("Time [ms]"));
            QCOMPARE(plot->GetYTitle(), std::string("FP [\xB5V]"));
            QCOMPARE(plot->GetYMin(), -20.0);
            QCOMPARE(plot->GetYSpan(), 40.0);
            // Pre-peak 50 ms and averaging 900 ms, as the plate's settings say.
            QVERIFY(plot->GetMarkerCount() == 1);
        }

        b.Analyse();
        QCOMPARE(b.control.GetAnalysisError(), std::string());
        const CResults results = b.control.CopyResults();
        const enTask task = b.Task();
        const int well = b.Well();
        int withQT = 0;
        for (int r = 0; r < 4; ++r) {
            const CResultsWell* w = results.GetWellResults(task, r, well);
            QVERIFY(w && w->AverageExist());
            const CIOCompPlot* plot = b.view.GetPlot(r);
            // The growing average is shown on the way; wait for the final one.
            QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(plot->GetInfoText()),
                                      QString::fromStdString("N = " + std::to_string(w->AverageCount)),
                                      10000);
            QCOMPARE(plot->GetPointCount(0), static_cast<int>(w->Average.size()) - 1);
            // Sample j at j * tick - pre-peak, in ms and uV; sample 0 not drawn.
            for (int j : {1, 100, static_cast<int>(w->Average.size()) - 1}) {
                const double ms = (static_cast<double>(j) * static_cast<double>(w->AverageTick) -
                                   static_cast<double>(w->AveragePreFPfastTime)) /
                                  1000.0;
                QVERIFY(qFuzzyCompare(plot->GetX(0, j - 1) + 1e3, ms + 1e3));
                QVERIFY(qFuzzyCompare(plot->GetY(0, j - 1), w->Average[j] * 1e6));
            }
            if (!w->ResultsExist(ResponseQTInterval, ValueResponse)) {
                // No T wave found: the marker stays cleared.
                QCOMPARE(plot->GetMarkerX(b.view.GetQTMarker()), 0.0);
                QCOMPARE(plot->GetMarkerLabel(b.view.GetQTMarker()), std::string());
                continue;
            }
            ++withQT;
            const double qt = w->GetResults(ResponseQTInterval, ValueResponse);
            QTRY_VERIFY(qFuzzyCompare(plot->GetMarkerX(b.view.GetQTMarker()), qt / 1000.0));
            QCOMPARE(plot->GetMarkerLabel(b.view.GetQTMarker()), TimeToString(static_cast<int64_t>(qt)));
        }
        QVERIFY2(withQT >= 3, "the plate's well has T waves to mark");
        b.view.show();
        QVERIFY(b.view.grab().save(TestTmp() + "/fp_average_view.png"));
        b.view.OnPlotActivated(1002);
        QCOMPARE(b.view.GetMaximised(), 2);
        QVERIFY(b.view.GetPlot(2)->AreXLabelsShown());
        QVERIFY(b.view.grab().save(TestTmp() + "/fp_average_maximised.png"));
        b.view.OnPlotActivated(1002);
        QCOMPARE(b.view.GetMaximised(), -1);

        // A single-sample average draws nothing; a recording without a plot is ignored.
        CEvtNewAverage tiny;
        tiny.m_Recording = 1;
        tiny.m_AverageTick = 100;
        tiny.m_Count = 1;
        tiny.m_Average = {1e-5};
        b.view.OnNotify(tiny);
        QCOMPARE(b.view.GetPlot(1)->GetPointCount(0), 0);
        tiny.m_Recording = 9;
        b.view.OnNotify(tiny);
        CEvtAveFPmax stray;
        stray.m_Recording = -1;
        b.view.OnNotify(stray);
        // The marker's colour follows the selection each QT value comes with: a
        // later automatic value (a new analysis, another well) is not shown as
        // corrected by hand.
        CEvtAveFPmax qt;
        qt.m_Recording = 1;
        qt.m_QT = 300000;
        qt.m_Selection = SelectionManually;
        b.view.OnNotify(qt);
        QCOMPARE(b.view.GetPlot(1)->GetMarkerColor(b.view.GetQTMarker()), QColor(0, 0, 255));
        qt.m_Selection = SelectionAutomatic;
        b.view.OnNotify(qt);
        QCOMPARE(b.view.GetPlot(1)->GetMarkerColor(b.view.GetQTMarker()),
                 b.view.GetPlot(1)->GetChannelColor(0));
        QVERIFY(b.ui.Messages.empty());
    }

    void releasedQTMarkerCorrectsTheResultsAndTheCurve()
    {
        QTemporaryDir folder(TestTmp() + "/plate-XXXXXX");
        QVERIFY(folder.isValid());
        Bench b;
        QVERIFY(b.Open(folder.path().toStdString()));
        b.Analyse();
        const enTask task = b.Task();
        const int well = b.Well();
        QTRY_COMPARE(b.view.GetPlotCount(), 4);
        const int marker = b.view.GetQTMarker();
        const CResults before = b.control.CopyResults();
        const double qt = before.GetWellResults(task, 2, well)->GetResults(ResponseQTInterval, ValueResponse);
        const double normBefore =
            before.GetRecording(task, 2)->NormalizedResponses.at(ResponseQTInterval).normMean;
        QTRY_VERIFY(qFuzzyCompare(b.view.GetPlot(2)->GetMarkerX(marker), qt / 1000.0));
        QTRY_COMPARE(b.curve.GetPlot(0)->GetPointCount(0), 3);
        QVERIFY(b.view.GetPlot(2)->GetMarkerColor(marker) != QColor(0, 0, 255));

        // The user drags the QT marker of the 10 nM recording 40 ms later and lets go.
        CIOCompPlot* plot = b.view.GetPlot(2);
        plot->SetMarker(marker, qt / 1000.0 + 40.0, "");
        emit plot->MarkerDragged(1002, marker);
        QCOMPARE(plot->GetMarkerLabel(marker), TimeToString(static_cast<int64_t>(qt) + 40000));
        emit plot->MarkerReleased(1002, marker);
        b.control.WaitForAnalysis();
        b.sink.Flush();

        const CResults after = b.control.CopyResults();
        const CResultsWell* corrected = after.GetWellResults(task, 2, well);
        QVERIFY(std::abs(corrected->GetResults(ResponseQTInterval, ValueResponse) - (qt + 40000.0)) < 1.0);
        // The well's response in percent of its control recording's QT.
        const double control =
            after.GetWellResults(task, 0, well)->GetResults(ResponseQTInterval, ValueResponse);
        QVERIFY(std::abs(corrected->GetResults(ResponseQTInterval, ValueNormalized) -
                         (qt + 40000.0) / control * 100.0) < 1e-3);
        QCOMPARE(b.control.GetRecord<CPropAnalyzer>()->GetSelection(task, 2, well, ResponseQTInterval),
                 SelectionManually);
        const CResponseMean& mean = after.GetRecording(task, 2)->NormalizedResponses.at(ResponseQTInterval);
        QVERIFY2(mean.normMean > normBefore, "a longer QT raises the normalised mean of the dose");
        // The curve shows the corrected mean of 10 nM (the second point drawn).
        QTRY_COMPARE(b.curve.GetPlot(0)->GetY(0, 1), mean.normMean);
        // The marker stays where it was let go, in the manual colour; the others keep theirs.
        QTRY_VERIFY(qFuzzyCompare(plot->GetMarkerX(marker), qt / 1000.0 + 40.0));
        QCOMPARE(plot->GetMarkerColor(marker), QColor(0, 0, 255));
        QVERIFY(b.view.GetPlot(1)->GetMarkerColor(marker) != QColor(0, 0, 255));
        QVERIFY(b.ui.Messages.empty());

        // Saved and opened again by a fresh program: the correction is still there.
        QVERIFY(b.control.SaveResults());
        Bench again;
        QVERIFY(again.control.OpenRawDataFile(b.files->RawDataPath()));
        again.sink.Flush();
        QCOMPARE(again.Well(), well);
        const CResults reopened = again.control.CopyResults();
        QCOMPARE(reopened.GetWellResults(task, 2, well)->GetResults(ResponseQTInterval, ValueResponse),
                 corrected->GetResults(ResponseQTInterval, ValueResponse));
        QCOMPARE(again.control.GetRecord<CPropAnalyzer>()->GetSelection(task, 2, well, ResponseQTInterval),
                 SelectionManually);
        QTRY_COMPARE(again.view.GetPlotCount(), 4);
        CIOCompPlot* shown = again.view.GetPlot(2);
        QTRY_VERIFY(qFuzzyCompare(shown->GetMarkerX(marker),
                                  corrected->GetResults(ResponseQTInterval, ValueResponse) / 1000.0));
        QCOMPARE(shown->GetMarkerColor(marker), QColor(0, 0, 255));
        QTRY_COMPARE(again.curve.GetPlot(0)->GetPointCount(0), 3);
        QTRY_COMPARE(again.curve.GetPlot(0)->GetY(0, 1), mean.normMean);
        QVERIFY(again.ui.Messages.empty());
    }

    void statusIconsAndVoltageRange()
    {
        QTemporaryDir folder(TestTmp() + "/plate-XXXXXX");
        QVERIFY(folder.isValid());
        Bench b;
        QVERIFY(b.Open(folder.path().toStdString()));
        b.Analyse();
        QTRY_COMPARE(b.view.GetPlotCount(), 4);
        const enTask task = b.Task();
        const int well = b.Well();
        auto selection = [&](int r) {
            return b.control.GetRecord<CPropAnalyzer>()->GetSelection(task, r, well, ResponseQTInterval);
        };
        auto iconIncluded = [&](int r) {
            const CIOCompPlot* plot = b.view.GetPlot(r);
            return plot->IsAnnotationVisible(plot->GetStatusIcon(true));
        };
        // Recording 1 was corrected by hand before it is excluded.
        CPropAnalyzer analyzer = *b.control.GetRecord<CPropAnalyzer>();
        analyzer.SetSelection(task, 1, well, ResponseQTInterval, SelectionManually);
        b.control.SetProperty(analyzer);
        QTRY_VERIFY(iconIncluded(1));

        struct Step
        {
            int icon;
            enSelection expected[4];
        };
        const Step steps[] = {
            // One recording out and back.
            {2, {SelectionAutomatic, SelectionManually, SelectionDeselected, SelectionAutomatic}},
            {2, {SelectionAutomatic, SelectionManually, SelectionAutomatic, SelectionAutomatic}},
            // Recording 3 out, then the first icon takes the whole well out...
            {3, {SelectionAutomatic, SelectionManually, SelectionAutomatic, SelectionDeselected}},
            {0, {SelectionDeselected, SelectionDeselected, SelectionDeselected, SelectionDeselected}},
            // ...and back, each to what it had before.
            {0, {SelectionAutomatic, SelectionManually, SelectionAutomatic, SelectionAutomatic}},
        };
        for (int r = 0; r < 4; ++r)
            QCOMPARE(selection(r), r == 1 ? SelectionManually : SelectionAutomatic);
        for (const Step& step : steps) {
            b.view.OnStatusIconClicked(step.icon);
            for (int r = 0; r < 4; ++r) {
                QCOMPARE(selection(r), step.expected[r]);
                QTRY_COMPARE(iconIncluded(r), step.expected[r] != SelectionDeselected);
            }
        }

        // The voltage list sets the y range of every plot and of the controller's settings.
        QComboBox* list = b.view.GetSelectionTwo();
        list->setCurrentIndex(list->findText(QString::fromUtf8("\xC2\xB1 50 \xC2\xB5V")));
        QVERIFY(list->currentIndex() >= 0);
        b.view.OnSelectionTwo();
        for (int r = 0; r < 4; ++r) {
            QCOMPARE(b.view.GetPlot(r)->GetYMin(), -50.0);
            QCOMPARE(b.view.GetPlot(r)->GetYSpan(), 100.0);
        }
        const auto settings = b.control.GetRecord<CPropUIFPAverage>();
        QCOMPARE(settings->m_YMin, -50e-6);
        QCOMPARE(settings->m_YSpan, 100e-6);
    }
};

CORVANE_QTEST_MAIN(TestViewFPAverage)
#include "test_view_fp_average.moc"
