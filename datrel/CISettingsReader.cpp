#include "CISettingsReader.h"

#include "CExcPvReader.h"
#include "CFileBuffer.h"

#include <cstdint>
#include <set>
#include <vector>

class CISettingsReader::CImpl
{
public:
    CXmlFileHeader Header;
    CPropControl Control;
    CPropNotebook Notebook;
    CPropRecordPlate RecordPlate;
    CPropRecording Recording;
    CPropQualityCheck QualityCheck;
    CPropViability Viability; // not part of the document; stays as constructed
    CPropAnalyzer Analyzer;
    CPropRobot Robot;
    CPropWashIn WashIn;
    std::set<std::string> Sections; // of the last document read

    void Read(CFileBuffer& stream)
    {
        Sections.clear();
        const uint64_t documentSize = stream.GetRemaining();
        CXMLArchive ar(stream, enXMLMode::Read);
        if (ar.SkipProlog()) {
            Header.Load(ar);
            while (ar.Next()) {
                const std::string& name = ar.GetName();
                if (ar.IsEndTag()) {
                    if (name == "Settings")
                        break;
                    continue;
                }
                if (name == "Settings")
                    Sections.insert(name);
                if (name == "PropertyControl") {
                    Control.Load(ar);
                    Sections.insert(name);
                } else if (name == "PropertyNotebook") {
                    Notebook.Load(ar);
                    Sections.insert(name);
                } else if (name == "PropertyRobot") {
                    Robot.Load(ar);
                    Sections.insert(name);
                } else if (name == "PropertyRecordPlate") {
                    RecordPlate.LoadCompound(ar);
                    Sections.insert(name);
                } else if (name == "PropertyQualityCheck") {
                    QualityCheck.Load(ar);
                    Sections.insert(name);
                } else if (name == "PropertyWashIn") {
                    WashIn.Load(ar);
                    Sections.insert(name);
                } else if (name == "PropertyAnalyzer") {
                    Analyzer.Load(ar);
                    Sections.insert(name);
                } else if (name == "PropertyRecording" || name == "PropRecording") {
                    Recording.Load(ar);
                    Sections.insert("PropertyRecording");
                }
            }
        }
        // Documents before version 3 hold no usable per-well settings for the
        // dose series: one default set per dose for every usable well.
        if (Header.FileVersion < 3) {
            const uint64_t doses = RecordPlate.GetSeries().size();
            std::vector<int32_t> wells = RecordPlate.GetUsableWells();
            // A real plate (a dozen doses, at most 96 wells) needs far fewer
            // sets than its document has bytes. A corrupt document could
            // announce doses x wells beyond any memory: then no well gets a set.
            if (doses * wells.size() > documentSize)
                wells.clear();
            Analyzer.InitTask(TaskSeries, static_cast<int>(doses), wells);
        }
    }
};

CISettingsReader::CISettingsReader() : m_pImpl(std::make_unique<CImpl>()) {}

CISettingsReader::~CISettingsReader() = default;

void CISettingsReader::ReadFile(const std::string& path)
{
    CFileBuffer file;
    char errorText[100] = {};
    if (!file.Open(path, "r", errorText, sizeof errorText))
        throw CExcPvReader(-1, "Could not open settings file: " + path);
    m_pImpl->Read(file);
}

void CISettingsReader::ReadMemory(const void* data, size_t size)
{
    CFileBuffer memory;
    memory.OpenMemory(data, size);
    m_pImpl->Read(memory);
}

bool CISettingsReader::HasSection(const std::string& element) const
{
    return m_pImpl->Sections.count(element) != 0;
}

const CXmlFileHeader* CISettingsReader::GetXmlFileHeader() const
{
    return &m_pImpl->Header;
}

const CPropControl* CISettingsReader::GetControlProperty() const
{
    return &m_pImpl->Control;
}

const CPropNotebook* CISettingsReader::GetNotebookProperty() const
{
    return &m_pImpl->Notebook;
}

const CPropRobot* CISettingsReader::GetRobotProperty() const
{
    return &m_pImpl->Robot;
}

const CPropRecordPlate* CISettingsReader::GetRecordPlateProperty() const
{
    return &m_pImpl->RecordPlate;
}

const CPropQualityCheck* CISettingsReader::GetQualityCheckProperty() const
{
    return &m_pImpl->QualityCheck;
}

const CPropWashIn* CISettingsReader::GetWashInProperty() const
{
    return &m_pImpl->WashIn;
}

const CPropRecording* CISettingsReader::GetRecordingProperty() const
{
    return &m_pImpl->Recording;
}

const CPropAnalyzer* CISettingsReader::GetAnalyzerProperty() const
{
    return &m_pImpl->Analyzer;
}

const CPropViability* CISettingsReader::GetViabilityProperty() const
{
    return &m_pImpl->Viability;
}
