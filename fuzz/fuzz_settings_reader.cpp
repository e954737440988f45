// libFuzzer target: the settings document reader on arbitrary bytes. Every
// input must read without crashing and without allocating what the input
// cannot hold, and what was read must write again.
//
//   CORVANE_FUZZ_SEEDS=seeds-settings build-fuzz/fuzz/fuzz_settings_reader \
//       -max_total_time=300 corpus-settings seeds-settings
//
// With CORVANE_FUZZ_SEEDS set, the target first writes documents produced by
// the settings writer into that folder, so the run starts from valid files.

#include "../tests/documents/SettingsSamples.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

void Put(const std::filesystem::path& file, const std::string& doc)
{
    std::ofstream(file, std::ios::binary) << doc;
}

void WriteSeeds(const std::filesystem::path& dir)
{
    std::filesystem::create_directories(dir);
    SettingsSample plate;
    Put(dir / "compound2.pvs", plate.Write(2));
    plate.Header.FileVersion = 2;
    Put(dir / "version2.pvs", plate.Write(0));

    // The benchline plate: six usable electrodes, one compound.
    SettingsSample mea;
    mea.RecordPlate.SetDefaults(nullptr, SystemBenchline);
    mea.Analyzer.InitTask(TaskSeries, 3, mea.RecordPlate.GetUsableWells());
    mea.Analyzer.InitTask(TaskWashin, 0, {});
    std::string doc = mea.Write(-1);
    Put(dir / "mea.pvs", doc);
    for (size_t pos = doc.find("PropertyRecording>"); pos != std::string::npos;
         pos = doc.find("PropertyRecording>", pos))
        doc.replace(pos, 18, "PropRecording>");
    Put(dir / "old-names.pvs", doc);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* dir = std::getenv("CORVANE_FUZZ_SEEDS"))
        WriteSeeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CISettingsReader reader;
    reader.ReadMemory(data, size);

    CISettingsWriter writer;
    writer.SetFromReader(reader);
    const std::string doc = writer.WriteMemory(-1);
    CISettingsReader again;
    again.ReadMemory(doc.data(), doc.size());
    return 0;
}
