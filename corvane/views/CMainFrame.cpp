#include "CMainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>

#include "CCorvaneControl.h"
#include "CNotifyEvent.h"
#include "CPropAnalyzerControl.h"
#include "CViewControl.h"
#include "CViewDummy.h"
#include "CViewIOCDoseResponse.h"
#include "CViewIOCFPAverage.h"
#include "CViewIOCFPOverlay.h"
#include "CViewIOCFPfast.h"
#include "CViewIOCHeartBeat.h"
#include "CViewIOCRaw.h"
#include "PvGlobal.h"
#include "QtText.h"

#ifdef CORVANE_HAVE_X11
// Last: Xlib's macros (None, Bool, Status ...) would clash with Qt's names.
#include <X11/XKBlib.h>
#endif

namespace {

const char* const kSettingsGroup = "MainFrame";

// The toolbar's images: small line drawings in the palette's text colour.
enum enToolImage { ImageCut, ImageCopy, ImagePaste, ImageAbout };

QIcon ToolIcon(enToolImage image)
{
    const qreal ratio = 2.0;
    QPixmap pixmap(static_cast<int>(16 * ratio), static_cast<int>(15 * ratio));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink(40, 40, 40);
    painter.setPen(QPen(ink, 1.2));
    switch (image) {
    case ImageCut:
        painter.drawEllipse(QPointF(4, 11.5), 2.3, 2.3);
        painter.drawEllipse(QPointF(12, 11.5), 2.3, 2.3);
        painter.drawLine(QPointF(5.5, 9.8), QPointF(11, 1));
        painter.drawLine(QPointF(10.5, 9.8), QPointF(5, 1));
        break;
    case ImageCopy:
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(1.5, 1.5, 8, 9));
        painter.drawRect(QRectF(6.5, 4.5, 8, 9));
        break;
    case ImagePaste:
        painter.setBrush(QColor(222, 190, 140));
        painter.drawRoundedRect(QRectF(2.5, 2.5, 11, 12), 1.5, 1.5);
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(5.5, 1, 5, 3));
        painter.drawRect(QRectF(5.5, 6.5, 7, 7.5));
        break;
    case ImageAbout:
        painter.setBrush(QColor(40, 90, 170));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(8, 7.5), 7, 7);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(8, 4), 1.2, 1.2);
        painter.drawRect(QRectF(7, 6.3, 2, 5.7));
        break;
    }
    return QIcon(pixmap);
}

// A standard key of the platform, or the usual one where the platform's
// theme names none (the offscreen and minimal platforms).
QList<QKeySequence> Keys(QKeySequence::StandardKey key, const QKeySequence& usual)
{
    QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    if (keys.isEmpty())
        keys << usual;
    return keys;
}

const char* StepName(int step)
{
    switch (step) {
    case StepAverage:
        return "Averaging";
    case StepDetect:
        return "Detecting";
    case StepAnalyze:
        return "Analyzing";
    default:
        return "";
    }
}

// The leaf widgets of a page, splitters opened, in pane order.
void CollectPanes(QWidget* widget, std::vector<QWidget*>& panes)
{
    if (auto* splitter = qobject_cast<QSplitter*>(widget)) {
        for (int i = 0; i < splitter->count(); ++i)
            CollectPanes(splitter->widget(i), panes);
        return;
    }
    if (widget)
        panes.push_back(widget);
}

} // namespace

CMainFrame::CMainFrame(CCorvaneControl& control, CUserInterface& ui, CMainFrameOptions options,
                       QWidget* parent)
    : QMainWindow(parent), CPvObserver(&control), m_Control(control), m_UI(ui), m_Options(options)
{
    setWindowTitle("Corvane");
    setAcceptDrops(true);
    CreateActions();
    CreateMenus();
    CreateToolbar();
    CreateStatusBar();
    BuildClientArea();
    RestoreWindowState();
    if (m_Options.RememberState)
        m_Recent = QSettings().value("MainFrame/RecentFiles").toStringList().mid(0, kRecentFiles);
    FillRecentMenu();
}

CMainFrame::~CMainFrame() = default;

// ---- Commands ---------------------------------------------------------------------

QAction* CMainFrame::AddAction(int command, const QString& text, const QString& prompt)
{
    auto* action = new QAction(text, this);
    action->setObjectName(QString::number(command));
    // The prompt's first line goes to the status bar, the second is the tool tip.
    const QStringList lines = prompt.split('\n');
    action->setStatusTip(lines.value(0));
    if (lines.size() > 1)
        action->setToolTip(lines.value(1));
    m_Actions[command] = action;
    return action;
}

QAction* CMainFrame::GetAction(int command) const
{
    auto found = m_Actions.find(command);
    return found == m_Actions.end() ? nullptr : found->second;
}

void CMainFrame::CreateActions()
{
    AddAction(CmdOpen, "&Open", "Open a raw data file\nOpen")
        ->setShortcuts(Keys(QKeySequence::Open, QKeySequence("Ctrl+O")));
    AddAction(CmdSaveResults, "&Save Results",
              "Save the results and settings beside the raw data file\nSave Results")
        ->setShortcuts(Keys(QKeySequence::Save, QKeySequence("Ctrl+S")));
    AddAction(CmdExportResults, "&Export Results", "Export the results to Excel workbooks\nExport Results");
    QAction* exit = AddAction(CmdExit, "E&xit", "Quit the application\nExit");
    exit->setShortcuts(Keys(QKeySequence::Quit, QKeySequence("Ctrl+Q")));
    connect(exit, &QAction::triggered, this, &QWidget::close);

    // Nothing is bound to the editing commands: shown, disabled.
    struct Edit
    {
        int Command;
        const char* Text;
        const char* Prompt;
        QList<QKeySequence> Keys;
    };
    const Edit edits[] = {
        {CmdUndo,
         "&Undo\tCtrl+Z",
         "Undo the last action\nUndo",
         {QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::ALT | Qt::Key_Backspace)}},
        {CmdCut,
         "Cu&t\tCtrl+X",
         "Cut the selection and put it on the Clipboard\nCut",
         {QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::SHIFT | Qt::Key_Delete)}},
        {CmdCopy,
         "&Copy\tCtrl+C",
         "Copy the selection and put it on the Clipboard\nCopy",
         {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)}},
        {CmdPaste,
         "&Paste\tCtrl+V",
         "Insert Clipboard contents\nPaste",
         {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)}},
    };
    for (const Edit& edit : edits) {
        QAction* action = AddAction(edit.Command, edit.Text, edit.Prompt);
        action->setShortcuts(edit.Keys);
        action->setEnabled(false);
    }
    AddAction(CmdAnalyzerSettings, "&Analyzer Settings", "Analyzer settings\nAnalyzer Settings")
        ->setEnabled(false);

    QAction* statusBarShown =
        AddAction(CmdStatusBar, "&Status Bar", "Show or hide the status bar\nToggle StatusBar");
    statusBarShown->setCheckable(true);
    statusBarShown->setChecked(true);
    connect(statusBarShown, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });
    QAction* fullScreen =
        AddAction(CmdFullScreen, "&Full Screen", "Show the window on the whole screen\nFull Screen");
    fullScreen->setShortcuts(Keys(QKeySequence::FullScreen, QKeySequence("F11")));
    fullScreen->setCheckable(true);
    connect(fullScreen, &QAction::toggled, this, [this](bool on) {
        on ? setWindowState(windowState() | Qt::WindowFullScreen)
           : setWindowState(windowState() & ~Qt::WindowFullScreen);
    });

    QAction* help = AddAction(CmdHelpTopics, "Help Topics", "List Help topics\nHelp Topics");
    help->setShortcuts(Keys(QKeySequence::HelpContents, QKeySequence("F1")));
    connect(help, &QAction::triggered, this, &CMainFrame::ShowHelp);
    AddAction(CmdAbout, "&About Corvane...",
              "Display program information, version number and copyright\nAbout");

    QAction* next = AddAction(CmdNextPane, "Next Pane", "Switch to the next window pane\nNext Pane");
    next->setShortcut(QKeySequence(Qt::Key_F6));
    connect(next, &QAction::triggered, this, [this] { MovePane(true); });
    QAction* previous =
        AddAction(CmdPreviousPane, "Previous Pane", "Switch back to the previous window pane\nPrevious Pane");
    previous->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6));
    connect(previous, &QAction::triggered, this, [this] { MovePane(false); });
    // Not in a menu: the window itself carries their keys.
    addAction(next);
    addAction(previous);
}

void CMainFrame::CreateMenus()
{
    QMenu* file = menuBar()->addMenu("&File");
    file->addAction(GetAction(CmdOpen));
    file->addAction(GetAction(CmdSaveResults));
    file->addAction(GetAction(CmdExportResults));
    file->addSeparator();
    m_RecentMenu = file->addMenu("&Recent Files");
    m_RecentMenu->setObjectName("RecentFiles");
    file->addSeparator();
    file->addAction(GetAction(CmdExit));

    QMenu* edit = menuBar()->addMenu("&Edit");
    for (int command : {CmdUndo, CmdCut, CmdCopy, CmdPaste}) {
        edit->addAction(GetAction(command));
        if (command == CmdUndo)
            edit->addSeparator();
    }

    QMenu* view = menuBar()->addMenu("&View");
    view->setObjectName("View");
    // The toolbar's own toggle is added once the toolbar exists.
    view->addAction(GetAction(CmdStatusBar));
    view->addAction(GetAction(CmdFullScreen));

    menuBar()->addMenu("E&xtras")->addAction(GetAction(CmdAnalyzerSettings));

    QMenu* help = menuBar()->addMenu("&Help");
    help->addAction(GetAction(CmdHelpTopics));
    help->addSeparator();
    help->addAction(GetAction(CmdAbout));
}

void CMainFrame::CreateToolbar()
{
    m_Toolbar = addToolBar("Toolbar");
    m_Toolbar->setObjectName("toolbar");
    m_Toolbar->setIconSize(QSize(16, 15));
    m_Toolbar->setAllowedAreas(Qt::AllToolBarAreas);
    GetAction(CmdCut)->setIcon(ToolIcon(ImageCut));
    GetAction(CmdCopy)->setIcon(ToolIcon(ImageCopy));
    GetAction(CmdPaste)->setIcon(ToolIcon(ImagePaste));
    GetAction(CmdAbout)->setIcon(ToolIcon(ImageAbout));
    m_Toolbar->addAction(GetAction(CmdCut));
    m_Toolbar->addAction(GetAction(CmdCopy));
    m_Toolbar->addAction(GetAction(CmdPaste));
    m_Toolbar->addSeparator();
    m_Toolbar->addAction(GetAction(CmdAbout));

    QAction* shown = m_Toolbar->toggleViewAction();
    shown->setText("&Toolbar");
    shown->setObjectName(QString::number(CmdToolbar));
    shown->setStatusTip("Show or hide the toolbar");
    shown->setToolTip("Toggle ToolBar");
    m_Actions[CmdToolbar] = shown;
    QMenu* view = menuBar()->findChild<QMenu*>("View");
    view->insertAction(GetAction(CmdStatusBar), shown);
}

void CMainFrame::CreateStatusBar()
{
    m_Ready = new QLabel("Ready");
    // A normal widget: a command's prompt covers it while shown.
    statusBar()->addWidget(m_Ready, 1);
    m_Progress = new QProgressBar;
    m_Progress->setRange(0, 1000);
    m_Progress->setMaximumWidth(220);
    m_Progress->setTextVisible(true);
    m_Progress->hide();
    statusBar()->addPermanentWidget(m_Progress);
    const char* names[3] = {"CAP", "NUM", "SCRL"};
    for (int i = 0; i < 3; ++i) {
        m_Indicators[i] = new QLabel(names[i]);
        m_Indicators[i]->setAlignment(Qt::AlignCenter);
        m_Indicators[i]->setMinimumWidth(m_Indicators[i]->fontMetrics().horizontalAdvance("SCRL") + 10);
        m_Indicators[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // Greyed while the lock is off (or the platform does not tell).
        m_Indicators[i]->setEnabled(false);
        statusBar()->addPermanentWidget(m_Indicators[i]);
    }
    m_IndicatorTimer = new QTimer(this);
    m_IndicatorTimer->setInterval(300);
    connect(m_IndicatorTimer, &QTimer::timeout, this, &CMainFrame::UpdateIndicators);
    if (QGuiApplication::platformName() == "xcb")
        m_IndicatorTimer->start();
}

void CMainFrame::UpdateIndicators()
{
#ifdef CORVANE_HAVE_X11
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display())
        return;
    Display* display = x11->display();
    const char* names[3] = {"Caps Lock", "Num Lock", "Scroll Lock"};
    for (int i = 0; i < 3; ++i) {
        int on = 0;
        const Atom atom = XInternAtom(display, names[i], True);
        if (atom != 0 && XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr))
            m_Indicators[i]->setEnabled(on != 0);
    }
#endif
}

bool CMainFrame::IsIndicatorOn(int which) const
{
    return which >= 0 && which < 3 && m_Indicators[which]->isEnabled();
}

// ---- The client area --------------------------------------------------------------

void CMainFrame::BuildClientArea()
{
    if (m_ClientBuilt)
        return;
    m_Screen = m_Options.Screen;
    if (m_Screen.isEmpty() && screen())
        m_Screen = screen()->geometry().size();

    using N = CLayoutNode;
    auto splitter = [](int id, int rows, int columns, int row = 0, int column = 0) {
        N node;
        node.Id = id;
        node.Kind = N::Splitter;
        node.Rows = rows;
        node.Columns = columns;
        node.Row = row;
        node.Column = column;
        return node;
    };
    auto tabWindow = [](int id, int row, int column, N::enSize sizeKind, int size) {
        N node;
        node.Id = id;
        node.Kind = N::TabWindow;
        node.Row = row;
        node.Column = column;
        node.SizeKind = sizeKind;
        node.Size = size;
        return node;
    };
    auto page = [](int id, const char* title, const char* viewClass, int rows = 1, int columns = 1) {
        N node;
        node.Id = id;
        node.Kind = N::TabPage;
        node.Title = title;
        node.ViewClass = viewClass;
        node.Rows = rows;
        node.Columns = columns;
        return node;
    };
    auto view = [](int id, int row, int column, const char* viewClass, double share = 0.0) {
        N node;
        node.Id = id;
        node.Kind = N::View;
        node.Row = row;
        node.Column = column;
        node.ViewClass = viewClass;
        node.SizeKind = share > 0.0 ? N::ScreenShare : N::Rest;
        node.Share = share;
        return node;
    };

    m_Layout.Add(splitter(1, 1, 2));
    m_Layout.Add(1, tabWindow(NodeLeftTabs, 0, 0, N::Pixels, 250));
    m_Layout.Add(NodeLeftTabs, page(NodeControl, "Control", "CViewControl"));
    m_Layout.Add(NodeLeftTabs, page(NodeLog, "Log", "CViewDummy"));
    m_Layout.Add(1, tabWindow(NodeRightTabs, 0, 1, N::Rest, 0));
    m_Layout.Add(NodeRightTabs, page(6, "Raw Data", "", 1, 2));
    m_Layout.Add(NodeRightTabs, page(7, "QT-Interval", "", 1, 2));
    m_Layout.Add(NodeRightTabs, page(8, "Na-Peak", "", 1, 2));
    m_Layout.Add(6, view(NodeRaw, 0, 0, "CViewIOCRaw", 0.5));
    m_Layout.Add(6, view(NodeHeartBeat, 0, 1, "CViewIOCHeartBeat"));
    m_Layout.Add(7, view(NodeFPAverage, 0, 0, "CViewIOCFPAverage", 0.4));
    m_Layout.Add(7, splitter(13, 2, 1, 0, 1));
    m_Layout.Add(13, view(NodeQTDoseResponse, 0, 0, "CViewIOCDoseResponse", 0.45));
    m_Layout.Add(13, view(NodeFPOverlay, 1, 0, "CViewIOCFPOverlay"));
    m_Layout.Add(8, view(NodeFPfast, 0, 0, "CViewIOCFPfast", 0.4));
    m_Layout.Add(8, splitter(17, 2, 1, 0, 1));
    m_Layout.Add(17, view(NodeNaAmplitude, 0, 0, "CViewIOCDoseResponse", 0.45));
    m_Layout.Add(17, view(NodeNaSlope, 1, 0, "CViewIOCDoseResponse"));

    QWidget* root = m_Layout.Create(m_Screen, [this](const CLayoutNode& node) { return CreateView(node); });
    setCentralWidget(root);

    const std::pair<int, int> types[] = {
        {NodeQTDoseResponse, ResponseQTInterval},
        {NodeNaAmplitude, ResponseNaAmplitude},
        {NodeNaSlope, ResponseNaSlope},
    };
    for (const auto& [id, type] : types)
        if (auto* curve = qobject_cast<CViewIOCDoseResponse*>(m_Layout.Get(id)))
            curve->SetResponseType(type);
    m_ClientBuilt = true;
}

// The one place that knows the view classes.
QWidget* CMainFrame::CreateView(const CLayoutNode& node)
{
    const std::string& name = node.ViewClass;
    if (name == "CViewControl") {
        auto* panel = new CViewControl(&m_Control, m_UI);
        panel->InitialUpdate();
        connect(panel, &CViewControl::reportRequested, panel, &CViewControl::RunReportDialog);
        return panel;
    }
    if (name == "CViewDummy")
        return new CViewDummy;
    CViewIOC* view = nullptr;
    if (name == "CViewIOCRaw")
        view = new CViewIOCRaw(&m_Control, m_UI);
    else if (name == "CViewIOCHeartBeat")
        view = new CViewIOCHeartBeat(&m_Control, m_UI);
    else if (name == "CViewIOCFPAverage")
        view = new CViewIOCFPAverage(&m_Control, m_UI);
    else if (name == "CViewIOCFPOverlay")
        view = new CViewIOCFPOverlay(&m_Control, m_UI);
    else if (name == "CViewIOCFPfast")
        view = new CViewIOCFPfast(&m_Control, m_UI);
    else if (name == "CViewIOCDoseResponse")
        view = new CViewIOCDoseResponse(&m_Control, m_UI);
    if (!view)
        return nullptr;
    view->InitialUpdate();
    return view;
}

CViewControl* CMainFrame::GetControlView() const
{
    return qobject_cast<CViewControl*>(m_Layout.Get(NodeControl));
}

QTabWidget* CMainFrame::GetLeftTabs() const
{
    return qobject_cast<QTabWidget*>(m_Layout.Get(NodeLeftTabs));
}

QTabWidget* CMainFrame::GetRightTabs() const
{
    return qobject_cast<QTabWidget*>(m_Layout.Get(NodeRightTabs));
}

// ---- Panes ----------------------------------------------------------------------------

std::vector<QWidget*> CMainFrame::GetPanes() const
{
    std::vector<QWidget*> panes;
    CollectPanes(GetLeftTabs()->currentWidget(), panes);
    CollectPanes(GetRightTabs()->currentWidget(), panes);
    return panes;
}

void CMainFrame::MovePane(bool forward)
{
    const std::vector<QWidget*> panes = GetPanes();
    if (panes.empty())
        return;
    const int count = static_cast<int>(panes.size());
    int current = -1;
    if (QWidget* focus = QApplication::focusWidget()) {
        for (int i = 0; i < count && current < 0; ++i)
            if (panes[i] == focus || panes[i]->isAncestorOf(focus))
                current = i;
    }
    const int next = current < 0 ? (forward ? 0 : count - 1) : (current + (forward ? 1 : count - 1)) % count;
    QWidget* pane = panes[static_cast<size_t>(next)];
    if (pane->focusPolicy() == Qt::NoFocus)
        pane->setFocusPolicy(Qt::ClickFocus);
    pane->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

// ---- What the workers report ---------------------------------------------------------

void CMainFrame::OnNotify(const CNotifyEvent& event)
{
    if (const auto* progress = dynamic_cast<const CEvtProgress*>(&event)) {
        m_Progress->setFormat(QString("%1 %p%").arg(StepName(progress->m_Step)));
        m_Progress->setValue(std::clamp(progress->m_PerMille, 0, 1000));
        m_Progress->show();
    } else if (const auto* taskSwitch = dynamic_cast<const CEvtTaskSwitch*>(&event)) {
        const int step = taskSwitch->m_Step;
        if (step == StepOpenFile && taskSwitch->m_State == StateRecording) {
            RememberFile(ToQPath(m_Control.GetRecord<CPropAnalyzerControl>()->m_FilePath));
            return;
        }
        if (step != StepAverage && step != StepDetect && step != StepAnalyze)
            return;
        if (taskSwitch->m_State == StateStart) {
            m_Progress->setFormat(QString("%1 %p%").arg(StepName(step)));
            m_Progress->setValue(0);
            m_Progress->show();
        } else {
            m_Progress->hide();
        }
    } else if (const auto* message = dynamic_cast<const CEvtMessage*>(&event)) {
        // Not inside the delivery: a message box runs an event loop of its own.
        const std::string text = message->m_Text;
        QTimer::singleShot(0, this, [this, text] { m_UI.ShowMessage(text); });
    }
}

void CMainFrame::ShowHelp()
{
    m_UI.ShowMessage(
        "Corvane analyses the field potentials of a plate, one compound at a time.\n\n"
        "1. File > Open: the raw data file (.pvd); its settings (.pvs) and results (.pvr) "
        "lie beside it.\n"
        "2. Control > Average: the detection and averaging parameters; the analysis then runs "
        "Average, Detect and Analyze.\n"
        "3. QT-Interval and Na-Peak: the averages with their markers (drag a marker to correct a "
        "value) and the dose-response curves.\n"
        "4. File > Save Results, File > Export Results, Control > Report.\n\n"
        "F6 and Shift+F6 move between the panes.");
}

// ---- Window state ---------------------------------------------------------------------

void CMainFrame::RestoreWindowState()
{
    if (m_Options.RememberState) {
        QSettings settings;
        settings.beginGroup(kSettingsGroup);
        const QByteArray splitters = settings.value("Splitters").toByteArray();
        if (!splitters.isEmpty() && m_Layout.RestoreState(splitters)) {
            restoreGeometry(settings.value("Geometry").toByteArray());
            restoreState(settings.value("WindowState").toByteArray());
            return;
        }
    }
    // First start: the sizes the layout asks for, from the screen's resolution.
    resize(m_Screen);
    m_Layout.ApplyInitialSizes();
}

void CMainFrame::SaveWindowState() const
{
    QSettings settings;
    settings.beginGroup(kSettingsGroup);
    settings.setValue("Geometry", saveGeometry());
    settings.setValue("WindowState", saveState());
    settings.setValue("Splitters", m_Layout.SaveState());
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (m_Options.RememberState)
        SaveWindowState();
    // No worker may outlive the views it reports to.
    m_Control.StopPlayback();
    m_Control.StopAnalysis();
    event->accept();
}

// ---- Dropped files ----------------------------------------------------------------------

QString CMainFrame::DroppedRawDataFile(const QMimeData* data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return {};
    const QUrl url = data->urls().constFirst();
    if (!url.isLocalFile())
        return {};
    const QString path = url.toLocalFile();
    return QFileInfo(path).suffix().compare("pvd", Qt::CaseInsensitive) == 0 ? path : QString();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    if (!DroppedRawDataFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    const QString path = DroppedRawDataFile(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    // Not inside the drop: the open may show a message box.
    const std::string file = FromQPath(path);
    QTimer::singleShot(0, this, [this, file] { OpenFile(file); });
}

// ---- Files opened before ------------------------------------------------------------

void CMainFrame::OpenFile(const std::string& path)
{
    try {
        m_Control.OpenRawDataFile(path);
    } catch (const std::exception& e) {
        m_UI.ShowMessage(e.what());
    }
}

void CMainFrame::RememberFile(const QString& path)
{
    if (path.isEmpty())
        return;
    m_Recent.removeAll(path);
    m_Recent.prepend(path);
    while (m_Recent.size() > kRecentFiles)
        m_Recent.removeLast();
    if (m_Options.RememberState)
        QSettings().setValue("MainFrame/RecentFiles", m_Recent);
    FillRecentMenu();
}

void CMainFrame::FillRecentMenu()
{
    m_RecentMenu->clear();
    for (int i = 0; i < m_Recent.size(); ++i) {
        const QString path = m_Recent[i];
        QAction* entry =
            m_RecentMenu->addAction(QString("&%1 %2").arg(i + 1).arg(QFileInfo(path).fileName()));
        entry->setStatusTip(path);
        entry->setToolTip(path);
        connect(entry, &QAction::triggered, this, [this, path] { OpenFile(FromQPath(path)); });
    }
    m_RecentMenu->setEnabled(!m_Recent.isEmpty());
}
