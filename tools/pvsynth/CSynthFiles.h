#pragma once

#include "CPropRecordPlate.h"
#include "CPropRecording.h"
#include "CSynthOptions.h"
#include "CSynthPlate.h"
#include "CSynthQuantizer.h"

#include <cstdint>
#include <memory>
#include <string>

// The files of one synthetic experiment: NAME.pvd, NAME.pvs, NAME.pvr and
// NAME.truth.json in the output folder, written with the project's own
// writers from the records and the signal model that the options describe.
class CSynthFiles
{
public:
    // Builds the records and the plate. Throws std::invalid_argument when the
    // options do not describe a possible experiment (message names the option).
    explicit CSynthFiles(const CSynthOptions& options);

    const CSynthOptions& Options() const { return m_options; }
    const CSynthPlate& Plate() const { return *m_plate; }
    const CPropRecordPlate& RecordPlate() const { return m_recordPlate; }
    const CPropRecording& Recording() const { return m_recording; }
    CSynthQuantizer Quantizer() const;
    int64_t SegmentSamples() const { return m_segmentSamples; }

    std::string RawDataPath() const;
    std::string SettingsPath() const;
    std::string ResultsPath() const;
    std::string TruthPath() const;

    // Writes all four files (creating the output folder). Throws CExcPvReader
    // from the writers, std::runtime_error for the truth file or the folder.
    void Write() const;
    // The raw data file alone.
    void WriteRawData() const;

private:
    std::string Path(const std::string& extension) const;

    CSynthOptions m_options;
    CPropRecordPlate m_recordPlate;
    CPropRecording m_recording;
    std::vector<CSynthWellSpec> m_wells;
    int64_t m_segmentSamples = 0;
    uint64_t m_recordingDate = 0; // file time
    std::string m_guid;
    std::unique_ptr<CSynthPlate> m_plate;
};
