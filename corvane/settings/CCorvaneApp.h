#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QObject>
#include <QPointer>

#include "CBatchWorkbook.h"
#include "CIniFile.h"

class CCorvaneControl;
class CGuiEventSink;
class CQtUserInterface;
class CReportSheetsQt;
class CStartupPrompts;
class CUserInterface;
class QAction;

// Where the start-up looks: file system paths, as the environment gives them.
struct CAppPaths
{
    // The shared data folder: $CORVANE_HOME, else $XDG_DATA_HOME, else
    // ~/.local/share. Settings and templates live in Corvane/ below it.
    std::string DataHome;
    // The user's home: the default data, report and log folders lie there.
    std::string Home;
    // Folders holding the installed defaults (Corvane.ini, Corvane.cfg,
    // DefaultReport.fr3), searched in order; the first holding a file gives it.
    std::vector<std::string> Defaults;
    // The running program.
    std::string Executable;

    static CAppPaths FromEnvironment();
};

// The application object: works out the program's name, version and folders,
// reads the two configuration files, makes sure of the report template and of
// the data, report and log folders, then creates the controller and the main
// window and forwards the file commands to the controller.
//
// A first start (the settings or templates folder does not exist yet) creates
// the folder and copies the installed defaults into it; a file that goes
// missing later is reported, never silently replaced, and a user's file is
// never overwritten.
//
// GUI thread only; construct after the QApplication.
class CCorvaneApp : public QObject
{
    Q_OBJECT

public:
    // The legal notice of the program; the About box shows it up to its first ".".
    static const char* const kLegalNotice;

    // prompts: the start-up's messages and folder browser. ui: the controller's
    // user interface; null makes the program's own (Qt's dialogs) once the
    // main window exists.
    CCorvaneApp(CStartupPrompts& prompts, CAppPaths paths, CUserInterface* ui = nullptr);
    // Stops the playback and the analysis before the window and the controller go.
    ~CCorvaneApp() override;

    // The whole start: configuration, then the controller and the main window
    // shown maximised. False when the program must end (exit code 1); the
    // user was told why.
    bool InitInstance();
    // The configuration files, the report template and the folders. False on
    // a fatal error, after its message.
    bool CheckConfiguration();
    // The controller and the main window, shown maximised, and the
    // controller's first announcements.
    void CreateMainWindow();

    // The commands of the menu; a failure is shown and leaves the window usable.
    void OnFileOpen();
    void OnSaveResults();
    void OnExportResults();
    void OnAppAbout();
    // Opens a raw data file given on the command line (path in Windows-1252).
    bool OpenFile(const std::string& path);

    std::string GetVersion() const { return m_Version; }
    std::string GetLegalNotice() const { return m_LegalNotice; }
    std::string GetProgramName() const { return m_ProgramName; }
    std::string GetProgramDirectory() const { return m_ProgramDirectory; }
    std::string GetDrive() const { return m_Drive; }
    std::string GetSettingsDirectory() const { return m_SettingsDirectory; }
    std::string GetTemplatesDirectory() const { return m_TemplatesDirectory; }
    CIniFile& GetConfiguration() { return m_Configuration; }
    CIniFile& GetSystemConfiguration() { return m_SystemConfiguration; }
    CCorvaneControl* GetControl() const { return m_Control.get(); }
    QMainWindow* GetMainWindow() const { return m_MainWindow; }

private:
    void SplitProgramPath();
    void SeedFolder(const std::string& folder, const std::vector<std::string>& files);
    bool ReadConfigurationFiles();
    bool CheckReportTemplate();
    bool CheckFolders();
    QMainWindow* BuildMainWindow();
    void Fatal(const std::string& text);
    // Runs a command; an exception that escapes it is shown, never the end of the program.
    template <class F> void Guarded(F command);

    CStartupPrompts& m_Prompts;
    const CAppPaths m_Paths;
    CUserInterface* m_UI = nullptr;

    std::string m_Version;
    std::string m_LegalNotice;
    std::string m_ProgramName;
    std::string m_ProgramDirectory;
    std::string m_Drive;
    std::string m_SettingsDirectory;
    std::string m_TemplatesDirectory;
    CIniFile m_Configuration;
    CIniFile m_SystemConfiguration;

    // Destroyed in reverse: the window and its views before the controller
    // they observe, the event sink before the controller it delivers to.
    std::unique_ptr<CQtUserInterface> m_OwnUI;
    std::unique_ptr<CCorvaneControl> m_Control;
    std::unique_ptr<CReportSheetsQt> m_ReportSheets;
    CBatchWorkbookExport m_WorkbookExport; // the .xlsx workbooks of Export Results
    std::unique_ptr<CGuiEventSink> m_Sink;
    QPointer<QMainWindow> m_MainWindow;
};
