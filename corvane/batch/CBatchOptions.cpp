/*
 * Turns the command-line arguments of corvane-batch into a CBatchOptions and checks them.
 * ParseBatchOptions walks the arguments once. It sets flags and takes the next argument as the
 * value of any option that needs one. Analysis values go through UnitText and a converter. The
 * combinations are checked only when neither help nor the version was asked for.
 * BatchOptionTakesValue gets its answer by running the parser itself, and it depends on the exact
 * text of the parser's missing-value message.
 */
#include "CBatchOptions.h"

#include <set>
#include <stdexcept>

#include "CPath.h"
#include "CPvExceptions.h"
#include "CodePage.h"
#include "PvGlobal.h"

// Works on the converted text, so the checks see single bytes of the program's code page. A 'u' is
// replaced only when it starts a word (first byte, after a space or after a digit) and V, s, l or
// M follows it. So "100 us" and "700us" get the micro sign, while "mus" stays as it is. The loop
// stops one byte early, so a final 'u' is never replaced.
std::string UnitText(const std::string& argument)
{
    std::string text = Utf8ToWin1252(argument);
    // "uV", "us": the micro sign is hard to type on a terminal.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        const bool startsWord =
            i == 0 || text[i - 1] == ' ' || std::isdigit(static_cast<unsigned char>(text[i - 1]));
        if (text[i] == 'u' && startsWord &&
            (text[i + 1] == 'V' || text[i + 1] == 's' || text[i + 1] == 'l' || text[i + 1] == 'M'))
            text[i] = '\xB5';
    }
    return text;
}

namespace {

// Turns the converter's CPvExceptions into std::invalid_argument, naming the option and the value
// as typed rather than the converted text; other exceptions pass through unchanged.
template <class T, class Convert>
T Parse(const std::string& option, const std::string& value, Convert convert)
{
    try {
        return convert(UnitText(value));
    } catch (const CPvExceptions&) {
        throw std::invalid_argument("invalid value for " + option + ": " + value);
    }
}

// Accepts only a decimal integer that fills the whole value. "-10" gives -10.0, and "10x" stops
// after two of its three characters, so it is rejected. An empty value or a number out of int
// range makes stoi throw, which leaves used at 0. Leading white space is skipped by stoi and
// counted in used, so " 5" passes.
double ParseFactor(const std::string& option, const std::string& value)
{
    size_t used = 0;
    int factor = 0;
    try {
        factor = std::stoi(value, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != value.size())
        throw std::invalid_argument("invalid value for " + option + ": " + value);
    return factor;
}

} // namespace

CBatchOptions ParseBatchOptions(const std::vector<std::string>& args)
{
    CBatchOptions o;
    // An option given twice keeps its last value.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Consumes the next argument whatever it looks like, so "--csv --quiet" makes "--quiet"
        // the CSV path. At the end of the list it throws the "missing value for" message that
        // BatchOptionTakesValue compares against.
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size())
                throw std::invalid_argument("missing value for " + a);
            return args[++i];
        };
        if (a == "-h" || a == "--help") {
            o.Help = true;
        } else if (a == "--version") {
            o.Version = true;
        } else if (a == "-q" || a == "--quiet") {
            o.Quiet = true;
        } else if (a == "-j" || a == "--jobs") {
            const std::string v = value();
            const double jobs = ParseFactor(a, v);
            // ParseFactor already rejects fractions, so this rules out 0 and negative counts; a 0
            // left in Jobs would mean the number of cores.
            if (jobs < 1)
                throw std::invalid_argument("invalid value for " + a + ": " + v);
            o.Jobs = static_cast<int>(jobs);
        } else if (a == "--excel") {
            o.ExcelPath = value();
        } else if (a == "--excel-dir") {
            o.ExcelDir = value();
        } else if (a == "--report") {
            o.Report = true;
        } else if (a == "--report-dir") {
            o.ReportDir = value();
            // --report-dir also turns on --report.
            o.Report = true;
        } else if (a == "--threshold") {
            o.Threshold = Parse<double>(a, value(), StringToVoltage);
        } else if (a == "--auto-factor") {
            o.AutoFactor = ParseFactor(a, value());
        } else if (a == "--auto-time") {
            o.AutoTime = Parse<int64_t>(a, value(), StringToTime);
        } else if (a == "--rise-min") {
            o.RiseTimeMin = Parse<int64_t>(a, value(), StringToTime);
        } else if (a == "--rise-max") {
            o.RiseTimeMax = Parse<int64_t>(a, value(), StringToTime);
        } else if (a == "--pre-peak") {
            o.PrePeak = Parse<int64_t>(a, value(), StringToTime);
        } else if (a == "--average") {
            o.Average = Parse<int64_t>(a, value(), StringToTime);
        } else if (a == "--qt-method") {
            const std::string name = value();
            if (name == "slope-runs" || name == "SlopeRuns")
                o.QTMethod = QTMethodSlopeRuns;
            else if (name == "peak-fit" || name == "PeakFit")
                o.QTMethod = QTMethodPeakFit;
            else
                throw std::invalid_argument("invalid value for --qt-method: " + name +
                                            " (slope-runs or peak-fit)");
        } else if (a == "--csv") {
            o.CsvPath = value();
        } else if (a == "--xlsx") {
            o.XlsxPath = value();
        } else if (!a.empty() && a[0] == '-') {
            throw std::invalid_argument("unknown option " + a);
        } else {
            o.Files.push_back(a);
        }
    }
    // Help and version need no files, so the checks below are skipped for them;
    // BatchOptionTakesValue relies on this early return.
    if (o.Help || o.Version)
        return o;
    if (o.Files.empty())
        throw std::invalid_argument("no raw data file given");
    if (!o.ExcelPath.empty() && o.Files.size() != 1)
        throw std::invalid_argument("--excel takes one raw data file; use --excel-dir for several");
    if (!o.ExcelPath.empty() && !o.ExcelDir.empty())
        throw std::invalid_argument("--excel and --excel-dir exclude each other");
    // Both are optionals, so this tests whether each option was given, not its value: a factor of
    // 0 still counts as given.
    if (o.Threshold && o.AutoFactor)
        throw std::invalid_argument("--threshold and --auto-factor exclude each other");
    // Reports and workbooks are named after the raw data file's title, all in
    // one folder: files of the same title would overwrite each other's.
    if (o.Report || !o.ExcelDir.empty()) {
        // Titles are compared as exact strings, so two files from different folders with the same
        // CPath title stop the parse. The message names the outputs that would collide.
        std::set<std::string> titles;
        for (const std::string& file : o.Files) {
            const std::string title = CPath(file).GetFileTitle();
            if (!titles.insert(title).second) {
                const char* what = o.Report && !o.ExcelDir.empty() ? "reports and workbooks"
                                   : o.Report                      ? "reports"
                                                                   : "workbooks";
                throw std::invalid_argument("two raw data files named " + PathText(title) + ": their " +
                                            what + " would overwrite each other");
            }
        }
    }
    return o;
}

bool BatchOptionTakesValue(const std::string& option)
{
    // With --version set before it, a flag parses and a value is missing.
    const std::string missing = "missing value for " + option;
    try {
        // Version comes first, so the parse returns before the file checks. A flag parses and
        // gives false, and a plain word is taken as a file and also gives false. An option needing
        // a value throws the missing-value message and gives true; any other message, such as the
        // one for an unknown option, is rethrown.
        ParseBatchOptions({"--version", option});
    } catch (const std::invalid_argument& e) {
        if (e.what() == missing)
            return true;
        throw;
    }
    return false;
}

std::string BatchUsage()
{
    // The option spellings listed here are the strings ParseBatchOptions compares; -j, -q and -h
    // are the only single-dash spellings.
    return "Usage: corvane-batch [options] FILE.pvd...\n"
           "\n"
           "Analyses cardiac field-potential plates without the user interface: for each\n"
           "raw data file (with its .pvs settings and .pvr results beside it) it detects\n"
           "the Na peaks, averages the field potential, measures Na amplitude, Na slope and\n"
           "QT interval, normalises them to the first dose, saves the results (the previous\n"
           "results and settings are kept as numbered backups, NAME_old0001.pvr ...) and\n"
           "prints a summary per dose.\n"
           "\n"
           "Options:\n"
           "  --excel PATH        also export the Excel workbook to PATH (one file only)\n"
           "  --excel-dir DIR     also export one workbook per file to DIR/NAME.xls\n"
           "  --report          also write the report sheet of each file as NAME.pdf (no\n"
           "                      display needed; runs corvane-report beside this program)\n"
           "  --report-dir DIR  the folder of the report PDFs (default: the current folder)\n"
           "  -j, --jobs N        analyse N files at once (default: the number of cores)\n"
           "  -q, --quiet         no progress display\n"
           "  --threshold V       fixed Na-peak threshold, e.g. \"-60 uV\"\n"
           "  --auto-factor F     auto-adjusting threshold: F times the noise SD, e.g. -10\n"
           "  --auto-time T       learning time of the auto threshold, e.g. \"1 s\"\n"
           "  --rise-min T        minimum Na rise time, e.g. \"100 us\"\n"
           "  --rise-max T        maximum Na rise time, e.g. \"700 us\"\n"
           "  --pre-peak T        averaging window before the Na peak, e.g. \"50 ms\"\n"
           "  --average T         length of the averaging window, e.g. \"600 ms\"\n"
           "  --qt-method M       QT measurement: slope-runs (classic search) or peak-fit\n"
           "                      (holds at real noise levels); default: each file's setting\n"
           "  --csv PATH          also write one table (CSV) of every well and dose of every\n"
           "                      file: beat period, its SD and CV, rate, QT, QTcF, QTcB, Na\n"
           "  --xlsx PATH         also write one .xlsx workbook of every file: the summary per\n"
           "                      dose, the table of every well and dose, each well's averages\n"
           "  -h, --help          this text\n"
           "  --version           the program version\n"
           "\n"
           "Values not given come from each file's settings. Units: uV, mV, V; us, ms, s\n"
           "(\"u\" or the micro sign). The exit status is 0 when every file was analysed\n"
           "and saved, 1 when any failed, 2 for a wrong command line, 128 + the signal's\n"
           "number when interrupted (130 for Ctrl-C; files in progress stay as they were).\n";
}
