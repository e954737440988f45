/*
 * Writes synthetic experiments with CSynthFiles from CSynthOptions, then reads the raw data,
 * settings, results and truth JSON back through the program's own readers and compares them with
 * the generator's model, quantizer and truth. Each test gets its own directory from TmpDir,
 * emptied first, so runs do not see each other's files. The parameterised test covers plate
 * layouts, sample widths and segment lengths; the SynthOptions tests check parsing and the exact
 * error texts, and SynthProgram runs the built executable through the shell.
 */
#include <gtest/gtest.h>

#include "CIRawDataReader.h"
#include "CIResultsReader.h"
#include "CISettingsReader.h"
#include "CSynthFiles.h"
#include "CSynthOptions.h"
#include "MiniJson.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string TmpDir(const std::string& leaf)
{
    // CORVANE_TEST_TMP lets the run place its files elsewhere; without it the system temp
    // directory is used.
    const char* base = std::getenv("CORVANE_TEST_TMP");
    const fs::path dir = fs::path(base ? base : fs::temp_directory_path().string()) / "synth" / leaf;
    // Removing first means a file left from an earlier run can never satisfy an existence check.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

std::string ReadText(const std::string& path)
{
    // Binary mode keeps the bytes as written, so texts compare byte for byte.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

CSynthOptions SmallOptions(const std::string& dir)
{
    CSynthOptions o;
    o.outDir = dir;
    o.name = "plate";
    o.wells = 3;
    // The micro sign is the single byte 0xB5, the program's code page; as picomolar doses these
    // are 0, 100000 and 1000000.
    o.doses = "0pM 100nM 1\xB5M";
    o.recordingTimeUs = 1'500'000;
    o.seed = 4;
    return o;
}

// Every segment of every recording, per well, in file order.
struct Recorded
{
    // One entry per segment read, so the order of wells in the file can be checked afterwards.
    std::vector<int> segmentWells;
    std::vector<std::vector<uint16_t>> samples; // by position of the well in the channel list
};

Recorded ReadRecording(CIRawDataReader& reader, int recording, const std::vector<int>& wellIDs, int64_t tick,
                       int64_t segmentSamples)
{
    Recorded r;
    r.samples.resize(wellIDs.size());
    // Well ID -1 is selected before jumping to the recording, then segments are read until
    // ReadSegment returns false.
    reader.SelectWellID(-1);
    EXPECT_TRUE(reader.JumpToData("Series", recording));
    int well = 0;
    int64_t from = 0, to = 0;
    unsigned count = 0;
    const uint16_t* data = nullptr;
    while (reader.ReadSegment(well, from, to, count, data)) {
        r.segmentWells.push_back(well);
        // The index of the well in the channel list; a well not in the list gives the list's size.
        const auto pos =
            static_cast<size_t>(std::find(wellIDs.begin(), wellIDs.end(), well) - wellIDs.begin());
        if (pos >= wellIDs.size()) {
            ADD_FAILURE() << "segment of unknown well " << well;
            // The segment is still logged in segmentWells, so the interleaving check also sees it.
            continue;
        }
        auto& s = r.samples[pos];
        // Segments of a well continue each other without gaps.
        EXPECT_EQ(from, static_cast<int64_t>(s.size()) * tick);
        // to is the time of the last sample, not one past it: with tick 100 and 1000 samples
        // starting at 0, to is 99900.
        EXPECT_EQ(to, from + (static_cast<int64_t>(count) - 1) * tick);
        EXPECT_LE(static_cast<int64_t>(count), segmentSamples);
        s.insert(s.end(), data, data + count);
    }
    return r;
}

} // namespace

struct FilesCase
{
    const char* name;
    enPlateLayout layout;
    int wells;
    int bits;
    int64_t rateHz;
    int64_t segmentUs;
    int adZero;                        // expected in every channel
    double voltPerADStep;              // expected in every channel
    std::vector<std::vector<int>> ids; // expected well IDs of the channels, per compound (file)
    // Samples per segment, the segment time divided by the tick: 100000 µs at 100 µs gives 1000,
    // 37000 µs at 200 µs gives 185, 250000 µs at 50 µs gives 5000.
    int64_t segmentSamples;

    // Googletest uses this to print a parameter, so a failing case is named instead of dumped as
    // bytes.
    friend void PrintTo(const FilesCase& c, std::ostream* os) { *os << c.name; }
};

class SynthFilesP : public testing::TestWithParam<FilesCase>
{
};

TEST_P(SynthFilesP, RawDataHoldsTheModelSamples)
{
    const FilesCase c = GetParam();
    CSynthOptions o = SmallOptions(TmpDir(c.name));
    o.layout = c.layout;
    o.wells = c.wells;
    o.bits = c.bits;
    o.samplingRateHz = c.rateHz;
    o.segmentUs = c.segmentUs;
    const CSynthFiles files(o);
    files.Write();
    ASSERT_EQ(files.SegmentSamples(), c.segmentSamples);

    // Each compound owns a row of 12 wells, so 14 wells give two compounds with 12 and 2 wells.
    ASSERT_EQ(files.CompoundCount(), c.ids.size());
    for (size_t compound = 0; compound < files.CompoundCount(); ++compound) {
        SCOPED_TRACE("compound " + std::to_string(compound));
        CIRawDataReader reader;
        reader.Open(files.RawDataPath(compound));
        EXPECT_EQ(reader.GetFileHdr()->Identifier.rfind("ZRV Tessaplex", 0), 0u);
        EXPECT_EQ(reader.GetFileHdr()->CompoundName, files.CompoundName(compound));
        EXPECT_EQ(reader.GetTasks(), std::vector<std::string>{"Series"});
        ASSERT_EQ(reader.GetIndex()->GetCount(), 3);
        // Dose in the header is in picomolar: 100nM is 100000 and 1µM is 1000000.
        const int64_t doses[] = {0, 100000, 1000000};
        // At 5 kHz the tick is 200 µs and n is 7500; with 185 samples per segment that is 40 full
        // segments of 7400 samples and one of 100, which is the uneven case.
        const int64_t tick = 1000000 / c.rateHz;
        const int64_t n = 1'500'000 / tick;
        const CSynthQuantizer q = files.Quantizer();
        for (int rec = 0; rec < 3; ++rec) {
            SCOPED_TRACE("recording " + std::to_string(rec));
            const CRawDataRecordingHdr* hdr = reader.GetRecordingHdr("Series", rec);
            ASSERT_NE(hdr, nullptr);
            EXPECT_EQ(hdr->Recording, rec);
            EXPECT_EQ(hdr->Dose, doses[rec]);
            EXPECT_EQ(hdr->RecordingTime, 1'500'000);
            std::vector<int> ids;
            for (const CRawDataChannelInfo& ch : hdr->WellChannels) {
                ids.push_back(ch.ID);
                EXPECT_EQ(ch.ADZero, c.adZero);
                // The tolerance is relative to the step, so the same check works for the 12 and
                // the 16 bit steps.
                EXPECT_NEAR(ch.UnitsPerAD, c.voltPerADStep, c.voltPerADStep * 1e-5);
                EXPECT_EQ(ch.Ticks, tick);
            }
            EXPECT_EQ(ids, c.ids[compound]);

            const Recorded r = ReadRecording(reader, rec, ids, tick, c.segmentSamples);
            // Blocks interleaved across the wells in channel order.
            ASSERT_FALSE(r.segmentWells.empty());
            for (size_t i = 0; i < r.segmentWells.size(); ++i)
                EXPECT_EQ(r.segmentWells[i], ids[i % ids.size()]) << "segment " << i;
            for (size_t w = 0; w < ids.size(); ++w) {
                ASSERT_EQ(static_cast<int64_t>(r.samples[w].size()), n);
                std::vector<double> volts(static_cast<size_t>(n));
                // Rendering the model again from sample 0 and quantizing it must give exactly the
                // stored codes; any change to the model, the quantizer or the writer's sample
                // order shows up here.
                files.Plate(compound).Well(w).Render(static_cast<size_t>(rec), 0, volts.size(), volts.data());
                std::vector<uint16_t> expected(volts.size());
                q.Convert(volts.data(), volts.size(), expected.data());
                EXPECT_EQ(r.samples[w], expected) << "well " << ids[w];
                // The Na spikes of the truth are in the file: the recorded value at
                // each beat lies about the Na amplitude below the value at the top of the fall.
                const CSynthDoseTruth& t = files.Plate(compound).Well(w).Truth(static_cast<size_t>(rec));
                for (int64_t beat : t.beatTimesUs) {
                    // The beat time becomes a sample index; top lies naFallTimeUs earlier, so with
                    // a 100 µs tick and a 300 µs fall a beat at 250000 µs compares sample 2497
                    // with sample 2500.
                    const auto b = static_cast<size_t>(beat / tick);
                    const auto top = b - static_cast<size_t>(t.naFallTimeUs / tick);
                    // The drop in codes times the volts per step must match the truth's Na
                    // amplitude within 30 µV.
                    const double fall =
                        (static_cast<double>(r.samples[w][top]) - r.samples[w][b]) * c.voltPerADStep;
                    EXPECT_NEAR(fall, t.naAmplitudeV, 30e-6) << "beat at " << beat;
                }
            }
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Layouts, SynthFilesP,
    testing::Values(
        FilesCase{"plate16", Layout8x12, 3, 16, 10000, 100000, 32768, 4.095 / 1000 / 65535, {{0, 1, 2}}, 1000},
        // 12 bits; a segment length that does not divide the recording; two compounds
        FilesCase{"plate12", Layout8x12, 14, 12, 5000, 37000, 2048, 1e-6,
                  {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {12, 13}}, 185},
        // the well centres first
        FilesCase{"mea", LayoutMEA6x9, 8, 16, 20000, 250000, 32768, 4.095 / 1000 / 65535,
                  {{10, 13, 16, 37, 40, 43, 0, 1}}, 5000}),
    [](const testing::TestParamInfo<FilesCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(SynthFiles, TruthJsonDescribesWhatWasWritten)
{
    CSynthOptions o = SmallOptions(TmpDir("truth"));
    o.wells = 4;
    o.quiescentWells = 1;
    // One quiescent and one irregular well take the last places of the four, as the rhythms below
    // show.
    o.irregularWells = 1;
    // The quotes in the name must survive JSON escaping and come back unchanged through the
    // parser.
    o.compound = "Dofetilide \"A\"";
    o.recordingTimeUs = 5'000'000; // room for a beat of the slowest well
    const CSynthFiles files(o);
    files.Write();
    const CJson j = CJson::Parse(ReadText(files.TruthPath()));

    EXPECT_EQ(j["seed"].number, 4);
    EXPECT_EQ(j["files"]["raw_data"].text, "plate.pvd");
    EXPECT_EQ(j["compound"]["name"].text, "Dofetilide \"A\"");
    EXPECT_EQ(j["task"].text, "Series");
    ASSERT_EQ(j["doses"].items.size(), 3u);
    // The options carry the 0xB5 byte; the truth file stores it as the UTF-8 pair.
    EXPECT_EQ(j["doses"][2].text, "1\xC2\xB5M"); // UTF-8 in the JSON file
    EXPECT_EQ(j["doses_pM"][2].number, 1e6);
    // The default rate is 10 kHz, so one tick is 100 µs.
    EXPECT_EQ(j["tick_us"].number, 100);
    EXPECT_EQ(j["ad_zero"].number, 32768);

    CIRawDataReader reader;
    reader.Open(files.RawDataPath());
    // The raw data file keeps six significant digits of the step.
    EXPECT_NEAR(j["volt_per_ad_step"].number, reader.GetRecordingHdr("Series", 0)->WellChannels[0].UnitsPerAD,
                1e-5 * j["volt_per_ad_step"].number);

    const char* labels[] = {"A1", "A2", "A3", "A4"};
    const char* rhythms[] = {"regular", "regular", "irregular", "quiescent"};
    ASSERT_EQ(j["wells"].items.size(), 4u);
    for (size_t w = 0; w < 4; ++w) {
        const CJson& jw = j["wells"][w];
        EXPECT_EQ(jw["well_id"].number, static_cast<double>(w));
        EXPECT_EQ(jw["label"].text, labels[w]);
        EXPECT_EQ(jw["rhythm"].text, rhythms[w]);
        for (size_t d = 0; d < 3; ++d) {
            const CJson& jr = jw["recordings"][d];
            const CSynthDoseTruth& t = files.Plate().Well(w).Truth(d);
            EXPECT_EQ(jr["recording"].number, static_cast<double>(d));
            std::vector<int64_t> beats;
            for (const CJson& b : jr["beat_times_us"].items)
                beats.push_back(static_cast<int64_t>(b.number));
            EXPECT_EQ(beats, t.beatTimesUs);
            // The quiescent well has no beats, so its per-beat values are written as null, not
            // zero.
            if (w == 3) {
                EXPECT_FALSE(jr["beating"].b);
                EXPECT_TRUE(beats.empty());
                EXPECT_EQ(jr["fpd_us"].kind, CJson::Null);
                EXPECT_EQ(jr["na_amplitude_V"].kind, CJson::Null);
                continue;
            }
            EXPECT_TRUE(jr["beating"].b);
            EXPECT_FALSE(beats.empty());
            EXPECT_EQ(jr["fpd_us"].number, static_cast<double>(t.fpdUs));
            EXPECT_EQ(jr["na_amplitude_V"].number, t.naAmplitudeV); // exact round trip
            EXPECT_EQ(jr["na_slope_uV_per_us"].number, t.naSlope);
            EXPECT_EQ(jr["beat_period_us"].number, static_cast<double>(t.beatPeriodUs));
        }
    }
}

TEST(SynthFiles, WholePlateGivesOneSetOfFilesPerCompound)
{
    const std::string dir = TmpDir("whole");
    // The --big preset with 300 ms recordings gives one compound per plate row, and files named
    // big-1 to big-8.
    CSynthOptions o = CSynthOptions::Parse({"--big", "--time", "300 ms", "--out", dir, "--name", "big"});
    const CSynthFiles files(o);
    files.Write();
    ASSERT_EQ(files.CompoundCount(), 8u);
    std::vector<double> fpdEmax;
    for (size_t c = 0; c < 8; ++c) {
        SCOPED_TRACE("compound " + std::to_string(c));
        const std::string base = dir + "/big-" + std::to_string(c + 1);
        for (const char* ext : {".pvd", ".pvs", ".pvr", ".truth.json"})
            EXPECT_TRUE(fs::exists(base + ext)) << ext;
        CIRawDataReader reader;
        reader.Open(base + ".pvd");
        // The preset's eight doses give eight recordings; index 7 is 100µM, 100000000 pM.
        EXPECT_EQ(reader.GetIndex()->GetCount(), 8);
        EXPECT_EQ(reader.GetFileHdr()->CompoundID, static_cast<int>(c));
        EXPECT_EQ(reader.GetFileHdr()->CompoundName, "Compound " + std::to_string(c + 1));
        std::vector<int> row;
        // Compound c owns row c, well IDs c*12 to c*12+11; compound 2 has 24 to 35 and its first
        // label is C1.
        for (int i = 0; i < 12; ++i)
            row.push_back(static_cast<int>(c) * 12 + i);
        EXPECT_EQ(reader.GetWellIDs("Series", 7), row);
        EXPECT_EQ(reader.GetRecordingHdr("Series", 7)->Dose, 100000000);
        const CJson j = CJson::Parse(ReadText(base + ".truth.json"));
        EXPECT_EQ(j["wells"].items.size(), 12u);
        EXPECT_EQ(j["wells"][0]["label"].text, std::string(1, static_cast<char>('A' + c)) + "1");
        fpdEmax.push_back(j["compound"]["fpd_prolongation"]["emax"].number);
    }
    // Every compound has dose effects of its own.
    std::sort(fpdEmax.begin(), fpdEmax.end());
    // After sorting, unique returns end only when no two neighbours are equal, so all eight emax
    // values differ.
    EXPECT_EQ(std::unique(fpdEmax.begin(), fpdEmax.end()), fpdEmax.end());
}

TEST(SynthFiles, SameSeedSameSamplesOtherSeedOthers)
{
    // Collects the samples of all three recordings in file order together with the truth text, so
    // two runs can be compared whole.
    auto samplesOf = [](const std::string& dir, uint64_t seed) {
        CSynthOptions o = SmallOptions(dir);
        o.seed = seed;
        const CSynthFiles files(o);
        files.Write();
        CIRawDataReader reader;
        reader.Open(files.RawDataPath());
        std::vector<uint16_t> all;
        for (int rec = 0; rec < 3; ++rec) {
            EXPECT_TRUE(reader.JumpToData("Series", rec));
            int well = 0;
            int64_t from = 0, to = 0;
            unsigned count = 0;
            const uint16_t* data = nullptr;
            while (reader.ReadSegment(well, from, to, count, data))
                all.insert(all.end(), data, data + count);
        }
        return std::make_pair(all, ReadText(files.TruthPath()));
    };
    // Different directories with the same seed show the output depends only on the options, not on
    // the path.
    const auto a = samplesOf(TmpDir("seed-a"), 12);
    const auto b = samplesOf(TmpDir("seed-b"), 12);
    const auto c = samplesOf(TmpDir("seed-c"), 13);
    ASSERT_FALSE(a.first.empty());
    EXPECT_EQ(a.first, b.first);
    EXPECT_EQ(a.second, b.second);
    EXPECT_NE(a.first, c.first);
    // The truth records the seed, so its text differs for seed 13 in any case; the samples
    // comparison is the one that shows the signal changes.
    EXPECT_NE(a.second, c.second);
}

TEST(SynthFiles, ResultsDocumentHoldsNoResultsYet)
{
    const CSynthFiles files(SmallOptions(TmpDir("results")));
    files.Write();
    CIResultsReader reader;
    reader.ReadFile(files.ResultsPath());
    EXPECT_EQ(reader.GetXmlFileHeader()->FileType, "PvResults");
    EXPECT_EQ(reader.GetXmlFileHeader()->CompoundName, "Compound 1");
    EXPECT_EQ(reader.GetXmlFileHeader()->FileName, "plate.pvd");
    // A freshly written results document has its header but no tasks.
    EXPECT_TRUE(reader.GetResults()->GetTasks().empty());
}

TEST(SynthFiles, SettingsDocumentDescribesTheExperiment)
{
    CSynthOptions o = SmallOptions(TmpDir("settings"));
    o.wells = 14;
    o.bits = 12;
    o.samplingRateHz = 20000;
    o.compound = "Cisapride 1\xB5M stock";
    const CSynthFiles files(o);
    files.Write();
    // 14 wells at 12 per row make two compounds, each with its own file set numbered from 1.
    ASSERT_EQ(files.CompoundCount(), 2u); // a row of 12 wells each
    EXPECT_EQ(files.SettingsPath(1), o.outDir + "/plate-2.pvs");
    CISettingsReader reader;
    reader.ReadFile(files.SettingsPath(0));
    EXPECT_EQ(reader.GetXmlFileHeader()->FileType, "PvSettings");
    EXPECT_EQ(reader.GetXmlFileHeader()->FileVersion, 3);
    // The compound name gets the compound number appended and keeps the 0xB5 byte.
    EXPECT_EQ(reader.GetXmlFileHeader()->CompoundName, "Cisapride 1\xB5M stock 1");
    EXPECT_EQ(reader.GetXmlFileHeader()->FileName, "plate-1.pvd");

    const CPropRecording* rec = reader.GetRecordingProperty();
    EXPECT_EQ(rec->GetDataFormat(), 12u);
    EXPECT_EQ(rec->GetADZero(), 2048);
    // 12 bits give codes 0 to 4095 with zero at 2048, half of 4096; 20 kHz gives a tick of 50 µs.
    EXPECT_EQ(rec->GetADMax(), 4095);
    EXPECT_NEAR(rec->GetVoltPerADStep(), 1e-6, 1e-15);
    EXPECT_EQ(rec->GetTick(), 50);
    EXPECT_EQ(rec->GetRecordingTime(), 1'500'000);
    // The file's samples were made with exactly what the settings say.
    EXPECT_EQ(rec->GetADZero(), files.Quantizer().adZero);
    // Exact equality, not a tolerance: the settings and the sample conversion must use the very
    // same step.
    EXPECT_EQ(rec->GetVoltPerADStep(), files.Quantizer().voltPerADStep);

    const CPropRecordPlate* plate = reader.GetRecordPlateProperty();
    EXPECT_EQ(plate->GetLayout(), Layout8x12);
    EXPECT_EQ(plate->GetSeries(), (std::vector<uint64_t>{0, 100000, 1000000}));
    ASSERT_EQ(plate->GetCompounds().size(), 1u);
    EXPECT_EQ(plate->GetCompounds()[0].Label, "Cisapride 1\xB5M stock 1");
    const std::vector<int32_t> first = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    EXPECT_EQ(plate->GetCompounds()[0].Wells, first);
    EXPECT_EQ(plate->GetUsableWellsOfCompound(plate->GetCompounds()[0].CompoundID), first);
    EXPECT_EQ(plate->GetWellLabel(11), "A12");

    const CPropAnalyzer* analyzer = reader.GetAnalyzerProperty();
    for (int recording = 0; recording < 3; ++recording) {
        EXPECT_TRUE(analyzer->GetAnalyze(TaskSeries, recording, 0));
        EXPECT_TRUE(analyzer->GetAnalyze(TaskSeries, recording, 11));
        // Well 12 belongs to the second compound, so the first compound's settings do not analyse
        // it.
        EXPECT_FALSE(analyzer->GetAnalyze(TaskSeries, recording, 12));
    }
    // Only three doses exist, so recording 3 is not analysed.
    EXPECT_FALSE(analyzer->GetAnalyze(TaskSeries, 3, 0));

    // The second compound: the two wells of row B.
    CISettingsReader second;
    second.ReadFile(files.SettingsPath(1));
    const CPropRecordPlate* plate2 = second.GetRecordPlateProperty();
    ASSERT_EQ(plate2->GetCompounds().size(), 1u);
    EXPECT_EQ(plate2->GetCompounds()[0].Label, "Cisapride 1\xB5M stock 2");
    EXPECT_EQ(plate2->GetCompounds()[0].CompoundID, 1);
    EXPECT_EQ(plate2->GetCompounds()[0].Wells, (std::vector<int32_t>{12, 13}));
    EXPECT_EQ(plate2->GetWellLabel(13), "B2");
    EXPECT_TRUE(second.GetAnalyzerProperty()->GetAnalyze(TaskSeries, 2, 13));
    EXPECT_FALSE(second.GetAnalyzerProperty()->GetAnalyze(TaskSeries, 2, 0));
}

TEST(SynthOptions, ReadsUnitsPresetsAndTheMicroSign)
{
    using Args = std::vector<std::string>;
    // Defaults with no arguments; the dose list uses the 0xB5 micro sign.
    CSynthOptions o = CSynthOptions::Parse({});
    EXPECT_EQ(o.wells, 0);
    EXPECT_EQ(o.doses, "0pM 100pM 1nM 10nM 100nM 1\xB5M");
    EXPECT_EQ(o.recordingTimeUs, 10'000'000);
    EXPECT_EQ(o.samplingRateHz, 10000);
    EXPECT_EQ(o.bits, 16);

    // A bare --time is read as seconds and a bare --segment as milliseconds: 2.5 gives 2500000 µs
    // and 50 gives 50000 µs; "1uM" is stored with the 0xB5 byte.
    o = CSynthOptions::Parse(Args{"--doses", "0pM 10nM 1uM 50uM", "--time", "2.5", "--rate", "20 kHz",
                                  "--segment", "50", "--bits", "12", "--layout", "MEA6x9", "--twave",
                                  "biphasic"});
    EXPECT_EQ(o.doses, "0pM 10nM 1\xB5M 50\xB5M");
    EXPECT_EQ(o.recordingTimeUs, 2'500'000);
    EXPECT_EQ(o.samplingRateHz, 20000);
    EXPECT_EQ(o.segmentUs, 50'000);
    EXPECT_EQ(o.bits, 12);
    EXPECT_EQ(o.layout, LayoutMEA6x9);
    EXPECT_EQ(o.tWave, enSynthTWave::Biphasic);

    // The terminal's UTF-8 micro sign, and unit texts for times.
    o = CSynthOptions::Parse(
        Args{"--doses", "0pM 1\xC2\xB5M", "--time", "500 ms", "--segment", "250 \xC2\xB5s"});
    EXPECT_EQ(o.doses, "0pM 1\xB5M");
    EXPECT_EQ(o.recordingTimeUs, 500'000);
    EXPECT_EQ(o.segmentUs, 250);

    // The preset, with an explicit option winning wherever it stands.
    o = CSynthOptions::Parse(Args{"--wells", "24", "--big"});
    // --wells came before --big yet survives, while the preset still supplies the doses and times
    // it sets.
    EXPECT_EQ(o.wells, 24);
    EXPECT_EQ(o.doses, "0pM 100pM 1nM 10nM 100nM 1\xB5M 10\xB5M 100\xB5M");
    EXPECT_EQ(o.recordingTimeUs, 10'000'000);
    EXPECT_EQ(o.samplingRateHz, 10000);
    EXPECT_TRUE(CSynthOptions::Parse(Args{"--help"}).help);
}

TEST(SynthOptions, BadOptionsAreRejectedWithTheirName)
{
    struct Case
    {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--wells", "0"}, "--wells: at least 1 well expected: 0"},
        {{"--wells", "x"}, "--wells: not a whole number: x"},
        {{"--bits", "14"}, "--bits: 12 or 16 expected: 14"},
        {{"--layout", "16x6"}, "--layout: 8x12 or MEA6x9 expected: 16x6"},
        {{"--time", "10 sec"}, "--time: not a time: 10 sec"},
        {{"--time", "0"}, "--time: must be positive: 0"},
        {{"--time", "2 h"}, "--time: at most one hour: 2 h"},
        {{"--rate", "0.5"}, "--rate: whole hertz from 1 Hz to 1 MHz expected: 0.5"},
        {{"--rate", "fast"}, "--rate: not a rate: fast"},
        {{"--twave", "flat"}, "--twave: positive, negative, biphasic, mixed or none expected: flat"},
        {{"--noise", "-1"}, "--noise: microvolts RMS from 0 to 1000 expected: -1"},
        {{"--noise", "loud"}, "--noise: not a number: loud"},
        {{"--twave-width", "5"}, "--twave-width: a factor from 0.25 to 4 expected: 5"},
        {{"--seed"}, "--seed: value missing"},
        {{"--colour", "red"}, "unknown option: --colour"},
        {{"plate"}, "unexpected argument: plate"},
        {{"--name", "a/b"}, "--name: not a file name: a/b"},
    };
    // Parse must throw std::invalid_argument whose text begins with the option's name; an accepted
    // case is reported with the message it should have given.
    for (const Case& c : cases) {
        try {
            CSynthOptions::Parse(c.args);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(SynthOptions, ImpossibleExperimentsAreRejected)
{
    struct Case
    {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--wells", "97"}, "--wells: the plate holds 96 wells, not 97"},
        {{"--layout", "MEA6x9", "--wells", "55"}, "--wells: the plate holds 54 wells, not 55"},
        {{"--layout", "MEA6x9", "--wells", "40"},
         "--wells: the channels of 40 wells do not fit into a recording header of the raw data file"},
        {{"--doses", "1nM 1nM"}, "--doses: 1nM 1nM: Tessaplex exception!  Compound series has wrong order"},
        {{"--doses", "0pM 1nM 100nM"},
         "--doses: 0pM 1nM 100nM: Tessaplex exception!  Difference between two successive doses is too "
         "large"},
        {{"--doses", "0pM 1.5nM"}, "--doses: 0pM 1.5nM: Tessaplex exception!  Error in series definition."},
        {{"--wells", "3", "--quiescent", "2", "--irregular", "2"},
         "--quiescent, --irregular: together at most the 3 wells of a compound"},
        {{"--hum", "2000"}, "--hum: must lie below a sixth of the sampling rate"},
    };
    for (const Case& c : cases) {
        try {
            // Parsing and constructing CSynthFiles share the try, so these combinations, each of
            // which is valid option by option, may be rejected by either step, and only the
            // message is checked.
            const CSynthFiles files(CSynthOptions::Parse(c.args));
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(SynthProgram, WritesAPlateAndReportsBadOptions)
{
    const std::string dir = TmpDir("program");
    // PVSYNTH_EXE is the path of the built program, supplied when the tests are compiled.
    const std::string exe = PVSYNTH_EXE;
    const std::string err = dir + "/stderr.txt";
    // Both output streams go to files so the shell run stays quiet and stderr can be shown when
    // the exit status is not 0.
    const std::string ok = exe + " --out " + dir +
                           "/out --name cli --wells 2 --time 1 --doses \"0pM 1uM\" --seed 3 2>" + err + " >" +
                           dir + "/stdout.txt";
    ASSERT_EQ(std::system(ok.c_str()), 0) << ReadText(err);
    for (const char* ext : {".pvd", ".pvs", ".pvr", ".truth.json"})
        EXPECT_TRUE(fs::exists(dir + "/out/cli" + ext)) << ext;
    CIRawDataReader reader;
    reader.Open(dir + "/out/cli.pvd");
    // Doses of recording 1 in picomolar: 0pM and 1uM become 0 and 1000000.
    EXPECT_EQ(reader.GetDoses("Series", 1), (std::vector<int64_t>{0, 1000000}));

    const std::string bad = exe + " --bits 8 2>" + err;
    const int status = std::system(bad.c_str());
    // std::system returns a wait status, so WIFEXITED and WEXITSTATUS get the exit code, which
    // must be 2 for a bad option.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    // The message is the Parse text prefixed with the program name, followed by a hint line.
    EXPECT_EQ(ReadText(err), "pvsynth: --bits: 12 or 16 expected: 8\nTry pvsynth --help.\n");
}
