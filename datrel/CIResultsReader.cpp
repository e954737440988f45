/*
 * Reads results documents into a header and a results tree kept in a private implementation.
 * ReadFile and ReadMemory both wrap their source in a CFileBuffer and pass it to CImpl::Read,
 * which resets both members, skips the XML prolog and loads the header before the results. The
 * getters return pointers into the implementation, so the pointers stay valid across reads but
 * show the latest document.
 */
#include "CIResultsReader.h"

#include "CExcPvReader.h"
#include "CFileBuffer.h"
#include "CodePage.h"

class CIResultsReader::CImpl
{
public:
    CXmlFileHeader Header;
    CResults Results;

    // A reader is reused for file after file: nothing of an earlier document
    // may show up as part of the next one.
    void Read(CFileBuffer& stream)
    {
        Header = CXmlFileHeader();
        Results = CResults();
        CXMLArchive ar(stream, enXMLMode::Read);
        // Without a readable prolog, the header and results stay as the empty defaults set just
        // above.
        if (!ar.SkipProlog())
            return;
        Header.Load(ar);
        Results.Load(ar);
    }
};

CIResultsReader::CIResultsReader() : m_pImpl(std::make_unique<CImpl>()) {}

CIResultsReader::~CIResultsReader() = default;

void CIResultsReader::ReadFile(const std::string& path)
{
    CFileBuffer file;
    char errorText[100] = {};
    if (!file.Open(path, "r", errorText, sizeof errorText))
        throw CExcPvReader(-1, "Could not open results file: " + PathText(path));
    m_pImpl->Read(file);
}

void CIResultsReader::ReadMemory(const void* data, size_t size)
{
    CFileBuffer memory;
    memory.OpenMemory(data, size);
    m_pImpl->Read(memory);
}

CResults* CIResultsReader::GetResults()
{
    return &m_pImpl->Results;
}

CXmlFileHeader* CIResultsReader::GetXmlFileHeader()
{
    return &m_pImpl->Header;
}
