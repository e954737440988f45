#include "CSynthFiles.h"

#include "CIRawDataWriter.h"
#include "CIResultsWriter.h"
#include "CISettingsWriter.h"
#include "CPvExceptions.h"
#include "CResults.h"
#include "CSynthRandom.h"
#include "FileTime.h"
#include "SynthTruthJson.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#ifndef PVSYNTH_VERSION
#define PVSYNTH_VERSION "0"
#endif

namespace {

const char* const kTaskName = "Series";

std::string MakeGuid(uint64_t seed)
{
    const uint64_t a = CSynthRandom::Hash(seed, 0x6775);
    const uint64_t b = CSynthRandom::Hash(seed, 0x6964);
    char text[40];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(a >> 32),
                  static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFFF),
                  static_cast<unsigned>(b >> 48), static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
    return text;
}

} // namespace

CSynthFiles::CSynthFiles(const CSynthOptions& options) : m_options(options)
{
    const CSynthOptions& o = m_options;
    const bool mea = o.layout == LayoutMEA6x9;
    m_recordPlate.SetDefaults(nullptr, mea ? SystemBenchline : SystemNotDefined);
    try {
        m_recordPlate.SetSeries(o.doses, true);
    } catch (const CPvExceptions& e) {
        std::string msg = e.GetMsg();
        std::replace(msg.begin(), msg.end(), '\n', ' ');
        throw std::invalid_argument("--doses: " + o.doses + ": " + msg);
    }

    const std::vector<CPlateWell>& plateWells = m_recordPlate.GetWells();
    const int wellCount = o.wells > 0 ? o.wells : (mea ? static_cast<int>(plateWells.size()) : 12);
    if (wellCount > static_cast<int>(plateWells.size()))
        throw std::invalid_argument("--wells: the plate holds " + std::to_string(plateWells.size()) +
                                    " wells, not " + std::to_string(wellCount));
    if (o.quiescentWells < 0 || o.irregularWells < 0 || o.quiescentWells + o.irregularWells > wellCount)
        throw std::invalid_argument("--quiescent, --irregular: together at most the " +
                                    std::to_string(wellCount) + " wells of the compound");

    // One compound holding the first wells of the plate.
    CPlateCompound compound = m_recordPlate.GetCompounds().at(0);
    compound.Label = o.compound;
    compound.Wells.clear();
    for (int i = 0; i < wellCount; ++i) {
        compound.Wells.push_back(plateWells[i].WellID);
        m_wells.push_back({plateWells[i].WellID, plateWells[i].Label});
    }
    m_recordPlate.SetCompounds({compound});

    m_recording.SetDefaults();
    m_recording.SetSamplingRate(o.samplingRateHz);
    m_recording.SetDataFormat(static_cast<uint32_t>(o.bits));
    m_recording.SetRecordingTime(o.recordingTimeUs);
    const int64_t tick = m_recording.GetTick();
    if (tick <= 0)
        throw std::invalid_argument("--rate: no whole sample interval at this rate");
    if (o.recordingTimeUs / tick < 1)
        throw std::invalid_argument("--time: shorter than one sample");
    if (o.humHz < 0.0 || o.humHz >= 0.5e6 / static_cast<double>(tick) / 3.0)
        throw std::invalid_argument("--hum: must lie below a sixth of the sampling rate");
    m_segmentSamples = std::max<int64_t>(1, o.segmentUs / tick);

    CSynthSettings s;
    s.seed = o.seed;
    s.tickUs = tick;
    s.recordingTimeUs = o.recordingTimeUs;
    s.dosesPm = m_recordPlate.GetSeries();
    s.tWave = o.tWave;
    s.humHz = o.humHz;
    s.quiescentWells = o.quiescentWells;
    s.irregularWells = o.irregularWells;
    m_plate = std::make_unique<CSynthPlate>(s, m_wells);

    m_recordingDate = GetFileTimeNow();
    m_guid = MakeGuid(o.seed);
}

CSynthQuantizer CSynthFiles::Quantizer() const
{
    return {m_recording.GetADZero(), m_recording.GetVoltPerADStep(), m_recording.GetADMax()};
}

std::string CSynthFiles::Path(const std::string& extension) const
{
    return (std::filesystem::path(m_options.outDir) / (m_options.name + extension)).string();
}

std::string CSynthFiles::RawDataPath() const
{
    return Path(".pvd");
}
std::string CSynthFiles::SettingsPath() const
{
    return Path(".pvs");
}
std::string CSynthFiles::ResultsPath() const
{
    return Path(".pvr");
}
std::string CSynthFiles::TruthPath() const
{
    return Path(".truth.json");
}

void CSynthFiles::WriteRawData() const
{
    const CSynthSettings& s = m_plate->Settings();
    const int64_t tick = s.tickUs;
    const int64_t samples = s.SampleCount();
    const CSynthQuantizer quantizer = Quantizer();

    CRawDataFileHdr fileHdr;
    fileHdr.Identifier = "ZRV Tessaplex";
    fileHdr.FileType = "PvRawData";
    fileHdr.ProgramVersion = "pvsynth " PVSYNTH_VERSION;
    fileHdr.FileVersion = 2;
    fileHdr.Guid = m_guid;
    fileHdr.PlateID = std::string(1, m_recordPlate.GetPlateID() == ' ' ? 'A' : m_recordPlate.GetPlateID());
    fileHdr.CompoundID = m_recordPlate.GetCompounds().at(0).CompoundID;
    fileHdr.CompoundName = m_options.compound;

    CIRawDataWriter writer;
    writer.Open(RawDataPath());
    writer.WriteFileHdr(fileHdr);

    std::vector<double> volts(static_cast<size_t>(m_segmentSamples));
    std::vector<uint16_t> values(static_cast<size_t>(m_segmentSamples));
    for (size_t dose = 0; dose < s.dosesPm.size(); ++dose) {
        CRawDataRecordingHdr hdr;
        hdr.TaskName = kTaskName;
        hdr.Recording = static_cast<int>(dose);
        hdr.Dose = static_cast<int64_t>(s.dosesPm[dose]);
        // Recordings follow each other, one recording time apart.
        hdr.RecordingStartTime = m_recordingDate + static_cast<uint64_t>(dose * s.recordingTimeUs * 10);
        hdr.RecordingTime = s.recordingTimeUs;
        for (const CSynthWellSpec& w : m_wells)
            hdr.WellChannels.push_back({w.wellID, quantizer.adZero, quantizer.voltPerADStep, tick});
        writer.WriteRecordingHdr(hdr);

        // Blocks interleaved across the wells, as a recorder delivers them.
        for (int64_t first = 0; first < samples; first += m_segmentSamples) {
            const int64_t count = std::min(m_segmentSamples, samples - first);
            for (size_t w = 0; w < m_plate->WellCount(); ++w) {
                m_plate->Well(w).Render(dose, first, static_cast<size_t>(count), volts.data());
                quantizer.Convert(volts.data(), static_cast<size_t>(count), values.data());
                writer.WriteData(m_wells[w].wellID, first * tick, (first + count - 1) * tick, tick,
                                 values.data());
            }
        }
    }
    writer.Close();
}

void CSynthFiles::Write() const
{
    std::error_code ec;
    std::filesystem::create_directories(m_options.outDir, ec);
    if (ec)
        throw std::runtime_error("cannot create folder " + m_options.outDir + ": " + ec.message());

    WriteRawData();

    CXmlFileHeader header;
    header.CompoundName = m_options.compound;
    header.TessaplexMode =
        SystemModeToString(m_options.layout == LayoutMEA6x9 ? SystemBenchline : SystemAutoline);
    header.ProgramVersion = "pvsynth " PVSYNTH_VERSION;
    header.FileVersion = 3;
    header.RecordingDate = m_recordingDate;
    header.RecordingDateString = FormatFileTime(m_recordingDate);
    header.FileName = m_options.name + ".pvd";
    header.Guid = m_guid;

    CISettingsWriter settings;
    settings.SetXmlFileHeader(header);
    CPropControl control;
    control.SetTessaplexMode(StringToSystemMode(header.TessaplexMode));
    control.SetRobotMode(OperationSimulation);
    control.SetDataAcqMode(OperationSimulation);
    settings.SetControlProperty(control);
    CPropNotebook notebook;
    notebook.SetExperimentID(m_options.name);
    notebook.SetFileName(header.FileName);
    notebook.SetOperator("pvsynth");
    notebook.SetSpecies("human");
    notebook.SetComment("Synthetic plate, seed " + std::to_string(m_options.seed));
    settings.SetNotebookProperty(notebook);
    settings.SetRobotProperty(CPropRobot());
    CPropQualityCheck qualityCheck;
    qualityCheck.SetDefaults();
    settings.SetQualityCheckProperty(qualityCheck);
    CPropWashIn washIn;
    washIn.SetDefaults();
    settings.SetWashInProperty(washIn);
    settings.SetRecordPlateProperty(m_recordPlate);
    settings.SetRecordingProperty(m_recording);
    CPropAnalyzer analyzer;
    analyzer.SetDefaults();
    std::vector<int32_t> wellIDs;
    for (const CSynthWellSpec& w : m_wells)
        wellIDs.push_back(w.wellID);
    analyzer.InitTask(TaskSeries, static_cast<int>(m_recordPlate.GetSeries().size()), wellIDs);
    settings.SetAnalyzerProperty(analyzer);
    settings.WriteFile(SettingsPath(), 0);

    CIResultsWriter results;
    results.SetXmlFileHeader(header);
    results.WriteFile(ResultsPath(), CResults());

    std::ofstream truth(TruthPath(), std::ios::binary | std::ios::trunc);
    if (!truth)
        throw std::runtime_error("cannot create file " + TruthPath());
    WriteTruthJson(truth, *this);
    truth.flush();
    if (!truth)
        throw std::runtime_error("cannot write file " + TruthPath());
}
