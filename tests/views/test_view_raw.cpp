// The "Raw Data" page on a real controller: a synthetic plate is opened and
// played back through the GUI event sink into the raw trace view, and analysed
// into the beat-interval view. What the plots hold is checked against the
// generator's signal and beat times and the controller's results; the scroll
// group, the window-length list and the status icons against hand-picked
// figures.
#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QToolBar>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>

#include "CCorvaneControl.h"
#include "CGuiEventSink.h"
#include "CIOCompPlot.h"
#include "CNotifyEvent.h"
#include "CResults.h"
#include "CSynthFiles.h"
#include "CSynthOptions.h"
#include "CUnattendedUI.h"
#include "CViewIOCHeartBeat.h"
#include "CViewIOCRaw.h"
#include "QtTestMain.h"

namespace {

QString Tmp()
{
    const QByteArray dir = qgetenv("CORVANE_TEST_TMP");
    return dir.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(dir);
}

// A controller with the two views of the page, events through the sink.
struct Bench
{
    explicit Bench(bool playback)
        : sink([this](const CNotifyEvent& event) { control.DeliverToObservers(event); }),
          control(ui, Options(playback)), raw(&control, ui), beats(&control, ui)
    {
        control.SetEventSink(&sink);
        raw.resize(700, 600);
        raw.InitialUpdate();
        beats.resize(500, 600);
        beats.InitialUpdate();
    }
    static CControlOptions Options(bool playback)
    {
        CControlOptions options;
        options.ProgramVersion = "0.1.0.0";
        options.Playback = playback;
        return options;
    }
    static CSynthOptions Plate(const std::string& dir, const std::string& name, const std::string& doses)
    {
        CSynthOptions options;
        options.outDir = dir;
        options.name = name;
        options.wells = 4;
        options.doses = doses;
        options.recordingTimeUs = 8'000'000;
        options.seed = 11;
        return options;
    }
    bool Open(const CSynthOptions& options)
    {
        files = std::make_unique<CSynthFiles>(options);
        files->Write();
        const bool opened = control.OpenRawDataFile(files->RawDataPath());
        sink.Flush();
        return opened;
    }
    // Waits for the playback thread to end, then hands over what it raised.
    bool WaitForPlayback()
    {
        QElapsedTimer timer;
        timer.start();
        while (control.GetStepState(StepPlayback) != StateEnabled) {
            if (timer.elapsed() > 60000)
                return false;
            QTest::qWait(20);
        }
        sink.Flush();
        return true;
    }
    void Analyse()
    {
        CPropAnalyzerControl request = *control.GetRecord<CPropAnalyzerControl>();
        request.SetStepState(StepAverage, StateOpen);
        control.SetProperty(request);
        // The event loop turns meanwhile, as in the program: the sink makes a
        // worker wait while the GUI thread has not taken its data.
        auto done = std::async(std::launch::async, [this] { control.WaitForAnalysis(); });
        while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QTest::qWait(10);
        sink.Flush();
    }
    void SelectWell(int well)
    {
        CPropAnalyzerControl request = *control.GetRecord<CPropAnalyzerControl>();
        request.m_SelectedWell = well;
        control.SetProperty(request);
        sink.Flush();
    }
    enTask Task() const { return StringToTask(control.GetRecord<CPropAnalyzerControl>()->m_CurrentTask); }
    int Well() const { return control.GetRecord<CPropAnalyzerControl>()->m_SelectedWell; }
    const CSynthWell& SynthWell(int wellID) const
    {
        for (size_t i = 0; i < files->Plate().WellCount(); ++i) {
            if (files->Plate().Well(i).Params().wellID == wellID)
                return files->Plate().Well(i);
        }
        throw std::logic_error("no such well on the plate");
    }

    CUnattendedUI ui;
    CGuiEventSink sink;
    CCorvaneControl control;
    CViewIOCRaw raw;
    CViewIOCHeartBeat beats;
    std::unique_ptr<CSynthFiles> files;
};

double ParseMean(const std::string& info)
{
    // "Mean = 0.812 s"
    if (info.rfind("Mean = ", 0) != 0 || info.size() < 10 || info.substr(info.size() - 2) != " s")
        return -1.0;
    // The text has a decimal point whatever the locale.
    double value = -1.0;
    const std::string number = info.substr(7, info.size() - 9);
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    return result.ec == std::errc() && result.ptr == number.data() + number.size() ? value : -1.0;
}

} // namespace

class TestViewRaw : public QObject
{
    Q_OBJECT

private slots:
    void streamedTracesMatchTheGenerator()
    {
        QTemporaryDir folder(Tmp() + "/plate-XXXXXX");
        QVERIFY(folder.isValid());
        Bench b(true);
        // Before any file: the standard window in the list, no plots.
        QComboBox* list = b.raw.GetSelectionOne();
        QVERIFY(list);
        QCOMPARE(list->count(), 10);
        QCOMPARE(list->itemText(0), QString("1 s"));
        QCOMPARE(list->itemText(9), QString("30 min"));
        QCOMPARE(CViewIOC::GetSelectedText(list), std::string("10 s"));
        QCOMPARE(b.raw.GetPlotCount(), 0);
        QVERIFY(b.raw.GetToolbar() && b.raw.GetToolbar()->isHidden());

        QVERIFY(b.Open(Bench::Plate(folder.path().toStdString(), "raw", "0pM 1nM 10nM")));
        QVERIFY(b.WaitForPlayback());
        QVERIFY(b.ui.Messages.empty());

        const CPropRecording& recording = b.files->Recording();
        QCOMPARE(b.raw.GetADZero(), recording.GetADZero());
        QCOMPARE(b.raw.GetVoltPerADStep(), recording.GetVoltPerADStep());
        QCOMPARE(b.raw.GetPlotCount(), 3);
        const CSynthWell& well = b.SynthWell(b.Well());
        const CSynthQuantizer quantizer = b.files->Quantizer();
        const double step = recording.GetVoltPerADStep();
        const char* captions[3] = {"0pM", "1nM", "10nM"};
        double lowest = std::numeric_limits<double>::max();
        double highest = std::numeric_limits<double>::lowest();
        for (int r = 0; r < 3; ++r) {
            const CIOCompPlot* plot = b.raw.GetPlot(r);
            QCOMPARE(plot->GetCaption(), std::string(captions[r]));
            QCOMPARE(plot->GetXTitle(), std::string("Time [s]"));
            QCOMPARE(plot->GetYTitle(), std::string("FP [\xB5V]"));
            QCOMPARE(plot->GetChannelName(0), std::string("FP"));
            // 8 s at 10 kHz, sample k at k x 100 us.
            QCOMPARE(plot->GetPointCount(0), 80000);
            QCOMPARE(plot->GetX(0, 0), 0.0);
            QCOMPARE(plot->GetX(0, 12345), 1.2345);
            QCOMPARE(plot->GetX(0, 79999), 7.9999);
            // The generator's signal, digitised as the file holds it.
            std::vector<double> volts(80000);
            std::vector<uint16_t> values(80000);
            well.Render(static_cast<size_t>(r), 0, volts.size(), volts.data());
            quantizer.Convert(volts.data(), volts.size(), values.data());
            for (size_t k = 0; k < volts.size(); ++k) {
                const double shown = plot->GetY(0, static_cast<int>(k));
                if (values[k] != 0 && values[k] != recording.GetADMax() && k % 7 == 0)
                    QVERIFY2(std::abs(shown - volts[k] * 1e6) <= 0.5 * step * 1e6 + 1e-9,
                             qPrintable(QString("recording %1 sample %2: %3 uV").arg(r).arg(k).arg(shown)));
                const double v = (static_cast<double>(values[k]) - recording.GetADZero()) * step;
                lowest = std::min(lowest, v);
                highest = std::max(highest, v);
            }
            // The Na peaks are the trace's deepest points.
            const CSynthDoseTruth& truth = well.Truth(static_cast<size_t>(r));
            QVERIFY(!truth.beatTimesUs.empty());
            const int peak = static_cast<int>(truth.beatTimesUs[1] / 100);
            double local = 0;
            for (int k = peak - 2000; k < peak + 2000; ++k)
                local = std::min(local, plot->GetY(0, k));
            const double amplitude = truth.naAmplitudeV * 1e6;
            QVERIFY(plot->GetY(0, peak) - local < 0.2 * amplitude);
            // Every beat's Na fall is there in full.
            for (int64_t beat : truth.beatTimesUs) {
                const int k = static_cast<int>(beat / 100);
                if (k < 20 || k >= 80000)
                    continue;
                QVERIFY2(plot->GetY(0, k - 20) - plot->GetY(0, k) > 0.8 * amplitude,
                         qPrintable(QString("beat at %1 us: %2 uV down, expected %3")
                                        .arg(beat)
                                        .arg(plot->GetY(0, k - 20) - plot->GetY(0, k))
                                        .arg(amplitude)));
            }
        }

        // At the end of the stream every plot shows the whole trace of all recordings.
        const auto settings = b.control.GetRecord<CPropUIRaw>();
        QVERIFY(std::abs(settings->m_YMin - lowest) < 1e-12);
        QVERIFY(std::abs(settings->m_YMin + settings->m_YSpan - highest) < 1e-12);
        for (int r = 0; r < 3; ++r) {
            QVERIFY(std::abs(b.raw.GetPlot(r)->GetYMin() - lowest * 1e6) < 1e-6);
            QVERIFY(std::abs(b.raw.GetPlot(r)->GetYSpan() - (highest - lowest) * 1e6) < 1e-6);
            // The standard window: 0 to 10 s.
            QCOMPARE(b.raw.GetPlot(r)->GetXMin(), 0.0);
            QCOMPARE(b.raw.GetPlot(r)->GetXSpan(), 10.0);
        }
        // The recording is shorter than the window: nothing to scroll.
        QCOMPARE(settings->m_RecordingLast, int64_t{8'000'000});
        QCOMPARE(b.raw.GetScrollMinimum(), 0);
        QCOMPARE(b.raw.GetScrollMaximum(), 8);
        QCOMPARE(b.raw.GetScrollBar()->maximum(), 0);
        QCOMPARE(b.raw.GetScrollLabel(0)->text(), QString::fromUtf8("0 \xC2\xB5s"));
        QCOMPARE(b.raw.GetScrollLabel(1)->text(), QString("0 s"));
        QCOMPARE(b.raw.GetScrollLabel(2)->text(), QString("8 s"));

        // Another well: its trace streams in.
        const int other = b.control.GetRecord<CPropAnalyzerControl>()->m_Wells.at(2);
        b.SelectWell(other);
        QCOMPARE(b.Well(), other);
        QVERIFY(b.WaitForPlayback());
        for (int r = 0; r < 3; ++r)
            QCOMPARE(b.raw.GetPlot(r)->GetPointCount(0), 80000);
        std::vector<double> volts(1);
        b.SynthWell(other).Render(1, 40000, 1, volts.data());
        QVERIFY(std::abs(b.raw.GetPlot(1)->GetY(0, 40000) - volts[0] * 1e6) <= 0.5 * step * 1e6 + 1e-9);
        QVERIFY(b.ui.Messages.empty());

        // A new well empties the plots and brings back the y range of +-50 uV.
        QVERIFY(b.raw.GetPlot(0)->GetYSpan() > 200.0);
        CEvtNewWell announced;
        announced.m_Well = other;
        b.raw.OnNotify(announced);
        for (int r = 0; r < 3; ++r) {
            QCOMPARE(b.raw.GetPlot(r)->GetPointCount(0), 0);
            QCOMPARE(b.raw.GetPlot(r)->GetYMin(), -50.0);
            QCOMPARE(b.raw.GetPlot(r)->GetYSpan(), 100.0);
            QCOMPARE(b.raw.GetPlot(r)->GetCaption(), std::string(captions[r]));
        }
        QCOMPARE(b.control.GetRecord<CPropUIRaw>()->m_YMin, -0.00005);
    }

    void statusIconsSetAnalyze()
    {
        QTemporaryDir folder(Tmp() + "/plate-XXXXXX");
        QVERIFY(folder.isValid());
        Bench b(false);
        QVERIFY(b.Open(Bench::Plate(folder.path().toStdString(), "icons", "0pM 1nM 10nM 100nM")));
        QCOMPARE(b.raw.GetPlotCount(), 4);
        const enTask task = b.Task();
        const int well = b.Well();
        const int neighbour = b.control.GetRecord<CPropAnalyzerControl>()->m_Wells.at(1);
        auto analyze = [&](int r, int w) {
            return b.control.GetRecord<CPropAnalyzer>()->GetAnalyze(task, r, w);
        };
        auto iconIncluded = [&](int r) {
            const CIOCompPlot* plot = b.raw.GetPlot(r);
            const bool green = plot->IsAnnotationVisible(plot->GetStatusIcon(true));
            const bool red = plot->IsAnnotationVisible(plot->GetStatusIcon(false));
            return green && !red ? 1 : (!green && red ? 0 : -1);
        };
        for (int r = 0; r < 4; ++r) {
            QVERIFY(analyze(r, well));
            QCOMPARE(iconIncluded(r), 1);
        }

        // The plate's task is a series: a click on an icon is not taken.
        QCOMPARE(task, TaskSeries);
        CIOCompPlot* plot = b.raw.GetPlot(2);
        emit plot->AnnotationClicked(1002, plot->GetStatusIcon(true));
        b.sink.Flush();
        QVERIFY(analyze(2, well));

        struct Step
        {
            int icon;
            bool expected[4];
        };
        const Step steps[] = {
            {2, {true, true, false, true}},    // one recording out
            {2, {true, true, true, true}},     // and back
            {3, {true, true, true, false}},    // another out
            {0, {false, false, false, false}}, // the first icon takes the whole well out
            {1, {false, true, false, false}},  // one back alone
            {0, {true, true, true, true}},     // the first icon brings all back
            {0, {false, false, false, false}},
        };
        for (const Step& step : steps) {
            b.raw.OnStatusIconClicked(step.icon);
            b.control.WaitForAnalysis();
            b.sink.Flush();
            for (int r = 0; r < 4; ++r) {
                QCOMPARE(analyze(r, well), step.expected[r]);
                QCOMPARE(iconIncluded(r), step.expected[r] ? 1 : 0);
                // Only the selected well changes.
                QVERIFY(analyze(r, neighbour));
            }
        }
        // An index without a plot changes nothing.
        b.raw.OnStatusIconClicked(4);
        b.raw.OnStatusIconClicked(-1);
        for (int r = 0; r < 4; ++r)
            QVERIFY(!analyze(r, well));

        // A new well shows its own state.
        b.SelectWell(neighbour);
        for (int r = 0; r < 4; ++r)
            QCOMPARE(iconIncluded(r), 1);
        QVERIFY(b.ui.Messages.empty());
    }

    // The scroll rules, one case a row: the window's left edge after a scroll
    // action, in whole seconds.
    void scrollRules_data()
    {
        QTest::addColumn<int>("recording"); // s
        QTest::addColumn<int>("span");      // s
        QTest::addColumn<int>("start");     // s
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("position"); // what the bar reports
        QTest::addColumn<int>("expected");

        QTest::newRow("line right") << 60 << 10 << 35 << int(CViewIOC::ScrollLineRight) << 35 << 45;
        QTest::newRow("line right stops at end - span")
            << 60 << 10 << 45 << int(CViewIOC::ScrollLineRight) << 45 << 50;
        QTest::newRow("page right at the end stays")
            << 60 << 10 << 50 << int(CViewIOC::ScrollPageRight) << 50 << 50;
        QTest::newRow("page right just fits") << 60 << 10 << 39 << int(CViewIOC::ScrollPageRight) << 39 << 49;
        QTest::newRow("page right one window short")
            << 60 << 30 << 0 << int(CViewIOC::ScrollPageRight) << 0 << 30;
        QTest::newRow("line left") << 60 << 10 << 25 << int(CViewIOC::ScrollLineLeft) << 25 << 15;
        QTest::newRow("page left to the start") << 60 << 10 << 10 << int(CViewIOC::ScrollPageLeft) << 10 << 0;
        QTest::newRow("line left stops at the start")
            << 60 << 10 << 5 << int(CViewIOC::ScrollLineLeft) << 5 << 0;
        QTest::newRow("thumb released") << 60 << 10 << 35 << int(CViewIOC::ScrollThumbPosition) << 20 << 20;
        QTest::newRow("recording shorter than the window")
            << 8 << 10 << 0 << int(CViewIOC::ScrollLineRight) << 0 << 0;
        QTest::newRow("other code") << 60 << 10 << 35 << int(CViewIOC::ScrollOther) << 35 << 35;
    }

    void scrollRules()
    {
        QFETCH(int, recording);
        QFETCH(int, span);
        QFETCH(int, start);
        QFETCH(int, code);
        QFETCH(int, position);
        QFETCH(int, expected);
        QTemporaryDir folder(Tmp() + "/plate-XXXXXX");
        QVERIFY(folder.isValid());
        Bench b(false);
        CSynthOptions options = Bench::Plate(folder.path().toStdString(), "scroll", "0pM 1nM");
        options.wells = 1;
        QVERIFY(b.Open(options));
        QCOMPARE(b.raw.GetPlotCount(), 2);
        // The standard window before anything is scrolled.
        QCOMPARE(b.raw.GetPlot(0)->GetXMin(), 0.0);
        QCOMPARE(b.raw.GetPlot(0)->GetXSpan(), 10.0);
        QCOMPARE(b.raw.GetPlot(0)->GetYMin(), -50.0);
        QCOMPARE(b.raw.GetPlot(0)->GetYSpan(), 100.0);

        CPropUIRaw settings = *b.control.GetRecord<CPropUIRaw>();
        settings.m_RecordingLast = int64_t{recording} * 1'000'000;
        settings.m_WindowPosition = int64_t{start} * 1'000'000;
        settings.SetXRange(settings.m_WindowPosition, settings.m_WindowPosition + int64_t{span} * 1'000'000);
        b.control.SetProperty(settings);
        b.raw.UpdateScrollGroup();
        b.raw.ResetAxes();
        QScrollBar* bar = b.raw.GetScrollBar();
        QCOMPARE(bar->value(), start);
        QCOMPARE(bar->maximum(), std::max(0, recording - span));

        b.raw.OnScroll(code, position, bar);
        QCOMPARE(bar->value(), expected);
        QCOMPARE(b.raw.GetScrollLabel(1)->text(), QString("%1 s").arg(expected));
        for (int r = 0; r < 2; ++r) {
            QCOMPARE(b.raw.GetPlot(r)->GetXMin(), double(expected));
            QCOMPARE(b.raw.GetPlot(r)->GetXSpan(), double(span));
        }
        const auto after = b.control.GetRecord<CPropUIRaw>();
        QCOMPARE(after->m_WindowPosition, int64_t{expected} * 1'000'000);
        QCOMPARE(after->m_XSpan, int64_t{span} * 1'000'000);
        // A reset of the axes keeps the window on show.
        b.raw.ResetAxes();
        QCOMPARE(b.raw.GetPlot(1)->GetXMin(), double(expected));
    }

    void thumbDragAndWindowLength()
    {
        QTemporaryDir folder(Tmp() + "/plate-XXXXXX");
        QVERIFY(folder.isValid());
        Bench b(false);
        CSynthOptions options = Bench::Plate(folder.path().toStdString(), "window", "0pM 1nM");
        options.wells = 1;
        options.recordingTimeUs = 65'000'000;
        QVERIFY(b.Open(options));
        QScrollBar* bar = b.raw.GetScrollBar();
        QCOMPARE(b.raw.GetScrollMaximum(), 65);
        QCOMPARE(bar->maximum(), 55);
        QCOMPARE(b.raw.GetScrollLabel(2)->text(), QString("1 min"));

        // While the thumb is held only the position label follows it.
        bar->setSliderDown(true);
        bar->setSliderPosition(30);
        QCOMPARE(b.raw.GetScrollLabel(1)->text(), QString("30 s"));
        QCOMPARE(b.raw.GetPlot(0)->GetXMin(), 0.0);
        QCOMPARE(b.control.GetRecord<CPropUIRaw>()->m_WindowPosition, int64_t{0});
        // Let go: the window moves there.
        bar->setSliderDown(false);
        QCOMPARE(b.raw.GetPlot(0)->GetXMin(), 30.0);
        QCOMPARE(b.control.GetRecord<CPropUIRaw>()->m_WindowPosition, int64_t{30'000'000});

        // "30 s" from the list: the window keeps its start and widens.
        QComboBox* list = b.raw.GetSelectionOne();
        list->setCurrentIndex(list->findText("30 s"));
        b.raw.OnSelectionOne();
        for (int r = 0; r < 2; ++r) {
            QCOMPARE(b.raw.GetPlot(r)->GetXMin(), 30.0);
            QCOMPARE(b.raw.GetPlot(r)->GetXSpan(), 30.0);
        }
        QCOMPARE(b.control.GetRecord<CPropUIRaw>()->m_XSpan, int64_t{30'000'000});
        QCOMPARE(bar->maximum(), 35);
        // A page right now stops with the window's right edge at 65 s.
        b.raw.OnScroll(CViewIOC::ScrollPageRight, bar->value(), bar);
        QCOMPARE(bar->value(), 35);
        QCOMPARE(b.raw.GetPlot(0)->GetXMin(), 35.0);

        // The real bar: a click into the page area goes through the same rule.
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        QCOMPARE(bar->value(), 5);
        QCOMPARE(b.raw.GetPlot(1)->GetXMin(), 5.0);
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        QCOMPARE(bar->value(), 5);
        QCOMPARE(b.raw.GetPlot(1)->GetXMin(), 5.0);

        // "1 min" near the end: the window starts earlier, so that it ends with the recording.
        b.raw.OnScroll(CViewIOC::ScrollPageRight, bar->value(), bar);
        QCOMPARE(b.raw.GetPlot(1)->GetXMin(), 35.0);
        list->setCurrentIndex(list->findText("1 min"));
        b.raw.OnSelectionOne();
        QCOMPARE(b.raw.GetPlot(1)->GetXMin(), 5.0);
        QCOMPARE(b.raw.GetPlot(1)->GetXSpan(), 60.0);
        QCOMPARE(bar->maximum(), 5);
        QCOMPARE(bar->value(), 5);
        QCOMPARE(b.control.GetRecord<CPropUIRaw>()->m_WindowPosition, int64_t{5'000'000});
        // "30 min" on a recording of 65 s: from its start.
        list->setCurrentIndex(list->findText("30 min"));
        b.raw.OnSelectionOne();
        QCOMPARE(b.raw.GetPlot(1)->GetXMin(), 0.0);
        QCOMPARE(b.raw.GetPlot(1)->GetXSpan(), 1800.0);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(b.raw.GetScrollLabel(1)->text(), QString("0 s"));

        // Clicking a plot maximises it in the window on show.
        b.raw.OnPlotActivated(1001);
        QCOMPARE(b.raw.GetMaximised(), 1);
        QCOMPARE(b.raw.GetPlot(1)->GetXMin(), 0.0);
        QCOMPARE(b.raw.GetPlot(1)->GetXSpan(), 1800.0);
        QVERIFY(b.raw.GetPlot(1)->AreXLabelsShown());
    }

    void beatIntervalsOfTheSelectedWell()
    {
        QTemporaryDir folder(Tmp() + "/plate-XXXXXX");
        QVERIFY(folder.isValid());
        Bench b(false);
        QVERIFY(b.Open(Bench::Plate(folder.path().toStdString(), "beats", "0pM 1nM 10nM")));
        QCOMPARE(b.beats.GetPlotCount(), 3);
        for (int r = 0; r < 3; ++r) {
            const CIOCompPlot* plot = b.beats.GetPlot(r);
            QCOMPARE(plot->GetChannelName(0), std::string("HB"));
            QCOMPARE(plot->GetXTitle(), std::string("Time [s]"));
            QCOMPARE(plot->GetYTitle(), std::string("ISI [s]"));
            QCOMPARE(plot->GetStatusIcon(true), -1);
            // x over the whole recording of 8 s.
            QCOMPARE(plot->GetXMin(), 0.0);
            QCOMPARE(plot->GetXSpan(), 8.0);
        }
        QCOMPARE(b.beats.GetPlot(1)->GetCaption(), std::string("1nM"));

        b.Analyse();
        QCOMPARE(b.control.GetAnalysisError(), std::string());
        const enTask task = b.Task();
        const CResults results = b.control.CopyResults();
        auto check = [&](int wellID, bool replayed, double& top) {
            const CSynthWell& well = b.SynthWell(wellID);
            double largestMean = 0;
            double largestIsi = 0;
            for (int r = 0; r < 3; ++r) {
                const CResultsWell* w = results.GetWellResults(task, r, wellID);
                QVERIFY(w);
                const std::vector<int64_t>& times = w->FPfastDetectionTimes;
                const CIOCompPlot* plot = b.beats.GetPlot(r);
                QCOMPARE(plot->GetPointCount(0), static_cast<int>(times.size()) - 1);
                for (size_t i = 1; i < times.size(); ++i) {
                    QCOMPARE(plot->GetX(0, static_cast<int>(i - 1)), static_cast<double>(times[i]) * 1e-6);
                    QCOMPARE(plot->GetY(0, static_cast<int>(i - 1)),
                             static_cast<double>(times[i] - times[i - 1]) * 1e-6);
                    largestIsi = std::max(largestIsi, static_cast<double>(times[i] - times[i - 1]));
                }
                // Every interval and the mean shown agree with the generator's
                // beats that were detected.
                const std::vector<int64_t>& beats = well.Truth(static_cast<size_t>(r)).beatTimesUs;
                QVERIFY(times.size() >= 3);
                auto nearest = [&](int64_t t) {
                    const auto at = std::min_element(beats.begin(), beats.end(), [t](int64_t a, int64_t c) {
                        return std::abs(a - t) < std::abs(c - t);
                    });
                    return *at;
                };
                for (size_t i = 1; i < times.size(); ++i) {
                    QVERIFY(std::abs(nearest(times[i]) - times[i]) < 20000);
                    const double truth =
                        static_cast<double>(nearest(times[i]) - nearest(times[i - 1])) * 1e-6;
                    QVERIFY(std::abs(plot->GetY(0, static_cast<int>(i - 1)) - truth) < 0.001);
                }
                const double truthMean = static_cast<double>(nearest(times.back()) - nearest(times.front())) /
                                         static_cast<double>(times.size() - 1) * 1e-6;
                const double shown = ParseMean(plot->GetInfoText());
                QVERIFY2(std::abs(shown - truthMean) < 0.001,
                         qPrintable(QString::fromStdString(plot->GetInfoText()) +
                                    QString(" against %1 s").arg(truthMean)));
                largestMean = std::max(largestMean, shown);
            }
            // The y axes reach 1.5 x the largest mean interval reported.
            const CIOCompPlot* plot = b.beats.GetPlot(0);
            QCOMPARE(plot->GetYMin(), 0.0);
            top = plot->GetYSpan();
            if (replayed) {
                // Replayed intervals all carry the recording's final mean.
                QVERIFY2(std::abs(top - 1.5 * largestMean) < 0.0016,
                         qPrintable(QString("top %1, largest mean %2").arg(top).arg(largestMean)));
            } else {
                // During the analysis the running means grew the axes on the way.
                QVERIFY(top >= 1.5 * largestMean - 0.0016);
                QVERIFY(top <= 1.5 * largestIsi * 1e-6 + 1e-9);
            }
            for (int r = 1; r < 3; ++r)
                QCOMPARE(b.beats.GetPlot(r)->GetYSpan(), top);
            QVERIFY(std::abs(b.control.GetRecord<CPropUIHeartBeat>()->m_YSpan * 1e-6 - top) < 1e-9);
        };
        // The slowest beat of a well over its doses, from the generator.
        auto slowest = [&](int wellID) {
            int64_t period = 0;
            for (size_t r = 0; r < 3; ++r)
                period = std::max(period, b.SynthWell(wellID).Truth(r).beatPeriodUs);
            return period;
        };
        const int first = b.Well();
        double firstTop = 0;
        check(first, false, firstTop);
        if (QTest::currentTestFailed())
            return;

        // Another well replays its stored intervals into emptied plots; the
        // axes start again from nothing. The well with the fastest beat shows
        // that they also shrink.
        int fastest = -1;
        int64_t fastestPeriod = std::numeric_limits<int64_t>::max();
        for (int id : b.control.GetRecord<CPropAnalyzerControl>()->m_Wells) {
            const int64_t period = slowest(id);
            if (id != first && period < fastestPeriod) {
                fastestPeriod = period;
                fastest = id;
            }
        }
        b.SelectWell(fastest);
        double fastTop = 0;
        check(fastest, true, fastTop);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(slowest(fastest) < slowest(first) - 20000, "the plate has a well of faster beat");
        QVERIFY2(fastTop < firstTop, "the axes shrink to the new well");

        // A new analysis starts the plots afresh.
        CEvtTaskSwitch requested;
        requested.m_Step = StepAverage;
        requested.m_State = StateOpen;
        b.beats.OnNotify(requested);
        for (int r = 0; r < 3; ++r) {
            QCOMPARE(b.beats.GetPlot(r)->GetPointCount(0), 0);
            QCOMPARE(b.beats.GetPlot(r)->GetInfoText(), std::string());
        }
        QCOMPARE(b.control.GetRecord<CPropUIHeartBeat>()->m_YSpan, 0.0);
        QVERIFY(b.ui.Messages.empty());
    }

    // Hand-made intervals: the text and the growing, never shrinking axes.
    void beatAxesGrowToOneAndAHalfMeans()
    {
        QTemporaryDir folder(Tmp() + "/plate-XXXXXX");
        QVERIFY(folder.isValid());
        Bench b(false);
        CSynthOptions options = Bench::Plate(folder.path().toStdString(), "grow", "0pM 1nM");
        options.wells = 1;
        QVERIFY(b.Open(options));
        // Before any interval the axes show the first second.
        QCOMPARE(b.beats.GetPlot(0)->GetYMin(), 0.0);
        QCOMPARE(b.beats.GetPlot(0)->GetYSpan(), 1.0);

        struct Row
        {
            int recording;
            int64_t time, isi, mean; // us
            const char* info;
            double top; // s
        };
        const Row rows[] = {
            {0, 812000, 812000, 812000, "Mean = 0.812 s", 1.218},
            {0, 1700000, 888000, 850000, "Mean = 0.850 s", 1.275},
            {1, 900000, 900000, 600000, "Mean = 0.600 s", 1.275}, // a smaller mean leaves the axes
            {1, 2000000, 1100000, 1000500, "Mean = 1.000 s", 1.50075},
            {0, 2500000, 800000, 833333, "Mean = 0.833 s", 1.50075},
        };
        for (const Row& row : rows) {
            CEvtISI isi;
            isi.m_Recording = row.recording;
            isi.m_DetectionTime = row.time;
            isi.m_ISI = row.isi;
            isi.m_MeanISI = row.mean;
            b.beats.OnNotify(isi);
            QCOMPARE(b.beats.GetPlot(row.recording)->GetInfoText(), std::string(row.info));
            for (int r = 0; r < 2; ++r) {
                QCOMPARE(b.beats.GetPlot(r)->GetYMin(), 0.0);
                QVERIFY(std::abs(b.beats.GetPlot(r)->GetYSpan() - row.top) < 1e-9);
            }
        }
        QCOMPARE(b.beats.GetPlot(0)->GetPointCount(0), 3);
        QCOMPARE(b.beats.GetPlot(0)->GetX(0, 1), 1.7);
        QCOMPARE(b.beats.GetPlot(0)->GetY(0, 1), 0.888);
        QCOMPARE(b.control.GetRecord<CPropUIHeartBeat>()->m_YSpan, 1500750.0);

        // An interval for a recording without a plot is dropped.
        CEvtISI stray;
        stray.m_Recording = 2;
        stray.m_MeanISI = 9'000'000;
        b.beats.OnNotify(stray);
        stray.m_Recording = -1;
        b.beats.OnNotify(stray);
        QVERIFY(std::abs(b.beats.GetPlot(0)->GetYSpan() - 1.50075) < 1e-9);

        // A new well starts the axes again.
        CEvtNewWell well;
        well.m_Well = b.Well();
        b.beats.OnNotify(well);
        QCOMPARE(b.beats.GetPlot(0)->GetPointCount(0), 0);
        QCOMPARE(b.beats.GetPlot(0)->GetYSpan(), 1.0);
        QCOMPARE(b.control.GetRecord<CPropUIHeartBeat>()->m_YSpan, 0.0);
    }

    // Segments and files that do not fit the plots.
    void badInputCrashesNothing()
    {
        QTemporaryDir folder(Tmp() + "/plate-XXXXXX");
        QVERIFY(folder.isValid());
        Bench b(true);
        // Announcements before any file: no doses, no plots; a stream end without
        // samples leaves the y range alone.
        CEvtTaskSwitch opened;
        opened.m_Step = StepOpenFile;
        opened.m_State = StateRecording;
        b.raw.OnNotify(opened);
        b.beats.OnNotify(opened);
        QCOMPARE(b.raw.GetPlotCount(), 0);
        QCOMPARE(b.beats.GetPlotCount(), 0);
        CEvtTaskSwitch ended;
        ended.m_Step = StepPlayback;
        ended.m_State = StateRecording;
        b.raw.OnNotify(ended);
        QCOMPARE(b.control.GetRecord<CPropUIRaw>()->m_YMin, -0.00005);
        QCOMPARE(b.control.GetRecord<CPropUIRaw>()->m_YSpan, 0.0001);

        QVERIFY(b.Open(Bench::Plate(folder.path().toStdString(), "first", "0pM 1nM 10nM")));
        QVERIFY(b.WaitForPlayback());
        QCOMPARE(b.raw.GetPlotCount(), 3);
        b.raw.OnPlotActivated(1002); // the last plot maximised
        QCOMPARE(b.raw.GetMaximised(), 2);

        CEvtNewRawDataWell segment;
        segment.m_Samples = {32768, 32868, 32668};
        segment.m_Count = 3;
        segment.m_SegmentStart = 0;
        segment.m_SegmentEnd = 200;
        segment.m_SampleInterval = 100;
        for (int recording : {3, -1, 1000}) {
            segment.m_Recording = recording;
            b.raw.OnNotify(segment);
        }
        // No time step: nothing is drawn (and nothing loops).
        segment.m_Recording = 0;
        segment.m_SampleInterval = 0;
        b.raw.OnNotify(segment);
        QCOMPARE(b.raw.GetPlot(0)->GetPointCount(0), 80000);
        // A count beyond the samples held: only the samples there are.
        CViewIOCRaw fresh(&b.control, b.ui);
        fresh.InitialUpdate();
        fresh.OnNotify(opened);
        segment.m_SampleInterval = 100;
        segment.m_Count = 1000;
        segment.m_SegmentEnd = 99900;
        fresh.OnNotify(segment);
        QCOMPARE(fresh.GetPlot(0)->GetPointCount(0), 3);
        const CPropRecording& recording = b.files->Recording();
        QCOMPARE(fresh.GetPlot(0)->GetY(0, 1),
                 (32868.0 - recording.GetADZero()) * recording.GetVoltPerADStep() * 1e6);

        // A second file with other doses: the plots follow it.
        QVERIFY(b.Open(Bench::Plate(folder.path().toStdString(), "second", "0pM 10pM 100pM 1nM 10nM")));
        QVERIFY(b.WaitForPlayback());
        QCOMPARE(b.raw.GetPlotCount(), 5);
        QCOMPARE(b.beats.GetPlotCount(), 5);
        const char* captions[5] = {"0pM", "10pM", "100pM", "1nM", "10nM"};
        for (int r = 0; r < 5; ++r) {
            QCOMPARE(b.raw.GetPlot(r)->GetCaption(), std::string(captions[r]));
            QCOMPARE(b.beats.GetPlot(r)->GetCaption(), std::string(captions[r]));
            QCOMPARE(b.raw.GetPlot(r)->GetPointCount(0), 80000);
        }
        // And one with fewer while the fifth plot is maximised: the plots are
        // stacked again, and a click maximises the plot clicked.
        b.raw.OnPlotActivated(1004);
        b.raw.OnPlotActivated(1004);
        QCOMPARE(b.raw.GetMaximised(), 4);
        QVERIFY(b.Open(Bench::Plate(folder.path().toStdString(), "third", "0pM 1nM")));
        QVERIFY(b.WaitForPlayback());
        QCOMPARE(b.raw.GetPlotCount(), 2);
        for (int r = 0; r < 2; ++r) {
            QVERIFY(!b.raw.GetPlot(r)->GetWidget()->isHidden());
            QVERIFY(!b.raw.GetPlot(r)->AreXLabelsShown());
        }
        b.raw.RunCommand(CViewIOC::kZoomToFit);
        b.raw.OnPlotActivated(1000);
        QCOMPARE(b.raw.GetMaximised(), 0);
        QVERIFY(b.ui.Messages.empty());
    }

    // The page as the main window shows it, saved for a look.
    void rawDataPageRendered()
    {
        QTemporaryDir folder(Tmp() + "/plate-XXXXXX");
        QVERIFY(folder.isValid());
        CSynthOptions options;
        options.outDir = folder.path().toStdString();
        options.name = "demo";
        options.wells = 4;
        // The page outlives the bench: the views leave it when they are destroyed.
        QSplitter page;
        Bench b(true);
        page.addWidget(&b.raw);
        page.addWidget(&b.beats);
        page.resize(1400, 900);
        page.setSizes({800, 600});
        page.show();
        QVERIFY(b.Open(options));
        QVERIFY(b.WaitForPlayback());
        b.Analyse();
        QCOMPARE(b.raw.GetPlotCount(), 6);
        QCOMPARE(b.beats.GetPlotCount(), 6);
        for (int r = 0; r < 6; ++r)
            QVERIFY(b.beats.GetPlot(r)->GetPointCount(0) > 3);
        QTest::qWait(100);
        const QString path = Tmp() + "/raw_data_page.png";
        QVERIFY(page.grab().save(path));
        b.raw.OnPlotActivated(1001);
        b.beats.OnPlotActivated(1001);
        QTest::qWait(100);
        QVERIFY(page.grab().save(Tmp() + "/raw_data_page_maximised.png"));
        // A window of 2 s, scrolled on by one page.
        QComboBox* list = b.raw.GetSelectionOne();
        list->setCurrentIndex(list->findText("2 s"));
        b.raw.OnSelectionOne();
        b.raw.GetScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(b.raw.GetPlot(1)->GetXMin(), 2.0);
        QCOMPARE(b.raw.GetScrollLabel(1)->text(), QString("2 s"));
        QTest::qWait(100);
        QVERIFY(page.grab().save(Tmp() + "/raw_data_page_scrolled.png"));
    }
};

CORVANE_QTEST_MAIN(TestViewRaw)
#include "test_view_raw.moc"
