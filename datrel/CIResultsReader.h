#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "CResults.h"
#include "CXmlFileHeader.h"

// Reads results documents (".pvr") into its own header and results, which
// stay valid as long as the reader. Malformed XML ends the reading silently:
// what was read so far is kept. Not copyable; not thread-safe.
class CIResultsReader
{
public:
    CIResultsReader();
    ~CIResultsReader();
    CIResultsReader(const CIResultsReader&) = delete;
    CIResultsReader& operator=(const CIResultsReader&) = delete;

    // Empties the header and results, then reads the document at `path`.
    // Throws CExcPvReader (code -1) "Could not open results file: <path>".
    void ReadFile(const std::string& path);
    // The same from `size` bytes in memory.
    void ReadMemory(const void* data, size_t size);

    CResults* GetResults();
    CXmlFileHeader* GetXmlFileHeader();

private:
    class CImpl;
    std::unique_ptr<CImpl> m_pImpl;
};
