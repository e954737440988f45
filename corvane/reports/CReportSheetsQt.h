#pragma once

#include <string>

#include "CReportSheets.h"

class CCorvaneControl;
class CUserInterface;

// The controller's way to the report generator: each CreateReport runs a
// new generator with the controller's report settings.
class CReportSheetsQt : public CReportSheets
{
public:
    // reportDirectory: "ReportDirectory" of the program's configuration.
    CReportSheetsQt(CCorvaneControl& control, CUserInterface& ui, std::string reportDirectory)
        : m_Control(control), m_UI(ui), m_ReportDirectory(std::move(reportDirectory))
    {
    }
    void CreateReport(enTask task, const CResults& results) override;

private:
    CCorvaneControl& m_Control;
    CUserInterface& m_UI;
    std::string m_ReportDirectory;
};
