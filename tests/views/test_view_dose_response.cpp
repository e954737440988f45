// The dose-response views on a real controller: a synthetic plate is opened and
// analysed, the controller's events reach the three views through the GUI
// event sink, and each view must show exactly the normalised means and
// deviations of its response type, the control dose left out; plus the rules
// of the view's own ASCII table.
#include <QFile>
#include <QTemporaryDir>

#include "CCorvaneControl.h"
#include "CGuiEventSink.h"
#include "CIOCompPlot.h"
#include "CNotifyEvent.h"
#include "CResults.h"
#include "CSynthFiles.h"
#include "CSynthOptions.h"
#include "CViewIOCDoseResponse.h"
#include "QtTestMain.h"

namespace {

// Records the last save request and every message, and answers each save dialog with SavePath. The
// wait cursor calls do nothing.
class QuietUI : public CUserInterface
{
public:
    std::string ChooseFileToOpen(const std::string&) override { return {}; }
    std::string ChooseFileToSave(const SaveRequest& request) override
    {
        LastSave = request;
        return SavePath;
    }
    void ShowMessage(const std::string& text) override { Messages.push_back(text); }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    std::vector<std::string> Messages;
    std::string SavePath;
    SaveRequest LastSave;
};

CControlOptions Options()
{
    CControlOptions options;
    options.ProgramVersion = "0.1.0.0";
    options.Playback = false;
    return options;
}

// The three views of the program, each built as the frame builds it.
struct Views
{
    // The members are built in declaration order, Na, Slope then QT. Each one is sized,
    // initialised and only then given its response type.
    Views(CPvSubject* subject, CUserInterface& ui) : Na(subject, ui), Slope(subject, ui), QT(subject, ui)
    {
        CViewIOCDoseResponse* all[3] = {&Na, &Slope, &QT};
        const int types[3] = {ResponseNaAmplitude, ResponseNaSlope, ResponseQTInterval};
        for (int i = 0; i < 3; ++i) {
            all[i]->resize(640, 420);
            all[i]->InitialUpdate();
            all[i]->SetResponseType(types[i]);
        }
    }
    // Any type other than the two Na types maps to the QT view.
    CViewIOCDoseResponse& Of(int type)
    {
        return type == ResponseNaAmplitude ? Na : type == ResponseNaSlope ? Slope : QT;
    }
    CViewIOCDoseResponse Na;
    CViewIOCDoseResponse Slope;
    CViewIOCDoseResponse QT;
};

// Reads plot 0, so it must not be called on a view without a plot; the bare view test checks
// GetPlotCount instead.
int Points(const CViewIOCDoseResponse& view)
{
    return view.GetPlot(0)->GetPointCount(view.GetMainChannel(0));
}

// Doses are given in pM: the tests expect 1000 to be drawn at 1e-9 mol.
std::shared_ptr<CEvtResponseDose> Response(int type, std::vector<uint64_t> doses, std::vector<double> means,
                                           std::vector<double> sds)
{
    auto event = std::make_shared<CEvtResponseDose>();
    event->m_ResponseType = type;
    event->m_Doses = std::move(doses);
    event->m_Means = std::move(means);
    event->m_SDs = std::move(sds);
    return event;
}

// Falls back to the system temp folder when the test variable is unset. Pictures written there are
// not removed.
QString Tmp()
{
    const QByteArray dir = qgetenv("CORVANE_TEST_TMP");
    return dir.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(dir);
}

} // namespace

class TestViewDoseResponse : public QObject
{
    Q_OBJECT

private slots:
    void eachViewShowsItsCurveOfTheAnalysedPlate()
    {
        // QTemporaryDir replaces the XXXXXX with random characters, so parallel runs do not
        // collide.
        QTemporaryDir folder(Tmp() + "/plate-XXXXXX");
        QVERIFY(folder.isValid());
        CSynthOptions options;
        options.outDir = folder.path().toStdString();
        options.name = "curve";
        options.wells = 6;
        options.doses = "0pM 1nM 10nM 100nM";
        options.recordingTimeUs = 8'000'000;
        // A fixed seed makes the synthetic plate the same on every run.
        options.seed = 11;
        CSynthFiles files(options);
        files.Write();

        QuietUI ui;
        CCorvaneControl* controlPointer = nullptr;
        // The sink is created before the controller exists, so it checks the pointer and drops any
        // event delivered while it is still null. Because the sink is declared first, it is
        // destroyed after the controller.
        CGuiEventSink sink([&controlPointer](const CNotifyEvent& event) {
            if (controlPointer)
                controlPointer->DeliverToObservers(event);
        });
        CCorvaneControl control(ui, Options());
        controlPointer = &control;
        // The sink is set only after controlPointer points at the controller.
        control.SetEventSink(&sink);
        Views views(&control, ui);

        // Before any analysis: the settings' window, titles with units, a log dose axis.
        for (int type : {ResponseNaAmplitude, ResponseNaSlope, ResponseQTInterval}) {
            const CIOCompPlot* plot = views.Of(type).GetPlot(0);
            QCOMPARE(views.Of(type).GetResponseType(), type);
            QCOMPARE(views.Of(type).GetPlotCount(), 1);
            QVERIFY(plot->IsLogDoseAxis());
            QCOMPARE(plot->GetXTitle(), std::string("Dose [mol]"));
            QVERIFY(qFuzzyCompare(plot->GetXMin(), 1e-10));
            QVERIFY(qFuzzyCompare(plot->GetXMin() + plot->GetXSpan(), 1e-4));
            QCOMPARE(plot->GetYMin(), 50.0);
            QCOMPARE(plot->GetYSpan(), 100.0);
            QCOMPARE(plot->GetChannelName(views.Of(type).GetMainChannel(0)), std::string("norm Mean"));
        }
        QCOMPARE(views.Na.GetPlot(0)->GetYTitle(), std::string("norm Na-Amp"));
        QCOMPARE(views.Slope.GetPlot(0)->GetYTitle(), std::string("norm Na-Slope"));
        QCOMPARE(views.QT.GetPlot(0)->GetYTitle(), std::string("norm QT-Interval"));

        QVERIFY(control.OpenRawDataFile(files.RawDataPath()));
        CPropAnalyzer analyzer = *control.GetRecord<CPropAnalyzer>();
        analyzer.SetPreFPfastTime(50000);
        analyzer.SetFPAverageTime(900000);
        control.SetProperty(analyzer);
        CPropAnalyzerControl request = *control.GetRecord<CPropAnalyzerControl>();
        // Setting StepAverage to StateOpen is the request that starts the analysis of the opened
        // file.
        request.SetStepState(StepAverage, StateOpen);
        control.SetProperty(request);
        control.WaitForAnalysis();
        // Flush comes after WaitForAnalysis, and the check below still allows up to 10 s for the
        // points to appear.
        sink.Flush();
        QCOMPARE(control.GetAnalysisError(), std::string());

        const CResults results = control.CopyResults();
        const enTask task = StringToTask(control.GetRecord<CPropAnalyzerControl>()->m_CurrentTask);
        const int recordings = results.GetRecordingCount(task);
        // One recording per dose: the four doses written to the plate.
        QCOMPARE(recordings, 4);
        // The plate's doses in mol, as written to the generator above.
        const double doseMol[4] = {0.0, 1e-9, 1e-8, 1e-7};
        for (int type : {ResponseNaAmplitude, ResponseNaSlope, ResponseQTInterval}) {
            const CViewIOCDoseResponse& view = views.Of(type);
            std::vector<int> drawn;
            // The loop starts at 1 because recording 0 is the 0pM control, which the views leave
            // out.
            for (int r = 1; r < recordings; ++r) {
                if (results.GetRecording(task, r)->ResultsExist(static_cast<enResponseType>(type)))
                    drawn.push_back(r);
            }
            QVERIFY2(drawn.size() == 3, "every dose of a clean plate has a response");
            QTRY_COMPARE_WITH_TIMEOUT(Points(view), static_cast<int>(drawn.size()), 10000);
            const CIOCompPlot* plot = view.GetPlot(0);
            const int channel = view.GetMainChannel(0);
            // The partner channel holds the error bars of the main channel.
            const int partner = plot->GetPartner(channel);
            QVERIFY(partner >= 0);
            for (size_t i = 0; i < drawn.size(); ++i) {
                const CResponseMean& mean = results.GetRecording(task, drawn[i])
                                                ->NormalizedResponses.at(static_cast<enResponseType>(type));
                const int p = static_cast<int>(i);
                QVERIFY(qFuzzyCompare(plot->GetX(channel, p), doseMol[drawn[i]]));
                QCOMPARE(plot->GetY(channel, p), mean.normMean);
                // qFuzzyCompare fails when a value is 0, so 1 is added to both sides. Upper bar
                // minus mean must equal the standard deviation, even when that deviation is 0.
                QVERIFY(qFuzzyCompare(plot->GetErrorUpper(partner, p) - mean.normMean + 1.0,
                                      mean.normStdDev + 1.0));
                QVERIFY2(mean.normMean > 20 && mean.normMean < 500, "a plausible normalised response");
            }
        }

        // A picture for a look.
        views.QT.show();
        views.QT.GetPlot(0)->SaveAsPng((Tmp() + "/dose_response_qt.png").toStdString());
        QVERIFY(views.QT.grab().save(Tmp() + "/dose_response_qt_view.png"));
        views.Na.GetPlot(0)->SaveAsPng((Tmp() + "/dose_response_na.png").toStdString());

        // A new analysis request empties all three curves at once.
        CEvtTaskSwitch requested;
        requested.m_Step = StepAverage;
        requested.m_State = StateOpen;
        control.DeliverToObservers(requested);
        QCOMPARE(Points(views.Na), 0);
        QCOMPARE(Points(views.Slope), 0);
        QCOMPARE(Points(views.QT), 0);
        QVERIFY(ui.Messages.empty());
    }

    void eventsReachOnlyTheirViewAndBadListsDoNoHarm()
    {
        QuietUI ui;
        CCorvaneControl control(ui, Options());
        Views views(&control, ui);
        // A view without its plot ignores the curve.
        CViewIOCDoseResponse bare(&control, ui);
        bare.InitialUpdate();
        bare.OnNotify(*Response(ResponseQTInterval, {1000}, {90}, {1}));
        QCOMPARE(bare.GetPlotCount(), 0);

        // Dose 0 is the control and is dropped, leaving 2 points; the last one has y = 120.
        views.QT.OnNotify(*Response(ResponseQTInterval, {0, 1000, 10000}, {100, 110, 120}, {0, 2, 3}));
        QCOMPARE(Points(views.QT), 2);
        // A curve of another response type changes neither the QT view nor the Na view.
        views.QT.OnNotify(*Response(ResponseNaSlope, {1000}, {70}, {5}));
        views.Na.OnNotify(*Response(ResponseNaSlope, {1000}, {70}, {5}));
        QCOMPARE(Points(views.QT), 2);
        QCOMPARE(Points(views.Na), 0);
        QCOMPARE(views.QT.GetPlot(0)->GetY(views.QT.GetMainChannel(0), 1), 120.0);

        // Steps other than a requested average keep the curve.
        for (auto [step, state] :
             {std::pair{StepAverage, StateStart}, std::pair{StepDetect, StateOpen},
              std::pair{StepAnalyze, StateOpen}, std::pair{StepOpenFile, StateRecording}}) {
            CEvtTaskSwitch other;
            other.m_Step = step;
            other.m_State = state;
            views.QT.OnNotify(other);
            QCOMPARE(Points(views.QT), 2);
        }

        struct Case
        {
            const char* name;
            std::vector<uint64_t> doses;
            std::vector<double> means;
            std::vector<double> sds;
            std::vector<double> xs; // expected doses drawn, mol
        };
        // The number of points follows the shortest of the three lists, minus any 0 doses. For
        // example doses 3, means 2 and sds 1 give one point at 1e-9 mol. A control between doses
        // is dropped while the others keep their order, and UINT64_MAX pM converts to about 1.8e7
        // mol.
        const Case cases[] = {
            {"empty lists", {}, {}, {}, {}},
            {"only the control", {0}, {100}, {0}, {}},
            {"control between doses", {1000, 0, 1000000}, {90, 100, 80}, {1, 0, 2}, {1e-9, 1e-6}},
            {"lists of different lengths", {1000, 10000, 100000}, {90, 80}, {1}, {1e-9}},
            {"the largest dose", {UINT64_MAX}, {50}, {1}, {18446744073709551615.0 * 1e-12}},
        };
        for (const Case& c : cases) {
            views.Slope.OnNotify(*Response(ResponseNaSlope, c.doses, c.means, c.sds));
            const CIOCompPlot* plot = views.Slope.GetPlot(0);
            const int channel = views.Slope.GetMainChannel(0);
            QVERIFY2(Points(views.Slope) == static_cast<int>(c.xs.size()), c.name);
            for (size_t i = 0; i < c.xs.size(); ++i)
                QVERIFY2(qFuzzyCompare(plot->GetX(channel, static_cast<int>(i)), c.xs[i]), c.name);
        }
    }

    void exportWritesPaddedRowsWithTheSingleBytePlusMinus()
    {
        QuietUI ui;
        CCorvaneControl control(ui, Options());
        Views views(&control, ui);
        struct Row
        {
            uint64_t dosePm;
            double mean;
            double sd;
            const char* line;
        };
        // Each row has the dose in mol with 12 decimals, the mean with 3, and the deviation after
        // the single-byte plus-minus, also with 3. Every field is padded to 20. For example
        // 123.4567 rounds to 123.457, 12.3444 to 12.344, and 100000000000 pM is 0.1 mol.
        const Row rows[] = {
            {1000, 100.0, 0.0,
             "0.000000001000      \t100.000             \t\xB1"
             "0.000               \n"},
            {10000, 80.5, 4.25,
             "0.000000010000      \t80.500              \t\xB1"
             "4.250               \n"},
            {2500000, 123.4567, 12.3444,
             "0.000002500000      \t123.457             \t\xB1"
             "12.344              \n"},
            {100000000000, 61.0, 0.125,
             "0.100000000000      \t61.000              \t\xB1"
             "0.125               \n"},
        };
        // The lists start with the 0 dose control, which the export leaves out, so only the four
        // rows appear.
        std::vector<uint64_t> doses{0};
        std::vector<double> means{100.0};
        std::vector<double> sds{0.0};
        std::string expectedRows;
        for (const Row& row : rows) {
            doses.push_back(row.dosePm);
            means.push_back(row.mean);
            sds.push_back(row.sd);
            expectedRows += row.line;
        }
        views.QT.OnNotify(*Response(ResponseQTInterval, doses, means, sds));
        views.QT.GetPlot(0)->SaveAsPng((Tmp() + "/dose_response_bars.png").toStdString());

        // A fresh controller gives "Compound" as the compound, an empty date and the task
        // "Series". There are three header lines and no blank line before the padded titles.
        const std::string header = "Compound = Compound\nDate = \nTask = Series\n"
                                   "Dose [mol]          \tnorm QT-Interval    \tStdDev              \n";
        // FormatAscii gives the same text the export command writes to the file below.
        QCOMPARE(views.QT.FormatAscii(0), header + expectedRows);

        // Through the toolbar command into a file: one byte for the plus-minus sign.
        QTemporaryDir folder(Tmp() + "/export-XXXXXX");
        QVERIFY(folder.isValid());
        ui.SavePath = (folder.path() + "/curve.txt").toStdString();
        views.QT.RunCommand(CViewIOC::kExportAscii);
        QCOMPARE(ui.LastSave.DefaultExtension, std::string("txt"));
        QCOMPARE(ui.LastSave.Filter, std::string("ASCII Export (*.txt)|*.txt|All Files (*.*)|*.*||"));
        QFile file(folder.path() + "/curve.txt");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        QCOMPARE(written.toStdString(), header + expectedRows);
        // The file has exactly one plus-minus byte per row.
        QCOMPARE(written.count('\xB1'), 4);
        QVERIFY(!written.contains('\xC2'));

        // No points: the header and the title line only.
        views.Na.OnNotify(*Response(ResponseNaAmplitude, {0}, {100}, {0}));
        QCOMPARE(views.Na.FormatAscii(0), std::string("Compound = Compound\nDate = \nTask = Series\n"
                                                      "Dose [mol]          \tnorm Na-Amp         \t"
                                                      "StdDev              \n"));
    }

    // A strong effect widens the standard 50 to 150 % window in steps of 10 %
    // so that no point or error bar falls off the plot; a later curve inside
    // it gets the standard window back.
    void yWindowHoldsEveryPoint_data()
    {
        QTest::addColumn<QList<double>>("means");
        QTest::addColumn<QList<double>>("sds");
        QTest::addColumn<double>("bottom");
        QTest::addColumn<double>("top");
        // The control at 100 with deviation 0 is always part of the curve. Each bound moves
        // outward to a multiple of 10 beyond the lowest mean minus deviation or the highest mean
        // plus deviation. For example 31 − 2.5 = 28.5 gives 20, 55 − 6 = 49 gives 40, and 163 + 1
        // = 164 gives 170.
        QTest::newRow("inside") << QList<double>{100, 80.5} << QList<double>{0, 4.25} << 50.0 << 150.0;
        QTest::newRow("a block to 31 %") << QList<double>{98, 31} << QList<double>{1, 2.5} << 20.0 << 150.0;
        QTest::newRow("error bar below") << QList<double>{100, 55} << QList<double>{0, 6} << 40.0 << 150.0;
        QTest::newRow("a prolongation to 163 %")
            << QList<double>{120, 163} << QList<double>{3, 1} << 50.0 << 170.0;
        QTest::newRow("both ways") << QList<double>{-12, 251} << QList<double>{0, 0} << -20.0 << 260.0;
        // A NaN mean and an infinite deviation are skipped, so the window stays 50 to 150.
        QTest::newRow("not a number ignored")
            << QList<double>{qQNaN(), 90} << QList<double>{0, qInf()} << 50.0 << 150.0;
    }
    void yWindowHoldsEveryPoint()
    {
        QFETCH(QList<double>, means);
        QFETCH(QList<double>, sds);
        QFETCH(double, bottom);
        QFETCH(double, top);
        QuietUI ui;
        CCorvaneControl control(ui, Options());
        Views views(&control, ui);
        views.Na.OnNotify(
            *Response(ResponseNaAmplitude, {0, 1000, 10000}, {100, means[0], means[1]}, {0, sds[0], sds[1]}));
        const CIOCompPlot* plot = views.Na.GetPlot(0);
        QCOMPARE(plot->GetYMin(), bottom);
        QCOMPARE(plot->GetYMin() + plot->GetYSpan(), top);
        // A curve that fits inside 50 to 150 puts the standard window back.
        views.Na.OnNotify(*Response(ResponseNaAmplitude, {0, 1000}, {100, 90}, {0, 1}));
        QCOMPARE(plot->GetYMin(), 50.0);
        QCOMPARE(plot->GetYSpan(), 100.0);
        // The other views and the controller's settings keep the standard window.
        QCOMPARE(views.QT.GetPlot(0)->GetYSpan(), 100.0);
        // The widening applies only to the view's plot; the controller's UI settings keep the span
        // of 100.
        QCOMPARE(control.GetRecord<CPropUIResults>()->FindUI(ResponseNaAmplitude)->m_YSpan, 100.0);
    }
};

CORVANE_QTEST_MAIN(TestViewDoseResponse)
#include "test_view_dose_response.moc"
