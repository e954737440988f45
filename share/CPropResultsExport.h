#pragma once

#include "CPvProperty.h"

#include <string>

// Settings of the results export: the folder the last workbook went to.
// The folder is kept for the program run only; the saved element is empty.
class CPropResultsExport : public CPvProperty
{
public:
    const std::string& GetExportDirectory() const { return m_ExportDirectory; }
    void SetExportDirectory(const std::string& folder) { m_ExportDirectory = folder; }

    // Writes the empty element "PropResultsExport".
    void Save(CXMLArchive& ar) const override;
    // Skips to the end of that element; the folder is left as it is.
    void Load(CXMLArchive& ar) override;

private:
    std::string m_ExportDirectory;
};
