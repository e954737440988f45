#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CDocumentHandler.h"

// A plate as the Python package opens it: the raw data file with its settings
// and results, opened as the program opens them (the same checks, the plate
// lock while its documents are read), the wells and doses of its task
// "Series", and each recording read on request, segment by segment. Texts are
// in the program's code page. Failures throw CExcPvReader or CPvExceptions
// with the library's text. One thread at a time.
class CPyPlate
{
public:
    explicit CPyPlate(const std::string& rawPath);

    const std::string& GetPath() const { return m_Path; }
    const std::string& GetCompound() const { return m_Document.CompoundName; }
    // The wells the file records, in file order, and their labels.
    const std::vector<int>& GetWellIDs() const { return m_WellIDs; }
    std::vector<std::string> GetWellLabels() const;
    // One dose per recording, picomolar, and its text ("10nM").
    const std::vector<uint64_t>& GetDoses() const { return m_Doses; }
    std::vector<std::string> GetDoseTexts() const;
    // Volts of a sample = (sample - ADZero) x VoltPerADStep; Tick is the
    // sample interval in microseconds (the settings' recording record, as
    // the analysis uses them).
    int64_t GetTick() const { return Recording().GetTick(); }
    uint16_t GetADZero() const { return Recording().GetADZero(); }
    double GetVoltPerADStep() const { return Recording().GetVoltPerADStep(); }

    // The well of that label; throws std::out_of_range naming it.
    int FindWell(const std::string& label) const;
    // The recording of that dose text; throws std::out_of_range naming it.
    int FindDose(const std::string& text) const;

    // Hands every segment of a recording (of one well, or of all wells for
    // -1) to `segment` in file order: the well, the time of its first sample
    // in microseconds, its samples (valid during the call only). Throws
    // std::out_of_range for a recording the file does not hold.
    using SegmentHandler =
        std::function<void(int well, int64_t from, const uint16_t* samples, unsigned count)>;
    void ReadRecording(int recording, int wellID, const SegmentHandler& segment);

    // The results document as it was read (empty without one), shared with
    // the Python objects that show it.
    const std::shared_ptr<const CResults>& GetResults() const { return m_Results; }
    const CPropAnalyzer& GetAnalyzer() const { return std::get<CPropAnalyzer>(m_Document.Settings); }
    int64_t GetRecordingTime() const { return Recording().GetRecordingTime(); }
    // The raw data file's size in bytes, as it was opened.
    uint64_t GetFileSize() const { return m_FileSize; }
    // Writes the results and settings as read back beside the raw data file,
    // as the program saves: numbered backups, whole or not at all.
    void Save();

private:
    const CPropRecording& Recording() const { return std::get<CPropRecording>(m_Document.Settings); }

    std::string m_Path;
    CDocumentHandler m_Documents;
    COpenedDocument m_Document; // its results moved to m_Results
    std::shared_ptr<const CResults> m_Results;
    std::vector<int> m_WellIDs;
    std::vector<uint64_t> m_Doses;
    uint64_t m_FileSize = 0;
};
