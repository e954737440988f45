/*
 * Builds and inspects the scratch files the raw data tests use. TempPath gives each test process
 * its own names in one scratch folder, ReadBytes and WriteBytes move whole files to and from byte
 * vectors, and BytesAt, Field and PatchField read or overwrite a fixed-width header field stored
 * as text, NUL padding and CR LF. WriteSampleFile drives CIRawDataWriter in the order it needs:
 * the file header, then for each recording its header and segments, then Close. SampleFileBytes
 * writes that file, reads it back and deletes it.
 */
#include "RawDataTestFiles.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

std::string TempPath(const std::string& name)
{
    const char* env = std::getenv("CORVANE_TEST_TMP");
    // An empty CORVANE_TEST_TMP counts as unset, so the folder falls back to "corvane" under the
    // system temp folder.
    std::filesystem::path dir = env != nullptr && *env != '\0'
                                    ? std::filesystem::path(env)
                                    : std::filesystem::temp_directory_path() / "corvane";
    dir /= "rawdata";
    std::filesystem::create_directories(dir);
    // Test cases run as parallel processes: keep their files apart.
    return (dir / (std::to_string(::getpid()) + "_" + name)).string();
}

std::vector<unsigned char> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, because the two iterators compare equal
    // at once.
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string BytesAt(const std::vector<unsigned char>& bytes, std::size_t offset, std::size_t width)
{
    // Past the end this gives an empty string and near the end a shorter one, so a comparison with
    // Field fails instead of reading out of range.
    if (offset >= bytes.size())
        return std::string();
    std::size_t n = std::min(width, bytes.size() - offset);
    return std::string(reinterpret_cast<const char*>(bytes.data()) + offset, n);
}

std::string Field(const std::string& text, std::size_t width)
{
    std::string field = text;
    // resize cuts text longer than width - 2 and pads shorter text with NULs, so width must be at
    // least 2; Field("ID=5", 10) gives "ID=5", four NULs, CR LF.
    field.resize(width - 2, '\0');
    return field + "\r\n";
}

void PatchField(std::vector<unsigned char>& bytes, std::size_t offset, const std::string& text,
                std::size_t width)
{
    std::string field = Field(text, width);
    // The caller keeps offset + width inside bytes; nothing here checks it.
    std::copy(field.begin(), field.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

std::uint16_t SampleValue(int well, int recording, int index)
{
    // Well 9, recording 1, index 0 gives 9100; with wells 5 and 9 and recordings 0 and 1 every
    // value fits in 16 bits.
    return static_cast<std::uint16_t>(well * 1000 + recording * 100 + index);
}

CRawDataFileHdr SampleFileHdr(int fileVersion)
{
    CRawDataFileHdr hdr;
    hdr.Identifier = "ZRV Tessaplex Raw Data File";
    hdr.FileType = "RawData";
    hdr.ProgramVersion = "2.1.0.0";
    hdr.FileVersion = fileVersion;
    hdr.Guid = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
    hdr.PlateID = "PL0042";
    hdr.CompoundID = 17;
    hdr.CompoundName = "Dofetilide";
    return hdr;
}

CRawDataRecordingHdr SampleRecordingHdr(int recording)
{
    CRawDataRecordingHdr hdr;
    hdr.TaskName = "CompoundTest";
    hdr.Recording = recording;
    hdr.Dose = recording == 0 ? 0 : 10000;
    // The start times of the two recordings differ by one, so each header can be told apart.
    hdr.RecordingStartTime = 132000000000000000ULL + static_cast<std::uint64_t>(recording);
    hdr.RecordingTime = 10000000;
    CRawDataChannelInfo a;
    a.ID = 5;
    a.ADZero = 32768;
    a.UnitsPerAD = 1.5e-07;
    a.Ticks = 10;
    CRawDataChannelInfo b;
    b.ID = 9;
    b.ADZero = 2048;
    b.UnitsPerAD = 0.000125;
    b.Ticks = 10;
    hdr.WellChannels = {a, b};
    return hdr;
}

void WriteSampleFile(const std::string& path, int fileVersion)
{
    CIRawDataWriter writer;
    writer.Open(path);
    writer.WriteFileHdr(SampleFileHdr(fileVersion));
    for (int r = 0; r < 2; ++r) {
        writer.WriteRecordingHdr(SampleRecordingHdr(r));
        std::vector<std::uint16_t> five(100);
        for (int i = 0; i < 100; ++i)
            five[static_cast<std::size_t>(i)] = SampleValue(5, r, i);
        // (1990 - 1000) / 10 + 1 = 100 samples, exactly the size of the buffer.
        writer.WriteData(5, 1000, 1990, 10, five.data());
        std::uint16_t nine = SampleValue(9, r, 0);
        writer.WriteData(9, 1000, 1000, 10, &nine);
    }
    writer.Close();
}

std::vector<unsigned char> SampleFileBytes(int fileVersion)
{
    std::string path = TempPath("sample_v" + std::to_string(fileVersion) + ".pvd");
    WriteSampleFile(path, fileVersion);
    std::vector<unsigned char> bytes = ReadBytes(path);
    // Only the bytes are kept. The path includes the process ID and the version, so parallel runs
    // and both versions never share a file.
    std::filesystem::remove(path);
    return bytes;
}
