#include "CISettingsReader.h"

#include "CExcPvReader.h"
#include "CFileBuffer.h"
#include "CodePage.h"

#include <cstdint>
#include <set>
#include <type_traits>
#include <vector>

class CISettingsReader::CImpl
{
public:
    CXmlFileHeader Header;
    CRecordTuple<CSettingsReaderRecords> Records; // the viability record is in no document
    std::set<std::string> Sections;               // of the last document read

    template <class T> T& Get() { return std::get<T>(Records); }

    // Loads the record whose element the reader stands on; other names are
    // skipped. `name` is a copy: the archive moves on while the record loads.
    void LoadSection(CXMLArchive& ar, std::string name)
    {
        if (name == CPropRecording::OldElement)
            name = CPropRecording::Element;
        bool loaded = false;
        ForEachRecordType(CSettingsRecords(), [&]<class T>() {
            if (loaded || name != T::Element)
                return;
            if constexpr (std::is_same_v<T, CPropRecordPlate>)
                Get<T>().LoadCompound(ar);
            else
                Get<T>().Load(ar);
            Sections.insert(name);
            loaded = true;
        });
    }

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
                else
                    LoadSection(ar, name);
            }
        }
        // Documents before version 3 hold no usable per-well settings for the
        // dose series: one default set per dose for every usable well.
        if (Header.FileVersion < 3) {
            const uint64_t doses = Get<CPropRecordPlate>().GetSeries().size();
            std::vector<int32_t> wells = Get<CPropRecordPlate>().GetUsableWells();
            // A real plate (a dozen doses, at most 96 wells) needs far fewer
            // sets than its document has bytes. A corrupt document could
            // announce doses x wells beyond any memory: then no well gets a set.
            if (doses * wells.size() > documentSize)
                wells.clear();
            Get<CPropAnalyzer>().InitTask(TaskSeries, static_cast<int>(doses), wells);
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
        throw CExcPvReader(-1, "Could not open settings file: " + PathText(path));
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
    return &m_pImpl->Get<CPropControl>();
}

const CPropNotebook* CISettingsReader::GetNotebookProperty() const
{
    return &m_pImpl->Get<CPropNotebook>();
}

const CPropRobot* CISettingsReader::GetRobotProperty() const
{
    return &m_pImpl->Get<CPropRobot>();
}

const CPropRecordPlate* CISettingsReader::GetRecordPlateProperty() const
{
    return &m_pImpl->Get<CPropRecordPlate>();
}

const CPropQualityCheck* CISettingsReader::GetQualityCheckProperty() const
{
    return &m_pImpl->Get<CPropQualityCheck>();
}

const CPropWashIn* CISettingsReader::GetWashInProperty() const
{
    return &m_pImpl->Get<CPropWashIn>();
}

const CPropRecording* CISettingsReader::GetRecordingProperty() const
{
    return &m_pImpl->Get<CPropRecording>();
}

const CPropAnalyzer* CISettingsReader::GetAnalyzerProperty() const
{
    return &m_pImpl->Get<CPropAnalyzer>();
}

const CPropViability* CISettingsReader::GetViabilityProperty() const
{
    return &m_pImpl->Get<CPropViability>();
}

const CRecordTuple<CSettingsReaderRecords>& CISettingsReader::GetRecords() const
{
    return m_pImpl->Records;
}
