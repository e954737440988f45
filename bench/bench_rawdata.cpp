// Raw data file throughput: writing and reading a 96-well plate through
// CIRawDataWriter / CIRawDataReader, against plain sequential file I/O of the
// same number of bytes measured in the same run.
//
// Plate: 96 wells, 8 recordings of 10 s at 10 kHz, 100 ms segments interleaved
// across the wells (about 170 MB), as the recording system and pvsynth write
// them: 100 times more segment headers than samples would suggest. A recording's 96 channels do not fit into
// the lists of one recording header, so each recording is written as four
// headers of 24 wells followed by the data of all 96 wells.
//
// Targets: reading within 1.5 times the plain read (file in the page cache),
// writing within 2 times the plain write. Run from a Release build.

#include "CIRawDataReader.h"
#include "CIRawDataWriter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWells = 96;
constexpr int kWellsPerHeader = 24;
constexpr int kRecordings = 8;
constexpr int kSeconds = 10;
constexpr std::int64_t kTicks = 100;           // microseconds: 10 kHz
constexpr std::int64_t kSegmentSamples = 1000; // 100 ms
constexpr int kRuns = 5;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

void WritePlate(const std::string& path, const std::vector<std::uint16_t>& samples)
{
    CIRawDataWriter writer;
    writer.Open(path);
    CRawDataFileHdr fh;
    fh.Identifier = "ZRV Tessaplex Raw Data File";
    fh.FileType = "RawData";
    fh.ProgramVersion = "1.0.0.0";
    fh.FileVersion = 2;
    fh.PlateID = "BENCH";
    fh.CompoundID = 1;
    fh.CompoundName = "Benchmark";
    writer.WriteFileHdr(fh);
    for (int r = 0; r < kRecordings; ++r) {
        for (int first = 1; first <= kWells; first += kWellsPerHeader) {
            CRawDataRecordingHdr hdr;
            hdr.TaskName = "CompoundTest";
            hdr.Recording = r;
            hdr.Dose = r * 1000;
            hdr.RecordingTime = kSeconds * 1000000LL;
            for (int w = first; w < first + kWellsPerHeader; ++w) {
                CRawDataChannelInfo ch;
                ch.ID = w;
                ch.ADZero = 32768;
                ch.UnitsPerAD = 3.05176e-07;
                ch.Ticks = kTicks;
                hdr.WellChannels.push_back(ch);
            }
            writer.WriteRecordingHdr(hdr);
        }
        for (int s = 0; s < kSeconds * 10; ++s) {
            const std::int64_t from = s * kSegmentSamples * kTicks;
            for (int w = 1; w <= kWells; ++w)
                writer.WriteData(w, from, from + (kSegmentSamples - 1) * kTicks, kTicks,
                                 samples.data() + (w % 16) * 16);
        }
    }
    writer.Close();
}

// The same number of bytes written sequentially in blocks of `blockSize`.
void WritePlain(const std::string& path, std::int64_t bytes, const std::vector<char>& block,
                std::size_t blockSize)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror("open");
        std::exit(1);
    }
    for (std::int64_t done = 0; done < bytes;) {
        std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(bytes - done, blockSize));
        ssize_t w = ::write(fd, block.data(), n);
        if (w <= 0) {
            std::perror("write");
            std::exit(1);
        }
        done += w;
    }
    ::close(fd);
}

// Every segment of every recording that the reader's well filter lets through.
std::uint64_t ReadRecordings(CIRawDataReader& reader)
{
    std::uint64_t total = 0;
    for (int r = 0; r < kRecordings; ++r) {
        if (!reader.JumpToData("CompoundTest", r))
            continue;
        int well;
        std::int64_t from, to;
        unsigned int count;
        const std::uint16_t* data;
        while (reader.ReadSegment(well, from, to, count, data))
            total += count + data[count - 1];
    }
    return total;
}

std::uint64_t ReadPlate(const std::string& path)
{
    CIRawDataReader reader;
    reader.Open(path);
    return ReadRecordings(reader);
}

// One well at a time through the well filter, as the playback does.
std::uint64_t ReadPlatePerWell(const std::string& path)
{
    CIRawDataReader reader;
    reader.Open(path);
    std::uint64_t total = 0;
    for (int w = 1; w <= kWells; ++w) {
        reader.SelectWellID(w);
        total += ReadRecordings(reader);
    }
    return total;
}

// The file's bytes in blocks of 1 MiB.
std::uint64_t ReadPlain(const std::string& path, std::vector<char>& block)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::perror("open");
        std::exit(1);
    }
    std::uint64_t total = 0;
    for (;;) {
        ssize_t n = ::read(fd, block.data(), block.size());
        if (n <= 0)
            break;
        total += static_cast<std::uint64_t>(n) +
                 static_cast<unsigned char>(block[static_cast<std::size_t>(n) - 1]);
    }
    ::close(fd);
    return total;
}

// The median of kRuns timed runs: the machine may be shared, so single runs
// vary.
template <class F> double Median(F run)
{
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        auto start = Clock::now();
        run();
        times.push_back(Seconds(start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main()
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("corvane_bench_rawdata_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string plate = (dir / "plate.pvd").string();
    const std::string plain = (dir / "plain.bin").string();

    std::vector<std::uint16_t> samples(kSegmentSamples + 16 * 16);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::uint16_t>(32768 + 2000.0 * ((i * 7919) % 1000) / 1000.0);
    std::vector<char> block(1 << 20, 'x');

    WritePlate(plate, samples);
    const std::int64_t bytes = static_cast<std::int64_t>(fs::file_size(plate));

    const double tWrite = Median([&] {
        fs::remove(plate);
        WritePlate(plate, samples);
    });
    const double tPlainWrite = Median([&] {
        fs::remove(plain);
        WritePlain(plain, bytes, block, block.size());
    });
    // The writer hands every segment to the system at once (one write call
    // per segment of 1000 samples plus its 300-byte header).
    const std::size_t segmentBytes = 300 + kSegmentSamples * 2;
    const double tSegmentWrite = Median([&] {
        fs::remove(plain);
        WritePlain(plain, bytes, block, segmentBytes);
    });
    fs::remove(plain);

    volatile std::uint64_t sink = ReadPlain(plate, block); // warm the page cache
    const double tRead = Median([&] { sink = sink + ReadPlate(plate); });
    const double tPlainRead = Median([&] { sink = sink + ReadPlain(plate, block); });
    auto start = Clock::now();
    sink = sink + ReadPlatePerWell(plate);
    const double tPerWell = Seconds(start);

    fs::remove_all(dir);

    const double mb = static_cast<double>(bytes) / 1e6;
    std::printf("plate: %d wells, %d recordings of %d s at 10 kHz, %.1f MB; median of %d runs\n", kWells,
                kRecordings, kSeconds, mb, kRuns);
    std::printf("write  CIRawDataWriter     %8.3f s  %8.1f MB/s\n", tWrite, mb / tWrite);
    std::printf("write  plain 1 MiB blocks   %7.3f s  %8.1f MB/s\n", tPlainWrite, mb / tPlainWrite);
    std::printf("write  plain %zu-byte blocks %5.3f s  %8.1f MB/s\n", segmentBytes, tSegmentWrite,
                mb / tSegmentWrite);
    std::printf("write  ratio %.2f (target <= 2); %.2f against one plain write per segment\n",
                tWrite / tPlainWrite, tWrite / tSegmentWrite);
    std::printf("read   CIRawDataReader     %8.3f s  %8.1f MB/s\n", tRead, mb / tRead);
    std::printf("read   plain 1 MiB blocks   %7.3f s  %8.1f MB/s\n", tPlainRead, mb / tPlainRead);
    std::printf("read   ratio %.2f (target <= 1.5)\n", tRead / tPlainRead);
    std::printf("read   one well at a time (well filter, single run) %.3f s, ratio %.2f (no target)\n",
                tPerWell, tPerWell / tPlainRead);
    return 0;
}
