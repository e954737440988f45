// libFuzzer target: the results document reader on arbitrary bytes. Every
// input must read without crashing and without allocating what the input
// cannot hold; what was read must write and read back to the same document.
//
//   CORVANE_FUZZ_SEEDS=seeds-results build-fuzz/fuzz/fuzz_results_reader \
//       -max_total_time=300 corpus-results seeds-results
//
// With CORVANE_FUZZ_SEEDS set, the target first writes documents produced by
// the results writer into that folder, so the run starts from valid files.

#include "../tests/documents/ResultsSamples.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

void WriteSeeds(const std::filesystem::path& dir)
{
    std::filesystem::create_directories(dir);
    CResults empty;
    CResults noWells;
    noWells.Init(1, TaskSeries, "Series", {0, 100, 1000}, {}, {});
    const std::pair<const char*, CResults> seeds[] = {{"empty.pvr", empty},
                                                      {"small.pvr", SmallResults()},
                                                      {"no-wells.pvr", noWells},
                                                      {"rich.pvr", RichResults()}};
    for (const auto& [name, results] : seeds)
        std::ofstream(dir / name, std::ios::binary) << WriteDocument(results);
}

std::string Rewrite(const CResults& results, const CXmlFileHeader& header)
{
    CIResultsWriter writer;
    writer.SetXmlFileHeader(header);
    return writer.WriteMemory(results);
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
    CIResultsReader reader;
    reader.ReadMemory(data, size);

    // Whatever was read is a document of its own: written and read again it
    // must give the same bytes.
    const std::string once = Rewrite(*reader.GetResults(), *reader.GetXmlFileHeader());
    CIResultsReader again;
    again.ReadMemory(once.data(), once.size());
    const std::string twice = Rewrite(*again.GetResults(), *again.GetXmlFileHeader());
    if (once != twice)
        std::abort();
    return 0;
}
