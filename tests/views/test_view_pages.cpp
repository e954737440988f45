// The "QT-Interval" and "Na-Peak" pages of a demo plate (12 wells, 6 doses)
// after an analysis, laid out as the main window shows them, rendered offscreen
// for a look: the pictures stay in the test's scratch folder of the build tree.
#include <QSplitter>
#include <QTemporaryDir>

#include "CIOCompPlot.h"
#include "CResults.h"
#include "CViewIOCDoseResponse.h"
#include "CViewIOCFPAverage.h"
#include "CViewIOCFPOverlay.h"
#include "CViewIOCFPfast.h"
#include "QtTestMain.h"
#include "ViewBench.h"

namespace {

// Left the per-recording view, right two views above each other.
struct Page
{
    Page(CViewIOC* left, CViewIOC* top, CViewIOC* bottom)
    {
        auto* right = new QSplitter(Qt::Vertical);
        right->addWidget(top);
        right->addWidget(bottom);
        splitter.addWidget(left);
        splitter.addWidget(right);
        splitter.resize(1400, 900);
        splitter.setSizes({700, 700});
        right->setSizes({450, 450});
        for (CViewIOC* view : {left, top, bottom})
            view->InitialUpdate();
        splitter.show();
    }
    QSplitter splitter;
};

} // namespace

class TestViewPages : public QObject
{
    Q_OBJECT

private slots:
    void qtAndNaPagesOfTheDemoPlate()
    {
        QTemporaryDir folder(TestTmp() + "/plate-XXXXXX");
        QVERIFY(folder.isValid());
        PlateBench b;
        auto* average = new CViewIOCFPAverage(&b.control, b.ui);
        auto* qt = new CViewIOCDoseResponse(&b.control, b.ui);
        auto* overlay = new CViewIOCFPOverlay(&b.control, b.ui);
        auto* fast = new CViewIOCFPfast(&b.control, b.ui);
        auto* amplitude = new CViewIOCDoseResponse(&b.control, b.ui);
        auto* slope = new CViewIOCDoseResponse(&b.control, b.ui);
        Page qtPage(average, qt, overlay);
        Page naPage(fast, amplitude, slope);
        qt->SetResponseType(ResponseQTInterval);
        amplitude->SetResponseType(ResponseNaAmplitude);
        slope->SetResponseType(ResponseNaSlope);

        QVERIFY(b.Open(folder.path().toStdString(), "0pM 100pM 1nM 10nM 100nM 1\xB5M", 12));
        b.Analyse();
        QCOMPARE(b.control.GetAnalysisError(), std::string());
        QCOMPARE(average->GetPlotCount(), 6);
        QCOMPARE(fast->GetPlotCount(), 6);
        QCOMPARE(overlay->GetPlot(0)->GetChannelCount(), 6);
        QCOMPARE(qt->GetPlot(0)->GetPointCount(0), 5);
        QCOMPARE(amplitude->GetPlot(0)->GetPointCount(0), 5);
        QTest::qWait(100); // the plots' capped repaint
        QVERIFY(qtPage.splitter.grab().save(TestTmp() + "/page_qt_interval.png"));
        QVERIFY(naPage.splitter.grab().save(TestTmp() + "/page_na_peak.png"));
        // One plot of each per-recording view maximised, as the user zooms in.
        average->OnPlotActivated(1003);
        fast->OnPlotActivated(1003);
        QTest::qWait(100);
        QVERIFY(qtPage.splitter.grab().save(TestTmp() + "/page_qt_interval_maximised.png"));
        QVERIFY(naPage.splitter.grab().save(TestTmp() + "/page_na_peak_maximised.png"));
        QVERIFY(b.ui.Messages.empty());
    }
};

CORVANE_QTEST_MAIN(TestViewPages)
#include "test_view_pages.moc"
