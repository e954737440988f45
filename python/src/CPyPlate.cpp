/*
 * Opens a plate's raw data file through the document handler and keeps its settings. Its results
 * move into shared ownership. It records the well IDs and the per-recording doses of the Series
 * task. Lookups turn labels and dose texts back into well IDs and recording indexes. ReadRecording
 * streams one recording's segments to a callback, and Save writes the results back.
 */
#include "CPyPlate.h"

#include <filesystem>
#include <stdexcept>

#include "CExcPvReader.h"
#include "CodePage.h"
#include "PvGlobal.h"

namespace {

const std::string& SeriesTask()
{
    // Built once on first use and shared by every call.
    static const std::string name = TaskToString(TaskSeries);
    return name;
}

} // namespace

CPyPlate::CPyPlate(const std::string& rawPath) : m_Path(rawPath)
{
    m_Document = m_Documents.Open(rawPath);
    // Moved, so m_Document keeps its settings but no longer holds its results.
    m_Results = std::make_shared<const CResults>(std::move(m_Document.Results));
    CIRawDataReader& raw = m_Documents.RawData();
    // Well IDs come from recording 0 only.
    m_WellIDs = raw.GetWellIDs(SeriesTask(), 0);
    std::error_code ec;
    m_FileSize = std::filesystem::file_size(rawPath, ec);
    // Recordings 0, 1, 2 ... as long as the file holds them, as the analysis reads them.
    for (int r = 0;; ++r) {
        const CRawDataRecordingHdr* header = raw.GetRecordingHdr(SeriesTask(), r);
        if (!header)
            break;
        // Doses are stored unsigned, so a negative one is rejected instead of wrapping.
        if (header->Dose < 0)
            throw CExcPvReader(-1, "The raw data file " + PathText(rawPath) + " gives recording " +
                                       std::to_string(r) + " a negative dose");
        m_Doses.push_back(static_cast<uint64_t>(header->Dose));
    }
}

std::vector<std::string> CPyPlate::GetWellLabels() const
{
    const CPropRecordPlate& plate = std::get<CPropRecordPlate>(m_Document.Settings);
    std::vector<std::string> labels;
    for (int id : m_WellIDs) {
        const std::string label = plate.GetWellLabel(id);
        // A well the plate's settings do not name keeps its number.
        labels.push_back(label.empty() ? std::to_string(id) : label);
    }
    return labels;
}

std::vector<std::string> CPyPlate::GetDoseTexts() const
{
    std::vector<std::string> texts;
    for (uint64_t dose : m_Doses)
        texts.push_back(DoseToString(dose));
    return texts;
}

int CPyPlate::FindWell(const std::string& label) const
{
    // Matches against the built labels, so a well with no label is found by its number as text;
    // the first match wins.
    const std::vector<std::string> labels = GetWellLabels();
    for (size_t i = 0; i < labels.size(); ++i)
        if (labels[i] == label)
            return m_WellIDs[i];
    throw std::out_of_range("The plate " + PathText(m_Path) + " has no well " + label);
}

int CPyPlate::FindDose(const std::string& text) const
{
    const std::vector<std::string> texts = GetDoseTexts();
    for (size_t i = 0; i < texts.size(); ++i)
        if (texts[i] == text)
            return static_cast<int>(i);
    throw std::out_of_range("The plate " + PathText(m_Path) + " has no dose " + text);
}

void CPyPlate::ReadRecording(int recording, int wellID, const SegmentHandler& segment)
{
    if (recording < 0 || recording >= static_cast<int>(m_Doses.size()))
        throw std::out_of_range("The plate " + PathText(m_Path) + " has no recording " +
                                std::to_string(recording));
    CIRawDataReader& raw = m_Documents.RawData();
    raw.SelectWellID(wellID);
    // A recording the reader cannot reach yields no segments and no error.
    if (!raw.JumpToData(SeriesTask(), recording))
        return;
    int well = 0;
    int64_t from = 0;
    int64_t to = 0;
    unsigned int count = 0;
    const uint16_t* samples = nullptr;
    // Each successful call refills these five values with the next segment.
    while (raw.ReadSegment(well, from, to, count, samples))
        segment(well, from, samples, count);
}

void CPyPlate::Save()
{
    m_Documents.Save(m_Path, *m_Results, GetAnalyzer());
}
