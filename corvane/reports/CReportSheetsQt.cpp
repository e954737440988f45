/*
 * Creates one task's report from given results, using a generator built per call.
 */
#include "CReportSheetsQt.h"

#include "CReportGenerator.h"

void CReportSheetsQt::CreateReport(enTask task, const CResults& results)
{
    CReportGenerator generator(m_Control, m_UI, m_ReportDirectory);
    generator.SetTask(task, &results);
    generator.Run();
}
