#include "CIResultsWriter.h"

#include "CExcPvReader.h"
#include "CFileBuffer.h"
#include "CSafeFile.h"
#include "CodePage.h"

class CIResultsWriter::CImpl
{
public:
    static constexpr size_t kBufferSize = 256 * 1024;

    CXmlFileHeader Header;

    // False when the archive could not hand every byte to the stream.
    bool Write(CFileBuffer& stream, const CResults& results) const
    {
        // The averages make results files of megabytes: they are handed to
        // the file in large blocks.
        CXMLArchive ar(stream, enXMLMode::Write, kBufferSize);
        ar.WriteDeclaration("version=\"1.0\"");
        ar.BeginElement("Tessaplex");
        Header.Save(ar);
        results.Save(ar);
        ar.EndElement();
        ar.Flush();
        return ar.GetError() == 0;
    }
};

CIResultsWriter::CIResultsWriter() : m_pImpl(std::make_unique<CImpl>()) {}

CIResultsWriter::~CIResultsWriter() = default;

void CIResultsWriter::SetXmlFileHeader(const CXmlFileHeader& header)
{
    m_pImpl->Header = header;
    m_pImpl->Header.FileType = "PvResults";
}

const CXmlFileHeader* CIResultsWriter::GetXmlFileHeader() const
{
    return &m_pImpl->Header;
}

void CIResultsWriter::WriteFile(const std::string& path, const CResults& results)
{
    CSafeFile file;
    WriteTemporary(file, path, results);
    std::string error;
    if (!file.Commit(error))
        throw CExcPvReader(-1, "Could not write results file: " + PathText(path));
}

void CIResultsWriter::WriteTemporary(CSafeFile& file, const std::string& path, const CResults& results)
{
    std::string error;
    CFileBuffer stream;
    if (!file.Create(path, error) || !stream.OpenDescriptor(file.GetDescriptor(), path)) {
        file.Discard();
        throw CExcPvReader(-1, "Could not open results file: " + PathText(path));
    }
    const bool written = m_pImpl->Write(stream, results);
    const bool closed = stream.Close();
    // The flush to the disk waits for the disk: it is left to file.Commit(),
    // which a batch runs while it analyses its next file.
    if (!written || !closed) {
        file.Discard();
        throw CExcPvReader(-1, "Could not write results file: " + PathText(path));
    }
}

std::string CIResultsWriter::WriteMemory(const CResults& results)
{
    CFileBuffer memory;
    memory.OpenMemoryOutput();
    m_pImpl->Write(memory, results);
    return memory.GetMemoryOutput();
}
