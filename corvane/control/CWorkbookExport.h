#pragma once

#include <string>

#include "CPropAnalyzer.h"
#include "CResults.h"

// The .xlsx workbook of the open plate, as the controller's ExportResults
// reaches it: the batch front end writes it (CBatchWorkbookExport), and the
// program hands it to the controller (SetWorkbookExport). Called on the thread
// of the command.
class CWorkbookExport
{
public:
    virtual ~CWorkbookExport() = default;
    // Writes the workbook of the plate's results to `path`, whole or not at
    // all; empty, or the cause of the failure.
    virtual std::string ExportXlsx(const std::string& path, const std::string& rawPath,
                                   const CResults& results, const CPropAnalyzer& analyzer,
                                   const std::string& compound) = 0;
};
