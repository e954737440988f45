// corvane-report: the report sheets of analysed raw data files as PDF, without
// a display. corvane-batch --report runs it for every file it has analysed and
// saved, so that the batch program itself needs no toolkit.
//
//   corvane-report [--report-dir DIR] [--template FILE.fr3] FILE.pvd...
//
// Each file is opened with the settings and results beside it; the report
// settings of the file decide the overlay pages and their axis ranges, the
// template comes from --template, else from the settings when it exists, else
// the installed default. Exit status 0 when every PDF was written, 1 otherwise,
// 2 for a wrong command line.
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <QApplication>

#include "CCorvaneControl.h"
#include "CReportGenerator.h"
#include "CUnattendedUI.h"
#include "CodePage.h"
#include "Version.h"

namespace fs = std::filesystem;

namespace {

template <class T> const T& Record(CCorvaneControl& control)
{
    return *static_cast<const T*>(control.GetProperty(typeid(T)));
}

// The default template beside the installed program, or in the source tree
// for a program run from its build folder.
std::string DefaultTemplate()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path installed =
            exe.parent_path().parent_path() / "share" / "corvane" / "DefaultReport.fr3";
        if (fs::exists(installed))
            return installed.string();
    }
    return CORVANE_SOURCE_TEMPLATE;
}

int Usage(const char* error)
{
    if (error)
        std::cerr << "corvane-report: " << error << "\n";
    (error ? std::cerr : std::cout)
        << "Usage: corvane-report [--report-dir DIR] [--template FILE.fr3] FILE.pvd...\n"
           "Writes DIR/NAME.pdf (default DIR: the current folder) for each analysed file.\n";
    return error ? 2 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string reportDir = ".";
    std::string templatePath;
    std::vector<std::string> files;
    // Paths are kept as the file system takes them: a folder named in any
    // language must open. Only the program's texts are converted for the terminal.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--report-dir" || a == "--template") && i + 1 < argc)
            (a == "--report-dir" ? reportDir : templatePath) = argv[++i];
        else if (a == "-h" || a == "--help")
            return Usage(nullptr);
        else if (!a.empty() && a[0] == '-')
            return Usage(("unknown option " + a).c_str());
        else
            files.push_back(a);
    }
    if (files.empty())
        return Usage("no raw data file given");
    if (!fs::is_directory(reportDir))
        return std::cerr << "corvane-report: no folder " << reportDir << "\n", 1;

    // Headless: the charts are drawn by widgets that are never shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    int failed = 0;
    for (const std::string& file : files) {
        CUnattendedUI ui;
        CControlOptions options;
        options.ProgramVersion = CORVANE_VERSION_FULL;
        options.Playback = false;
        CCorvaneControl control(ui, options);
        bool ok = control.OpenRawDataFile(file);
        if (ok) {
            CPropReport report = Record<CPropReport>(control);
            if (!templatePath.empty())
                report.SetReportTemplateFile(templatePath);
            else if (!fs::exists(report.GetReportTemplateFile()))
                report.SetReportTemplateFile(DefaultTemplate());
            report.SetEnablePreview(false);
            report.SetEnablePrint(false);
            report.SetEnableExportPDF(true);
            control.SetProperty(report);
            const CResults results = control.CopyResults();
            CReportGenerator generator(control, ui, reportDir);
            generator.SetTask(StringToTask(Record<CPropAnalyzerControl>(control).m_CurrentTask), &results);
            generator.Run();
            ok = ui.Messages.empty() && fs::exists(generator.GetPdfPath());
            if (ok)
                std::cout << generator.GetPdfPath() << "\n";
        }
        for (const std::string& message : ui.Messages)
            std::cerr << "corvane-report: " << file << ": " << Win1252ToUtf8(message) << "\n";
        failed += ok ? 0 : 1;
    }
    return failed ? 1 : 0;
}
