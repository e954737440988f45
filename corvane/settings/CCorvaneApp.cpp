/*
 * Starts the program. It finds its folders from the environment, seeds the settings and templates
 * folders on a first start, reads both configuration files, and checks the report template and the
 * data, report and log folders. Only when all of that passes does it build the controller, its
 * event sink, the report sheets and the main window. Start-up problems go through the prompts
 * object; menu commands later run through Guarded, which turns an escaping exception into a
 * message. Teardown stops the controller's work and removes the window before the controller goes.
 */
#include "CCorvaneApp.h"

#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <system_error>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMainWindow>

#include "CAboutDlg.h"
#include "CCorvaneControl.h"
#include "CDlgAverage.h"
#include "CGuiEventSink.h"
#include "CMainFrame.h"
#include "CPvExceptions.h"
#include "CQtUserInterface.h"
#include "CReportSheetsQt.h"
#include "CStartupPrompts.h"
#include "CViewControl.h"
#include "CodePage.h"
#include "Version.h"

namespace fs = std::filesystem;

const char* const CCorvaneApp::kLegalNotice =
    "Copyright \xA9 2026 The Corvane developers. Provided as is, without warranty of any kind.";

namespace {

const char* const kIniName = "Corvane.ini";
const char* const kCfgName = "Corvane.cfg";
const char* const kTemplateName = "DefaultReport.fr3";

bool Exists(const std::string& path)
{
    std::error_code ec;
    // The error_code overload reports a failing check as false instead of throwing, and an empty
    // path never counts as existing.
    return !path.empty() && fs::exists(path, ec);
}

bool IsFolder(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

struct FolderKey
{
    const char* Key;
    const char* Default; // below the user's home
    const char* Title;
};

// CheckFolders walks these in this order; the configured ReportDirectory is also what
// CreateMainWindow hands to the report sheets.
const FolderKey kFolders[] = {
    {"DataFileDirectory", "Pv-Data", "Missing folder! Please select or create a folder for Data files"},
    {"ReportDirectory", "Pv-Reports", "Missing folder! Please select or create a folder for Report files"},
    {"LogDirectory", "Pv-Logs", "Missing folder! Please select or create a folder for Log files"},
};

} // namespace

CAppPaths CAppPaths::FromEnvironment()
{
    CAppPaths paths;
    paths.Home = Environment("HOME");
    if (paths.Home.empty())
        paths.Home = QFile::encodeName(QDir::homePath()).toStdString();
    paths.DataHome = Environment("CORVANE_HOME");
    if (paths.DataHome.empty()) {
        // XDG: a relative XDG_DATA_HOME is invalid and is ignored.
        const std::string xdg = Environment("XDG_DATA_HOME");
        // Example: with CORVANE_HOME unset and XDG_DATA_HOME "data", the relative value is ignored
        // and DataHome becomes Home + "/.local/share".
        paths.DataHome = !xdg.empty() && xdg.front() == '/' ? xdg : paths.Home + "/.local/share";
    }
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // Qt's path is asked for only when an application object exists. Without either, exe stays
    // empty and the first defaults entry becomes a path relative to the current folder.
    if (ec && QCoreApplication::instance())
        exe = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
    paths.Executable = exe.string();
    // The installed defaults beside the program; a program run from its build
    // folder takes them from the source tree.
    paths.Defaults.push_back((exe.parent_path() / CORVANE_DATA_FROM_BIN).lexically_normal().string());
#ifdef CORVANE_SOURCE_DATA
    paths.Defaults.push_back(CORVANE_SOURCE_DATA);
#endif
#ifdef CORVANE_SOURCE_TEMPLATES
    paths.Defaults.push_back(CORVANE_SOURCE_TEMPLATES);
#endif
    return paths;
}

CCorvaneApp::CCorvaneApp(CStartupPrompts& prompts, CAppPaths paths, CUserInterface* ui)
    : m_Prompts(prompts), m_Paths(std::move(paths)), m_UI(ui)
{
    m_Version = CORVANE_VERSION_FULL;
    m_LegalNotice = kLegalNotice;
    SplitProgramPath();
    const fs::path corvane = fs::path(m_Paths.DataHome) / "Corvane";
    // The trailing slash lets file names be appended directly: DataHome "/d" gives
    // "/d/Corvane/Settings/Corvane.ini".
    m_SettingsDirectory = (corvane / "Settings").string() + "/";
    m_TemplatesDirectory = (corvane / "Templates").string() + "/";
    m_Configuration.SetPath(m_SettingsDirectory + kIniName);
    m_SystemConfiguration.SetPath(m_SettingsDirectory + kCfgName);
}

CCorvaneApp::~CCorvaneApp()
{
    if (m_Control) {
        m_Control->StopPlayback();
        m_Control->StopAnalysis();
    }
    // The window goes while the controller still lives. The QPointer reads null if Qt already
    // destroyed the window, and deleting null does nothing.
    delete m_MainWindow.data();
    // The sink is detached before it is destroyed, so the controller keeps no pointer to a freed
    // sink.
    if (m_Control)
        m_Control->SetEventSink(nullptr);
    m_Sink.reset();
    m_Control.reset();
    m_ReportSheets.reset();
}

void CCorvaneApp::SplitProgramPath()
{
    const fs::path exe(m_Paths.Executable);
    m_ProgramName = exe.stem().string();
    if (m_ProgramName.empty())
        m_ProgramName = "corvane";
    m_Drive.clear(); // no drives here
    m_ProgramDirectory = exe.parent_path().string() + "/";
}

bool CCorvaneApp::InitInstance()
{
    // The main window is built only after every check has passed; on failure no controller exists.
    if (!CheckConfiguration())
        return false;
    CreateMainWindow();
    return true;
}

bool CCorvaneApp::CheckConfiguration()
{
    std::error_code ec;
    // Errors here are ignored: SeedFolder creates the deeper folders itself, and the read checks
    // below report whatever is still missing.
    fs::create_directories(m_Paths.DataHome, ec); // the shared data folder, created if needed
    SeedFolder(m_SettingsDirectory, {kIniName, kCfgName});
    SeedFolder(m_TemplatesDirectory, {kTemplateName});
    // Short-circuit order matters. The template and folder checks read values from Corvane.ini, so
    // the files must be read first, and the first failure stops the rest.
    return ReadConfigurationFiles() && CheckReportTemplate() && CheckFolders();
}

// A first start: the folder does not exist yet and gets the installed
// defaults. An existing folder is left as it is.
void CCorvaneApp::SeedFolder(const std::string& folder, const std::vector<std::string>& files)
{
    std::error_code ec;
    // A folder that already exists, or one that cannot be created, is left untouched.
    if (fs::exists(folder, ec) || !fs::create_directories(folder, ec))
        return;
    for (const std::string& file : files) {
        // The defaults folders are searched in order and the first one holding a regular file
        // wins. If the installed folder lacks Corvane.cfg, the source-tree copy is taken; a file
        // found in none is not copied, and the read checks report it.
        for (const std::string& source : m_Paths.Defaults) {
            const fs::path from = fs::path(source) / file;
            if (!fs::is_regular_file(from, ec))
                continue;
            fs::copy_file(from, fs::path(folder) / file, fs::copy_options::skip_existing, ec);
            // An installed file may be read-only; the user's copy is theirs to change.
            fs::permissions(fs::path(folder) / file, fs::perms::owner_read | fs::perms::owner_write,
                            fs::perm_options::add, ec);
            break;
        }
    }
}

void CCorvaneApp::Fatal(const std::string& text)
{
    // Also for a start from a terminal, with where the files were looked for.
    std::cerr << "corvane: " << Win1252ToUtf8(text) << " (settings folder " << m_SettingsDirectory
              << ", templates folder " << m_TemplatesDirectory << ")\n";
    m_Prompts.ShowMessage(text, true);
}

bool CCorvaneApp::ReadConfigurationFiles()
{
    const std::string cfg = m_SystemConfiguration.GetPath();
    // Only Corvane.cfg gets explicit existence and permission checks; a missing or unreadable
    // Corvane.ini shows up as a failed ReadFile.
    if (!Exists(cfg)) {
        Fatal("Fatal Error: Corvane.cfg file not found");
        return false;
    }
    if (::access(cfg.c_str(), R_OK) != 0) {
        Fatal("Fatal Error: Corvane.cfg no read permission");
        return false;
    }
    if (!m_SystemConfiguration.ReadFile()) {
        Fatal("Fatal Error: Can not read from Corvane.cfg file");
        return false;
    }
    if (!m_Configuration.ReadFile()) {
        Fatal("Fatal Error: Can not read from Corvane.ini file");
        return false;
    }
    return true;
}

bool CCorvaneApp::CheckReportTemplate()
{
    std::string path = m_Configuration.GetValue("Files", "ReportTemplate", "");
    // A configured template that exists is kept as it is, without the access check below.
    if (Exists(path))
        return true;
    path = m_TemplatesDirectory + kTemplateName;
    if (!Exists(path)) {
        Fatal("Fatal Error: DefaultReport.fr3 file not found");
        return false;
    }
    // The fallback template must be both readable and writable, not just present.
    if (::access(path.c_str(), R_OK | W_OK) != 0) {
        Fatal("Fatal Error: DefaultReport.fr3 file is not accessible");
        return false;
    }
    m_Prompts.ShowMessage("Tessaplex initialization. Setting directory:\n" + PathText(path), false);
    // The found path is written back to Corvane.ini, so the next start takes the first branch.
    m_Configuration.SetValue("Files", "ReportTemplate", path, true);
    m_Configuration.WriteFile();
    return true;
}

bool CCorvaneApp::CheckFolders()
{
    for (const FolderKey& folder : kFolders) {
        if (IsFolder(m_Configuration.GetValue("Files", folder.Key, "")))
            continue;
        std::string path = m_Paths.Home + "/" + folder.Default;
        // Example: with ReportDirectory unset and ~/Pv-Reports existing, this loop is skipped and
        // that folder is stored without a prompt.
        while (!IsFolder(path)) {
            path = m_Prompts.ChooseFolder(folder.Title, path);
            // The user may leave: asking again for ever would hold the
            // program without a way out.
            if (path.empty())
                return false;
        }
        // Each folder is written as soon as it is settled, so a later cancel keeps the folders
        // settled before it.
        m_Configuration.SetValue("Files", folder.Key, path, true);
        m_Configuration.WriteFile();
    }
    return true;
}

void CCorvaneApp::CreateMainWindow()
{
    if (!m_UI) {
        // The own interface is made only when the caller passed none; m_UI then points into
        // m_OwnUI, which lives as long as the application.
        m_OwnUI = std::make_unique<CQtUserInterface>();
        m_UI = m_OwnUI.get();
    }
    CControlOptions options;
    options.ProgramName = m_ProgramName;
    options.ProgramVersion = m_Version;
    options.IniPath = m_Configuration.GetPath();
    options.CfgPath = m_SystemConfiguration.GetPath();
    m_Control = std::make_unique<CCorvaneControl>(*m_UI, options);
    CCorvaneControl* control = m_Control.get();
    m_Sink = std::make_unique<CGuiEventSink>(
        [control](const CNotifyEvent& event) { control->DeliverToObservers(event); });
    m_Control->SetEventSink(m_Sink.get());
    m_ReportSheets = std::make_unique<CReportSheetsQt>(
        *m_Control, *m_UI, m_Configuration.GetValue("Files", "ReportDirectory", ""));
    m_Control->SetReportSheets(m_ReportSheets.get());
    m_Control->SetWorkbookExport(&m_WorkbookExport);

    m_MainWindow = BuildMainWindow();
    if (m_OwnUI)
        m_OwnUI->SetParent(m_MainWindow);
    // The window keeps the size it remembers (or, at a first start, the
    // screen's) for when it is no longer maximised.
    m_MainWindow->showMaximized();
    m_Control->InitReportSettings();
}

QMainWindow* CCorvaneApp::BuildMainWindow()
{
    auto* frame = new CMainFrame(*m_Control, *m_UI);
    // The File and Help commands are the application's.
    connect(frame->GetAction(CMainFrame::CmdOpen), &QAction::triggered, this, &CCorvaneApp::OnFileOpen);
    connect(frame->GetAction(CMainFrame::CmdSaveResults), &QAction::triggered, this,
            &CCorvaneApp::OnSaveResults);
    connect(frame->GetAction(CMainFrame::CmdExportResults), &QAction::triggered, this,
            &CCorvaneApp::OnExportResults);
    connect(frame->GetAction(CMainFrame::CmdAbout), &QAction::triggered, this, &CCorvaneApp::OnAppAbout);
    // The control panel's Average item: the dialog at the click point.
    CViewControl* panel = frame->GetControlView();
    // The dialog is modal, parented to the panel and placed at the panel's last click point; it
    // lives only for this call.
    connect(panel, &CViewControl::averageRequested, this, [this, panel] {
        const QPoint at = panel->GetClickPoint();
        CDlgAverage dialog(*m_Control, *m_UI, at.x(), at.y(), panel);
        dialog.exec();
    });
    return frame;
}

template <class F> void CCorvaneApp::Guarded(F command)
{
    try {
        command();
    } catch (const CPvExceptions& e) {
        m_UI->ShowMessage(e.GetMsg());
    } catch (const std::exception& e) {
        m_UI->ShowMessage(e.what());
    }
}

void CCorvaneApp::OnFileOpen()
{
    Guarded([this] { m_Control->OpenRawDataFile(); });
}

bool CCorvaneApp::OpenFile(const std::string& path)
{
    bool opened = false;
    // opened stays false when the open throws, so the caller sees a failure after the message.
    Guarded([&] { opened = m_Control->OpenRawDataFile(path); });
    return opened;
}

// Saves whatever the run holds, even when no well could be analysed: the user
// asked for it (the batch front end refuses such runs itself).
void CCorvaneApp::OnSaveResults()
{
    Guarded([this] { m_Control->SaveResults(); });
}

void CCorvaneApp::OnExportResults()
{
    Guarded([this] { m_Control->ExportResults(); });
}

void CCorvaneApp::OnAppAbout()
{
    CAboutDlg about(m_Version, m_LegalNotice, m_MainWindow);
    about.exec();
}
