#pragma once

#include <map>
#include <memory>
#include <vector>

#include <QMainWindow>
#include <QSize>
#include <QStringList>

#include "CLayoutBuilder.h"
#include "CPvObserver.h"

class CCorvaneControl;
class CUserInterface;
class CViewControl;
class QAction;
class QLabel;
class QMenu;
class QMimeData;
class QProgressBar;
class QTabWidget;
class QTimer;
class QToolBar;

struct CMainFrameOptions
{
    // The display's resolution that the initial pane sizes are shares of;
    // empty: the screen the window is on.
    QSize Screen;
    // Restore the window's size and splitter positions of the last run, and
    // store them when the window closes (QSettings of the application).
    bool RememberState = true;
};

// The program's window: menu bar, toolbar, status bar and the client area, two
// tab windows side by side: the control panel (and an empty "Log" page) on the
// left, the plot pages "Raw Data", "QT-Interval" and "Na-Peak" on the right.
// Every view is created here, through one factory, and attaches itself to the
// controller. The File and Help commands are the application's: it connects
// the actions (GetAction) to its handlers.
//
// Besides the layout the window shows what the workers report for the user:
// their messages (CEvtMessage) in a message box and their progress
// (CEvtProgress) in the status bar. Closing it stops the playback and the
// analysis first; a raw data file dropped on it is opened, and the files opened
// last are offered under File > Recent Files. GUI thread only.
class CMainFrame : public QMainWindow, public CPvObserver
{
    Q_OBJECT

public:
    // Command ids.
    enum {
        CmdOpen = 57601,
        CmdSaveResults = 32891,
        CmdExportResults = 32898,
        CmdExit = 57665,
        CmdUndo = 57643,
        CmdCut = 57635,
        CmdCopy = 57634,
        CmdPaste = 57637,
        CmdToolbar = 59392,
        CmdStatusBar = 59393,
        CmdAnalyzerSettings = 32890,
        CmdHelpTopics = 57670,
        CmdAbout = 57664,
        CmdNextPane = 57680,
        CmdPreviousPane = 57681,
        CmdFullScreen = 59399,
    };
    // Layout node ids of the tab windows and the views.
    enum {
        NodeLeftTabs = 2,
        NodeControl = 4,
        NodeLog = 5,
        NodeRightTabs = 3,
        NodeRaw = 10,
        NodeHeartBeat = 11,
        NodeFPAverage = 12,
        NodeQTDoseResponse = 14,
        NodeFPOverlay = 15,
        NodeFPfast = 16,
        NodeNaAmplitude = 18,
        NodeNaSlope = 19,
    };

    CMainFrame(CCorvaneControl& control, CUserInterface& ui, CMainFrameOptions options = {},
               QWidget* parent = nullptr);
    ~CMainFrame() override;

    // The action of a command id, or null.
    QAction* GetAction(int command) const;
    // The widget of a layout node (a view, a tab window, a splitter), or null.
    QWidget* GetNode(int id) const { return m_Layout.Get(id); }
    const CLayoutBuilder& GetLayout() const { return m_Layout; }
    CViewControl* GetControlView() const;
    QTabWidget* GetLeftTabs() const;
    QTabWidget* GetRightTabs() const;
    // The resolution the initial sizes were taken from.
    QSize GetScreenSize() const { return m_Screen; }

    // F6 / Shift+F6: the keyboard focus to the next or previous pane of the
    // pages shown (the left page, then the right page's views in order).
    void MovePane(bool forward);
    // The panes F6 moves between, in order.
    std::vector<QWidget*> GetPanes() const;

    // The status bar's lock key indicators, as shown now (false where the
    // platform does not report the key).
    bool IsIndicatorOn(int which) const; // 0 Caps, 1 Num, 2 Scroll

    void OnNotify(const CNotifyEvent& event) override;

    // The window state of the last run, or the initial sizes.
    void RestoreWindowState();
    void SaveWindowState() const;

    // The raw data files opened last, most recent first (at most kRecentFiles);
    // the File menu's "Recent Files" opens them again.
    static constexpr int kRecentFiles = 8;
    QStringList GetRecentFiles() const { return m_Recent; }
    // Opens a raw data file (Windows-1252 path) as Open does; a failure is
    // shown and leaves the window as it was.
    void OpenFile(const std::string& path);

    // A raw data file dropped on the window is opened; null for anything else.
    static QString DroppedRawDataFile(const QMimeData* data);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateToolbar();
    void CreateStatusBar();
    void BuildClientArea();
    QWidget* CreateView(const CLayoutNode& node);
    QAction* AddAction(int command, const QString& text, const QString& prompt);
    void ShowHelp();
    void UpdateIndicators();
    void RememberFile(const QString& path);
    void FillRecentMenu();

    CCorvaneControl& m_Control;
    CUserInterface& m_UI;
    CMainFrameOptions m_Options;
    QSize m_Screen;
    CLayoutBuilder m_Layout;
    bool m_ClientBuilt = false;
    std::map<int, QAction*> m_Actions;
    QToolBar* m_Toolbar = nullptr;
    QLabel* m_Ready = nullptr;
    QLabel* m_Indicators[3] = {nullptr, nullptr, nullptr};
    QProgressBar* m_Progress = nullptr;
    QTimer* m_IndicatorTimer = nullptr;
    QMenu* m_RecentMenu = nullptr;
    QStringList m_Recent;
};
