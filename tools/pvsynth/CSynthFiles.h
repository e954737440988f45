#pragma once

#include "CPropRecordPlate.h"
#include "CPropRecording.h"
#include "CSynthOptions.h"
#include "CSynthPlate.h"
#include "CSynthQuantizer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The files of a synthetic experiment, written with the project's own writers
// from the records and the signal model that the options describe. As the
// recording system does, every compound gets files of its own: NAME.pvd,
// NAME.pvs, NAME.pvr and NAME.truth.json for a single compound, NAME-1.*,
// NAME-2.* ... when the wells span several compounds (on 8x12 a compound is
// a row of 12 wells; a recording header of the raw data file has room for the
// channels of about 30 wells only).
class CSynthFiles
{
public:
    // Builds the records and the plates. Throws std::invalid_argument when the
    // options do not describe a possible experiment (message names the option).
    explicit CSynthFiles(const CSynthOptions& options);
    ~CSynthFiles();

    const CSynthOptions& Options() const { return m_options; }
    // Compounds in use; each has its own files.
    size_t CompoundCount() const { return m_compounds.size(); }
    const CSynthPlate& Plate(size_t compound = 0) const;
    // The record plate holds every compound in use, in the same order.
    const CPropRecordPlate& RecordPlate() const { return m_recordPlate; }
    const CPropRecording& Recording() const { return m_recording; }
    CSynthQuantizer Quantizer() const;
    int64_t SegmentSamples() const { return m_segmentSamples; }
    std::string CompoundName(size_t compound = 0) const;
    std::string BaseName(size_t compound = 0) const; // file name without extension

    std::string RawDataPath(size_t compound = 0) const;
    std::string SettingsPath(size_t compound = 0) const;
    std::string ResultsPath(size_t compound = 0) const;
    std::string TruthPath(size_t compound = 0) const;

    // Writes all files (creating the output folder). Throws CExcPvReader from
    // the writers, std::runtime_error for the truth file or the folder.
    void Write() const;
    // The raw data file of one compound alone.
    void WriteRawData(size_t compound) const;

private:
    struct CCompound;

    std::string Path(size_t compound, const std::string& extension) const;
    void WriteDocuments(size_t compound) const;

    CSynthOptions m_options;
    CPropRecordPlate m_recordPlate;
    CPropRecording m_recording;
    std::vector<std::unique_ptr<CCompound>> m_compounds;
    int64_t m_segmentSamples = 0;
    uint64_t m_recordingDate = 0; // file time
};
