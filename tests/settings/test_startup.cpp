// The program's start-up, offscreen: the configuration files with their fatal
// messages, the report template check, the three folders, the first start, and
// the main window with the file commands.
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>

#include "CAboutDlg.h"

#include "CCorvaneApp.h"
#include "CCorvaneControl.h"
#include "CDlgAverage.h"
#include "CMainFrame.h"
#include "CPropAnalyzerControl.h"
#include "CStartupPrompts.h"
#include "CSynthFiles.h"
#include "CSynthOptions.h"
#include "CUnattendedUI.h"
#include "CViewControl.h"
#include "CViewState.h"
#include "QtTestMain.h"

namespace fs = std::filesystem;

namespace {

// The user: messages are kept, folder requests answered from a list.
class RecordedPrompts : public CStartupPrompts
{
public:
    // Each call appends to both vectors, so Messages[i] and Fatal[i] always describe the same
    // message; configuration() compares Fatal.front() with the expected start result.
    void ShowMessage(const std::string& text, bool fatal) override
    {
        Messages.push_back(text);
        Fatal.push_back(fatal);
    }
    // Every request is logged before it is answered, even when no answer is left; an empty queue
    // yields an empty string, which folderDialogCancelledEndsTheStart uses as the user cancelling
    // the dialog.
    std::string ChooseFolder(const std::string& title, const std::string& preselected) override
    {
        Titles.push_back(title);
        Preselected.push_back(preselected);
        if (Answers.empty())
            return {};
        std::string answer = Answers.front();
        Answers.pop_front();
        return answer;
    }

    std::vector<std::string> Messages;
    std::vector<bool> Fatal;
    // Titles and Preselected grow together, one entry per folder request, so the n-th title
    // belongs to the n-th preselected path.
    std::vector<std::string> Titles;
    std::vector<std::string> Preselected;
    // Answers are used front first: with two entries, the first request gets the first one and the
    // repeated request gets the second.
    std::deque<std::string> Answers;
};

// Reading in binary keeps every byte, so later comparisons are exact; if the file cannot be
// opened, nothing is copied and the result is an empty string.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Parent folders are created first, so a test can write into the settings or templates folder
// before it exists; the temporary stream is closed at the end of the statement, before anything
// reads the file back.
void WriteAll(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Converts recorded messages or titles into a QStringList so they can be compared with QCOMPARE
// against QStringList literals.
QStringList ToList(const std::vector<std::string>& texts)
{
    QStringList list;
    for (const std::string& text : texts)
        list << QString::fromStdString(text);
    return list;
}

// A minimal system configuration; configuration() reads its Designer value back as "Off" using the
// section name "report" and the key "DESIGNER".
const char* const kCfg = "[Report]\nDesigner=Off\n";

// One start-up's world in a fresh folder: the shared data folder, the user's
// home with its default folders, and the installed defaults.
class Scene
{
public:
    // remove_all clears any earlier run under the same name, so leftovers cannot satisfy a check;
    // only the home folder is created, so a Scene without Complete() has no configuration at all,
    // as the first-start test needs.
    explicit Scene(const QString& name)
    {
        const char* tmp = std::getenv("CORVANE_TEST_TMP");
        // The folder name includes the data tag as it stands, spaces included, so every row gets
        // its own root.
        m_Root = fs::path(tmp ? tmp : "/tmp") / ("startup-" + name.toStdString());
        fs::remove_all(m_Root);
        fs::create_directories(m_Root);
        m_Paths.DataHome = (m_Root / "data").string();
        m_Paths.Home = (m_Root / "home").string();
        m_Paths.Executable = (m_Root / "bin" / "corvane").string();
        m_Paths.Defaults = {(m_Root / "installed").string()};
        fs::create_directories(m_Paths.Home);
    }

    // Settings and Templates both live under DataHome/Corvane; programIdentity expects the
    // application to report these same folders with a trailing slash.
    fs::path Settings() const { return fs::path(m_Paths.DataHome) / "Corvane" / "Settings"; }
    fs::path Templates() const { return fs::path(m_Paths.DataHome) / "Corvane" / "Templates"; }
    fs::path Home() const { return m_Paths.Home; }
    // The constructor puts exactly one folder into Defaults, so front() is that folder.
    fs::path Installed() const { return m_Paths.Defaults.front(); }
    std::string DefaultTemplate() const { return (Templates() / "DefaultReport.fr3").string(); }
    const CAppPaths& Paths() const { return m_Paths; }

    // A complete configuration: both files, the template, the three folders.
    void Complete()
    {
        // The Data, Reports and Logs folders are created directly under the root, as siblings of
        // the home folder rather than inside it; configuration() therefore expects
        // DataFileDirectory to equal Home().parent_path() / "Data".
        WriteAll(Settings() / "Corvane.cfg", kCfg);
        WriteAll(Templates() / "DefaultReport.fr3", "<template/>\n");
        for (const char* folder : {"Data", "Reports", "Logs"})
            fs::create_directories(m_Root / folder);
        // The Company section is not read by the start-up checks here; configuration() reads it
        // back to prove that a rewritten .ini keeps the sections it did not change.
        WriteAll(Settings() / "Corvane.ini",
                 "[Files]\nReportTemplate=" + DefaultTemplate() + "\nDataFileDirectory=" +
                     (m_Root / "Data").string() + "\nReportDirectory=" + (m_Root / "Reports").string() +
                     "\nLogDirectory=" + (m_Root / "Logs").string() + "\n\n[Company]\nOperator=Dr. Weiss\n");
    }

    // Writes a small plate (2 wells, 2 doses, 3 s) into HOME/plate; the path
    // of its raw data file.
    std::string WritePlate(uint64_t seed) const
    {
        // recordingTimeUs is in microseconds, so 3'000'000 gives the 3 s of the comment above; the
        // returned raw data path is the one OpenFile takes, and its siblings are reached by
        // changing the extension.
        CSynthOptions options;
        options.outDir = (Home() / "plate").string();
        options.name = "plate";
        options.wells = 2;
        options.doses = "0pM 1nM";
        options.recordingTimeUs = 3'000'000;
        options.seed = seed;
        CSynthFiles files(options);
        files.Write();
        return files.RawDataPath();
    }

private:
    fs::path m_Root;
    CAppPaths m_Paths;
};

// Each value names one way configuration() damages the complete scene before the check; Intact
// leaves it whole.
enum Damage {
    Intact,
    CfgMissing,
    CfgWithoutSection,
    CfgIsFolder,
    IniMissing,
    IniTabFirst,
    TemplateMissing,
    TemplateAndDefaultMissing,
};

} // namespace

// Registering Damage as a metatype lets it be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Damage)

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    // starts is the expected result of CheckConfiguration, message is the single expected message
    // or empty for none, and iniWritten says whether the .ini must be rewritten; only the
    // missing-template row both starts and rewrites the .ini, and its message is not fatal.
    void configuration_data()
    {
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<QString>("message"); // "@" stands for the default template's path
        QTest::addColumn<bool>("iniWritten");
        QTest::newRow("all present") << Intact << true << QString() << false;
        QTest::newRow("missing .cfg")
            << CfgMissing << false << QStringLiteral("Fatal Error: Corvane.cfg file not found") << false;
        QTest::newRow("unreadable .cfg (no section)")
            << CfgWithoutSection << false << QStringLiteral("Fatal Error: Can not read from Corvane.cfg file")
            << false;
        QTest::newRow("a folder named Corvane.cfg")
            << CfgIsFolder << false << QStringLiteral("Fatal Error: Can not read from Corvane.cfg file")
            << false;
        QTest::newRow("missing .ini")
            << IniMissing << false << QStringLiteral("Fatal Error: Can not read from Corvane.ini file")
            << false;
        QTest::newRow(".ini whose first line starts with a tab")
            << IniTabFirst << false << QStringLiteral("Fatal Error: Can not read from Corvane.ini file")
            << false;
        // The @ is replaced in configuration() by DefaultTemplate(), which is the root, then
        // data/Corvane/Templates/DefaultReport.fr3.
        QTest::newRow("missing template replaced by the default")
            << TemplateMissing << true << QStringLiteral("Tessaplex initialization. Setting directory:\n@")
            << true;
        QTest::newRow("missing template and no default")
            << TemplateAndDefaultMissing << false
            << QStringLiteral("Fatal Error: DefaultReport.fr3 file not found") << false;
    }
    // Builds a complete scene, damages one part, records the .ini text, its write time and the
    // .cfg text, runs only CheckConfiguration, and then checks the messages, the .ini and the .cfg
    // against those records.
    void configuration()
    {
        QFETCH(Damage, damage);
        QFETCH(bool, starts);
        QFETCH(QString, message);
        QFETCH(bool, iniWritten);
        Scene scene(QTest::currentDataTag());
        scene.Complete();
        // Installed defaults that would hide a damage if they were copied in.
        WriteAll(scene.Installed() / "Corvane.cfg", kCfg);
        WriteAll(scene.Installed() / "Corvane.ini", "[Files]\n");
        WriteAll(scene.Installed() / "DefaultReport.fr3", "<template/>\n");
        const fs::path ini = scene.Settings() / "Corvane.ini";
        switch (damage) {
        case Intact:
            break;
        case CfgMissing:
            fs::remove(scene.Settings() / "Corvane.cfg");
            break;
        case CfgWithoutSection:
            // The key survives but the section header is gone; the first line starts with a
            // semicolon, the comment mark of INI files, so no section is left.
            WriteAll(scene.Settings() / "Corvane.cfg", "; only a comment\nDesigner=On\n");
            break;
        case CfgIsFolder:
            fs::remove(scene.Settings() / "Corvane.cfg");
            // A folder now exists at the file's path; the row expects the read failure rather than
            // "not found", and the later .cfg check allows it because is_regular_file is false.
            fs::create_directories(scene.Settings() / "Corvane.cfg");
            break;
        case IniMissing:
            fs::remove(ini);
            break;
        case IniTabFirst:
            // The tab-indented header is put before the full original text, so a normal [Files]
            // line still follows; the row still expects the .ini to be unreadable.
            WriteAll(ini, "\t[Files]\n" + ReadAll(ini));
            break;
        case TemplateMissing:
            // Both ReadAll calls are evaluated before WriteAll truncates the file, so they see the
            // original text; everything from DataFileDirectory on is kept, i.e. the three folders
            // and the Company section, while the template now points at a file that does not
            // exist.
            WriteAll(ini, "[Files]\nReportTemplate=" + (scene.Home() / "gone.fr3").string() + "\n" +
                              ReadAll(ini).substr(ReadAll(ini).find("DataFileDirectory")));
            break;
        case TemplateAndDefaultMissing:
            // The default template is removed as well; an installed copy exists, but the row
            // expects the fatal "not found", so that copy is not taken on this start.
            fs::remove(scene.Templates() / "DefaultReport.fr3");
            WriteAll(ini, "[Files]\nReportTemplate=" + (scene.Home() / "gone.fr3").string() + "\n" +
                              ReadAll(ini).substr(ReadAll(ini).find("DataFileDirectory")));
            break;
        }
        // The empty text and the default time stand in only when the .ini is absent; in that case
        // the branch below checks nothing but that it is still absent.
        const std::string iniBefore = fs::exists(ini) ? ReadAll(ini) : std::string();
        const auto timeBefore = fs::exists(ini) ? fs::last_write_time(ini) : fs::file_time_type();
        const std::string cfgBefore = fs::is_regular_file(scene.Settings() / "Corvane.cfg")
                                          ? ReadAll(scene.Settings() / "Corvane.cfg")
                                          : "";

        RecordedPrompts prompts;
        CCorvaneApp app(prompts, scene.Paths());
        QCOMPARE(app.CheckConfiguration(), starts);
        // No row asks for a folder: Complete() created all three, and the template rows keep the
        // folder keys.
        QVERIFY(prompts.Titles.empty()); // never a folder dialog
        if (message.isEmpty()) {
            QCOMPARE(ToList(prompts.Messages), QStringList());
        } else {
            // For example, the missing-template row expects the initialization message followed by
            // the full DefaultTemplate() path.
            message.replace(QLatin1Char('@'), QString::fromStdString(scene.DefaultTemplate()));
            QCOMPARE(ToList(prompts.Messages), QStringList{message});
            // The template replacement is the only non-fatal message; every row that fails to
            // start expects a fatal one.
            QCOMPARE(prompts.Fatal.front(), !starts);
        }
        if (iniWritten) {
            // The rewritten .ini must name the default template and still hold the Company value
            // written by Complete().
            CIniFile written((scene.Settings() / "Corvane.ini").string());
            QVERIFY(written.ReadFile());
            QCOMPARE(written.GetValue("Files", "ReportTemplate"), scene.DefaultTemplate());
            QCOMPARE(written.GetValue("Company", "Operator"), std::string("Dr. Weiss"));
        } else if (fs::exists(ini)) {
            QCOMPARE(ReadAll(ini), iniBefore);
            // Comparing the write time as well means that even rewriting identical text would fail
            // the check.
            QVERIFY(fs::last_write_time(ini) == timeBefore);
        } else {
            QVERIFY(!fs::exists(ini)); // a missing file is not made up
        }
        // The user's system configuration is never replaced.
        if (fs::is_regular_file(scene.Settings() / "Corvane.cfg"))
            QCOMPARE(ReadAll(scene.Settings() / "Corvane.cfg"), cfgBefore);
        else
            QVERIFY(damage == CfgMissing || damage == CfgIsFolder);
        if (starts) {
            // After a successful start the configuration holds the values from the .ini, here the
            // Data folder that Complete() created beside the home folder.
            QCOMPARE(app.GetConfiguration().GetValue("Files", "DataFileDirectory"),
                     (scene.Home().parent_path() / "Data").string());
            QCOMPARE(app.GetSystemConfiguration().GetValue("report", "DESIGNER"), std::string("Off"));
        }
    }

    // The permission cases: root reads and writes everything, so they run for
    // other users only.
    void permissions_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("cfg without read permission")
            << QStringLiteral("cfg") << QStringLiteral("Fatal Error: Corvane.cfg no read permission");
        QTest::newRow("read-only default template")
            << QStringLiteral("template")
            << QStringLiteral("Fatal Error: DefaultReport.fr3 file is not accessible");
    }
    void permissions()
    {
        // A process with effective user id 0 passes the permission bits, so neither damage could
        // make the check fail.
        if (::geteuid() == 0)
            QSKIP("root passes every permission check");
        QFETCH(QString, file);
        QFETCH(QString, message);
        Scene scene(QTest::currentDataTag());
        scene.Complete();
        if (file == QStringLiteral("cfg")) {
            // With no permission bits the file still exists, so the expected message is "no read
            // permission" rather than "not found".
            fs::permissions(scene.Settings() / "Corvane.cfg", fs::perms::none);
        } else {
            // The empty ReportTemplate makes the start use the default template, which is then
            // made readable by its owner only; the expected message shows that read access alone
            // does not pass the check.
            WriteAll(scene.Settings() / "Corvane.ini", "[Files]\nReportTemplate=\n");
            fs::permissions(scene.Templates() / "DefaultReport.fr3", fs::perms::owner_read);
        }
        RecordedPrompts prompts;
        CCorvaneApp app(prompts, scene.Paths());
        QVERIFY(!app.CheckConfiguration());
        QCOMPARE(ToList(prompts.Messages), QStringList{message});
    }

    // A missing folder: the default below the home when it exists, else the
    // folder browser until an existing folder is chosen.
    void folders()
    {
        // The .ini names a Data folder that does not exist and no Reports or Logs folder; below
        // the home, Pv-Data and Pv-Reports exist but Pv-Logs does not.
        Scene scene(QStringLiteral("folders"));
        scene.Complete();
        const fs::path ini = scene.Settings() / "Corvane.ini";
        WriteAll(ini, "[Files]\nReportTemplate=" + scene.DefaultTemplate() +
                          "\nDataFileDirectory=" + (scene.Home() / "moved").string() + "\n");
        fs::create_directories(scene.Home() / "Pv-Reports"); // the report default exists
        const fs::path chosen = scene.Home() / "chosen-logs";
        fs::create_directories(chosen);
        fs::create_directories(scene.Home() / "Pv-Data");
        RecordedPrompts prompts;
        // The first answer does not exist, so the Log folder request is repeated; the second
        // answer exists and is kept.
        prompts.Answers = {(scene.Home() / "not-there").string(), chosen.string()};
        CCorvaneApp app(prompts, scene.Paths());
        QVERIFY(app.CheckConfiguration());
        QVERIFY(prompts.Messages.empty());
        // Data and reports: the defaults exist. Logs: asked twice, the first answer does not exist.
        QCOMPARE(
            ToList(prompts.Titles),
            (QStringList{QStringLiteral("Missing folder! Please select or create a folder for Log files"),
                         QStringLiteral("Missing folder! Please select or create a folder for Log files")}));
        QCOMPARE(prompts.Preselected.front(), (scene.Home() / "Pv-Logs").string());
        // The repeated request preselects the rejected answer instead of the default again.
        QCOMPARE(prompts.Preselected.back(), (scene.Home() / "not-there").string());
        CIniFile written(ini.string());
        QVERIFY(written.ReadFile());
        // All three folders are written back to the .ini: two defaults taken without asking and
        // the folder the user chose.
        QCOMPARE(written.GetValue("Files", "DataFileDirectory"), (scene.Home() / "Pv-Data").string());
        QCOMPARE(written.GetValue("Files", "ReportDirectory"), (scene.Home() / "Pv-Reports").string());
        QCOMPARE(written.GetValue("Files", "LogDirectory"), chosen.string());
    }

    // The .ini names only the template, and no Pv-Data exists under the home, so the Data folder
    // is asked for first; with no answers the request is cancelled, no further folder is asked
    // for, and the .ini stays byte for byte as it was.
    void folderDialogCancelledEndsTheStart()
    {
        Scene scene(QStringLiteral("cancel"));
        scene.Complete();
        const fs::path ini = scene.Settings() / "Corvane.ini";
        WriteAll(ini, "[Files]\nReportTemplate=" + scene.DefaultTemplate() + "\n");
        const std::string before = ReadAll(ini);
        RecordedPrompts prompts;
        CCorvaneApp app(prompts, scene.Paths());
        QVERIFY(!app.CheckConfiguration());
        QCOMPARE(
            ToList(prompts.Titles),
            QStringList{QStringLiteral("Missing folder! Please select or create a folder for Data files")});
        QCOMPARE(ReadAll(ini), before);
    }

    // The first start copies the installed defaults; a later start never
    // copies over the user's files, and a file gone missing is reported.
    void firstStartTakesTheInstalledDefaults()
    {
        // Without Complete() the settings and templates folders do not exist; the three Pv folders
        // exist, so no folder is asked for.
        Scene scene(QStringLiteral("first"));
        WriteAll(scene.Installed() / "Corvane.cfg", kCfg);
        // The installed .ini has an empty ReportTemplate; after the first start the user's copy
        // names the default template and the Log folder below the home.
        WriteAll(scene.Installed() / "Corvane.ini", "; defaults\n[Files]\nReportTemplate=\n");
        WriteAll(scene.Installed() / "DefaultReport.fr3", "<installed/>\n");
        for (const char* folder : {"Pv-Data", "Pv-Reports", "Pv-Logs"})
            fs::create_directories(scene.Home() / folder);
        {
            RecordedPrompts prompts;
            CCorvaneApp app(prompts, scene.Paths());
            QVERIFY(app.CheckConfiguration());
            // The one message of the first start is the non-fatal initialization message with the
            // default template's path.
            QCOMPARE(ToList(prompts.Messages),
                     QStringList{QStringLiteral("Tessaplex initialization. Setting directory:\n") +
                                 QString::fromStdString(scene.DefaultTemplate())});
            QVERIFY(prompts.Titles.empty());
        }
        QCOMPARE(ReadAll(scene.Templates() / "DefaultReport.fr3"), std::string("<installed/>\n"));
        QCOMPARE(ReadAll(scene.Settings() / "Corvane.cfg"), std::string(kCfg));
        CIniFile ini((scene.Settings() / "Corvane.ini").string());
        QVERIFY(ini.ReadFile());
        QCOMPARE(ini.GetValue("Files", "ReportTemplate"), scene.DefaultTemplate());
        QCOMPARE(ini.GetValue("Files", "LogDirectory"), (scene.Home() / "Pv-Logs").string());

        // The second start: nothing to say, nothing written.
        const std::string iniText = ReadAll(scene.Settings() / "Corvane.ini");
        // The installed .ini now differs, so a copy over the user's .ini would show in the
        // comparison after the second start.
        WriteAll(scene.Installed() / "Corvane.ini", "[Files]\nReportTemplate=elsewhere\n");
        {
            RecordedPrompts prompts;
            CCorvaneApp app(prompts, scene.Paths());
            QVERIFY(app.CheckConfiguration());
            QVERIFY(prompts.Messages.empty());
        }
        QCOMPARE(ReadAll(scene.Settings() / "Corvane.ini"), iniText);

        // A configuration file deleted later is not made up again.
        fs::remove(scene.Settings() / "Corvane.cfg");
        RecordedPrompts prompts;
        CCorvaneApp app(prompts, scene.Paths());
        QVERIFY(!app.CheckConfiguration());
        QCOMPARE(ToList(prompts.Messages),
                 QStringList{QStringLiteral("Fatal Error: Corvane.cfg file not found")});
    }

    // No configuration is written: these getters are expected without CheckConfiguration; the
    // program name matches the last part of Scene's executable path, and the folders end in a
    // slash.
    void programIdentity()
    {
        Scene scene(QStringLiteral("identity"));
        RecordedPrompts prompts;
        CCorvaneApp app(prompts, scene.Paths());
        QCOMPARE(app.GetProgramName(), std::string("corvane"));
        QCOMPARE(app.GetDrive(), std::string());
        QCOMPARE(app.GetSettingsDirectory(), scene.Settings().string() + "/");
        QCOMPARE(app.GetTemplatesDirectory(), scene.Templates().string() + "/");
        // Four numbers, the last 0.
        const QStringList parts = QString::fromStdString(app.GetVersion()).split(QLatin1Char('.'));
        QCOMPARE(parts.size(), 4);
        QCOMPARE(parts.back(), QStringLiteral("0"));
        QVERIFY(!app.GetLegalNotice().empty());
    }

    void aboutBox()
    {
        Scene scene(QStringLiteral("about"));
        RecordedPrompts prompts;
        CCorvaneApp app(prompts, scene.Paths());
        CAboutDlg about(app.GetVersion(), app.GetLegalNotice());
        QCOMPARE(about.windowTitle(), QStringLiteral("About Corvane"));
        // The shown version is the project version with ".0" added, the same fourth part that
        // programIdentity checks.
        QCOMPARE(about.VersionText()->text(), QStringLiteral("Version: " CORVANE_TEST_PROJECT_VERSION ".0"));
        // The notice up to its first full stop; the copyright sign converted once.
        QCOMPARE(about.LegalText()->text(),
                 QString::fromUtf8("Copyright \xC2\xA9 2026 The Corvane developers"));
        // When the variable is set, the dialog is shown and its image saved to the path the
        // variable holds; a failed save fails the test.
        if (qEnvironmentVariableIsSet("CORVANE_KEEP_DIALOG")) {
            about.show();
            QVERIFY(about.grab().save(qEnvironmentVariable("CORVANE_KEEP_DIALOG")));
        }
    }

    // A damaged document is refused with the library's message, nothing of it
    // stays open, and the same window then opens the repaired plate.
    void damagedFilesLeaveTheWindowUsable_data()
    {
        // keep is how many leading bytes of the good file are written back; -1 writes 4000 copies
        // of one filler byte instead.
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("keep"); // bytes kept of the file; -1: replaced by garbage
        QTest::addColumn<QString>("message");
        QTest::newRow("raw data of another kind")
            << QStringLiteral(".pvd") << -1 << QStringLiteral("Opened file is not a Tessaplex file.");
        // Rows with an empty message only require that some message was shown.
        QTest::newRow("raw data cut short") << QStringLiteral(".pvd") << 600 << QString();
        QTest::newRow("settings of garbage") << QStringLiteral(".pvs") << -1 << QString();
        QTest::newRow("settings cut short") << QStringLiteral(".pvs") << 200 << QString();
    }
    void damagedFilesLeaveTheWindowUsable()
    {
        QFETCH(QString, extension);
        QFETCH(int, keep);
        QFETCH(QString, message);
        Scene scene(QStringLiteral("damaged ") + QString::fromUtf8(QTest::currentDataTag()));
        scene.Complete();
        const std::string raw = scene.WritePlate(4);
        // The damaged file is either the raw data file itself or its settings sibling, found by
        // swapping the extension; OpenFile always receives the raw data path.
        const fs::path target = fs::path(raw).replace_extension(extension.toStdString());
        const std::string good = ReadAll(target);
        // The good content is kept so that the same window can reopen the repaired plate
        // afterwards.
        WriteAll(target, keep < 0 ? std::string(4000, '\x5A') : good.substr(0, size_t(keep)));

        RecordedPrompts prompts;
        CUnattendedUI ui;
        // Passing the unattended UI sends the program's messages to ui.Messages, apart from the
        // start-up prompts.
        CCorvaneApp app(prompts, scene.Paths(), &ui);
        QVERIFY(app.InitInstance());
        CCorvaneControl* control = app.GetControl();
        // The refused open must show exactly one message.
        QVERIFY(!app.OpenFile(raw));
        QCOMPARE(ui.Messages.size(), size_t(1));
        if (!message.isEmpty())
            QCOMPARE(QString::fromStdString(ui.Messages.front()), message);
        else
            QVERIFY(!ui.Messages.front().empty());
        // The analyzer control's file path equals that of a default-constructed
        // CPropAnalyzerControl, so nothing of the refused file remains.
        QCOMPARE(control->CopyAnalyzerControl().m_FilePath, CPropAnalyzerControl().m_FilePath);
        QVERIFY(app.GetMainWindow()->isVisible());

        // The good bytes are restored and the old message cleared, so the second open in the same
        // application must succeed without any message.
        WriteAll(target, good);
        ui.Messages.clear();
        QVERIFY(app.OpenFile(raw));
        QVERIFY(ui.Messages.empty());
        QCOMPARE(control->CopyAnalyzerControl().m_FilePath, raw);
    }

    // The whole start, then the file commands: a plate opens, and Save Results
    // saves it although nothing was analysed.
    void mainWindowAndFileCommands()
    {
        Scene scene(QStringLiteral("window"));
        scene.Complete();
        RecordedPrompts prompts;
        CUnattendedUI ui;
        CCorvaneApp app(prompts, scene.Paths(), &ui);
        // A complete scene lets the whole start run without any start-up message; the main window
        // must then be visible and maximized.
        QVERIFY(app.InitInstance());
        QVERIFY(prompts.Messages.empty());
        QMainWindow* window = app.GetMainWindow();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(window->windowState() & Qt::WindowMaximized);
        CCorvaneControl* control = app.GetControl();
        QVERIFY(control);

        const std::string raw = scene.WritePlate(3);
        QVERIFY(app.OpenFile(raw));
        QCOMPARE(control->CopyAnalyzerControl().m_FilePath, raw);
        control->StopPlayback();
        app.OnSaveResults();
        QVERIFY2(ui.Messages.empty(), ui.Messages.empty() ? "" : ui.Messages.front().c_str());
        // After Save Results both a numbered old copy and the results file must exist next to the
        // plate.
        QVERIFY(fs::exists(scene.Home() / "plate" / "plate_old0001.pvr"));
        QVERIFY(fs::exists(scene.Home() / "plate" / "plate.pvr"));
        // The analyzer's program stays empty after saving.
        QCOMPARE(control->CopyAnalyzer().GetProgram(), std::string()); // the record itself is unchanged
    }

    // The window is the program's main frame: its File commands reach the
    // controller, and the control panel's Average item opens the dialog.
    void mainFrameCommandsAreWired()
    {
        Scene scene(QStringLiteral("frame"));
        scene.Complete();
        RecordedPrompts prompts;
        CUnattendedUI ui;
        CCorvaneApp app(prompts, scene.Paths(), &ui);
        QVERIFY(app.InitInstance());
        // qobject_cast returns null unless the main window really is a CMainFrame, so the check
        // proves the type.
        auto* frame = qobject_cast<CMainFrame*>(app.GetMainWindow());
        QVERIFY(frame);
        QCOMPARE(frame->GetAction(CMainFrame::CmdOpen)->text(), QStringLiteral("&Open"));

        const std::string raw = scene.WritePlate(3);
        QVERIFY(app.OpenFile(raw));
        app.GetControl()->StopPlayback();
        // Triggering the menu action must reach the same save as OnSaveResults, shown by the old
        // copy that appears.
        frame->GetAction(CMainFrame::CmdSaveResults)->trigger();
        QVERIFY2(ui.Messages.empty(), ui.Messages.empty() ? "" : ui.Messages.front().c_str());
        QVERIFY(fs::exists(scene.Home() / "plate" / "plate_old0001.pvr"));
        // Open asks for a file; the unattended user chooses none: nothing changes.
        frame->GetAction(CMainFrame::CmdOpen)->trigger();
        // The unattended UI chooses no file, so the open ends without loading anything and the
        // plate stays loaded.
        QCOMPARE(app.GetControl()->CopyAnalyzerControl().m_FilePath, raw);

        // The Average item, once the file's steps are enabled: the dialog; "Cancel" requests nothing.
        CViewControl* panel = frame->GetControlView();
        // QTRY_COMPARE runs the event loop until the Average item looks enabled, or fails after
        // its timeout.
        QTRY_COMPARE(panel->Workflow()->GetCurrentLook(CViewControl::ItemAverage),
                     int(CViewState::LookEnabled));
        bool opened = false;
        // The zero-delay timer is queued before the click; it fires inside the modal dialog's own
        // event loop, finds the active modal widget and presses Cancel, so the click returns;
        // without a dialog, opened stays false.
        QTimer::singleShot(0, [&opened] {
            auto* dialog = qobject_cast<CDlgAverage*>(QApplication::activeModalWidget());
            opened = dialog != nullptr;
            if (dialog)
                dialog->CancelButton()->click();
        });
        QTest::mouseClick(panel->Workflow(), Qt::LeftButton, {},
                          panel->Workflow()->GetIconRect(CViewControl::ItemAverage).center());
        QVERIFY(opened);
        // After Cancel the Average step is still only enabled.
        QCOMPARE(app.GetControl()->GetStepState(StepAverage), int(StateEnabled));
    }
};

// The macro supplies main() for running TestStartup.
CORVANE_QTEST_MAIN(TestStartup)
#include "test_startup.moc"
