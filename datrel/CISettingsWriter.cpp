/*
 * Holds a header and one copy of every settings record, filled by the setters or by SetFromReader,
 * and writes them as a "Tessaplex" document whose "Settings" element has each record in the order
 * of CSettingsRecords. All three outputs (a committed file, a temporary file and a memory string)
 * go through CImpl::Write, which narrows the record plate and the analyzer to one compound.
 * WriteFile is WriteTemporary followed by Commit. A caller that runs WriteTemporary itself chooses
 * when Commit happens.
 */
#include "CISettingsWriter.h"

#include "CExcPvReader.h"
#include "CFileBuffer.h"
#include "CSafeFile.h"
#include "CodePage.h"

#include <type_traits>

class CISettingsWriter::CImpl
{
public:
    CXmlFileHeader Header;
    CRecordTuple<CSettingsRecords> Records;

    template <class T> T& Get() { return std::get<T>(Records); }

    // False when the archive could not hand every byte to the stream.
    bool Write(CFileBuffer& stream, int compoundIndex) const
    {
        // The analyzer branch needs the plate's wells, so the plate is fetched once, before the
        // loop over the records.
        const CPropRecordPlate& plate = std::get<CPropRecordPlate>(Records);
        CXMLArchive ar(stream, enXMLMode::Write);
        ar.WriteDeclaration("version=\"1.0\"");
        ar.BeginElement("Tessaplex");
        Header.Save(ar);
        ar.BeginElement("Settings");
        ForEachRecordType(CSettingsRecords(), [&]<class T>() {
            const T& record = std::get<T>(Records);
            // The plate and the analyzer are written for one compound.
            if constexpr (std::is_same_v<T, CPropRecordPlate>)
                record.SaveCompound(ar, compoundIndex);
            else if constexpr (std::is_same_v<T, CPropAnalyzer>)
                record.SaveWells(ar, compoundIndex == -1 ? plate.GetUsableWells()
                                                         : plate.GetUsableWellsOfCompoundAt(compoundIndex));
            else if constexpr (std::is_same_v<T, CPropQualityCheck>)
                record.Save(ar, false);
            else
                record.Save(ar);
        });
        // Closes "Settings", then the root "Tessaplex", matching the two BeginElement calls in
        // reverse order.
        ar.EndElement();
        ar.EndElement();
        // GetError is read only after Flush, so an error while writing the buffered tail also
        // makes Write return false.
        ar.Flush();
        return ar.GetError() == 0;
    }
};

CISettingsWriter::CISettingsWriter() : m_pImpl(std::make_unique<CImpl>()) {}

CISettingsWriter::~CISettingsWriter() = default;

void CISettingsWriter::SetXmlFileHeader(const CXmlFileHeader& header)
{
    m_pImpl->Header = header;
    // The type is set after the copy, so a header taken from any document is always written as a
    // settings document.
    m_pImpl->Header.FileType = "PvSettings";
}

const CXmlFileHeader* CISettingsWriter::GetXmlFileHeader() const
{
    return &m_pImpl->Header;
}

void CISettingsWriter::SetControlProperty(const CPropControl& property)
{
    m_pImpl->Get<CPropControl>() = property;
}

void CISettingsWriter::SetNotebookProperty(const CPropNotebook& property)
{
    m_pImpl->Get<CPropNotebook>() = property;
}

void CISettingsWriter::SetRobotProperty(const CPropRobot& property)
{
    m_pImpl->Get<CPropRobot>() = property;
}

void CISettingsWriter::SetRecordPlateProperty(const CPropRecordPlate& property)
{
    m_pImpl->Get<CPropRecordPlate>() = property;
}

void CISettingsWriter::SetQualityCheckProperty(const CPropQualityCheck& property)
{
    m_pImpl->Get<CPropQualityCheck>() = property;
}

void CISettingsWriter::SetWashInProperty(const CPropWashIn& property)
{
    m_pImpl->Get<CPropWashIn>() = property;
}

void CISettingsWriter::SetRecordingProperty(const CPropRecording& property)
{
    m_pImpl->Get<CPropRecording>() = property;
}

void CISettingsWriter::SetAnalyzerProperty(const CPropAnalyzer& property)
{
    m_pImpl->Get<CPropAnalyzer>() = property;
}

void CISettingsWriter::SetFromReader(const CISettingsReader& reader)
{
    SetXmlFileHeader(*reader.GetXmlFileHeader());
    // Going through SetXmlFileHeader applies the FileType rule. Only the types of CSettingsRecords
    // are copied, so any other record the reader holds is left out.
    ForEachRecordType(CSettingsRecords(),
                      [&]<class T>() { m_pImpl->Get<T>() = std::get<T>(reader.GetRecords()); });
}

void CISettingsWriter::WriteFile(const std::string& path, int compoundIndex)
{
    CSafeFile file;
    WriteTemporary(file, path, compoundIndex);
    std::string error;
    // Commit's error text is dropped; the exception names only the path.
    if (!file.Commit(error))
        throw CExcPvReader(-1, "Could not write settings file: " + PathText(path));
}

void CISettingsWriter::WriteTemporary(CSafeFile& file, const std::string& path, int compoundIndex)
{
    std::string error;
    CFileBuffer stream;
    // Create makes the temporary file and its descriptor is wrapped in the buffered stream. If
    // either step fails, Discard removes the file before the throw.
    if (!file.Create(path, error) || !stream.OpenDescriptor(file.GetDescriptor(), path)) {
        file.Discard();
        throw CExcPvReader(-1, "Could not open settings file: " + PathText(path));
    }
    const bool written = m_pImpl->Write(stream, compoundIndex);
    // Close runs whatever Write returned, so both outcomes are known before the file is kept or
    // discarded.
    const bool closed = stream.Close();
    // The flush to the disk waits for the disk: it is left to file.Commit(),
    // which a batch runs while it analyses its next file.
    if (!written || !closed) {
        file.Discard();
        throw CExcPvReader(-1, "Could not write settings file: " + PathText(path));
    }
}

std::string CISettingsWriter::WriteMemory(int compoundIndex)
{
    CFileBuffer memory;
    memory.OpenMemoryOutput();
    // Write's result is not checked here: the string holds whatever bytes reached the memory
    // buffer.
    m_pImpl->Write(memory, compoundIndex);
    return memory.GetMemoryOutput();
}
