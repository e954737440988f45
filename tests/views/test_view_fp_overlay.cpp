// The overlay view: one channel per dose named after it, the well's label as
// caption, the averages of the selected well drawn over each other, and its
// own ASCII table with "NaN" where a channel has fewer points.
#include <QTemporaryDir>
#include <QToolBar>

#include "CIOCompPlot.h"
#include "CResults.h"
#include "CViewIOCFPOverlay.h"
#include "PvGlobal.h"
#include "QtTestMain.h"
#include "ViewBench.h"

class TestViewFPOverlay : public QObject
{
    Q_OBJECT

private slots:
    // Averages of a few samples (sample 0 is never drawn) side by side.
    void exportTable_data()
    {
        QTest::addColumn<QList<int>>("samples");
        QTest::addColumn<QStringList>("rows");
        auto cell = [](const char* text) { return QString(text).leftJustified(20) + "\t"; };
        QTest::newRow("3 and 5 points")
            << QList<int>{4, 6}
            << QStringList{cell("0.100000") + cell("1.000000") + cell("10.000000"),
                           cell("0.200000") + cell("2.000000") + cell("20.000000"),
                           cell("0.300000") + cell("3.000000") + cell("30.000000"),
                           cell("0.400000") + cell("NaN") + cell("40.000000"),
                           cell("0.500000") + cell("NaN") + cell("50.000000")};
        QTest::newRow("the longer first")
            << QList<int>{3, 2}
            << QStringList{cell("0.100000") + cell("1.000000") + cell("10.000000"),
                           cell("0.200000") + cell("2.000000") + cell("NaN")};
        QTest::newRow("one average missing, one of a single sample") << QList<int>{0, 1} << QStringList{};
    }
    void exportTable()
    {
        QFETCH(QList<int>, samples);
        QFETCH(QStringList, rows);
        FakeController fake({0, 1000});
        fake.Control.m_CompoundName = "Compound 1";
        fake.Control.m_RecordingDate = "2026-12-15";
        CUnattendedUI ui;
        CViewIOCFPOverlay view(&fake, ui);
        view.InitialUpdate();
        fake.FileOpened();
        CEvtNewWell well;
        well.m_Well = 5;
        well.m_Label = "B3";
        view.OnNotify(well);
        for (int r = 0; r < 2; ++r) {
            // Sample j at j x 0.1 ms: j uV in recording 0, 10 j uV in recording 1.
            const double factor = r == 0 ? 1e-6 : 1e-5;
            view.OnNotify(MakeAverage(r, 100, 0, samples[r], [&](int j) { return j * factor; }));
        }
        QString expected = "Compound = Compound 1\nDate = 2026-12-15\nTask = Series\nWell = B3\n\n";
        expected += QString("Time [ms]").leftJustified(20) + "\t" + QString::fromLatin1("FP[\xB5V] ") +
                    QString("0pM").leftJustified(13) + "\t" + QString::fromLatin1("FP[\xB5V] ") +
                    QString("1nM").leftJustified(13) + "\t\n";
        for (const QString& row : rows)
            expected += row + "\n";
        const std::string table = view.FormatAscii(0);
        QCOMPARE(QString::fromLatin1(table.data(), static_cast<qsizetype>(table.size())), expected);
        // The "u" of the unit is one byte of the program's character set.
        QVERIFY(table.find("FP[\xB5V] 0pM") != std::string::npos);
    }

    void overlayOfTheSelectedWell()
    {
        QTemporaryDir folder(TestTmp() + "/plate-XXXXXX");
        QVERIFY(folder.isValid());
        PlateBench b;
        CViewIOCFPOverlay view(&b.control, b.ui);
        view.resize(600, 400);
        view.InitialUpdate();
        QCOMPARE(view.GetPlotCount(), 1);
        QCOMPARE(view.GetMaximised(), 0);
        QVERIFY(view.GetToolbar() && !view.GetToolbar()->isHidden());
        QCOMPARE(view.GetPlot(0)->GetCaption(), std::string());
        // Events before a file is open find no channel.
        view.OnNotify(MakeAverage(0, 100, 0, 10, [](int) { return 1.0; }));
        QCOMPARE(view.GetPlot(0)->GetChannelCount(), 0);

        QVERIFY(b.Open(folder.path().toStdString(), "0pM 1nM 10nM 100nM 1\xB5M"));
        const CIOCompPlot* plot = view.GetPlot(0);
        const char* names[5] = {"0pM", "1nM", "10nM", "100nM", "1\xB5M"};
        QCOMPARE(plot->GetChannelCount(), 5);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(plot->GetChannelName(i), std::string(names[i]));
            const CRgb rgb = CPropUI::GetChannelColor(i);
            QCOMPARE(plot->GetChannelColor(i), QColor(rgb.r, rgb.g, rgb.b));
        }
        QVERIFY(plot->GetChannelColor(0) != plot->GetChannelColor(1));
        QCOMPARE(plot->GetYMin(), -20.0);
        QCOMPARE(plot->GetYSpan(), 40.0);

        b.Analyse();
        QCOMPARE(b.control.GetAnalysisError(), std::string());
        const CResults results = b.control.CopyResults();
        const int well = b.Well();
        // The time axis follows the averaging window of the analysis (50 ms
        // before the peak, 900 ms in all), not the one the file was opened with.
        QCOMPARE(plot->GetXMin(), -50.0);
        QCOMPARE(plot->GetXSpan(), 900.0);
        QCOMPARE(plot->GetCaption(), b.control.GetRecord<CPropRecordPlate>()->GetWellLabel(well));
        for (int r = 0; r < 5; ++r) {
            const CResultsWell* w = results.GetWellResults(b.Task(), r, well);
            QVERIFY(w && w->AverageExist());
            QCOMPARE(plot->GetPointCount(r), static_cast<int>(w->Average.size()) - 1);
            const int last = static_cast<int>(w->Average.size()) - 1;
            QVERIFY(qFuzzyCompare(plot->GetY(r, last - 1), w->Average[last] * 1e6));
            QVERIFY(qFuzzyCompare(plot->GetX(r, 0) + 1e3,
                                  (w->AverageTick - w->AveragePreFPfastTime) / 1000.0 + 1e3));
        }
        // An analysis asked for empties the channels; the channels stay.
        CEvtTaskSwitch requested;
        requested.m_Step = StepAverage;
        requested.m_State = StateOpen;
        view.OnNotify(requested);
        QCOMPARE(plot->GetChannelCount(), 5);
        QCOMPARE(plot->GetPointCount(2), 0);
        QVERIFY(b.ui.Messages.empty());
    }
};

CORVANE_QTEST_MAIN(TestViewFPOverlay)
#include "test_view_fp_overlay.moc"
