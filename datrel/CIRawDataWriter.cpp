#include "CIRawDataWriter.h"

#include "CExcPvReader.h"
#include "CRawDataField.h"
#include "PvGlobal.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// Header bytes under construction: fields are appended one after the other.
class CFieldBuffer
{
public:
    void Add(int width, std::string_view key, std::string_view value)
    {
        std::size_t at = m_Bytes.size();
        m_Bytes.resize(at + static_cast<std::size_t>(width));
        if (!CRawDataField::Encode(m_Bytes.data() + at, width, key, value)) {
            m_Bytes.resize(at);
            throw CExcPvReader("The value of \"" + std::string(key) + "\" does not fit into its field of " +
                               std::to_string(width) + " bytes: " + std::string(value));
        }
    }
    // Offset of the next field from the start of the buffer.
    std::int64_t Size() const { return static_cast<std::int64_t>(m_Bytes.size()); }
    const char* Data() const { return m_Bytes.data(); }

private:
    std::vector<char> m_Bytes;
};

} // namespace

// The writer state: the open file and the remembered positions of every
// field that is patched later. A position of -1 is unset.
class CRawDataWriterImpl
{
public:
    ~CRawDataWriterImpl()
    {
        try {
            Close();
        } catch (const CExcPvReader&) {
            // A destructor must not throw; the file descriptor is released by Close.
        }
    }

    void Open(const std::string& path)
    {
        Close();
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0)
            throw CExcPvReader("Cannot open file " + path);
        Reset();
        m_Fd = fd;
        m_Path = path;
    }

    void WriteFileHdr(const CRawDataFileHdr& hdr)
    {
        RequireOpen();
        CFieldBuffer buf;
        buf.Add(50, hdr.Identifier, "");
        std::int64_t posFirst = buf.Size();
        buf.Add(50, "FPosFirstRecordingHdr", "-1");
        buf.Add(50, "FileType", hdr.FileType);
        buf.Add(50, "ProgramVersion", hdr.ProgramVersion);
        buf.Add(30, "FileVersion", CRawDataField::FromInt(hdr.FileVersion));
        buf.Add(50, "Guid", hdr.Guid);
        buf.Add(30, "PlateID", hdr.PlateID);
        buf.Add(30, "CompoundID", CRawDataField::FromInt(hdr.CompoundID));
        buf.Add(200, "CompoundName", hdr.CompoundName);
        std::int64_t posPreQC = buf.Size();
        buf.Add(100, "PreQC", "");
        std::int64_t posCompoundTest = buf.Size();
        buf.Add(150, "CompoundTest", "");
        std::int64_t posPostQC = buf.Size();
        buf.Add(100, "PostQC", "");
        buf.Add(100, "CheckSum", "0");
        buf.Add(200, "Reserved", "");

        std::int64_t at = m_End;
        Append(buf.Data(), static_cast<std::size_t>(buf.Size()));
        m_PosFirstRecordingHdr = at + posFirst;
        m_PosPreQC = at + posPreQC;
        m_PosCompoundTest = at + posCompoundTest;
        m_PosPostQC = at + posPostQC;
        m_FileVersion = hdr.FileVersion;
    }

    void UpdateFileHdr(const std::string& taskName, const std::vector<std::string>& values)
    {
        RequireOpen();
        std::string joined = CRawDataField::FromList(values, [](const std::string& v) { return v; });
        switch (StringToTask(taskName)) {
        case TaskPreQC:
            PatchField(m_PosPreQC, 100, "PreQC", joined);
            break;
        case TaskCompoundTest:
            PatchField(m_PosCompoundTest, 150, "CompoundTest", joined);
            break;
        case TaskPostQC:
            PatchField(m_PosPostQC, 100, "PostQC", joined);
            break;
        default:
            break;
        }
    }

    void WriteRecordingHdr(const CRawDataRecordingHdr& hdr)
    {
        RequireOpen();
        // Build the whole header first, so that a value that does not fit
        // leaves the file as it was.
        const auto& ch = hdr.WellChannels;
        CFieldBuffer buf;
        buf.Add(50, "TaskName", hdr.TaskName);
        buf.Add(50, "Recording", CRawDataField::FromInt(hdr.Recording));
        buf.Add(50, "Dose", CRawDataField::FromInt(hdr.Dose));
        std::int64_t posData = buf.Size();
        buf.Add(50, "FPosRecordingData", "-1");
        std::int64_t posTrailer = buf.Size();
        buf.Add(50, "FPosRecordingTrailer", "-1");
        std::int64_t posNext = buf.Size();
        buf.Add(50, "FPosNextRecordingHdr", "-1");
        if (m_FileVersion >= 2)
            buf.Add(50, "RecordingStartTime", CRawDataField::FromUInt(hdr.RecordingStartTime));
        buf.Add(50, "RecordingTime", CRawDataField::FromInt(hdr.RecordingTime));
        buf.Add(30, "NumberOfWells", CRawDataField::FromInt(static_cast<std::int64_t>(ch.size())));
        buf.Add(200, "WellIDs", CRawDataField::FromList(ch, [](const CRawDataChannelInfo& c) {
                    return CRawDataField::FromInt(c.ID);
                }));
        buf.Add(200, "Ticks", CRawDataField::FromList(ch, [](const CRawDataChannelInfo& c) {
                    return CRawDataField::FromInt(c.Ticks);
                }));
        buf.Add(400, "UnitsPerADs", CRawDataField::FromList(ch, [](const CRawDataChannelInfo& c) {
                    return CRawDataField::FromDouble(c.UnitsPerAD);
                }));
        buf.Add(200, "ADZeros", CRawDataField::FromList(ch, [](const CRawDataChannelInfo& c) {
                    return CRawDataField::FromInt(c.ADZero);
                }));
        buf.Add(30, "NumberOfAuxCh", "0");
        buf.Add(200, "AuxIDs", "");
        buf.Add(200, "Ticks", "");
        buf.Add(400, "UnitsPerADs", "");
        buf.Add(200, "ADZeros", "");

        std::int64_t at = m_End;
        if (m_FirstRecording) {
            if (m_PosFirstRecordingHdr >= 0)
                PatchField(m_PosFirstRecordingHdr, 50, "FPosFirstRecordingHdr", CRawDataField::FromInt(at));
        } else {
            CompleteRecording(at);
        }
        Append(buf.Data(), static_cast<std::size_t>(buf.Size()));

        // The new header starts a new segment chain.
        m_FirstSegment = true;
        m_PosNextSegmentHdr = -1;
        m_FirstRecording = false;
        m_PosRecordingData = at + posData;
        m_PosRecordingTrailer = at + posTrailer;
        m_PosNextRecordingHdr = at + posNext;
        m_DataStart = m_End;
    }

    void WriteData(int wellID, std::int64_t timeFrom, std::int64_t timeTo, std::int64_t ticks,
                   const std::uint16_t* samples)
    {
        RequireOpen();
        if (ticks <= 0 || timeTo < timeFrom)
            throw CExcPvReader("Cannot write a segment of well " + std::to_string(wellID) + " from " +
                               std::to_string(timeFrom) + " to " + std::to_string(timeTo) +
                               " with sample interval " + std::to_string(ticks) + ".");
        // timeTo >= timeFrom, so the difference fits into 64 unsigned bits.
        const std::uint64_t span = static_cast<std::uint64_t>(timeTo) - static_cast<std::uint64_t>(timeFrom);
        const std::uint64_t count = span / static_cast<std::uint64_t>(ticks) + 1;
        if (count > static_cast<std::uint64_t>(INT64_MAX / 2) || samples == nullptr)
            throw CExcPvReader("Cannot write a segment of " + std::to_string(count) + " samples of well " +
                               std::to_string(wellID) + ".");

        CFieldBuffer buf;
        buf.Add(50, "Type", "Well");
        buf.Add(50, "ID", CRawDataField::FromInt(wellID));
        std::int64_t posNext = buf.Size();
        buf.Add(50, "FPosNextSegmentHdr", "-1");
        buf.Add(50, "TimeFrom", CRawDataField::FromInt(timeFrom));
        buf.Add(50, "TimeTo", CRawDataField::FromInt(timeTo));
        buf.Add(50, "Size", CRawDataField::FromUInt(count));

        std::int64_t at = m_End;
        if (!m_FirstSegment && m_PosNextSegmentHdr >= 0)
            PatchField(m_PosNextSegmentHdr, 50, "FPosNextSegmentHdr", CRawDataField::FromInt(at));

        const std::size_t bytes = static_cast<std::size_t>(count) * 2;
        if constexpr (std::endian::native == std::endian::little) {
            Append(buf.Data(), static_cast<std::size_t>(buf.Size()), samples, bytes);
        } else {
            std::vector<std::uint16_t> swapped(samples, samples + count);
            for (std::uint16_t& s : swapped)
                s = static_cast<std::uint16_t>((s >> 8) | (s << 8));
            Append(buf.Data(), static_cast<std::size_t>(buf.Size()), swapped.data(), bytes);
        }
        m_FirstSegment = false;
        m_PosNextSegmentHdr = at + posNext;
    }

    void Close()
    {
        if (m_Fd < 0)
            return;
        try {
            if (!m_FirstRecording)
                CompleteRecording(-1);
        } catch (const CExcPvReader&) {
            ::close(m_Fd);
            m_Fd = -1;
            throw;
        }
        int rc = ::close(m_Fd);
        m_Fd = -1;
        if (rc != 0)
            throw CExcPvReader("Error writing file " + m_Path + ": " + std::strerror(errno));
    }

private:
    void Reset()
    {
        m_FileVersion = 0;
        m_FirstRecording = true;
        m_FirstSegment = true;
        m_End = 0;
        m_PosFirstRecordingHdr = m_PosPreQC = m_PosCompoundTest = m_PosPostQC = -1;
        m_DataStart = -1;
        m_PosRecordingData = m_PosRecordingTrailer = m_PosNextRecordingHdr = -1;
        m_PosNextSegmentHdr = -1;
    }

    void RequireOpen() const
    {
        if (m_Fd < 0)
            throw CExcPvReader("No raw data file is open for writing.");
    }

    // Fills in the three links of the current recording header. A recording
    // without segments keeps "FPosRecordingData" = -1: its data start is the
    // next header or the end of the file, where no segment could be read.
    void CompleteRecording(std::int64_t next)
    {
        if (m_PosRecordingData >= 0)
            PatchField(m_PosRecordingData, 50, "FPosRecordingData",
                       CRawDataField::FromInt(m_FirstSegment ? -1 : m_DataStart));
        if (m_PosRecordingTrailer >= 0)
            PatchField(m_PosRecordingTrailer, 50, "FPosRecordingTrailer", "-1");
        if (m_PosNextRecordingHdr >= 0)
            PatchField(m_PosNextRecordingHdr, 50, "FPosNextRecordingHdr", CRawDataField::FromInt(next));
    }

    // Rewrites one field in place; unset positions change nothing.
    void PatchField(std::int64_t pos, int width, std::string_view key, std::string_view value)
    {
        if (pos < 0)
            return;
        CFieldBuffer buf;
        buf.Add(width, key, value);
        WriteAt(pos, buf.Data(), static_cast<std::size_t>(buf.Size()), nullptr, 0);
    }

    void Append(const void* a, std::size_t na, const void* b = nullptr, std::size_t nb = 0)
    {
        WriteAt(m_End, a, na, b, nb);
        m_End += static_cast<std::int64_t>(na + nb);
    }

    // Writes a then b at `pos` with as few system calls as the kernel allows;
    // nothing is buffered in the process, so the bytes reach the file at once.
    void WriteAt(std::int64_t pos, const void* a, std::size_t na, const void* b, std::size_t nb)
    {
        iovec iov[2] = {{const_cast<void*>(a), na}, {const_cast<void*>(b), nb}};
        int n = nb > 0 ? 2 : 1;
        iovec* cur = iov;
        while (n > 0) {
            ssize_t done = ::pwritev(m_Fd, cur, n, static_cast<off_t>(pos));
            if (done < 0) {
                if (errno == EINTR)
                    continue;
                throw CExcPvReader("Error writing file " + m_Path + " at offset " + std::to_string(pos) +
                                   ": " + std::strerror(errno));
            }
            pos += done;
            std::size_t left = static_cast<std::size_t>(done);
            while (n > 0 && left >= cur->iov_len) {
                left -= cur->iov_len;
                ++cur;
                --n;
            }
            if (n > 0) {
                cur->iov_base = static_cast<char*>(cur->iov_base) + left;
                cur->iov_len -= left;
            }
        }
    }

    int m_Fd = -1;
    std::string m_Path;
    int m_FileVersion = 0;
    bool m_FirstRecording = true;
    bool m_FirstSegment = true;
    std::int64_t m_End = 0; // the current position: always the end of the file
    std::int64_t m_PosFirstRecordingHdr = -1;
    std::int64_t m_PosPreQC = -1;
    std::int64_t m_PosCompoundTest = -1;
    std::int64_t m_PosPostQC = -1;
    std::int64_t m_DataStart = -1;
    std::int64_t m_PosRecordingData = -1;
    std::int64_t m_PosRecordingTrailer = -1;
    std::int64_t m_PosNextRecordingHdr = -1;
    std::int64_t m_PosNextSegmentHdr = -1;
};

CIRawDataWriter::CIRawDataWriter() : m_pImpl(new CRawDataWriterImpl) {}

CIRawDataWriter::~CIRawDataWriter()
{
    delete m_pImpl;
}

void CIRawDataWriter::Open(const std::string& path)
{
    m_pImpl->Open(path);
}

void CIRawDataWriter::WriteFileHdr(const CRawDataFileHdr& hdr)
{
    m_pImpl->WriteFileHdr(hdr);
}

void CIRawDataWriter::UpdateFileHdr(const std::string& taskName, const std::vector<std::string>& values)
{
    m_pImpl->UpdateFileHdr(taskName, values);
}

void CIRawDataWriter::WriteRecordingHdr(const CRawDataRecordingHdr& hdr)
{
    m_pImpl->WriteRecordingHdr(hdr);
}

void CIRawDataWriter::WriteData(int wellID, std::int64_t timeFrom, std::int64_t timeTo, std::int64_t ticks,
                                const std::uint16_t* samples)
{
    m_pImpl->WriteData(wellID, timeFrom, timeTo, ticks, samples);
}

void CIRawDataWriter::Close()
{
    m_pImpl->Close();
}
