#include "CISettingsWriter.h"

#include "CExcPvReader.h"
#include "CFileBuffer.h"
#include "CSafeFile.h"

class CISettingsWriter::CImpl
{
public:
    CXmlFileHeader Header;
    CPropControl Control;
    CPropNotebook Notebook;
    CPropRobot Robot;
    CPropRecordPlate RecordPlate;
    CPropQualityCheck QualityCheck;
    CPropWashIn WashIn;
    CPropRecording Recording;
    CPropAnalyzer Analyzer;

    // False when the archive could not hand every byte to the stream.
    bool Write(CFileBuffer& stream, int compoundIndex) const
    {
        CXMLArchive ar(stream, enXMLMode::Write);
        ar.WriteDeclaration("version=\"1.0\"");
        ar.BeginElement("Tessaplex");
        Header.Save(ar);
        ar.BeginElement("Settings");
        Control.Save(ar);
        Notebook.Save(ar);
        Robot.Save(ar);
        RecordPlate.SaveCompound(ar, compoundIndex);
        QualityCheck.Save(ar, false);
        WashIn.Save(ar);
        Recording.Save(ar);
        Analyzer.SaveWells(ar, compoundIndex == -1 ? RecordPlate.GetUsableWells()
                                                   : RecordPlate.GetUsableWellsOfCompoundAt(compoundIndex));
        ar.EndElement();
        ar.EndElement();
        ar.Flush();
        return ar.GetError() == 0;
    }
};

CISettingsWriter::CISettingsWriter() : m_pImpl(std::make_unique<CImpl>()) {}

CISettingsWriter::~CISettingsWriter() = default;

void CISettingsWriter::SetXmlFileHeader(const CXmlFileHeader& header)
{
    m_pImpl->Header = header;
    m_pImpl->Header.FileType = "PvSettings";
}

const CXmlFileHeader* CISettingsWriter::GetXmlFileHeader() const
{
    return &m_pImpl->Header;
}

void CISettingsWriter::SetControlProperty(const CPropControl& property)
{
    m_pImpl->Control = property;
}

void CISettingsWriter::SetNotebookProperty(const CPropNotebook& property)
{
    m_pImpl->Notebook = property;
}

void CISettingsWriter::SetRobotProperty(const CPropRobot& property)
{
    m_pImpl->Robot = property;
}

void CISettingsWriter::SetRecordPlateProperty(const CPropRecordPlate& property)
{
    m_pImpl->RecordPlate = property;
}

void CISettingsWriter::SetQualityCheckProperty(const CPropQualityCheck& property)
{
    m_pImpl->QualityCheck = property;
}

void CISettingsWriter::SetWashInProperty(const CPropWashIn& property)
{
    m_pImpl->WashIn = property;
}

void CISettingsWriter::SetRecordingProperty(const CPropRecording& property)
{
    m_pImpl->Recording = property;
}

void CISettingsWriter::SetAnalyzerProperty(const CPropAnalyzer& property)
{
    m_pImpl->Analyzer = property;
}

void CISettingsWriter::SetFromReader(const CISettingsReader& reader)
{
    SetXmlFileHeader(*reader.GetXmlFileHeader());
    SetControlProperty(*reader.GetControlProperty());
    SetNotebookProperty(*reader.GetNotebookProperty());
    SetRobotProperty(*reader.GetRobotProperty());
    SetRecordPlateProperty(*reader.GetRecordPlateProperty());
    SetQualityCheckProperty(*reader.GetQualityCheckProperty());
    SetWashInProperty(*reader.GetWashInProperty());
    SetRecordingProperty(*reader.GetRecordingProperty());
    SetAnalyzerProperty(*reader.GetAnalyzerProperty());
}

void CISettingsWriter::WriteFile(const std::string& path, int compoundIndex)
{
    CSafeFile file;
    WriteTemporary(file, path, compoundIndex);
    std::string error;
    if (!file.Commit(error))
        throw CExcPvReader(-1, "Could not write settings file: " + path);
}

void CISettingsWriter::WriteTemporary(CSafeFile& file, const std::string& path, int compoundIndex)
{
    std::string error;
    CFileBuffer stream;
    if (!file.Create(path, error) || !stream.OpenDescriptor(file.GetDescriptor(), path)) {
        file.Discard();
        throw CExcPvReader(-1, "Could not open settings file: " + path);
    }
    const bool written = m_pImpl->Write(stream, compoundIndex);
    const bool closed = stream.Close();
    if (!written || !closed || !file.Finish(error)) {
        file.Discard();
        throw CExcPvReader(-1, "Could not write settings file: " + path);
    }
}

std::string CISettingsWriter::WriteMemory(int compoundIndex)
{
    CFileBuffer memory;
    memory.OpenMemoryOutput();
    m_pImpl->Write(memory, compoundIndex);
    return memory.GetMemoryOutput();
}
