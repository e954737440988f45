// libFuzzer target: the raw data reader on arbitrary bytes. Every input must
// either read or end in CExcPvReader; AddressSanitizer checks every access.
//
//   build-fuzz/fuzz/fuzz_raw_data_reader -max_total_time=300 corpus-dir seed-dir
//
// Seeds: the files that test_rawdata's RawDataSeeds test writes into
// <build>/tests/rawdata/tmp/rawdata/fuzz_seeds.

#include "CExcPvReader.h"
#include "CIRawDataReader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Reads every segment of every recording through the current well filter.
std::uint32_t ReadAllSegments(CIRawDataReader& reader)
{
    std::uint32_t sum = 0;
    const CRawDataIndex* index = reader.GetIndex();
    for (int i = 0; i < index->GetCount(); ++i) {
        const CIndexEntry* entry = index->GetEntry(i);
        try {
            if (!reader.JumpToData(entry->TaskName, entry->Recording))
                continue;
            int well = 0;
            std::int64_t from = 0;
            std::int64_t to = 0;
            unsigned int count = 0;
            const std::uint16_t* samples = nullptr;
            while (reader.ReadSegment(well, from, to, count, samples))
                for (unsigned int k = 0; k < count; ++k)
                    sum += samples[k]; // touches every sample handed out
        } catch (const CExcPvReader&) {
        }
    }
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CIRawDataReader reader;
    try {
        reader.Open(data, size);
    } catch (const CExcPvReader&) {
        return 0;
    }
    volatile std::uint32_t sink = 0;
    for (const std::string& task : reader.GetTasks()) {
        std::vector<int> wells = reader.GetWellIDs(task);
        if (!wells.empty())
            sink = sink + static_cast<std::uint32_t>(reader.GetDoses(task, wells.front()).size());
        sink = sink + static_cast<std::uint32_t>(reader.GetWellIDs(task, 0).size());
        if (reader.GetRecordingHdr(task, 0) == nullptr)
            sink = sink + 1;
    }
    sink = sink + ReadAllSegments(reader);
    std::vector<int> wells = reader.GetWellIDs("");
    if (!wells.empty()) {
        reader.SelectWellID(wells.back());
        sink = sink + ReadAllSegments(reader);
    }
    return 0;
}
