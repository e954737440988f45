/*
 * Builds and shows report sheets through the report component. SetTask picks the results: either
 * the caller's or a sample set that the generator builds and owns. Run reads the report settings,
 * builds the response and rate-endpoint bundles, loads the template and selects each bundle's data
 * set, and fills the sheet variables. It can also build per-well trace data sets and the trace
 * pages. It then prepares the report and previews, prints or exports it, and releases what it
 * created. RunDesigner makes the same data sets available to the designer instead. Each bundle
 * pairs a table, its event sink and the component data set, and must stay alive while the report
 * can read it.
 */
#include "CReportGenerator.h"

#include <algorithm>
#include <filesystem>

#include "CCorvaneControl.h"
#include "CExcReport.h"
#include "CFrDesigner.h"
#include "CIniFile.h"
#include "CPath.h"
#include "FileTime.h"

namespace {

// The property the control returns for T's type is cast to T and dereferenced as is, so the
// control must hold a property of that type.
template <class T> const T& Record(CCorvaneControl& control)
{
    return *static_cast<const T*>(control.GetProperty(typeid(T)));
}

// The trace pages are given in the screen units of the report generator the
// program was first written for (1/96 inch); the component works in mm.
constexpr double kUnit = 25.4 / 96.0;

// Same order as the values array in SetSheetVariables, which pairs them by index; Run deletes
// these names from the report again afterwards.
const char* const kVariables[] = {"Compound", "Experiment", "Date",      "Study Designator", "Species",
                                  "Age",      "Operator",   "Signature", "Comment"};

} // namespace

CReportGenerator::CReportGenerator(CCorvaneControl& control, CUserInterface& ui, std::string reportDirectory)
    : m_Control(control), m_UI(ui), m_ReportDirectory(std::move(reportDirectory))
{
}

CReportGenerator::~CReportGenerator() = default;

// Caller's results are only referenced. A null pointer builds sample results that this generator
// owns. Passing real results drops any sample set built before.
void CReportGenerator::SetTask(enTask task, const CResults* results)
{
    m_Task = task;
    if (results) {
        m_Results = results;
        m_OwnResults.reset();
    } else {
        m_OwnResults = BuildSampleResults(task);
        m_Results = m_OwnResults.get();
    }
}

// An empty path or an unreadable file gives "."; a file without the key gives the "." default too.
std::string CReportGenerator::ReadReportDirectory(const std::string& iniPath)
{
    CIniFile ini(iniPath);
    if (iniPath.empty() || !ini.ReadFile())
        return ".";
    return ini.GetValue("Files", "ReportDirectory", ".");
}

// The title CPath gives for the analyzer control's file path, with ".pdf", inside the report
// directory.
std::string CReportGenerator::GetPdfPath() const
{
    const std::string title = CPath(Record<CPropAnalyzerControl>(m_Control).m_FilePath).GetFileTitle();
    return m_ReportDirectory + "/" + title + ".pdf";
}

// Twelve wells, IDs 0 to 11, labelled A1 to A12, over eight doses. The recording with dose 1000
// (index 2) and well ID 1 in every recording stay without results, so tables also show gaps. For
// index 3 (dose 10000): mean 130, SD 16, 20 samples.
std::unique_ptr<CResults> CReportGenerator::BuildSampleResults(enTask task)
{
    auto results = std::make_unique<CResults>();
    results->SetFPAverage(4000, 100, 50000);
    std::vector<int> ids;
    std::vector<std::string> labels;
    for (int id = 0; id < 12; ++id) {
        ids.push_back(id);
        labels.push_back("A" + std::to_string(id + 1));
    }
    const std::vector<uint64_t> doses = {0, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    results->Init(0, task, TaskToString(task), doses, ids, labels);
    for (int i = 0; i < static_cast<int>(doses.size()); ++i) {
        if (doses[i] == 1000)
            continue;
        for (enResponseType type : GetResponseTypes())
            results->SetCompoundResults(task, i, type, 100.0 + 10.0 * i, 10.0 + 2.0 * i, 20);
        for (int id : ids) {
            if (id == 1)
                continue;
            CResultsWell* well = results->GetWellResults(task, i, id);
            well->AverageCount = 10;
            // A linear ramp over the sample index whose slope shrinks as the recording index
            // grows, so each dose's trace differs.
            for (size_t k = 0; k < well->Average.size(); ++k)
                well->Average[k] = static_cast<double>(k) / 10000000.0 / (i + 1);
            well->SetResults(ResponseNaAmplitude, 0, i * 0.00001 + 0.0001);
            well->SetResults(ResponseNaSlope, 0, i * 0.1 + 1);
            // Recording index 3 gives 230000 here; each recording differs by 10000.
            well->SetResults(ResponseQTInterval, 0, i * 10000.0 + 200000.0);
            for (enResponseType type : GetResponseTypes())
                well->SetResults(type, 1, 100.0 + 10.0 * i);
        }
    }
    return results;
}

// The sink points at the table and the data set is connected to the sink. Bundle's member order
// destroys DataSet first, then Sink, then Table, so nothing outlives what it points to. The field
// list is taken from the table now, so it must be complete before this call.
CReportGenerator::Bundle CReportGenerator::MakeBundle(const std::string& name,
                                                      std::unique_ptr<CReportDS> table)
{
    Bundle bundle;
    bundle.Table = std::move(table);
    bundle.Sink = std::make_unique<CReportEvt>(bundle.Table.get());
    bundle.DataSet = std::make_unique<CFrUserDataSet>();
    bundle.DataSet->SetName(name);
    bundle.DataSet->SetFields(bundle.Table->GetFields());
    bundle.DataSet->Connect(bundle.Sink.get());
    return bundle;
}

// Without results or without this task, an empty task stands in. Every data set name the template
// may use still exists. This gives three tables per response type plus the rate endpoints. The
// tables copy what they need on construction, so the local empty task may end with this call.
void CReportGenerator::BuildResponseDataSets()
{
    m_Responses.clear();
    m_RateEndpoints = Bundle();
    const CResultsTask* task = m_Results ? m_Results->GetTaskResults(m_Task) : nullptr;
    const CResultsTask empty;
    const CResultsTask& source = task ? *task : empty;
    for (enResponseType type : GetResponseTypes()) {
        const std::string t = ResponseTypeToString(type);
        auto& bundles = m_Responses[type];
        bundles.push_back(
            MakeBundle("CT Raw " + t, std::make_unique<CReportDSResponse>(source, type, false)));
        bundles.push_back(
            MakeBundle("CT Norm " + t, std::make_unique<CReportDSResponse>(source, type, true)));
        bundles.push_back(MakeBundle("PL NormMean " + t, std::make_unique<CReportDSCompound>(source, type)));
    }
    m_RateEndpoints =
        MakeBundle(CReportDSRateEndpoints::kName, std::make_unique<CReportDSRateEndpoints>(source));
}

// Wells are grouped by label across all recordings of the task. The first well seen for a label
// fixes the table's sample count and the bundle's WellID. Wells without an averaged trace are
// skipped, so a label with none gets no table.
void CReportGenerator::BuildTraceDataSets()
{
    m_Traces.clear();
    if (!m_Results)
        return;
    // Raw pointers into tables that the m_Traces bundles own, kept because the table is moved into
    // its bundle below.
    std::map<std::string, CReportDSWellTraces*> tables;
    for (int r = 0; r < m_Results->GetRecordingCount(m_Task); ++r)
        for (int id : m_Results->GetWellIDs(m_Task, r)) {
            const CResultsWell* well = m_Results->GetWellResults(m_Task, r, id);
            if (!well || !well->AverageExist())
                continue;
            auto found = tables.find(well->WellLabel);
            if (found == tables.end()) {
                Bundle bundle;
                bundle.WellID = id;
                auto table =
                    std::make_unique<CReportDSWellTraces>(static_cast<int32_t>(well->GetAveSamples()));
                found = tables.emplace(well->WellLabel, table.get()).first;
                bundle.Table = std::move(table);
                m_Traces.emplace(well->WellLabel, std::move(bundle));
            }
            // A second recording of this well adds its dose text as one more field.
            found->second->AddRecording(*well);
        }
    // The component's data sets once every recording is in the field list.
    for (auto& [label, bundle] : m_Traces) {
        const int id = bundle.WellID;
        // MakeBundle returns a fresh bundle with WellID 0, so the ID is saved before and restored
        // after.
        bundle = MakeBundle(label, std::move(bundle.Table));
        bundle.WellID = id;
    }
}

// The pointers stay valid only while m_Traces is unchanged. stable_sort keeps the label order for
// bundles with equal well IDs.
std::vector<std::pair<const std::string*, const CReportGenerator::Bundle*>>
CReportGenerator::TracesInPlateOrder() const
{
    std::vector<std::pair<const std::string*, const Bundle*>> order;
    for (const auto& [label, bundle] : m_Traces)
        order.emplace_back(&label, &bundle);
    // Well IDs run row by row over the plate: A1, A2 ... A12, B1; the label
    // order would put A10 before A2.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.second->WellID < b.second->WellID; });
    return order;
}

// A variable the template lacks is added under kCategory before being set. A report exception
// stops the remaining variables, is shown to the user, and is not passed on.
void CReportGenerator::SetSheetVariables(CFrReport& report)
{
    const CPropNotebook& notebook = Record<CPropNotebook>(m_Control);
    const CPropRecordPlate& plate = Record<CPropRecordPlate>(m_Control);
    // A settings file without a recording date gives no date rather than the
    // origin of the file time (1601).
    const std::string date = notebook.GetDate() != 0
                                 ? FormatFileTime(notebook.GetDate())
                                 : Record<CPropAnalyzerControl>(m_Control).m_RecordingDate;
    // Must stay in the order of kVariables; each value carries its own label and line break.
    const std::string values[] = {
        "Compound: " + plate.GetCompoundLabel(m_Results ? m_Results->GetCompoundID() : 0) + "\r\n",
        "Experiment: " + notebook.GetExperimentID() + "\r\n",
        "Date: " + date + "\r\n",
        "Study Designator: " + notebook.GetStudyDesignator() + "\r\n",
        "Species: " + notebook.GetSpecies() + "\r\n",
        "Age: " + notebook.GetAge() + "\r\n",
        "Operator: " + notebook.GetOperator() + "\r\n",
        "Signature: ............................ \r\n",
        "Comment: " + notebook.GetComment() + "\r\n",
    };
    try {
        for (size_t i = 0; i < std::size(kVariables); ++i) {
            if (!report.GetVariable(kVariables[i]))
                report.AddVariable(kCategory, kVariables[i], "No entry\r\n");
            report.SetVariable(kVariables[i], values[i]);
        }
    } catch (const CExcReport& e) {
        m_UI.ShowMessage("Report Genarator Error while adding/setting variables.\n" + e.GetDescription());
    }
}

// Every created object goes into m_Objects so ReleaseTracePages can free them. There is one page
// with a title band, a dose key footer, and one data band per well, stacked at 220 units each.
// With kUnit about 0.2646 mm, the third well (k = 2) starts about 116.4 mm down.
void CReportGenerator::AddTracePages(CFrReport& report)
{
    const CPropReport& settings = Record<CPropReport>(m_Control);
    auto make = [&](CFrObject::enKind kind, const std::string& name, CFrObject* parent) {
        CFrObject* object = report.CreateObject(kind, name, parent);
        m_Objects.push_back(object);
        return object;
    };
    CFrObject* page = make(CFrObject::Page, "TracesPage", nullptr);
    CFrObject* title = make(CFrObject::TitleBand, "TracesPageTitle", page);
    title->SetNumber("Height", 100 * kUnit);
    CFrObject* heading = make(CFrObject::Memo, "TracesPageMemo", title);
    heading->SetNumber("Width", title->GetWidth());
    heading->SetNumber("Height", 100 * kUnit);
    heading->Set("Text", "Averaged Signals");
    heading->SetBool("Bold", true);
    heading->SetNumber("FontSize", 18);

    // Every dose keeps its colour in every chart: its place among the task's
    // recordings, as the key at the foot of each trace page shows it.
    std::vector<std::string> doses;
    // Unique dose texts in recording order. Recordings with doses 0, 100, 100, 1000 give three
    // texts with colour indices 0, 1 and 2, used both by the key and by every chart.
    for (int r = 0; m_Results && r < m_Results->GetRecordingCount(m_Task); ++r) {
        const std::string dose = DoseToString(m_Results->GetRecording(m_Task, r)->Dose);
        if (std::find(doses.begin(), doses.end(), dose) == doses.end())
            doses.push_back(dose);
    }
    AddDoseKey(report, page, doses);

    int k = 0;
    for (const auto& [label, trace] : TracesInPlateOrder()) {
        const std::string& well = *label;
        const Bundle& bundle = *trace;
        CFrObject* band = make(CFrObject::DataBand, "DB" + well, page);
        band->SetNumber("Top", k * 220 * kUnit);
        band->SetNumber("Left", 0);
        band->SetNumber("Height", 220 * kUnit);
        band->SetNumber("RowCount", 1);
        CFrObject* memo = make(CFrObject::Memo, "MV" + well, band);
        memo->SetNumber("Width", band->GetWidth());
        memo->SetNumber("Height", 15 * kUnit);
        memo->Set("Text", "Well " + well);
        memo->SetBool("Bold", true);
        memo->SetNumber("FontSize", 10);
        // Two charts side by side: each half of the band less a 10-unit margin.
        const double chartWidth = band->GetWidth() / 2 - 10 * kUnit;
        for (const char* kind : {"QTCV", "NaCV"}) {
            // Only "QTCV" starts with 'Q'.
            const bool qt = kind[0] == 'Q';
            CFrObject* chart = make(CFrObject::Chart, kind + well, band);
            chart->SetNumber("Left", qt ? 10 * kUnit : band->GetWidth() / 2 + 10 * kUnit);
            chart->SetNumber("Top", 20 * kUnit);
            chart->SetNumber("Width", chartWidth);
            chart->SetNumber("Height", 200 * kUnit);
            chart->SetBool("Legend", false);
            chart->SetBool("View3D", false);
            CFrObject* time = make(CFrObject::Axis, kind + well + "Time", chart);
            time->Set("Which", "X");
            time->Set("Title", "Time [ms]");
            time->SetBool("Labels", true);
            CFrObject* value = make(CFrObject::Axis, kind + well + "Value", chart);
            value->Set("Which", "Y");
            value->Set("Title", "Voltage [\xB5V]");
            // The QT chart fixes its voltage range from the T-wave settings, scaled by 1,000,000.
            // The Na chart instead fixes its time range from the Na peak settings divided by 1000.
            if (qt) {
                value->SetBool("Auto", false);
                value->SetNumber("Min", settings.GetTWaveAmpMin() * 1000000.0);
                value->SetNumber("Max", settings.GetTWaveAmpMax() * 1000000.0);
            } else {
                time->SetBool("Auto", false);
                time->SetNumber("Min", settings.GetNaPeakTimeFrom() / 1000.0);
                time->SetNumber("Max", settings.GetNaPeakTimeTo() / 1000.0);
            }
            const std::vector<std::string>& fields = bundle.DataSet->GetFields();
            // Field 0 is Time, the x source, so the series start at the first recording's field.
            for (size_t f = 1; f < fields.size(); ++f) {
                CFrObject* series = make(CFrObject::Series, kind + well + "S" + std::to_string(f), chart);
                series->Set("DataSet", well);
                series->Set("XSource", well + ".\"Time\"");
                series->Set("YSource", well + ".\"" + fields[f] + "\"");
                series->Set("Title", fields[f]);
                const auto dose = std::find(doses.begin(), doses.end(), fields[f]);
                // A field that matches no dose text keeps the chart's own series colour.
                if (dose != doses.end())
                    series->Set("Color",
                                CFrReport::DefaultSeriesColor(static_cast<int>(dose - doses.begin())));
            }
        }
        ++k;
    }
}

// The colour of every dose, and the page number, at the foot of every trace
// page: "Doses:" and a short line in the dose's colour before each dose text.
void CReportGenerator::AddDoseKey(CFrReport& report, CFrObject* page, const std::vector<std::string>& doses)
{
    // Units are the component's mm. The number of entries per row is what fits between the title
    // and the page number, at least 1. For a width of 190: (190 − 16 − 40) / 22 = 6.09, so 6 per
    // row. Eight doses then need (8 + 5) / 6 = 2 rows and a height of 12. Dose index 7 lands in
    // row 1, column 1, at left 38, top 7. With no doses there is still one row.
    constexpr double kTitleWidth = 16.0, kEntryWidth = 22.0, kPageNumberWidth = 40.0, kRowHeight = 5.0;
    CFrObject* band = report.CreateObject(CFrObject::PageFooterBand, "TracesPageKey", page);
    m_Objects.push_back(band);
    const double width = band->GetWidth();
    const int perRow = std::max(1, static_cast<int>((width - kTitleWidth - kPageNumberWidth) / kEntryWidth));
    const int rows = std::max(1, (static_cast<int>(doses.size()) + perRow - 1) / perRow);
    band->SetNumber("Height", 2.0 + rows * kRowHeight);
    auto memo = [&](const std::string& name, double left, double top, double w, const std::string& text) {
        CFrObject* object = report.CreateObject(CFrObject::Memo, name, band);
        m_Objects.push_back(object);
        object->SetNumber("Left", left);
        object->SetNumber("Top", top);
        object->SetNumber("Width", w);
        object->SetNumber("Height", kRowHeight);
        object->Set("Text", text);
        object->SetNumber("FontSize", 8);
        return object;
    };
    memo("TracesKeyTitle", 0, 2.0, kTitleWidth, "Doses:")->SetBool("Bold", true);
    for (size_t i = 0; i < doses.size(); ++i) {
        const int row = static_cast<int>(i) / perRow, column = static_cast<int>(i) % perRow;
        CFrObject* entry = memo("TracesKey" + std::to_string(i + 1), kTitleWidth + column * kEntryWidth,
                                2.0 + row * kRowHeight, kEntryWidth, "\x97\x97 " + doses[i]);
        entry->SetBool("Bold", true);
        entry->Set("Color", CFrReport::DefaultSeriesColor(static_cast<int>(i)));
    }
    memo("TracesPageNumber", width - kPageNumberWidth, 2.0, kPageNumberWidth, "Page [Page#] of [TotalPages#]")
        ->Set("Align", "Right");
}

// Objects are released before the trace bundles are cleared, so no chart series is left naming a
// data set that is gone.
void CReportGenerator::ReleaseTracePages(CFrReport& report)
{
    // Last created first: children go before their parents.
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        report.ReleaseObject(*it);
    m_Objects.clear();
    m_Traces.clear();
}

// The settings are copied once, and with no output switched on nothing is built. Data sets are
// selected only after the template is loaded. Trace pages exist only with AppendOverlayPlots set,
// and only then are they released. Output follows only when PrepareReport returns 0. A report
// exception anywhere is shown, not thrown.
void CReportGenerator::Run()
{
    const CPropReport settings = Record<CPropReport>(m_Control);
    if (!settings.GetEnablePreview() && !settings.GetEnablePrint() && !settings.GetEnableExportPDF())
        return;
    try {
        CFrReport report;
        BuildResponseDataSets();
        report.LoadFromFile(settings.GetReportTemplateFile());
        for (enResponseType type : GetResponseTypes())
            for (const Bundle& bundle : m_Responses[type])
                report.SelectDataSet(bundle.DataSet.get());
        report.SelectDataSet(m_RateEndpoints.DataSet.get());
        SetSheetVariables(report);
        if (settings.GetAppendOverlayPlots()) {
            BuildTraceDataSets();
            for (const auto& [label, bundle] : m_Traces)
                report.SelectDataSet(bundle.DataSet.get());
            AddTracePages(report);
        }
        if (report.PrepareReport() == 0) {
            if (settings.GetEnablePreview())
                report.ShowPreparedReport(nullptr);
            if (settings.GetEnablePrint()) {
                if (m_Printer)
                    report.Print(*m_Printer);
                else
                    report.Print();
            }
            if (settings.GetEnableExportPDF())
                report.ExportPdf(GetPdfPath());
        }
        if (settings.GetAppendOverlayPlots())
            ReleaseTracePages(report);
        // Its own handler lets a failure here still reach the clearing of the bundles below.
        try {
            for (const char* name : kVariables)
                if (report.GetVariable(name))
                    report.DeleteVariable(name);
        } catch (const CExcReport& e) {
            m_UI.ShowMessage("Report Genarator Error while adding variables.\n" + e.GetDescription());
        }
        m_Responses.clear();
        m_RateEndpoints = Bundle();
    } catch (const CExcReport& e) {
        // The report was declared inside the try, so it is gone by now; the lists are only
        // forgotten, not released.
        m_Objects.clear();
        m_Traces.clear();
        m_Responses.clear();
        m_RateEndpoints = Bundle();
        m_UI.ShowMessage("Report Error!\n" + e.GetDescription());
    }
}

// The order is traces first, then responses. Variables are always added with "No entry", and a
// failure there is shown while the designer still opens. The designer gets the template file path
// from the report settings. The report goes out of scope with the try block, before the bundles
// its data sets come from are cleared below.
void CReportGenerator::RunDesigner(QWidget* parent)
{
    try {
        auto report = std::make_unique<CFrReport>();
        BuildTraceDataSets();
        BuildResponseDataSets();
        try {
            for (const char* name : kVariables)
                report->AddVariable(kCategory, name, "No entry\r\n");
        } catch (const CExcReport& e) {
            m_UI.ShowMessage("Report Genarator Error while adding variables.\n" + e.GetDescription());
        }
        // The designer previews with the sample data sets.
        for (enResponseType type : GetResponseTypes())
            for (const Bundle& bundle : m_Responses[type])
                report->SelectDataSet(bundle.DataSet.get());
        report->SelectDataSet(m_RateEndpoints.DataSet.get());
        for (const auto& [label, bundle] : m_Traces)
            report->SelectDataSet(bundle.DataSet.get());
        CFrDesigner designer(*report, Record<CPropReport>(m_Control).GetReportTemplateFile(), parent);
        designer.Exec();
    } catch (const CExcReport& e) {
        m_UI.ShowMessage("Report Designer Error!\n" + e.GetDescription());
    }
    m_Traces.clear();
    m_Responses.clear();
    m_RateEndpoints = Bundle();
}
