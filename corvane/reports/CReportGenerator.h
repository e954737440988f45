#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CFrReport.h"
#include "CReportDS.h"
#include "CResults.h"
#include "PvGlobal.h"

class CCorvaneControl;
class CUserInterface;
class QPrinter;
class QWidget;

// Runs a report sheet for one command: the template of the controller's
// report settings, the sheet variables, the response and trace data sets of
// the results, and the trace pages; then preview, print and PDF as switched
// on. Messages go to the user interface; nothing is thrown out of Run.
class CReportGenerator
{
public:
    static constexpr const char* kCategory = "Tessaplex";

    // reportDirectory: where the PDF goes ("ReportDirectory" of the program's
    // configuration).
    CReportGenerator(CCorvaneControl& control, CUserInterface& ui, std::string reportDirectory);
    ~CReportGenerator();
    CReportGenerator(const CReportGenerator&) = delete;
    CReportGenerator& operator=(const CReportGenerator&) = delete;

    // results null: the generator builds and owns the sample results.
    void SetTask(enTask task, const CResults* results);
    void Run();
    // The printer Run prints on instead of the system's default one (a file
    // printer for runs without a print system); not owned, null for the default.
    void SetPrinter(QPrinter* printer) { m_Printer = printer; }
    void RunDesigner(QWidget* parent = nullptr);

    // The path Run writes the PDF to.
    std::string GetPdfPath() const;
    // The results the designer works on.
    static std::unique_ptr<CResults> BuildSampleResults(enTask task);
    // The value of "ReportDirectory" in section "Files" of the configuration, ".".
    static std::string ReadReportDirectory(const std::string& iniPath);

private:
    struct Bundle
    {
        std::unique_ptr<CReportDS> Table;
        std::unique_ptr<CReportEvt> Sink;
        std::unique_ptr<CFrUserDataSet> DataSet;
        int WellID = 0; // the first seen: the trace pages follow the plate
    };

    static Bundle MakeBundle(const std::string& name, std::unique_ptr<CReportDS> table);
    void BuildResponseDataSets();
    void BuildTraceDataSets();
    void SetSheetVariables(CFrReport& report);
    void AddTracePages(CFrReport& report);
    void AddDoseKey(CFrReport& report, CFrObject* page, const std::vector<std::string>& doses);
    // The trace bundles in the order of the plate (well ID, row by row).
    std::vector<std::pair<const std::string*, const Bundle*>> TracesInPlateOrder() const;
    void ReleaseTracePages(CFrReport& report);

    CCorvaneControl& m_Control;
    CUserInterface& m_UI;
    std::string m_ReportDirectory;
    const CResults* m_Results = nullptr;
    std::unique_ptr<CResults> m_OwnResults;
    enTask m_Task = TaskSeries;
    QPrinter* m_Printer = nullptr;
    std::vector<CFrObject*> m_Objects;                         // created for the trace pages
    std::map<std::string, Bundle> m_Traces;                    // by well label
    std::map<enResponseType, std::vector<Bundle>> m_Responses; // CT Raw, CT Norm, PL NormMean
    Bundle m_RateEndpoints;                                    // per well and dose
};
