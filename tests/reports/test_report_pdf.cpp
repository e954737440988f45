// Report sheets of a real analysis: the demo plate is analysed by the
// controller, the generator writes the PDF with the default template, and
// poppler's tools read it back.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTimer>

#include "CCorvaneControl.h"
#include "CReportGenerator.h"
#include "CReportSheetsQt.h"
#include "CSynthFiles.h"
#include "CSynthOptions.h"
#include "CUnattendedUI.h"
#include "ReportTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Registers a QtEnvironment with gtest, which owns it and sets it up before the first test. This
// gives the widgets, printers and previews below the application object they need.
testing::Environment* const kQt = testing::AddGlobalTestEnvironment(new QtEnvironment);

// Looks up the control's record by its type and returns it as T. The record is const, so every
// caller copies it, edits the copy and stores it back with SetProperty.
template <class T> const T& Record(CCorvaneControl& control)
{
    return *static_cast<const T*>(control.GetProperty(typeid(T)));
}

// Formats a value with two decimals, as the report tables print it, so a computed mean can be
// searched for in the text of the PDF. For example, 2.5 gives "2.50".
std::string Fixed2(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string s = text;
    for (char& c : s)
        if (c == ',')
            c = '.'; // the test may run under a decimal-comma locale
    return s;
}

// 2024-02-13 01:00:00 UTC as a file time (100-ns ticks since 1601), worked
// out by hand: 11644473600 s from 1601 to 1970, then 1707786000 s.
constexpr const char* kRecordingDate = "133522596000000000";

// The text between <Name> and </Name> in a file, or "".
std::string ElementText(const fs::path& path, const std::string& name)
{
    // The whole file is read as raw bytes. Nothing here parses XML: only the first opening tag and
    // the first closing tag are located.
    std::ifstream in(path, std::ios::binary);
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t begin = xml.find("<" + name + ">");
    const size_t end = xml.find("</" + name + ">");
    if (begin == std::string::npos || end == std::string::npos)
        return {};
    // Adding name.size() + 2 skips the "<" and ">" around the name. For "RecordingDateString" (19
    // letters) the content starts 21 characters after the opening tag's position.
    return xml.substr(begin + name.size() + 2, end - begin - name.size() - 2);
}

// Puts a known recording date into the header of the settings file beside the
// raw data file (the generator writes the time it ran).
void SetRecordingDate(const std::string& rawPath, const std::string& fileTime)
{
    // The settings file shares the raw data file's path and stem and has the extension .pvs.
    const fs::path pvs = fs::path(rawPath).replace_extension(".pvs");
    std::string xml;
    {
        std::ifstream in(pvs, std::ios::binary);
        xml.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t begin = xml.find("<RecordingDate>");
    const size_t end = xml.find("</RecordingDate>");
    // A fatal failure here returns only from this helper. The test suite's setup then goes on with
    // the file unchanged.
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    // 15 is the length of "<RecordingDate>", so exactly the text between the two tags is replaced
    // by the file time.
    xml.replace(begin + 15, end - begin - 15, fileTime);
    // The temporary stream truncates the file, writes the text and closes at the end of the
    // statement.
    std::ofstream(pvs, std::ios::binary | std::ios::trunc) << xml;
}

// The demo plate (12 wells, 6 doses), analysed once for all tests.
class ReportPdf : public testing::Test
{
protected:
    // Runs once for the whole suite. It writes the synthetic demo files, patches their date, opens
    // them in one control and analyses them. Every test shares s_Control and its results, so a
    // test that changes a record must put it back.
    static void SetUpTestSuite()
    {
        // A folder per process: ctest runs the tests of this program side by side.
        s_Dir = fs::temp_directory_path() / ("corvane-report-pdf-" + std::to_string(getpid()));
        // Leftovers of an earlier run with the same id are cleared before the files are written.
        fs::remove_all(s_Dir);
        CSynthOptions options;
        options.outDir = s_Dir.string();
        options.name = "demo";
        options.compound = "Cisapride";
        options.recordingTimeUs = 8'000'000;
        s_Files = new CSynthFiles(options);
        s_Files->Write();
        // The date is patched before the control opens the raw data, so the control reads the
        // known value.
        SetRecordingDate(s_Files->RawDataPath(), kRecordingDate);
        s_UI = new CUnattendedUI;
        CControlOptions controlOptions;
        controlOptions.Playback = false;
        // These are raw pointers so that they outlive single tests. TearDownTestSuite deletes the
        // control before the UI, because the control was built with a reference to that UI.
        s_Control = new CCorvaneControl(*s_UI, controlOptions);
        ASSERT_TRUE(s_Control->OpenRawDataFile(s_Files->RawDataPath()));
        CPropAnalyzer analyzer = Record<CPropAnalyzer>(*s_Control);
        // The analyzer settings are stored before the analysis is requested, so the averaging uses
        // them.
        analyzer.SetPreFPfastTime(50000);
        analyzer.SetFPAverageTime(900000);
        s_Control->SetProperty(analyzer);
        CPropAnalyzerControl request = Record<CPropAnalyzerControl>(*s_Control);
        request.SetStepState(StepAverage, StateOpen);
        s_Control->SetProperty(request);
        // Blocks until the requested analysis has finished, so results exist before any test
        // copies them. An empty error text means it succeeded.
        s_Control->WaitForAnalysis();
        ASSERT_EQ(s_Control->GetAnalysisError(), "");
        // These notebook fields are what the header lines checked by the first test print.
        CPropNotebook notebook = Record<CPropNotebook>(*s_Control);
        notebook.SetExperimentID("EXP-2026-117");
        notebook.SetSpecies("Human iPSC-CM");
        notebook.SetOperator("R. Lindqvist");
        s_Control->SetProperty(notebook);
    }
    static void TearDownTestSuite()
    {
        delete s_Control;
        delete s_UI;
        delete s_Files;
        fs::remove_all(s_Dir);
    }
    void SetUp() override
    {
        // Messages are cleared so each test sees only its own. The reports folder is emptied and
        // recreated, so checks for existing or absent files, and for an empty folder, concern this
        // test alone.
        s_UI->Messages.clear();
        m_Out = s_Dir / "reports";
        fs::remove_all(m_Out);
        fs::create_directories(m_Out);
    }

    // Report settings: only the PDF, overlay pages as asked.
    void Configure(const std::string& templatePath, bool overlay, bool pdf = true)
    {
        // Preview and print are switched off here. A test that wants them turns them on
        // afterwards, as the preview and printer tests do.
        CPropReport report = Record<CPropReport>(*s_Control);
        report.SetReportTemplateFile(templatePath);
        report.SetAppendOverlayPlots(overlay);
        report.SetEnablePreview(false);
        report.SetEnablePrint(false);
        report.SetEnableExportPDF(pdf);
        report.SetNaPeakTimeFrom(-10000);
        report.SetNaPeakTimeTo(10000);
        report.SetTWaveAmpMin(-0.00005);
        report.SetTWaveAmpMax(0.00005);
        s_Control->SetProperty(report);
    }

    void RunReport()
    {
        // The generator works on a copy of the results that the fixture owns. The pointer handed
        // to SetTask must stay valid throughout Run.
        m_Results = s_Control->CopyResults();
        CReportGenerator generator(*s_Control, *s_UI, m_Out.string());
        generator.SetTask(TaskSeries, &m_Results);
        generator.Run();
    }

    // The PDF is named after the data set, which the suite's setup calls "demo".
    fs::path Pdf() const { return m_Out / "demo.pdf"; }

    static fs::path s_Dir;
    static CSynthFiles* s_Files;
    static CUnattendedUI* s_UI;
    static CCorvaneControl* s_Control;
    fs::path m_Out;
    CResults m_Results;
};

// The definitions of the static members, empty until SetUpTestSuite fills them.
fs::path ReportPdf::s_Dir;
CSynthFiles* ReportPdf::s_Files = nullptr;
CUnattendedUI* ReportPdf::s_UI = nullptr;
CCorvaneControl* ReportPdf::s_Control = nullptr;

// The default template's path comes from a macro set at build time.
const std::string kTemplate = CORVANE_DEFAULT_TEMPLATE;

TEST_F(ReportPdf, DefaultTemplateNamesTheExperimentDosesAndMeans)
{
    Configure(kTemplate, false);
    RunReport();
    // No message at all is the sign of a successful run; any error text would land in Messages.
    ASSERT_EQ(s_UI->Messages, std::vector<std::string>());
    ASSERT_TRUE(fs::exists(Pdf()));
    // pdftotext writes the PDF's text to standard output ("-"), which RunTool returns.
    const std::string text =
        RunTool("pdftotext", {"-enc", "UTF-8", QString::fromStdString(Pdf().string()), "-"}).toStdString();
    for (const char* expected :
         {"Compound: Cisapride", "Experiment: EXP-2026-117", "Species: Human iPSC-CM",
          "Operator: R. Lindqvist", "Signature: ....", "Date: 2024-02-13 01:00:00",
          "Na-Amplitude: raw responses (\xC2\xB5V)", "QT-Interval: raw responses (ms)", "Page 1 of",
          "Beat rate and rate-corrected QT per well and dose", "QTcF (ms)", "QTcB (ms)"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // Every dose as the tables print it.
    for (const char* dose : {"0pM", "100pM", "1nM", "10nM", "100nM", "1\xC2\xB5M"})
        EXPECT_NE(text.find(dose), std::string::npos) << dose;
    // The normalised means of every response and dose, as "%.2f".
    const CResultsTask* task = m_Results.GetTaskResults(TaskSeries);
    ASSERT_NE(task, nullptr);
    int means = 0;
    // Each recording holds one normalised mean per response type. Each one must appear in the text
    // in the tables' "%.2f" form.
    for (const CResultsRecording& recording : task->Recordings)
        for (const auto& [type, mean] : recording.NormalizedResponses) {
            EXPECT_NE(text.find(Fixed2(mean.normMean)), std::string::npos)
                << ResponseTypeToString(type) << " " << recording.Dose << ": " << Fixed2(mean.normMean);
            ++means;
        }
    EXPECT_EQ(means, 18); // 3 responses x 6 doses
    // The dose-response charts' axes are text, not outlines.
    for (const char* axis : {"Dose [pM]", "Response [% of control]"})
        EXPECT_NE(text.find(axis), std::string::npos) << axis;
}

TEST_F(ReportPdf, WithoutADateInTheSettingsTheDateStaysEmpty)
{
    // A settings file that carries no recording date must not date the
    // experiment to 1601.
    CPropNotebook notebook = Record<CPropNotebook>(*s_Control);
    // The date is saved so it can be restored. The control is shared by the whole suite, and the
    // first test expects the patched date.
    const uint64_t date = notebook.GetDate();
    notebook.SetDate(0);
    s_Control->SetProperty(notebook);
    Configure(kTemplate, false);
    RunReport();
    // Restored before any assertion, so a failure below cannot leave the shared control without
    // its date.
    notebook.SetDate(date);
    s_Control->SetProperty(notebook);
    ASSERT_EQ(s_UI->Messages, std::vector<std::string>());
    const std::string text =
        RunTool("pdftotext", {"-enc", "UTF-8", QString::fromStdString(Pdf().string()), "-"}).toStdString();
    // With the date at zero, the report is expected to print the settings file's
    // RecordingDateString instead.
    const std::string dateString =
        ElementText(fs::path(s_Files->RawDataPath()).replace_extension(".pvs"), "RecordingDateString");
    ASSERT_FALSE(dateString.empty());
    EXPECT_NE(text.find("Date: " + dateString), std::string::npos) << text;
    // A zero file time would fall on the epoch of file times, so no "1601" may appear anywhere.
    EXPECT_EQ(text.find("1601"), std::string::npos);
}

TEST_F(ReportPdf, OverlayPagesAreAppendedAndNoPageIsBlank)
{
    Configure(kTemplate, true);
    RunReport();
    ASSERT_EQ(s_UI->Messages, std::vector<std::string>());
    const std::string path = Pdf().string();
    const std::string info = RunTool("pdfinfo", {QString::fromStdString(path)}).toStdString();
    const size_t at = info.find("Pages:");
    ASSERT_NE(at, std::string::npos);
    // "Pages:" is 6 characters long, and stoi skips the spaces that follow it.
    const int pages = std::stoi(info.substr(at + 6));
    // The tables and charts take a few pages, the 12 wells' traces 3 more (4 a page).
    EXPECT_GE(pages, 5);
    const std::string text =
        RunTool("pdftotext", {"-enc", "UTF-8", QString::fromStdString(path), "-"}).toStdString();
    EXPECT_NE(text.find("Averaged Signals"), std::string::npos);
    // The wells in the order of the plate: A2 after A1, A10 after A9.
    size_t previous = 0;
    for (int column = 1; column <= 12; ++column) {
        // The trailing newline keeps "Well A1" from matching inside "Well A10".
        const std::string well = "Well A" + std::to_string(column) + "\n";
        const size_t at = text.find(well);
        ASSERT_NE(at, std::string::npos) << well;
        EXPECT_GT(at, previous) << well;
        previous = at;
    }
    // The charts' axes and tick labels are text.
    const std::string traces =
        RunTool("pdftotext", {"-f", QString::number(pages), "-l", QString::number(pages), "-layout", "-enc",
                              "UTF-8", QString::fromStdString(path), "-"})
            .toStdString();
    for (const char* label : {"Time [ms]", "Voltage [\xC2\xB5V]", "-10", "800", "-40"})
        EXPECT_NE(traces.find(label), std::string::npos) << label << "\n" << traces;

    const QString prefix = QString::fromStdString((m_Out / "page").string());
    // At 40 dpi, pdftoppm writes one PNG per page into the reports folder, named after the "page"
    // prefix.
    RunTool("pdftoppm", {"-r", "40", "-png", QString::fromStdString(path), prefix});
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(m_Out)) {
        if (entry.path().extension() != ".png")
            continue;
        QImage image(QString::fromStdString(entry.path().string()));
        ASSERT_FALSE(image.isNull());
        int dark = 0;
        // A page counts as not blank when more than 200 of its pixels are darker than mid-grey.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 128;
        EXPECT_GT(dark, 200) << entry.path();
        ++seen;
    }
    // SetUp emptied the folder, so the PNGs found are exactly the rendered pages.
    EXPECT_EQ(seen, pages);
    // Setting CORVANE_KEEP_REPORT to a path copies the PDF there.
    if (const char* keep = std::getenv("CORVANE_KEEP_REPORT"))
        fs::copy_file(path, keep, fs::copy_options::overwrite_existing);
}

// A word of pdftotext -bbox: its box in points and its text.
struct Word
{
    double X0, Y0, X1, Y1;
    std::string Text;
};

// Parses pdftotext's -bbox output for one page. Each word tag yields its four coordinates in
// points and the text up to "</word>". A tag whose attributes do not scan is skipped, and the
// search resumes after the word.
std::vector<Word> Words(const std::string& pdf, int page)
{
    const std::string html = RunTool("pdftotext", {"-bbox", "-f", QString::number(page), "-l",
                                                   QString::number(page), QString::fromStdString(pdf), "-"})
                                 .toStdString();
    std::vector<Word> words;
    for (size_t at = 0; (at = html.find("<word ", at)) != std::string::npos;) {
        Word w;
        const size_t close = html.find('>', at);
        const size_t end = html.find("</word>", close);
        // The format expects the attributes in the order xMin, yMin, xMax, yMax.
        if (std::sscanf(html.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &w.X0,
                        &w.Y0, &w.X1, &w.Y1) == 4)
            words.push_back({w.X0, w.Y0, w.X1, w.Y1, html.substr(close + 1, end - close - 1)});
        at = end;
    }
    return words;
}

TEST_F(ReportPdf, TracePagesKeyEveryDoseInTheColourOfItsTraces)
{
    Configure(kTemplate, true);
    RunReport();
    ASSERT_EQ(s_UI->Messages, std::vector<std::string>());
    const std::string path = Pdf().string();
    const std::string info = RunTool("pdfinfo", {QString::fromStdString(path)}).toStdString();
    const int pages = std::stoi(info.substr(info.find("Pages:") + 6));
    // The last page holds the final wells' traces and their dose key.
    const int page = pages; // the last trace page
    const std::vector<Word> words = Words(path, page);
    const QString prefix = QString::fromStdString((m_Out / "key").string());
    constexpr int kDpi = 150;
    RunTool("pdftoppm", {"-r", QString::number(kDpi), "-f", QString::number(page), "-l",
                         QString::number(page), "-singlefile", "-png", QString::fromStdString(path), prefix});
    const QImage image(prefix + ".png");
    ASSERT_FALSE(image.isNull());
    // Converts points to pixels at 150 dpi. A word whose top is at 100 pt starts at pixel row 100
    // * 150 / 72, about 208.
    const double scale = kDpi / 72.0;

    // Every dose of the plate is in the key; its colour is that of the darkest
    // pixel of its text (the glyphs' edges fade into the paper).
    double keyTop = 1e9;
    std::vector<QColor> colors;
    for (const char* dose : {"0pM", "100pM", "1nM", "10nM", "100nM", "1\xC2\xB5M"}) {
        const auto found =
            std::find_if(words.begin(), words.end(), [&](const Word& w) { return w.Text == dose; });
        ASSERT_NE(found, words.end()) << dose;
        keyTop = std::min(keyTop, found->Y0 * scale);
        // The darkest pixel is the one with the smallest sum of red, green and blue, starting from
        // white.
        QColor darkest = Qt::white;
        for (int y = static_cast<int>(found->Y0 * scale); y <= static_cast<int>(found->Y1 * scale); ++y)
            for (int x = static_cast<int>(found->X0 * scale); x <= static_cast<int>(found->X1 * scale); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() + c.green() + c.blue() < darkest.red() + darkest.green() + darkest.blue())
                    darkest = c;
            }
        // Each dose's colour must differ from every earlier one by more than 60 in summed channel
        // distance.
        for (const QColor& other : colors)
            EXPECT_GT(std::abs(other.red() - darkest.red()) + std::abs(other.green() - darkest.green()) +
                          std::abs(other.blue() - darkest.blue()),
                      60)
                << dose << " has the colour of another dose";
        colors.push_back(darkest);
        // The traces above the key are drawn in that colour.
        int traced = 0;
        // The rows stop 10 pixels above the key, so the key's own text is not counted. A pixel
        // matches when every channel is within 30 of the dose's colour.
        for (int y = 0; y < static_cast<int>(keyTop) - 10; ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                traced += std::abs(c.red() - darkest.red()) < 30 &&
                          std::abs(c.green() - darkest.green()) < 30 &&
                          std::abs(c.blue() - darkest.blue()) < 30;
            }
        EXPECT_GT(traced, 200) << dose << " " << darkest.name().toStdString();
    }
}

// Closes the report's preview once it shows its pages: what the test saw of
// it, and a guard that closes any dialog left open so that no run can hang.
class PreviewWatcher
{
public:
    // The timers fire only while an event loop runs, as during the generator's modal preview. So
    // the watcher must exist before Run starts.
    explicit PreviewWatcher(std::function<void()> onShown = {}) : m_OnShown(std::move(onShown))
    {
        QObject::connect(&m_Poll, &QTimer::timeout, [this] { Poll(); });
        m_Poll.start(100);
        // The single-shot guard rejects every dialog still open after 60 s and records a failure,
        // so that a stuck preview cannot hang the run.
        QObject::connect(&m_Guard, &QTimer::timeout, [] {
            ADD_FAILURE() << "a dialog was still open after 60 s";
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QDialog*>(widget))
                    dialog->reject();
        });
        m_Guard.setSingleShot(true);
        m_Guard.start(60000);
    }

    // Pages stays -1 if the preview is never seen or has no preview widget.
    int Pages = -1;
    QImage Shot;
    QString Title;

private:
    void Poll()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QPrintPreviewDialog*>(widget);
            if (!dialog || !dialog->isVisible())
                continue;
            // A few turns of the event loop for the pages to be drawn.
            if (++m_Seen < 5)
                return;
            m_Poll.stop();
            // The callback runs while the preview is still open, so it sees which files exist at
            // that moment.
            if (m_OnShown)
                m_OnShown();
            if (auto* preview = dialog->findChild<QPrintPreviewWidget*>())
                Pages = preview->pageCount();
            Title = dialog->windowTitle();
            Shot = dialog->grab().toImage();
            // Rejecting closes the preview and lets the generator's Run go on to the other
            // outputs.
            dialog->reject();
            return;
        }
    }

    std::function<void()> m_OnShown;
    QTimer m_Poll;
    QTimer m_Guard;
    int m_Seen = 0;
};

// The pixels of an image that are darker than mid-grey.
int DarkPixels(const QImage& image)
{
    // The same test for dark pixels as the blank-page check above.
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    return dark;
}

TEST_F(ReportPdf, PreviewThenPrintThenPdfInThatOrder)
{
    Configure(kTemplate, true);
    CPropReport report = Record<CPropReport>(*s_Control);
    report.SetEnablePreview(true);
    report.SetEnablePrint(true);
    s_Control->SetProperty(report);
    // No print system here: the printer writes a file.
    const fs::path printed = m_Out / "printed.pdf";
    // A printer set to write a PDF file stands in for a print system. The generator receives it
    // through SetPrinter.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(printed.string()));

    // Both start true, so that if the callback never runs, the checks below fail.
    bool printedBeforePreview = true, pdfBeforePreview = true;
    PreviewWatcher watcher([&] {
        printedBeforePreview = fs::exists(printed);
        pdfBeforePreview = fs::exists(Pdf());
    });
    m_Results = s_Control->CopyResults();
    CReportGenerator generator(*s_Control, *s_UI, m_Out.string());
    generator.SetTask(TaskSeries, &m_Results);
    generator.SetPrinter(&printer);
    generator.Run();
    ASSERT_EQ(s_UI->Messages, std::vector<std::string>());

    // The preview came first, with every page, and was closed by the watcher.
    EXPECT_FALSE(printedBeforePreview);
    EXPECT_FALSE(pdfBeforePreview);
    EXPECT_EQ(watcher.Title, QStringLiteral("Report Preview"));
    ASSERT_FALSE(watcher.Shot.isNull());
    EXPECT_GT(DarkPixels(watcher.Shot), 500);
    if (const char* keep = std::getenv("CORVANE_KEEP_PREVIEW"))
        watcher.Shot.save(QString::fromUtf8(keep));
    const std::string info = RunTool("pdfinfo", {QString::fromStdString(Pdf().string())}).toStdString();
    const int pages = std::stoi(info.substr(info.find("Pages:") + 6));
    // The preview must have shown as many pages as the exported PDF has.
    EXPECT_EQ(watcher.Pages, pages);

    // The printed sheets read back like the PDF.
    ASSERT_TRUE(fs::exists(printed));
    const std::string text =
        RunTool("pdftotext", {"-enc", "UTF-8", QString::fromStdString(printed.string()), "-"}).toStdString();
    for (const char* expected : {"Compound: Cisapride", "Experiment: EXP-2026-117", "Averaged Signals",
                                 "Well A12", "Time [ms]", "QTcF (ms)"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    const std::string printedInfo =
        RunTool("pdfinfo", {QString::fromStdString(printed.string())}).toStdString();
    // The printed file has the same number of pages as the exported PDF.
    EXPECT_EQ(std::stoi(printedInfo.substr(printedInfo.find("Pages:") + 6)), pages);
}

TEST_F(ReportPdf, PrinterFailureIsShownAndNothingIsExportedAfterIt)
{
    Configure(kTemplate, false);
    CPropReport report = Record<CPropReport>(*s_Control);
    report.SetEnablePrint(true);
    s_Control->SetProperty(report);
    // The folder does not exist, so the printer cannot write and the generator reports the target
    // in its message.
    const std::string target = (s_Dir / "no-such-folder" / "printed.pdf").string();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(target));
    m_Results = s_Control->CopyResults();
    CReportGenerator generator(*s_Control, *s_UI, m_Out.string());
    generator.SetTask(TaskSeries, &m_Results);
    generator.SetPrinter(&printer);
    generator.Run();
    EXPECT_EQ(s_UI->Messages,
              std::vector<std::string>{"Report Error!\nThe printer " + target + " cannot print"});
    // After the print fails, the PDF export is not attempted.
    EXPECT_FALSE(fs::exists(Pdf()));
}

TEST_F(ReportPdf, NoOutputChosenDoesNothing)
{
    // With PDF export off, and preview and print off from Configure, no output is chosen. The
    // reports folder must stay empty.
    Configure(kTemplate, true, false);
    RunReport();
    EXPECT_TRUE(s_UI->Messages.empty());
    EXPECT_TRUE(fs::is_empty(m_Out));
}

// Writes a template next to the outputs.
std::string WriteTemplate(const fs::path& dir, const std::string& body)
{
    // Always writes broken.fr3, overwriting the previous case. The body is wrapped in one page and
    // a title band 10 high.
    const fs::path path = dir / "broken.fr3";
    std::ofstream(path) << "<CorvaneReport><Page Name=\"P\"><TitleBand Name=\"T\" Height=\"10\">" << body
                        << "</TitleBand></Page></CorvaneReport>";
    return path.string();
}

TEST_F(ReportPdf, ErrorsOfTheComponentAreShownAndKeepTheEarlierPdf)
{
    Configure(kTemplate, false);
    RunReport();
    ASSERT_TRUE(fs::exists(Pdf()));
    // A good run first produces the PDF whose size is the baseline. Every failing template below
    // must leave that file's size unchanged.
    const auto before = fs::file_size(Pdf());
    // The broken templates live outside the reports folder, next to nothing the tests check.
    const fs::path elsewhere = s_Dir / "templates";
    fs::create_directories(elsewhere);
    const struct
    {
        std::string Body;
        std::string Message;
    } cases[] = {
        {"<Memo Name=\"M\" Text=\"[Temperature]\"/>",
         "Report Error!\nMemo \"M\": unknown variable \"Temperature\""},
        {"<CrossTab Name=\"X\" DataSet=\"CT Norm Beat-Rate\"/>",
         "Report Error!\nCrossTab \"X\": unknown data set \"CT Norm Beat-Rate\""},
        {"<CrossTab Name=\"X\" DataSet=\"CT Norm QT-Interval\" RowField=\"Well\" ColumnField=\"Dose\" "
         "CellField=\"Value\"/>",
         "Report Error!\nCrossTab \"X\": unknown field \"Value\" of data set \"CT Norm QT-Interval\""},
        {"<Memo Name=\"M\" Text=\"[CT Raw Na-Slope.&quot;Dose&quot;]\"/>",
         "Report Error!\nMemo \"M\": data set \"CT Raw Na-Slope\" is not the data set of its band"},
    };
    // Each case must yield exactly one message, the component's error under the "Report Error!"
    // heading.
    for (const auto& c : cases) {
        s_UI->Messages.clear();
        Configure(WriteTemplate(elsewhere, c.Body), false);
        RunReport();
        EXPECT_EQ(s_UI->Messages, std::vector<std::string>{c.Message});
        EXPECT_EQ(fs::file_size(Pdf()), before) << c.Message;
    }
    // A property the file reader checks names the template.
    s_UI->Messages.clear();
    // A colour that is not of the form #RRGGBB is caught while the file is read, so the message
    // starts with the template's path.
    Configure(WriteTemplate(elsewhere, "<Memo Name=\"M\" Text=\"Control\" Color=\"red\"/>"), false);
    RunReport();
    EXPECT_EQ(s_UI->Messages,
              std::vector<std::string>{"Report Error!\n" + (elsewhere / "broken.fr3").string() +
                                       ": Memo \"M\": Color \"red\" is not of the form #RRGGBB"});
    EXPECT_EQ(fs::file_size(Pdf()), before);
    // A template that is not XML at all.
    s_UI->Messages.clear();
    std::ofstream(elsewhere / "text.fr3") << "Compound, Dose, Mean\n";
    Configure((elsewhere / "text.fr3").string(), false);
    RunReport();
    ASSERT_EQ(s_UI->Messages.size(), 1u);
    // rfind with position 0 tests for a prefix. The message may continue with details from the XML
    // parser.
    EXPECT_EQ(s_UI->Messages[0].rfind("Report Error!\n" + (elsewhere / "text.fr3").string() +
                                          ": The report template is not well-formed XML",
                                      0),
              0u)
        << s_UI->Messages[0];
    EXPECT_EQ(fs::file_size(Pdf()), before);
}

TEST_F(ReportPdf, UnwritableReportDirectoryIsReported)
{
    Configure(kTemplate, false);
    m_Results = s_Control->CopyResults();
    const std::string missing = (s_Dir / "no-such-folder").string();
    // The reports folder does not exist, and the generator must report that it cannot write the
    // PDF rather than create the folder.
    CReportGenerator generator(*s_Control, *s_UI, missing);
    generator.SetTask(TaskSeries, &m_Results);
    generator.Run();
    ASSERT_EQ(s_UI->Messages.size(), 1u);
    EXPECT_EQ(s_UI->Messages[0].rfind("Report Error!\nCannot write the PDF " + missing + "/demo.pdf", 0), 0u)
        << s_UI->Messages[0];
    EXPECT_FALSE(fs::exists(missing));
}

} // namespace

namespace {

TEST_F(ReportPdf, ControllerCreatesTheReportThroughItsSheets)
{
    Configure(kTemplate, false);
    CReportSheetsQt sheets(*s_Control, *s_UI, m_Out.string());
    // CreateReport goes through the registered sheets. They are unregistered afterwards because
    // they are a local object, while the shared control outlives this test.
    s_Control->SetReportSheets(&sheets);
    s_Control->CreateReport();
    s_Control->SetReportSheets(nullptr);
    EXPECT_TRUE(s_UI->Messages.empty());
    EXPECT_TRUE(fs::exists(Pdf()));
    // After a successful report, every step from averaging to the report is left enabled.
    for (int step : {StepAverage, StepDetect, StepAnalyze, StepReport})
        EXPECT_EQ(s_Control->GetStepState(step), StateEnabled) << step;
}

} // namespace
