/*
 * Turns parsed options into the files of a synthetic experiment. The constructor checks the
 * options against the plate and recording records and splits the wells in use into compounds. It
 * then cuts the record plate's compound list down to those compounds and renames them, and builds
 * one seeded CSynthPlate and one GUID per compound. It also fixes one recording date for all
 * files. Write creates the output folder and, compound by compound, writes the raw data file block
 * by block, then the settings, the results and the truth file. Every path and name comes from the
 * base name, which gains a -N suffix only when there are several compounds.
 */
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
// Fallback version text for builds that do not define PVSYNTH_VERSION. Literal concatenation joins
// it into the program version strings of the raw data header and the XML header.
#define PVSYNTH_VERSION "0"
#endif

namespace {

const char* const kTaskName = "Series";

// Formats two hashes of the seed as a GUID-shaped text of 8-4-4-4-12 hex digits, so the same seed
// always yields the same text. The first hash gives its high 32 bits and then its two low 16-bit
// halves. The second gives its top 16 bits and its low 48 bits. The 40-byte buffer holds the 36
// characters plus the terminator.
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

// One compound of the plate: its wells and their signal model.
struct CSynthFiles::CCompound
{
    // Also equals the position in m_compounds, so one index addresses both lists.
    int index = 0; // in the record plate's compound list
    std::string name;
    std::vector<CSynthWellPlan> wells;
    std::unique_ptr<CSynthPlate> plate;
    // One value shared by the raw data file header and the settings and results headers of this
    // compound.
    std::string guid;
};

namespace {

// Whether the channel lists of these wells fit into the fixed-width fields of a
// recording header (the writer refuses longer values).
bool ChannelsFit(const std::vector<CSynthWellPlan>& wells, const CPropRecording& rec)
{
    // Builds the colon-joined texts that a recording header holds, each repeated once per well:
    // the well IDs, the tick, the volts per AD step printed with %g, and AD zero. It then compares
    // their lengths with the field limits. Every extra well lengthens every text, which is why the
    // constructor makes this check per compound.
    std::string ids, ticks, units, zeros;
    char number[32];
    std::snprintf(number, sizeof number, "%g", rec.GetVoltPerADStep());
    for (const CSynthWellPlan& w : wells) {
        const char* sep = ids.empty() ? "" : ":";
        ids += sep + std::to_string(w.wellID);
        ticks += sep + std::to_string(rec.GetTick());
        units += sep + std::string(number);
        zeros += sep + std::to_string(rec.GetADZero());
    }
    return ids.size() <= 190 && ticks.size() <= 192 && units.size() <= 386 && zeros.size() <= 190;
}

} // namespace

// Checks run in the order the values depend on each other: doses, then the recording's tick, then
// wells and per-compound counts. Any failure throws std::invalid_argument before a file is
// touched.
CSynthFiles::CSynthFiles(const CSynthOptions& options) : m_options(options)
{
    const CSynthOptions& o = m_options;
    const bool mea = o.layout == LayoutMEA6x9;
    m_recordPlate.SetDefaults(nullptr, mea ? SystemBenchline : SystemNotDefined);
    try {
        // Must run before the plate settings below copy GetSeries(). A CPvExceptions from an
        // unreadable dose list is rethrown as std::invalid_argument naming --doses. Its newlines
        // become spaces so the message stays on one line.
        m_recordPlate.SetSeries(o.doses, true);
    } catch (const CPvExceptions& e) {
        std::string msg = e.GetMsg();
        std::replace(msg.begin(), msg.end(), '\n', ' ');
        throw std::invalid_argument("--doses: " + o.doses + ": " + msg);
    }

    m_recording.SetDefaults();
    m_recording.SetSamplingRate(o.samplingRateHz);
    m_recording.SetDataFormat(static_cast<uint32_t>(o.bits));
    m_recording.SetRecordingTime(o.recordingTimeUs);
    // The tick is the sample interval in microseconds as CPropRecording reports it once the rate
    // is set. It is a divisor below, so zero or less is rejected.
    const int64_t tick = m_recording.GetTick();
    if (tick <= 0)
        throw std::invalid_argument("--rate: no whole sample interval at this rate");
    // Integer division: a 50 µs recording at a 100 µs tick gives 0 samples and is rejected.
    if (o.recordingTimeUs / tick < 1)
        throw std::invalid_argument("--time: shorter than one sample");
    // Half the sampling rate is 0.5e6 / tick Hz, and the limit is a third of that, a sixth of the
    // rate. At a 100 µs tick (10 kHz), hum must stay below about 1666.7 Hz. Zero passes and means
    // no hum; negative values are rejected.
    if (o.humHz < 0.0 || o.humHz >= 0.5e6 / static_cast<double>(tick) / 3.0)
        throw std::invalid_argument("--hum: must lie below a sixth of the sampling rate");
    // Samples per written block, at least one: 100 000 µs at a 100 µs tick gives 1000, and a
    // segment shorter than one tick still gives 1.
    m_segmentSamples = std::max<int64_t>(1, o.segmentUs / tick);

    // The wells in the order they are taken: on 8x12 row by row, a compound per
    // row; on MEA6x9 the six well centres first, then the other electrodes, all
    // one compound.
    std::vector<CPlateWell> order = m_recordPlate.GetWells();
    // stable_partition moves the wells whose State is 2 to the front and keeps the plate order
    // within both groups.
    if (mea)
        std::stable_partition(order.begin(), order.end(), [](const CPlateWell& w) { return w.State == 2; });
    const int wellCount = o.wells > 0 ? o.wells : (mea ? 6 : 12);
    if (wellCount > static_cast<int>(order.size()))
        throw std::invalid_argument("--wells: the plate holds " + std::to_string(order.size()) +
                                    " wells, not " + std::to_string(wellCount));
    // On MEA6x9 all wells form one compound. On 8x12 the loop cuts them into runs of 12, so 30
    // wells give compounds of 12, 12 and 6.
    const int perCompound = mea ? wellCount : 12;

    std::vector<CPlateCompound> plateCompounds;
    for (int first = 0; first < wellCount; first += perCompound) {
        auto c = std::make_unique<CCompound>();
        // Read before the push, so indices run 0, 1, 2 ... and match positions in m_compounds.
        c->index = static_cast<int>(m_compounds.size());
        for (int i = first; i < std::min(wellCount, first + perCompound); ++i)
            c->wells.push_back({order[i].WellID, order[i].Label});
        if (!ChannelsFit(c->wells, m_recording))
            throw std::invalid_argument("--wells: the channels of " + std::to_string(c->wells.size()) +
                                        " wells do not fit into a recording header of the raw data file");
        const int n = static_cast<int>(c->wells.size());
        // Checked against each compound's own size, so a shorter last compound can fail. With 30
        // wells, --quiescent 8 fits the two rows of 12 but not the final 6.
        if (o.quiescentWells < 0 || o.irregularWells < 0 || o.quiescentWells + o.irregularWells > n)
            throw std::invalid_argument("--quiescent, --irregular: together at most the " +
                                        std::to_string(n) + " wells of a compound");
        m_compounds.push_back(std::move(c));
    }
    const bool several = m_compounds.size() > 1;
    for (auto& c : m_compounds) {
        // With several compounds each name gets its 1-based number appended, for example X 1, X 2.
        // If the name is still the default, the whole name becomes Compound N instead, which
        // avoids Compound 1 2. A single compound keeps the name unchanged.
        c->name = several ? o.compound + " " + std::to_string(c->index + 1) : o.compound;
        if (several && o.compound == CSynthOptions().compound)
            c->name = "Compound " + std::to_string(c->index + 1);

        // Starts from a copy of the record plate's entry at the same index, so its other fields,
        // such as the CompoundID read in WriteRawData, carry over. .at throws std::out_of_range if
        // the plate lists fewer compounds.
        CPlateCompound pc = m_recordPlate.GetCompounds().at(static_cast<size_t>(c->index));
        pc.Label = c->name;
        pc.Wells.clear();
        for (const CSynthWellPlan& w : c->wells)
            pc.Wells.push_back(w.wellID);
        plateCompounds.push_back(pc);

        // Each plate gets the options' seed together with its own compound index, so the compounds
        // draw different values while the same seed gives the same plates again.
        CSynthSettings s;
        s.seed = o.seed;
        s.compoundIndex = c->index;
        s.tickUs = tick;
        s.recordingTimeUs = o.recordingTimeUs;
        s.dosesPm = m_recordPlate.GetSeries();
        s.tWave = o.tWave;
        s.humHz = o.humHz;
        s.noiseRmsV = o.noiseRmsV;
        s.tWidthFactor = o.tWidthFactor;
        s.quiescentWells = o.quiescentWells;
        s.irregularWells = o.irregularWells;
        c->plate = std::make_unique<CSynthPlate>(s, c->wells);
        // The GUID's seed mixes the option seed with the compound index, giving each compound its
        // own GUID that repeats for the same seed.
        c->guid = MakeGuid(CSynthRandom::Hash(o.seed, static_cast<uint64_t>(c->index)));
    }
    // Replaces the plate's compound list with only the compounds in use, in m_compounds order.
    // RecordPlate() exposes this list, WriteRawData reads CompoundID from it, and the settings
    // file stores it.
    m_recordPlate.SetCompounds(plateCompounds);
    // Taken once, so every file of every compound carries the same recording date, and the dose
    // recordings' start times count from it.
    m_recordingDate = GetFileTimeNow();
}

CSynthFiles::~CSynthFiles() = default;

// Like the other per-compound accessors, an index at or past CompoundCount() makes .at throw
// std::out_of_range.
const CSynthPlate& CSynthFiles::Plate(size_t compound) const
{
    return *m_compounds.at(compound)->plate;
}

std::string CSynthFiles::CompoundName(size_t compound) const
{
    return m_compounds.at(compound)->name;
}

std::string CSynthFiles::BaseName(size_t compound) const
{
    // With one compound the base name is the option name unchanged. With several, compound 0
    // becomes NAME-1, compound 1 becomes NAME-2, and so on.
    if (m_compounds.size() <= 1)
        return m_options.name;
    return m_options.name + "-" + std::to_string(compound + 1);
}

CSynthQuantizer CSynthFiles::Quantizer() const
{
    return {m_recording.GetADZero(), m_recording.GetVoltPerADStep(), m_recording.GetADMax()};
}

std::string CSynthFiles::Path(size_t compound, const std::string& extension) const
{
    return (std::filesystem::path(m_options.outDir) / (BaseName(compound) + extension)).string();
}

std::string CSynthFiles::RawDataPath(size_t compound) const
{
    return Path(compound, ".pvd");
}
std::string CSynthFiles::SettingsPath(size_t compound) const
{
    return Path(compound, ".pvs");
}
std::string CSynthFiles::ResultsPath(size_t compound) const
{
    return Path(compound, ".pvr");
}
std::string CSynthFiles::TruthPath(size_t compound) const
{
    return Path(compound, ".truth.json");
}

void CSynthFiles::WriteRawData(size_t compound) const
{
    const CCompound& c = *m_compounds.at(compound);
    const CSynthSettings& s = c.plate->Settings();
    const int64_t tick = s.tickUs;
    const int64_t samples = s.SampleCount();
    const CSynthQuantizer quantizer = Quantizer();

    CRawDataFileHdr fileHdr;
    fileHdr.Identifier = "ZRV Tessaplex";
    fileHdr.FileType = "PvRawData";
    fileHdr.ProgramVersion = "pvsynth " PVSYNTH_VERSION;
    fileHdr.FileVersion = 2;
    fileHdr.Guid = c.guid;
    // A blank plate ID is written as A; otherwise the plate's single character is used.
    fileHdr.PlateID = std::string(1, m_recordPlate.GetPlateID() == ' ' ? 'A' : m_recordPlate.GetPlateID());
    // Valid because the constructor lined up the record plate's compound list with m_compounds.
    fileHdr.CompoundID = m_recordPlate.GetCompounds().at(compound).CompoundID;
    fileHdr.CompoundName = c.name;

    CIRawDataWriter writer;
    writer.Open(RawDataPath(compound));
    writer.WriteFileHdr(fileHdr);

    // Buffers hold one segment and are reused for every block, well and dose. A recording's last
    // block may fill only a prefix.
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
        for (const CSynthWellPlan& w : c.wells)
            hdr.WellChannels.push_back({w.wellID, quantizer.adZero, quantizer.voltPerADStep, tick});
        writer.WriteRecordingHdr(hdr);

        // Blocks interleaved across the wells, as a recorder delivers them.
        for (int64_t first = 0; first < samples; first += m_segmentSamples) {
            const int64_t count = std::min(m_segmentSamples, samples - first);
            for (size_t w = 0; w < c.plate->WellCount(); ++w) {
                c.plate->Well(w).Render(dose, first, static_cast<size_t>(count), volts.data());
                quantizer.Convert(volts.data(), static_cast<size_t>(count), values.data());
                // Start and end are the times of the block's first and last sample, both
                // inclusive. First 1000, count 1000 and a 100 µs tick give 100 000 to 199 900.
                writer.WriteData(c.wells[w].wellID, first * tick, (first + count - 1) * tick, tick,
                                 values.data());
            }
        }
    }
    writer.Close();
}

void CSynthFiles::Write() const
{
    std::error_code ec;
    // The error_code overload reports failure without throwing, so the message can name the
    // folder. A folder that already exists is not an error.
    std::filesystem::create_directories(m_options.outDir, ec);
    if (ec)
        throw std::runtime_error("cannot create folder " + m_options.outDir + ": " + ec.message());

    // Compounds are written in order, raw data before documents. An exception stops the loop and
    // leaves the files already written in place.
    for (size_t c = 0; c < m_compounds.size(); ++c) {
        WriteRawData(c);
        WriteDocuments(c);
    }
}

void CSynthFiles::WriteDocuments(size_t compound) const
{
    const CCompound& c = *m_compounds.at(compound);
    CXmlFileHeader header;
    header.CompoundName = c.name;
    // The mode text comes from the layout and is turned back into a mode for the control property,
    // so the header and the control agree.
    header.TessaplexMode =
        SystemModeToString(m_options.layout == LayoutMEA6x9 ? SystemBenchline : SystemAutoline);
    header.ProgramVersion = "pvsynth " PVSYNTH_VERSION;
    header.FileVersion = 3;
    header.RecordingDate = m_recordingDate;
    header.RecordingDateString = FormatFileTime(m_recordingDate);
    // The documents name the compound's raw data file by its bare file name, not its full path.
    header.FileName = BaseName(compound) + ".pvd";
    header.Guid = c.guid;

    CISettingsWriter settings;
    settings.SetXmlFileHeader(header);
    CPropControl control;
    control.SetTessaplexMode(StringToSystemMode(header.TessaplexMode));
    control.SetRobotMode(OperationSimulation);
    control.SetDataAcqMode(OperationSimulation);
    settings.SetControlProperty(control);
    CPropNotebook notebook;
    notebook.SetExperimentID(BaseName(compound));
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
    for (const CSynthWellPlan& w : c.wells)
        wellIDs.push_back(w.wellID);
    // The series task gets one entry per dose and only this compound's wells.
    analyzer.InitTask(TaskSeries, static_cast<int>(m_recordPlate.GetSeries().size()), wellIDs);
    settings.SetAnalyzerProperty(analyzer);
    settings.WriteFile(SettingsPath(compound), static_cast<int>(compound));

    CIResultsWriter results;
    results.SetXmlFileHeader(header);
    // The results file is written from a default-constructed CResults.
    results.WriteFile(ResultsPath(compound), CResults());

    // Binary mode writes the JSON bytes without newline translation; trunc replaces any earlier
    // file.
    std::ofstream truth(TruthPath(compound), std::ios::binary | std::ios::trunc);
    if (!truth)
        throw std::runtime_error("cannot create file " + TruthPath(compound));
    WriteTruthJson(truth, *this, compound);
    // Flushing before the second check makes write errors show in the stream state here, rather
    // than going unseen when the stream closes.
    truth.flush();
    if (!truth)
        throw std::runtime_error("cannot write file " + TruthPath(compound));
}
