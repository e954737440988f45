// The plot view base: layout of stacked and maximised plots, the toolbar, the
// common commands, the ASCII export and the common event handling.
#include <clocale>
#include <cmath>

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolBar>

#include "CIOCompPlot.h"
#include "CNotifyEvent.h"
#include "CPropAnalyzerControl.h"
#include "CPvSubject.h"
#include "CQtUserInterface.h"
#include "CUserInterface.h"
#include "CViewIOC.h"
#include "PvGlobal.h"
#include "QtTestMain.h"

namespace {

// Answers a property lookup only for CPropAnalyzerControl, and then with the address of its own
// Control member, so fields a test sets on Control after construction are seen by every later
// lookup. Any other type gets nullptr, and SetProperty discards what it is given.
class FakeSubject : public CPvSubject
{
public:
    void SetProperty(const CPvProperty&) override {}
    const CPvProperty* GetProperty(const std::type_info& type) override
    {
        return type == typeid(CPropAnalyzerControl) ? &Control : nullptr;
    }
    CPropAnalyzerControl Control;
};

// Stands in for the dialogs: each save request is recorded and answered with NextPath, and an
// empty NextPath plays the part of a cancelled dialog. Messages collects every text the view
// shows.
class FakeUI : public CUserInterface
{
public:
    std::string ChooseFileToOpen(const std::string&) override { return std::string(); }
    std::string ChooseFileToSave(const SaveRequest& request) override
    {
        Requests.push_back(request);
        return NextPath;
    }
    void ShowMessage(const std::string& text) override { Messages.push_back(text); }
    // WaitDepth is begin calls minus end calls, so a command that leaves it at 0 has paired every
    // BeginWaitCursor with an EndWaitCursor.
    void BeginWaitCursor() override { ++WaitDepth; }
    void EndWaitCursor() override { --WaitDepth; }

    std::string NextPath;
    std::vector<SaveRequest> Requests;
    std::vector<std::string> Messages;
    int WaitDepth = 0;
};

// A view with a number of plots, each with a "FP" channel, and the toolbar.
class TestView : public CViewIOC
{
public:
    // The plot count is only stored here; BuildView reads it to decide how many plots to add and
    // whether the single plot starts maximised.
    TestView(CPvSubject* subject, CUserInterface& ui, int plots)
        : CViewIOC(subject, ui), m_PlotsToBuild(plots)
    {
    }

    // Records the plot index of each icon click that reaches the view, so a test can check both
    // how many clicks got through and from which plot.
    void OnStatusIconClicked(int plotIndex) override { IconClicks.push_back(plotIndex); }

    std::vector<int> IconClicks;

protected:
    // Adds the control row first, then the plots. Each plot gets an "FP" channel as its main
    // channel, status icons, x from 0 to 10 and y from -50 to 100. The test points ToPixel(5.0,
    // 0.0) and the sine curves all fall inside these ranges.
    void BuildView() override
    {
        CreateSelectionOne({"1 s", "10 s", "1 min"}, "10 s");
        CreateScrollGroup();
        CreateToolbar(m_PlotsToBuild == 1);
        for (int i = 0; i < m_PlotsToBuild; ++i) {
            const int index = AddPlot(true);
            CIOCompPlot* plot = GetPlot(index);
            // The index returned by AddChannel becomes the main channel, which is the channel the
            // ASCII export and the point counts read.
            SetMainChannel(index, plot->AddChannel("FP", false, true, false));
            plot->CreateStatusIcons(true);
            plot->SetXRange(0.0, 10.0);
            plot->SetYRange(-50.0, 100.0);
        }
        // With one plot the view is maximised from the start, so GetMaximised gives 0 and not -1
        // before any click.
        if (m_PlotsToBuild == 1)
            SetMaximised(0);
    }

private:
    int m_PlotsToBuild;
};

// Under ctest, screenshots stay in the test's folder for a look.
void KeepScreenshot(QWidget& widget, const char* name)
{
    // An unset variable means the test is not running under ctest, and then no picture is kept. A
    // folder that cannot be created also skips the picture quietly.
    const QString folder = qEnvironmentVariable("CORVANE_TEST_TMP");
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return;
    // 100 ms covers more than two 40 ms repaint intervals, so the grab sees the curves already
    // drawn.
    QTest::qWait(100); // the plots repaint at most every 40 ms
    widget.grab().save(QDir(folder).filePath(QString::fromLatin1(name)));
}

// A file that cannot be opened gives "<missing>" and not an empty string. This keeps it apart from
// an export that wrote nothing, and makes a failed QCOMPARE readable.
std::string ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    // The raw bytes are compared as they are, so single-byte characters in the titles must come
    // back byte for byte.
    return file.readAll().toStdString();
}

} // namespace

// Every slot shares m_Dir for its output files. QTemporaryDir removes the folder when this object
// is destroyed.
class TestViewBase : public QObject
{
    Q_OBJECT

private slots:
    // A failure in initTestCase stops every test, so no slot ever writes into an invalid folder.
    void initTestCase() { QVERIFY(m_Dir.isValid()); }

    // The plot area is the client area less 10 at the top and sides and 50 at
    // the bottom: 400 x 360 gives 380 x 300, a third of it 100 high.
    void threeStackedPlotsAndOneMaximised()
    {
        FakeSubject subject;
        FakeUI ui;
        TestView view(&subject, ui, 3);
        view.resize(400, 360);
        // InitialUpdate runs before show so the plots exist at the first layout. The wait for
        // exposure lets the clicks and visibility checks below act on a mapped window.
        view.InitialUpdate();
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        // Stacked means no maximised plot and each plot a third of the 300-high area. For example
        // plot 2 sits at y = 10 + 200 = 210. Stacked plots hide their x labels, and the toolbar is
        // hidden.
        auto checkStacked = [&view] {
            QCOMPARE(view.GetMaximised(), -1);
            for (int i = 0; i < 3; ++i) {
                QWidget* plot = view.GetPlot(i)->GetWidget();
                QVERIFY(plot->isVisible());
                QCOMPARE(plot->geometry(), QRect(10, 10 + 100 * i, 380, 100));
                QVERIFY(!view.GetPlot(i)->AreXLabelsShown());
            }
            QVERIFY(!view.GetToolbar()->isVisible());
        };
        for (int i = 0; i < 3; ++i) {
            CIOCompPlot* plot = view.GetPlot(i);
            // The captions read "10nM", "20nM" and "30nM".
            plot->SetCaption(std::to_string(i + 1) + "0nM");
            plot->SetXTitle("Time [s]");
            plot->SetYTitle("FP [\xB5V]");
            // 401 points run from x = 0 to 10 in steps of 0.025. The amplitude of 30 keeps them
            // inside the y range of -50 to 100, and the phase i tells the three curves apart.
            for (int k = 0; k <= 400; ++k)
                plot->AddPoint(0, k * 0.025, 30.0 * std::sin(k * 0.1 + i));
        }
        checkStacked();
        KeepScreenshot(view, "stacked.png");

        // A click on the second plot maximises it.
        CIOCompPlot* second = view.GetPlot(1);
        // The click lands at data point (5, 0), well inside the plot, so it counts as a plot click
        // and not as an icon click.
        QTest::mouseClick(second->GetWidget(), Qt::LeftButton, {}, second->ToPixel(5.0, 0.0));
        QCOMPARE(view.GetMaximised(), 1);
        QVERIFY(!view.GetPlot(0)->GetWidget()->isVisible());
        QVERIFY(!view.GetPlot(2)->GetWidget()->isVisible());
        QCOMPARE(second->GetWidget()->geometry(), QRect(10, 10, 380, 300));
        QVERIFY(second->AreXLabelsShown());
        QVERIFY(view.GetToolbar()->isVisible());
        // The plot area ends at 10 + 300 = 310, and the toolbar starts 5 below the 310 line of the
        // 50-high bottom band, at 315.
        QCOMPARE(view.GetToolbar()->geometry().top(), 360 - 50 + 5);
        KeepScreenshot(view, "maximised.png");

        // Clicking it again stacks them again.
        QTest::mouseClick(second->GetWidget(), Qt::LeftButton, {}, second->ToPixel(5.0, 0.0));
        // A second click on the maximised plot returns to the stacked layout, with the toolbar
        // hidden again.
        checkStacked();

        // A resize keeps the thirds.
        view.resize(400, 660);
        // At 660 high the area is 600 and a third is 200, so plot 2 starts at 10 + 2 × 200 = 410.
        QCOMPARE(view.GetPlot(2)->GetWidget()->geometry(), QRect(10, 410, 380, 200));
    }

    void aSinglePlotIgnoresTheClick()
    {
        FakeSubject subject;
        FakeUI ui;
        TestView view(&subject, ui, 1);
        view.resize(400, 360);
        view.InitialUpdate();
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        CIOCompPlot* plot = view.GetPlot(0);
        // The single plot fills the whole area from the start, because BuildView maximised it.
        QCOMPARE(plot->GetWidget()->geometry(), QRect(10, 10, 380, 300));
        // With one plot the click changes nothing: it stays maximised at index 0 with the same
        // geometry.
        QTest::mouseClick(plot->GetWidget(), Qt::LeftButton, {}, plot->ToPixel(5.0, 0.0));
        QCOMPARE(view.GetMaximised(), 0);
        QVERIFY(plot->GetWidget()->isVisible());
        QCOMPARE(plot->GetWidget()->geometry(), QRect(10, 10, 380, 300));
        // The control row: list one selected "10 s"; groups side by side.
        QCOMPARE(CViewIOC::GetSelectedText(view.GetSelectionOne()), std::string("10 s"));
        QCOMPARE(view.GetSelectionOne()->geometry().left(), 10);
        // The control row sits below the plot area. The list starts at x = 10, the scroll bar at
        // 110 is 200 wide, so it ends at 310. The toolbar follows after a 20 gap, at 330. The row
        // is 20 high at y = 320.
        QCOMPARE(view.GetScrollBar()->geometry(), QRect(110, 320, 200, 20));
        QCOMPARE(view.GetToolbar()->geometry().left(), 330);
        // The larger size and the labels only serve the kept screenshot; nothing is checked after
        // this.
        view.resize(900, 500);
        plot->SetCaption("100nM");
        plot->SetInfoText("Mean = 0.812 s");
        plot->SetXTitle("Time [s]");
        plot->SetYTitle("FP [\xB5V]");
        plot->ShowSelection(false);
        KeepScreenshot(view, "single.png");
    }

    // Only "svg", "bmp", "jpg" and "png", exactly so, choose a format.
    void pictureNeedsAnOfferedExtensionExactly()
    {
        FakeSubject subject;
        FakeUI ui;
        TestView view(&subject, ui, 1);
        view.resize(400, 360);
        view.InitialUpdate();
        view.GetPlot(0)->AddPoint(0, 1.0, 2.0);
        // The rejected names cover an unoffered extension, offered ones in the wrong case, no
        // extension, and an offered extension that is not the last one. Messages is cleared on
        // each pass, so each name must produce exactly one format message and no file.
        for (const char* name : {"plot.EMF", "plot.emf", "plot.SVG", "plot.Png", "plot", "plot.svg.txt"}) {
            ui.Messages.clear();
            const QString path = m_Dir.filePath(QString::fromLatin1(name));
            ui.NextPath = path.toStdString();
            view.RunCommand(CViewIOC::kCapturePicture);
            QCOMPARE(ui.Messages.size(), size_t(1));
            QCOMPARE(ui.Messages[0], std::string(CViewIOC::kFormatMessage));
            QVERIFY2(!QFile::exists(path), name);
        }
        // The message lists the offered patterns and leaves out emf.
        QVERIFY(std::string(CViewIOC::kFormatMessage).find("*.svg") != std::string::npos);
        QVERIFY(std::string(CViewIOC::kFormatMessage).find("*.png") != std::string::npos);
        QVERIFY(std::string(CViewIOC::kFormatMessage).find("*.emf") == std::string::npos);
        QCOMPARE(ui.Requests.back().DefaultExtension, std::string("svg"));

        for (const char* name : {"plot.svg", "plot.bmp", "plot.jpg", "plot.png"}) {
            ui.Messages.clear();
            const QString path = m_Dir.filePath(QString::fromLatin1(name));
            ui.NextPath = path.toStdString();
            view.RunCommand(CViewIOC::kCapturePicture);
            QVERIFY2(ui.Messages.empty(), name);
            // More than 1000 bytes is taken as a picture really written, not an empty or truncated
            // file.
            QVERIFY2(QFile(path).size() > 1000, name);
        }
        // Cancel writes nothing and says nothing.
        ui.Messages.clear();
        // An empty path acts as a cancelled dialog: no file is written and no message shown.
        ui.NextPath.clear();
        view.RunCommand(CViewIOC::kCapturePicture);
        QVERIFY(ui.Messages.empty());
    }

    // Five header lines, a blank line, the titles, then one line per point; the
    // numbers with a decimal point whatever the locale.
    void asciiExportOfEmptyAndFilledPlots()
    {
        // setlocale returns null where the locale is not installed, and the test then runs in the
        // C locale. Where it is installed, the expected text with decimal points proves the export
        // ignores the locale.
        std::setlocale(LC_ALL, "de_DE.UTF-8"); // where installed: a decimal comma locale
        FakeSubject subject;
        subject.Control.m_CompoundName = "Cisapride";
        subject.Control.m_RecordingDate = "2026-03-04";
        subject.Control.m_CurrentTask = "Analyze";
        subject.Control.m_SelectedWell = 17;
        FakeUI ui;
        TestView view(&subject, ui, 1);
        view.resize(400, 360);
        view.InitialUpdate();
        CIOCompPlot* plot = view.GetPlot(0);
        plot->SetCaption("100nM");
        plot->SetXTitle("Time [s]");
        plot->SetYTitle("FP [\xB5V]");

        // Compound, date, task and well come from the subject's control record, and the dose from
        // the plot caption. Each title is padded to 20 bytes and ends with a tab or a newline. For
        // example "Time [s]" is 8 bytes plus 12 spaces.
        const std::string header = "Compound = Cisapride\n"
                                   "Date = 2026-03-04\n"
                                   "Task = Analyze\n"
                                   "Well = 17\n"
                                   "Dose = 100nM\n"
                                   "\n"
                                   "Time [s]            \tFP [\xB5V]             \n";
        const QString emptyPath = m_Dir.filePath("empty.txt");
        ui.NextPath = emptyPath.toStdString();
        // An empty plot still yields a complete file: the header and the title line, with no point
        // rows.
        view.RunCommand(CViewIOC::kExportAscii);
        QVERIFY(ui.Messages.empty());
        QCOMPARE(ui.Requests.back().DefaultExtension, std::string("txt"));
        // The filter uses the "Name|patterns|...||" form that CQtUserInterface::ToQtFilter
        // converts below.
        QCOMPARE(ui.Requests.back().Filter, std::string("ASCII Export (*.txt)|*.txt|All Files (*.*)|*.*||"));
        QCOMPARE(ReadFile(emptyPath), header);
        QCOMPARE(ui.WaitDepth, 0);

        plot->AddPoint(0, 0.5, -12.25);
        // 3e7 is written in fixed notation, as 30000000.000000, with no exponent. Every value gets
        // six decimals and is padded to 20, like the titles, for example "0.500000" plus 12
        // spaces.
        plot->AddPoint(0, 1.0001, 3e7);
        const QString fullPath = m_Dir.filePath("full.txt");
        ui.NextPath = fullPath.toStdString();
        view.RunCommand(CViewIOC::kExportAscii);
        QCOMPARE(ReadFile(fullPath), header + "0.500000            \t-12.250000          \n"
                                              "1.000100            \t30000000.000000     \n");
        // setlocale is process-wide, so the C locale is restored before the later tests run.
        std::setlocale(LC_ALL, "C");

        // A folder that does not exist: the message, and no file.
        const QString badPath = m_Dir.filePath("missing/out.txt");
        ui.NextPath = badPath.toStdString();
        view.RunCommand(CViewIOC::kExportAscii);
        QCOMPARE(ui.Messages, std::vector<std::string>{"Cannot open output file"});
        QVERIFY(!QFile::exists(badPath));
    }

    void commandsNeedAMaximisedPlot()
    {
        FakeSubject subject;
        FakeUI ui;
        TestView view(&subject, ui, 3);
        view.resize(400, 360);
        view.InitialUpdate();
        // A path is ready, so any save dialog that opened would produce a file. An empty Requests
        // therefore shows both commands returned before asking, because no plot is maximised.
        ui.NextPath = m_Dir.filePath("never.txt").toStdString();
        view.RunCommand(CViewIOC::kExportAscii);
        view.RunCommand(CViewIOC::kCapturePicture);
        QVERIFY(ui.Requests.empty());
        // An index past the three plots is treated as no maximised plot. Layout stacks every plot,
        // and the export again asks for nothing.
        view.SetMaximised(5); // a rebuild left fewer plots
        view.Layout();
        view.RunCommand(CViewIOC::kExportAscii);
        QVERIFY(ui.Requests.empty());
        for (int i = 0; i < 3; ++i) // laid out as stacked plots
            QVERIFY(!view.GetPlot(i)->GetWidget()->isHidden());
        // and a click maximises the clicked plot.
        view.OnPlotActivated(1002);
        QCOMPARE(view.GetMaximised(), 2);
        QVERIFY(view.GetPlot(0)->GetWidget()->isHidden());
    }

    // An analysis step switches the plots' mouse tool off while it runs.
    void taskSwitchTurnsInteractionOffWhileAStepRuns()
    {
        FakeSubject subject;
        FakeUI ui;
        TestView view(&subject, ui, 2);
        // The view is neither resized nor shown, because interaction is switched regardless of
        // layout or visibility.
        view.InitialUpdate();
        // OnNotify is called directly, so each switch takes effect before the next check.
        auto notify = [&view](int step, int state) {
            CEvtTaskSwitch event;
            event.m_Step = step;
            event.m_State = state;
            view.OnNotify(event);
        };
        // True only when every plot has interaction set to on.
        auto allInteractive = [&view](bool on) {
            for (int i = 0; i < view.GetPlotCount(); ++i)
                if (view.GetPlot(i)->GetInteraction() != on)
                    return false;
            return true;
        };
        QVERIFY(allInteractive(true));
        // For each analysis step, Start switches interaction off, Running leaves it unchanged, and
        // Recording switches it back on.
        for (int step : {StepAverage, StepDetect, StepAnalyze}) {
            notify(step, StateStart);
            QVERIFY(allInteractive(false));
            notify(step, StateRunning); // no change
            QVERIFY(allInteractive(false));
            notify(step, StateRecording);
            QVERIFY(allInteractive(true));
        }
        // Playback and opening a file are not analysis steps, so their start leaves interaction
        // on.
        notify(StepPlayback, StateStart);
        notify(StepOpenFile, StateStart);
        QVERIFY(allInteractive(true));
    }

    // Icons answer only while the task is Analyze or CompoundTest.
    void statusIconClickDependsOnTheTask()
    {
        FakeSubject subject;
        FakeUI ui;
        TestView view(&subject, ui, 3);
        view.resize(400, 460);
        view.InitialUpdate();
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        CIOCompPlot* plot = view.GetPlot(2);
        // The same point is clicked under every task, so only the task decides whether the icon
        // answers.
        const QPoint icon = plot->ToPixel(0.0, 50.0) + QPoint(12, 12);
        for (const char* task : {"Series", "Washin", "Nil"}) {
            subject.Control.m_CurrentTask = task;
            QTest::mouseClick(plot->GetWidget(), Qt::LeftButton, {}, icon);
        }
        QVERIFY(view.IconClicks.empty());
        // A click on an icon, even an ignored one, does not maximise the plot.
        QCOMPARE(view.GetMaximised(), -1); // an icon click is no plot click
        for (const char* task : {"Analyze", "CompoundTest"}) {
            subject.Control.m_CurrentTask = task;
            QTest::mouseClick(plot->GetWidget(), Qt::LeftButton, {}, icon);
        }
        // Both accepted clicks report the index of the clicked plot, 2.
        QCOMPARE(view.IconClicks, (std::vector<int>{2, 2}));
    }

    void copyPutsThePlotPictureOnTheClipboard()
    {
        FakeSubject subject;
        FakeUI ui;
        TestView view(&subject, ui, 1);
        view.resize(400, 360);
        view.InitialUpdate();
        // Clearing first means an image left over from an earlier run cannot pass the check.
        QApplication::clipboard()->clear();
        view.RunCommand(CViewIOC::kCopyToClipboard);
        const QImage image = QApplication::clipboard()->image();
        // 380 × 300 is the size of the single maximised plot, so the clipboard holds the plot
        // alone and not the whole 400 × 360 view.
        QCOMPARE(image.size(), QSize(380, 300));
    }

    // The dialogs' filters in the form "Name|patterns|...||" become Qt's.
    void dialogFiltersBecomeQtFilters()
    {
        struct Case
        {
            const char* Filter;
            const char* Qt;
        };
        // Name and pattern pairs are joined with ";;". A name that already lists its patterns is
        // kept as it is; otherwise the patterns are added in parentheses, with ';' turned into
        // spaces. An empty filter stays empty.
        const Case cases[] = {
            {"ASCII Export (*.txt)|*.txt|All Files (*.*)|*.*||", "ASCII Export (*.txt);;All Files (*.*)"},
            {"Raw Data|*.pvd||", "Raw Data (*.pvd)"},
            {"Pictures|*.svg;*.png||", "Pictures (*.svg *.png)"},
            {"", ""},
        };
        for (const Case& c : cases)
            QCOMPARE(CQtUserInterface::ToQtFilter(c.Filter), QString::fromLatin1(c.Qt));
        // The extension comes from the "*.ext" pattern, and "*.*" gives no extension.
        QCOMPARE(CQtUserInterface::FilterExtension("PNG (*.png)"), QStringLiteral("png"));
        QCOMPARE(CQtUserInterface::FilterExtension("All Files (*.*)"), QString());
    }

private:
    QTemporaryDir m_Dir;
};

CORVANE_QTEST_MAIN(TestViewBase)
#include "test_view_base.moc"
