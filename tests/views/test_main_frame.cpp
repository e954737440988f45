// The main window: its layout tree, the initial pane sizes taken from the
// screen, the remembered window state, the menus with their texts, keys and
// disabled items, the toolbar and status bar, and F6 between the panes.
#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>

#include "CCorvaneControl.h"
#include "CIOCompPlot.h"
#include "CMainFrame.h"
#include "CNotifyEvent.h"
#include "CPropAnalyzerControl.h"
#include "CUnattendedUI.h"
#include "CViewControl.h"
#include "CViewDummy.h"
#include "CViewIOCDoseResponse.h"
#include "CViewIOCFPAverage.h"
#include "FrameTestMain.h"

#ifdef CORVANE_HAVE_X11
// Last: Xlib's macros would clash with Qt's names.
#include <X11/XKBlib.h>
#endif

namespace {

// Controller options for the window tests: a fixed version, with playback off.
CControlOptions Options()
{
    CControlOptions options;
    options.ProgramVersion = "0.1.0.0";
    options.Playback = false;
    return options;
}

// Frame options for a given screen size. remember defaults to false; only the test of remembered
// state passes true.
CMainFrameOptions At(int width, int height, bool remember = false)
{
    CMainFrameOptions options;
    options.Screen = QSize(width, height);
    options.RememberState = remember;
    return options;
}

// Lists a tab widget's tab texts in tab order.
QStringList TabTitles(const QTabWidget* tabs)
{
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles << tabs->tabText(i);
    return titles;
}

// Shows the window at the size of the screen it was given and lets every
// page lay itself out.
void ShowAll(CMainFrame& frame)
{
    // Resizing to the screen size overrides any size the window restored. The tab loop runs from
    // last to first, so every page is laid out and tab 0 ends up current; a caller that needs
    // another tab must select it afterwards.
    frame.resize(frame.GetScreenSize());
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    for (int i = frame.GetRightTabs()->count() - 1; i >= 0; --i) {
        frame.GetRightTabs()->setCurrentIndex(i);
        QCoreApplication::processEvents();
    }
}

} // namespace

class TestMainFrame : public QObject
{
    Q_OBJECT

private slots:
    void layoutTreeInItsOrder()
    {
        CUnattendedUI ui;
        CCorvaneControl control(ui, Options());
        CMainFrame frame(control, ui, At(1280, 1024));
        const CLayoutBuilder& layout = frame.GetLayout();
        // Root, then every parent before its children.
        const std::vector<int> order{1, 2, 4, 5, 3, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
        QCOMPARE(layout.GetOrder(), order);
        // Child-parent pairs for every node except the root, node 1.
        const std::pair<int, int> parents[] = {{2, 1},   {4, 2},  {5, 2},  {3, 1},   {6, 3},  {7, 3},
                                               {8, 3},   {10, 6}, {11, 6}, {12, 7},  {13, 7}, {14, 13},
                                               {15, 13}, {16, 8}, {17, 8}, {18, 17}, {19, 17}};
        for (const auto& [child, parent] : parents)
            QCOMPARE(layout.GetParent(child), parent);

        QCOMPARE(TabTitles(frame.GetLeftTabs()), QStringList({"Control", "Log"}));
        QCOMPARE(TabTitles(frame.GetRightTabs()), QStringList({"Raw Data", "QT-Interval", "Na-Peak"}));
        QVERIFY(frame.GetControlView());
        // The Control tab's page is node 4.
        QCOMPARE(frame.GetLeftTabs()->widget(0), frame.GetNode(4));

        // The left and right tab windows side by side; the pages split
        // across, the dose-response corners stacked.
        auto* root = qobject_cast<QSplitter*>(frame.GetNode(1));
        QVERIFY(root);
        QCOMPARE(root->orientation(), Qt::Horizontal);
        QCOMPARE(root->widget(0), frame.GetNode(2));
        QCOMPARE(root->widget(1), frame.GetNode(3));
        // Each entry gives a splitter id, its orientation, and the nodes in its first and second
        // panes.
        const std::tuple<int, Qt::Orientation, int, int> splitters[] = {{6, Qt::Horizontal, 10, 11},
                                                                        {7, Qt::Horizontal, 12, 13},
                                                                        {13, Qt::Vertical, 14, 15},
                                                                        {8, Qt::Horizontal, 16, 17},
                                                                        {17, Qt::Vertical, 18, 19}};
        for (const auto& [id, orientation, first, second] : splitters) {
            auto* splitter = qobject_cast<QSplitter*>(frame.GetNode(id));
            QVERIFY2(splitter, qPrintable(QString::number(id)));
            QCOMPARE(splitter->orientation(), orientation);
            QCOMPARE(splitter->count(), 2);
            QCOMPARE(splitter->widget(0), frame.GetNode(first));
            QCOMPARE(splitter->widget(1), frame.GetNode(second));
        }
        // The QT-Interval tab's page is splitter 7, holding 12 on one side and 13, which stacks 14
        // over 15, on the other.
        QCOMPARE(frame.GetRightTabs()->widget(1), frame.GetNode(7));

        // Node 12 is the averaged-signal view.
        QVERIFY(qobject_cast<CViewIOCFPAverage*>(frame.GetNode(12)));
        // Three dose-response views of one class, each with its own type and plot.
        const std::pair<int, int> curves[] = {
            {14, ResponseQTInterval}, {18, ResponseNaAmplitude}, {19, ResponseNaSlope}};
        std::vector<const CIOCompPlot*> plots;
        for (const auto& [id, type] : curves) {
            auto* curve = qobject_cast<CViewIOCDoseResponse*>(frame.GetNode(id));
            QVERIFY(curve);
            QCOMPARE(curve->GetResponseType(), type);
            QCOMPARE(curve->GetPlotCount(), 1);
            plots.push_back(curve->GetPlot(0));
        }
        // Each view owns its own plot object, not a shared one.
        QVERIFY(plots[0] != plots[1] && plots[1] != plots[2] && plots[0] != plots[2]);
        QCOMPARE(plots[0]->GetYTitle(), std::string("norm QT-Interval"));
        QCOMPARE(plots[1]->GetYTitle(), std::string("norm Na-Amp"));
        QCOMPARE(plots[2]->GetYTitle(), std::string("norm Na-Slope"));

        // "Log": an empty page.
        auto* log = qobject_cast<CViewDummy*>(frame.GetNode(5));
        QVERIFY(log);
        QVERIFY(log->children().isEmpty());
        // The Log tab is made current here because ShowAll only cycles the right tabs.
        frame.GetLeftTabs()->setCurrentIndex(1);
        ShowAll(frame);
        const QImage page = log->grab().toImage();
        QVERIFY(page.width() > 100 && page.height() > 100);
        // Every seventh pixel in both directions must match the top-left pixel.
        const QRgb first = page.pixel(0, 0);
        for (int y = 0; y < page.height(); y += 7)
            for (int x = 0; x < page.width(); x += 7)
                QVERIFY2(page.pixel(x, y) == first, "the Log page draws nothing");
    }

    void builderRejectsTreesThatDoNotFit()
    {
        // Splitter nodes get two columns and every other node gets one. View nodes get the
        // CViewDummy class name.
        auto node = [](int id, CLayoutNode::enKind kind, int row = 0, int column = 0) {
            CLayoutNode n;
            n.Id = id;
            n.Kind = kind;
            n.Row = row;
            n.Column = column;
            n.Columns = kind == CLayoutNode::Splitter ? 2 : 1;
            n.ViewClass = kind == CLayoutNode::View ? "CViewDummy" : "";
            return n;
        };
        struct Case
        {
            const char* Name;
            int Parent;
            CLayoutNode Child;
            const char* Message;
        };
        // Each case is added to a tree of splitter 1 with view 2 at row 0, column 0. "Outside the
        // splitter" uses column 2 when only columns 0 and 1 exist. "Pane taken" uses view 2's
        // pane. "View in a view" names view 2 as the parent.
        const Case cases[] = {
            {"unknown parent", 9, node(3, CLayoutNode::View), "layout: no node 9"},
            {"id taken", 1, node(2, CLayoutNode::View, 0, 1), "layout: node id 2 is taken or invalid"},
            {"outside the splitter", 1, node(3, CLayoutNode::View, 0, 2),
             "layout: node 3 lies outside its splitter"},
            {"pane taken", 1, node(3, CLayoutNode::View, 0, 0), "layout: two nodes in one pane"},
            {"page outside a tab window", 1, node(3, CLayoutNode::TabPage),
             "layout: a tab page belongs to a tab window"},
            {"view in a view", 2, node(3, CLayoutNode::View), "layout: node 3 needs a splitter pane"},
        };
        for (const Case& c : cases) {
            CLayoutBuilder builder;
            builder.Add(node(1, CLayoutNode::Splitter));
            builder.Add(1, node(2, CLayoutNode::View, 0, 0));
            try {
                builder.Add(c.Parent, c.Child);
                QFAIL(c.Name);
            } catch (const std::logic_error& e) {
                QCOMPARE(QString(e.what()), QString(c.Message));
            }
            // What was added before still builds.
            std::unique_ptr<QWidget> root(
                builder.Create(QSize(800, 600), [](const CLayoutNode&) { return new QWidget; }));
            QCOMPARE(qobject_cast<QSplitter*>(root.get())->count(), 1);
        }
        // A second root, and a view class the factory does not know.
        CLayoutBuilder builder;
        builder.Add(node(1, CLayoutNode::Splitter));
        // Node 5 would be a second root, so it is rejected.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, builder.Add(node(5, CLayoutNode::Splitter)));
        builder.Add(1, node(2, CLayoutNode::View, 0, 1));
        // A factory that returns null makes Create throw.
        QVERIFY_THROWS_EXCEPTION(std::logic_error,
                                 builder.Create(QSize(800, 600), [](const CLayoutNode&) { return nullptr; }));
    }

    void initialSizesFromTheScreen_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("raw");
        QTest::addColumn<int>("average");
        QTest::addColumn<int>("curve");
        // raw = width / 2, average = 0.4 × width, curve = 0.45 × height, with fractions dropped.
        // For 1366 × 768: 683, 546.4 gives 546, and 345.6 gives 345.
        QTest::newRow("1280 x 1024") << 1280 << 1024 << 640 << 512 << 460; // 0.45 x 1024 = 460.8
        QTest::newRow("1920 x 1080") << 1920 << 1080 << 960 << 768 << 486;
        QTest::newRow("1366 x 768") << 1366 << 768 << 683 << 546 << 345; // 546.4, 345.6
    }

    void initialSizesFromTheScreen()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, raw);
        QFETCH(int, average);
        QFETCH(int, curve);
        CUnattendedUI ui;
        CCorvaneControl control(ui, Options());
        CMainFrame frame(control, ui, At(width, height));
        // The control pane on the left starts at 250 on every screen size.
        QCOMPARE(frame.GetLayout().GetInitialSize(2), 250);
        QCOMPARE(frame.GetLayout().GetInitialSize(10), raw);
        QCOMPARE(frame.GetLayout().GetInitialSize(12), average);
        QCOMPARE(frame.GetLayout().GetInitialSize(16), average);
        QCOMPARE(frame.GetLayout().GetInitialSize(14), curve);
        QCOMPARE(frame.GetLayout().GetInitialSize(18), curve);
        // -1 means no initial size: the pane takes what the others leave.
        QCOMPARE(frame.GetLayout().GetInitialSize(11), -1); // the rest
        QCOMPARE(frame.GetLayout().GetInitialSize(3), -1);

        // The panes really start at these sizes, and keep them when the window grows.
        ShowAll(frame);
        // The second round runs after the window was enlarged and ShowAll ran again. Node 11 must
        // still have a usable width.
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(frame.GetNode(2)->width(), 250);
            QCOMPARE(frame.GetNode(10)->width(), raw);
            QCOMPARE(frame.GetNode(12)->width(), average);
            QCOMPARE(frame.GetNode(16)->width(), average);
            QCOMPARE(frame.GetNode(14)->height(), curve);
            QCOMPARE(frame.GetNode(18)->height(), curve);
            QVERIFY(frame.GetNode(11)->width() > 100);
            frame.setGeometry(QRect(frame.pos(), frame.size() + QSize(200, 150)));
            ShowAll(frame);
        }
    }

    void remembersSizeAndSplittersBetweenRuns()
    {
        // Clears the stored settings so the first window finds nothing remembered.
        QSettings().clear();
        CUnattendedUI ui;
        CCorvaneControl control(ui, Options());
        {
            CMainFrame first(control, ui, At(1280, 1024, true));
            ShowAll(first);
            QCOMPARE(first.GetNode(10)->width(), 640); // nothing remembered yet
            auto* raw = qobject_cast<QSplitter*>(first.GetNode(6));
            const QList<int> sizes = raw->sizes();
            // Pane 1 becomes 400 and pane 2 takes the rest, so the splitter's total is unchanged.
            raw->setSizes({400, sizes[0] + sizes[1] - 400});
            // The QT-Interval page is shown and laid out before its splitter is resized.
            first.GetRightTabs()->setCurrentIndex(1);
            QCoreApplication::processEvents();
            auto* qt = qobject_cast<QSplitter*>(first.GetNode(13));
            const QList<int> heights = qt->sizes();
            qt->setSizes({300, heights[0] + heights[1] - 300});
            first.resize(1100, 900);
            QCoreApplication::processEvents();
            // The second window, built after this one closes, must come back with this size and
            // these splitter positions.
            QVERIFY(first.close());
        }
        CMainFrame second(control, ui, At(1280, 1024, true));
        // show is used instead of ShowAll because ShowAll resizes to the screen size, which would
        // overwrite the remembered 1100 × 900.
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        QCOMPARE(second.size(), QSize(1100, 900));
        second.GetRightTabs()->setCurrentIndex(1);
        QCoreApplication::processEvents();
        QCOMPARE(second.GetNode(14)->height(), 300);
        second.GetRightTabs()->setCurrentIndex(0);
        QCoreApplication::processEvents();
        QCOMPARE(second.GetNode(10)->width(), 400);

        // A stored state of another layout is ignored: the initial sizes apply.
        QSettings().setValue("MainFrame/Splitters", QByteArray("\x00\x00\x00\x02garbage", 11));
        CMainFrame third(control, ui, At(1280, 1024, true));
        ShowAll(third);
        // The initial size of 640 applies again, not the 400 stored earlier.
        QCOMPARE(third.GetNode(10)->width(), 640);
    }

    void menusWithTheirTextsKeysAndDisabledItems()
    {
        CUnattendedUI ui;
        CCorvaneControl control(ui, Options());
        CMainFrame frame(control, ui, At(1280, 1024));
        QCOMPARE(frame.windowTitle(), QString("Corvane"));

        struct Item
        {
            const char* Menu;
            int Command;
            const char* Text;
            bool Enabled;
            QList<QKeySequence> Keys;
        };
        // Each entry gives the menu title, command id, text, whether the command is enabled, and
        // keys its shortcut list must contain.
        const Item items[] = {
            {"&File", 57601, "&Open", true, {QKeySequence("Ctrl+O")}},
            {"&File", 32891, "&Save Results", true, {QKeySequence("Ctrl+S")}},
            {"&File", 32898, "&Export Results", true, {}},
            {"&File", 57665, "E&xit", true, {QKeySequence("Ctrl+Q")}},
            {"&Edit", 57643, "&Undo\tCtrl+Z", false, {QKeySequence("Ctrl+Z"), QKeySequence("Alt+Backspace")}},
            {"&Edit", 57635, "Cu&t\tCtrl+X", false, {QKeySequence("Ctrl+X"), QKeySequence("Shift+Del")}},
            {"&Edit", 57634, "&Copy\tCtrl+C", false, {QKeySequence("Ctrl+C"), QKeySequence("Ctrl+Ins")}},
            {"&Edit", 57637, "&Paste\tCtrl+V", false, {QKeySequence("Ctrl+V"), QKeySequence("Shift+Ins")}},
            {"&View", 59392, "&Toolbar", true, {}},
            {"&View", 59393, "&Status Bar", true, {}},
            {"E&xtras", 32890, "&Analyzer Settings", false, {}},
            {"&Help", 57670, "Help Topics", true, {QKeySequence("F1")}},
            {"&Help", 57664, "&About Corvane...", true, {}},
        };
        QStringList menus;
        for (QAction* menu : frame.menuBar()->actions())
            menus << menu->text();
        QCOMPARE(menus, QStringList({"&File", "&Edit", "&View", "E&xtras", "&Help"}));
        for (const Item& item : items) {
            QAction* action = frame.GetAction(item.Command);
            QVERIFY2(action, item.Text);
            QCOMPARE(action->text(), QString(item.Text));
            QCOMPARE(action->isEnabled(), item.Enabled);
            // The platform may add keys of its own to the standard commands.
            for (const QKeySequence& key : item.Keys)
                QVERIFY2(action->shortcuts().contains(key), qPrintable(key.toString()));
            // A disabled item must have exactly the listed keys, with nothing added.
            if (!item.Enabled)
                QCOMPARE(action->shortcuts(), item.Keys);
            // Checks that the action sits in the menu named by the entry, not just in some menu.
            bool inMenu = false;
            for (QAction* menu : frame.menuBar()->actions())
                if (menu->text() == item.Menu && menu->menu()->actions().contains(action))
                    inMenu = true;
            QVERIFY2(inMenu, item.Text);
        }
        // Prompts: status bar line, then the tool tip.
        QCOMPARE(frame.GetAction(57634)->statusTip(),
                 QString("Copy the selection and put it on the Clipboard"));
        QCOMPARE(frame.GetAction(57634)->toolTip(), QString("Copy"));
        QCOMPARE(frame.GetAction(59392)->statusTip(), QString("Show or hide the toolbar"));
        QCOMPARE(frame.GetAction(59392)->toolTip(), QString("Toggle ToolBar"));

        // F6 and Shift+F6 belong to the window, not to a menu.
        QCOMPARE(frame.GetAction(57680)->shortcut(), QKeySequence(Qt::Key_F6));
        QCOMPARE(frame.GetAction(57681)->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F6));
        // The F6 actions are added to the window itself, so their shortcuts work while no menu is
        // open.
        QVERIFY(frame.actions().contains(frame.GetAction(57680)));
        QVERIFY(frame.actions().contains(frame.GetAction(57681)));

        // The toolbar: Cut, Copy, Paste, a separator, About.
        auto* toolbar = frame.findChild<QToolBar*>("toolbar");
        QVERIFY(toolbar);
        const QList<QAction*> buttons = toolbar->actions();
        QCOMPARE(buttons.size(), 5);
        QCOMPARE(buttons[0], frame.GetAction(57635));
        QCOMPARE(buttons[1], frame.GetAction(57634));
        QCOMPARE(buttons[2], frame.GetAction(57637));
        QVERIFY(buttons[3]->isSeparator());
        QCOMPARE(buttons[4], frame.GetAction(57664));
        // Index 3 is the separator, which has no icon.
        for (int i : {0, 1, 2, 4})
            QVERIFY(!buttons[i]->icon().isNull());

        // The View menu hides and shows the bars.
        ShowAll(frame);
        // Each View item toggles its bar, so triggering it twice restores the bar.
        frame.GetAction(59392)->trigger();
        QVERIFY(toolbar->isHidden());
        frame.GetAction(59392)->trigger();
        QVERIFY(!toolbar->isHidden());
        frame.GetAction(59393)->trigger();
        QVERIFY(frame.statusBar()->isHidden());
        frame.GetAction(59393)->trigger();
        QVERIFY(!frame.statusBar()->isHidden());

        // The status bar: "Ready", then the three lock indicators.
        QStringList texts;
        // Collects the status bar's labels in the order findChildren returns them.
        for (QLabel* label : frame.statusBar()->findChildren<QLabel*>())
            texts << label->text();
        QCOMPARE(texts, QStringList({"Ready", "CAP", "NUM", "SCRL"}));
        // The Caps indicator must be off unless the platform is xcb, where the real keyboard state
        // is read.
        QVERIFY(!frame.IsIndicatorOn(0) || QGuiApplication::platformName() == "xcb");

        // Exit closes the window; Help Topics tells the user where to start.
        frame.GetAction(57670)->trigger();
        // Help Topics shows exactly one message, which points to File > Open.
        QCOMPARE(ui.Messages.size(), size_t(1));
        QVERIFY(ui.Messages[0].find("File > Open") != std::string::npos);
        // Exit hides the window.
        frame.GetAction(57665)->trigger();
        QVERIFY(!frame.isVisible());
    }

    // Under an X server (the ctest run "test_main_frame_x11" has Xvfb) the
    // indicators follow the lock keys; elsewhere they stay off.
    void lockIndicatorsFollowTheKeyboard()
    {
        CUnattendedUI ui;
        CCorvaneControl control(ui, Options());
        CMainFrame frame(control, ui, At(1280, 1024));
        ShowAll(frame);
        // All three indicators start off.
        for (int which : {0, 1, 2})
            QVERIFY(!frame.IsIndicatorOn(which));
#ifdef CORVANE_HAVE_X11
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        // Stops here unless the platform is xcb and a display is available.
        if (QGuiApplication::platformName() != "xcb" || !x11 || !x11->display())
            return;
        Display* display = x11->display();
        // Locks Caps Lock through Xkb. XSync makes sure the server has applied the change before
        // the indicator is polled.
        XkbLockModifiers(display, XkbUseCoreKbd, LockMask, LockMask);
        XSync(display, False);
        QTRY_VERIFY(frame.IsIndicatorOn(0));
        QVERIFY(!frame.IsIndicatorOn(1) && !frame.IsIndicatorOn(2));
        // Unlocks Caps Lock again so the keyboard is left as it was found.
        XkbLockModifiers(display, XkbUseCoreKbd, LockMask, 0);
        XSync(display, False);
        QTRY_VERIFY(!frame.IsIndicatorOn(0));
#endif
    }

    void f6MovesBetweenThePanes()
    {
        CUnattendedUI ui;
        CCorvaneControl control(ui, Options());
        CMainFrame frame(control, ui, At(1280, 1024));
        ShowAll(frame);
        frame.GetRightTabs()->setCurrentIndex(1); // QT-Interval: average, QT curve, overlay
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        // The panes are the control panel followed by the visible panes of the current page: the
        // average view, the QT curve and node 15.
        const std::vector<QWidget*> panes = frame.GetPanes();
        const std::vector<QWidget*> expected{frame.GetNode(4), frame.GetNode(12), frame.GetNode(14),
                                             frame.GetNode(15)};
        QCOMPARE(panes, expected);
        // Maps the focused widget to the pane that is it or contains it, or null when focus is
        // elsewhere.
        auto focusedPane = [&]() -> QWidget* {
            QWidget* focus = QApplication::focusWidget();
            for (QWidget* pane : panes)
                if (focus && (pane == focus || pane->isAncestorOf(focus)))
                    return pane;
            return nullptr;
        };
        // The walk starts with focus in the average pane.
        frame.GetNode(12)->setFocusPolicy(Qt::ClickFocus);
        frame.GetNode(12)->setFocus();
        QTRY_COMPARE(focusedPane(), frame.GetNode(12));
        QTest::keyClick(&frame, Qt::Key_F6);
        QTRY_COMPARE(focusedPane(), frame.GetNode(14));
        QTest::keyClick(&frame, Qt::Key_F6);
        QTRY_COMPARE(focusedPane(), frame.GetNode(15));
        // F6 from the last pane wraps around to the first.
        QTest::keyClick(&frame, Qt::Key_F6); // round to the control panel
        QTRY_COMPARE(focusedPane(), frame.GetNode(4));
        // Shift+F6 steps backward: from 4 it wraps to 15, then goes to 14.
        QTest::keyClick(&frame, Qt::Key_F6, Qt::ShiftModifier);
        QTRY_COMPARE(focusedPane(), frame.GetNode(15));
        QTest::keyClick(&frame, Qt::Key_F6, Qt::ShiftModifier);
        QTRY_COMPARE(focusedPane(), frame.GetNode(14));
    }

    void workersReportInTheWindow()
    {
        CUnattendedUI ui;
        CCorvaneControl control(ui, Options());
        CMainFrame frame(control, ui, At(1280, 1024));
        ShowAll(frame);
        auto* progress = frame.statusBar()->findChild<QProgressBar*>();
        QVERIFY(progress);
        QVERIFY(progress->isHidden());
        CEvtTaskSwitch start;
        start.m_Step = StepAverage;
        start.m_State = StateStart;
        // The events are delivered directly on the GUI thread, with no sink in between.
        control.DeliverToObservers(start);
        CEvtProgress step;
        step.m_Step = StepAverage;
        // 420 per mille is shown as 42%.
        step.m_PerMille = 420;
        control.DeliverToObservers(step);
        QVERIFY(!progress->isHidden());
        QCOMPARE(progress->text(), QString("Averaging 42%"));
        CEvtTaskSwitch done;
        done.m_Step = StepAverage;
        done.m_State = StateRecording;
        // Leaving the start state hides the progress bar again.
        control.DeliverToObservers(done);
        QVERIFY(progress->isHidden());

        // A worker's message reaches the user once the delivery is over.
        CEvtMessage message;
        message.m_Step = StepAverage;
        message.m_Text = "Cannot read the raw data file";
        control.DeliverToObservers(message);
        // The message is not shown during the delivery itself; it appears only once the event loop
        // has run.
        QVERIFY(ui.Messages.empty());
        QTRY_COMPARE(ui.Messages.size(), size_t(1));
        QCOMPARE(ui.Messages[0], std::string("Cannot read the raw data file"));
    }
};

CORVANE_FRAME_TEST_MAIN(TestMainFrame)
#include "test_main_frame.moc"
