#pragma once

#include "CResults.h"
#include "PvGlobal.h"

// The report sheets, as the controller's CreateReport reaches them: the report
// generator lives in the toolkit layer, which implements this and hands it to
// the controller (SetReportSheets). Called on the thread of the command.
class CReportSheets
{
public:
    virtual ~CReportSheets() = default;
    // Runs the report generator on the task's results; shows its own messages.
    virtual void CreateReport(enTask task, const CResults& results) = 0;
};
