#pragma once

#include <memory>
#include <string>

#include "CSafeFile.h"

#include "CResults.h"
#include "CXmlFileHeader.h"

// Writes results documents (".pvr"): the file header and the "Results" tree,
// as one line of XML. Not copyable; not thread-safe.
class CIResultsWriter
{
public:
    CIResultsWriter();
    ~CIResultsWriter();
    CIResultsWriter(const CIResultsWriter&) = delete;
    CIResultsWriter& operator=(const CIResultsWriter&) = delete;

    // Copies the header; the copy's FileType becomes "PvResults".
    void SetXmlFileHeader(const CXmlFileHeader& header);
    // The writer's copy of the header.
    const CXmlFileHeader* GetXmlFileHeader() const;

    // Writes the document to `path`, whole or not at all (see CSafeFile):
    // a failure leaves an existing file as it was. Throws CExcPvReader (code
    // -1) "Could not open results file: <path>" when the file cannot be
    // created (also for a device or a folder in its place), and "Could not
    // write results file: <path>" when it cannot be written completely.
    void WriteFile(const std::string& path, const CResults& results);
    // The same into a temporary file beside `path`, written completely;
    // file.Commit() flushes it to the disk and puts it in place. On a throw
    // nothing is left behind.
    void WriteTemporary(CSafeFile& file, const std::string& path, const CResults& results);
    // The same document as bytes in memory.
    std::string WriteMemory(const CResults& results);

private:
    class CImpl;
    std::unique_ptr<CImpl> m_pImpl;
};
