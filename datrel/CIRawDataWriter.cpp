/*
 * Writes a raw data file through one descriptor: headers and samples are appended at the tracked
 * end offset, and fixed-width link fields are rewritten in place once the position they point to
 * is known. CFieldBuffer encodes a header as consecutive fixed-width fields. CRawDataWriterImpl
 * remembers the absolute offsets of every link and task-list field and patches them through
 * positional writes. WriteFileHdr records the file-header positions, each WriteRecordingHdr
 * completes the previous recording's links, each WriteData chains onto the previous segment, and
 * Close completes the last recording. CIRawDataWriter forwards every call to its impl.
 */
#include "CIRawDataWriter.h"

#include "CExcPvReader.h"
#include "CRawDataField.h"
#include "CRawDataLayout.h"
#include "CodePage.h"
#include "PvGlobal.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

using L = CRawDataLayout;

// Header bytes under construction: fields are appended one after the other.
class CFieldBuffer
{
public:
    // Takes width and key from the layout entry, so patched and freshly written fields are encoded
    // identically.
    void Add(const L::CField& field, std::string_view value) { Add(field.Width, field.Key, value); }
    void Add(int width, std::string_view key, std::string_view value)
    {
        std::size_t at = m_Bytes.size();
        // The buffer grows by exactly `width` bytes, so a field's offset is the sum of the widths
        // before it, which is what the layout's offset functions rely on.
        m_Bytes.resize(at + static_cast<std::size_t>(width));
        if (!CRawDataField::Encode(m_Bytes.data() + at, width, key, value)) {
            // Shrinking back before throwing leaves no partial field in the buffer when Encode
            // reports that key and value do not fit.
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

    // Closing first completes the links of a file still open before its state is discarded; if
    // that Close throws, no new file is opened.
    void Open(const std::string& path)
    {
        Close();
        // O_TRUNC makes the file start empty, matching m_End = 0 after Reset; O_CLOEXEC keeps the
        // descriptor out of executed child programs.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0)
            throw CExcPvReader("Cannot open file " + PathText(path));
        // Reset runs only after open succeeded; on failure m_Fd is already -1 from Close, so later
        // calls fail in RequireOpen.
        Reset();
        m_Fd = fd;
        m_Path = path;
    }

    void WriteFileHdr(const CRawDataFileHdr& hdr)
    {
        RequireOpen();
        // The converted numbers are kept in locals because `values` holds only views that must
        // stay valid until the loop below has encoded them.
        const std::string fileVersion = CRawDataField::FromInt(hdr.FileVersion);
        const std::string compoundID = CRawDataField::FromInt(hdr.CompoundID);
        // The identifier is the first field's key; the link is set by the first
        // recording, the task lists by UpdateFileHdr.
        std::string_view values[L::FileFieldCount] = {};
        // A placeholder that the first WriteRecordingHdr overwrites with that header's offset; a
        // file without recordings keeps -1.
        values[L::FileFPosFirstRecordingHdr] = "-1";
        values[L::FileType] = hdr.FileType;
        values[L::FileProgramVersion] = hdr.ProgramVersion;
        values[L::FileVersion] = fileVersion;
        values[L::FileGuid] = hdr.Guid;
        values[L::FilePlateID] = hdr.PlateID;
        values[L::FileCompoundID] = compoundID;
        values[L::FileCompoundName] = hdr.CompoundName;
        values[L::FileCheckSum] = "0";
        CFieldBuffer buf;
        for (int f = 0; f < L::FileFieldCount; ++f) {
            const L::CField& field = L::FileHdr[f];
            // Only the identifier field takes its key from the header data instead of the layout.
            buf.Add(field.Width, f == L::FileIdentifier ? std::string_view(hdr.Identifier) : field.Key,
                    values[f]);
        }

        // Positions are absolute: if the header is appended at 0, the first-recording link lies at
        // FileOffset(FileFPosFirstRecordingHdr).
        std::int64_t at = m_End;
        Append(buf.Data(), static_cast<std::size_t>(buf.Size()));
        m_PosFirstRecordingHdr = at + L::FileOffset(L::FileFPosFirstRecordingHdr);
        m_PosPreQC = at + L::FileOffset(L::FilePreQC);
        m_PosCompoundTest = at + L::FileOffset(L::FileCompoundTest);
        m_PosPostQC = at + L::FileOffset(L::FilePostQC);
        // Decides which recording fields WriteRecordingHdr writes and where its links lie.
        m_FileVersion = hdr.FileVersion;
    }

    void UpdateFileHdr(const std::string& taskName, const std::vector<std::string>& values)
    {
        RequireOpen();
        std::string joined = CRawDataField::FromList(values, [](const std::string& v) { return v; });
        // Unknown task names hit the default case and write nothing; before WriteFileHdr the
        // remembered positions are -1 and PatchField ignores them.
        switch (StringToTask(taskName)) {
        case TaskPreQC:
            PatchField(m_PosPreQC, L::FileHdr[L::FilePreQC], joined);
            break;
        case TaskCompoundTest:
            PatchField(m_PosCompoundTest, L::FileHdr[L::FileCompoundTest], joined);
            break;
        case TaskPostQC:
            PatchField(m_PosPostQC, L::FileHdr[L::FilePostQC], joined);
            break;
        default:
            break;
        }
    }

    void WriteRecordingHdr(const CRawDataRecordingHdr& hdr)
    {
        RequireOpen();
        // Build the whole header first, so that a value that does not fit
        // leaves the file as it was. The links are set when the next recording
        // or Close follows; the auxiliary channels are never written.
        const auto& ch = hdr.WellChannels;
        const std::string recording = CRawDataField::FromInt(hdr.Recording);
        const std::string dose = CRawDataField::FromInt(hdr.Dose);
        const std::string startTime = CRawDataField::FromUInt(hdr.RecordingStartTime);
        const std::string time = CRawDataField::FromInt(hdr.RecordingTime);
        const std::string wells = CRawDataField::FromInt(static_cast<std::int64_t>(ch.size()));
        const std::string ids = CRawDataField::FromList(
            ch, [](const CRawDataChannelInfo& c) { return CRawDataField::FromInt(c.ID); });
        const std::string ticks = CRawDataField::FromList(
            ch, [](const CRawDataChannelInfo& c) { return CRawDataField::FromInt(c.Ticks); });
        const std::string units = CRawDataField::FromList(
            ch, [](const CRawDataChannelInfo& c) { return CRawDataField::FromDouble(c.UnitsPerAD); });
        const std::string zeros = CRawDataField::FromList(
            ch, [](const CRawDataChannelInfo& c) { return CRawDataField::FromInt(c.ADZero); });
        std::string_view values[L::RecFieldCount] = {};
        values[L::RecTaskName] = hdr.TaskName;
        values[L::RecRecording] = recording;
        values[L::RecDose] = dose;
        values[L::RecFPosRecordingData] = "-1";
        values[L::RecFPosRecordingTrailer] = "-1";
        values[L::RecFPosNextRecordingHdr] = "-1";
        values[L::RecRecordingStartTime] = startTime;
        values[L::RecRecordingTime] = time;
        values[L::RecNumberOfWells] = wells;
        values[L::RecWellIDs] = ids;
        values[L::RecWellTicks] = ticks;
        values[L::RecWellUnitsPerADs] = units;
        values[L::RecWellADZeros] = zeros;
        values[L::RecNumberOfAuxCh] = "0";
        CFieldBuffer buf;
        for (int f = 0; f < L::RecFieldCount; ++f) {
            const auto field = static_cast<L::enRecordingField>(f);
            // Fields the file version does not hold are left out, so offsets below must be
            // computed with the same version.
            if (L::Holds(field, m_FileVersion))
                buf.Add(L::RecordingHdr[f], values[f]);
        }
        const std::int64_t posData = L::RecordingOffset(L::RecFPosRecordingData, m_FileVersion);
        const std::int64_t posTrailer = L::RecordingOffset(L::RecFPosRecordingTrailer, m_FileVersion);
        const std::int64_t posNext = L::RecordingOffset(L::RecFPosNextRecordingHdr, m_FileVersion);

        std::int64_t at = m_End;
        // The first recording links from the file header; every later one completes the previous
        // recording, with `at` as its next-header link.
        if (m_FirstRecording) {
            if (m_PosFirstRecordingHdr >= 0)
                PatchField(m_PosFirstRecordingHdr, L::FileHdr[L::FileFPosFirstRecordingHdr],
                           CRawDataField::FromInt(at));
        } else {
            // Patches precede the append, so a failing patch leaves the new header unwritten.
            CompleteRecording(at);
        }
        Append(buf.Data(), static_cast<std::size_t>(buf.Size()));

        // The new header starts a new segment chain.
        m_FirstSegment = true;
        m_PosNextSegmentHdr = -1;
        m_FirstRecording = false;
        // With a header appended at 1000 and a data-link offset of 20, the data link is patched at
        // 1020.
        m_PosRecordingData = at + posData;
        m_PosRecordingTrailer = at + posTrailer;
        m_PosNextRecordingHdr = at + posNext;
        // The first segment of this recording will start right after its header, which is where
        // m_End now stands.
        m_DataStart = m_End;
    }

    void WriteData(int wellID, std::int64_t timeFrom, std::int64_t timeTo, std::int64_t ticks,
                   const std::uint16_t* samples)
    {
        RequireOpen();
        // A non-positive interval would divide by zero or count backwards below.
        if (ticks <= 0 || timeTo < timeFrom)
            throw CExcPvReader("Cannot write a segment of well " + std::to_string(wellID) + " from " +
                               std::to_string(timeFrom) + " to " + std::to_string(timeTo) +
                               " with sample interval " + std::to_string(ticks) + ".");
        // timeTo >= timeFrom, so the difference fits into 64 unsigned bits.
        const std::uint64_t span = static_cast<std::uint64_t>(timeTo) - static_cast<std::uint64_t>(timeFrom);
        // The end is inclusive: from 0 to 1000 at 100 per sample gives 1000 / 100 + 1 = 11
        // samples.
        const std::uint64_t count = span / static_cast<std::uint64_t>(ticks) + 1;
        // The limit keeps count * 2 bytes, and so m_End, within the signed 64-bit range.
        if (count > static_cast<std::uint64_t>(INT64_MAX / 2) || samples == nullptr)
            throw CExcPvReader("Cannot write a segment of " + std::to_string(count) + " samples of well " +
                               std::to_string(wellID) + ".");

        const std::string id = CRawDataField::FromInt(wellID);
        const std::string from = CRawDataField::FromInt(timeFrom);
        const std::string to = CRawDataField::FromInt(timeTo);
        const std::string size = CRawDataField::FromUInt(count);
        std::string_view values[L::SegFieldCount] = {};
        values[L::SegType] = "Well";
        values[L::SegID] = id;
        values[L::SegFPosNextSegmentHdr] = "-1"; // set when the next segment follows
        values[L::SegTimeFrom] = from;
        values[L::SegTimeTo] = to;
        values[L::SegSize] = size;
        CFieldBuffer buf;
        for (int f = 0; f < L::SegFieldCount; ++f)
            buf.Add(L::SegmentHdr[f], values[f]);
        const std::int64_t posNext = L::SegmentOffset(L::SegFPosNextSegmentHdr);

        std::int64_t at = m_End;
        // The first segment after a recording header starts a new chain, so no earlier segment is
        // linked to it.
        if (!m_FirstSegment && m_PosNextSegmentHdr >= 0)
            PatchField(m_PosNextSegmentHdr, L::SegmentHdr[L::SegFPosNextSegmentHdr],
                       CRawDataField::FromInt(at));

        const std::size_t bytes = static_cast<std::size_t>(count) * 2;
        // Samples are stored little-endian; a big-endian host writes a swapped copy, turning
        // 0x1234 into 0x3412.
        if constexpr (std::endian::native == std::endian::little) {
            // Header and samples go out in one positional write of two parts.
            Append(buf.Data(), static_cast<std::size_t>(buf.Size()), samples, bytes);
        } else {
            std::vector<std::uint16_t> swapped(samples, samples + count);
            for (std::uint16_t& s : swapped)
                s = static_cast<std::uint16_t>((s >> 8) | (s << 8));
            Append(buf.Data(), static_cast<std::size_t>(buf.Size()), swapped.data(), bytes);
        }
        m_FirstSegment = false;
        // Remembers where this segment's next link lies, for the following WriteData to patch.
        m_PosNextSegmentHdr = at + posNext;
    }

    void Close()
    {
        if (m_Fd < 0)
            return;
        try {
            // Links are completed only when a recording header was written; -1 marks the last
            // recording.
            if (!m_FirstRecording)
                CompleteRecording(-1);
        } catch (const CExcPvReader&) {
            ::close(m_Fd);
            // The descriptor is released before rethrowing, so the destructor's Close returns at
            // once instead of retrying.
            m_Fd = -1;
            throw;
        }
        int rc = ::close(m_Fd);
        m_Fd = -1;
        // A failing close is reported like a failed write.
        if (rc != 0)
            throw CExcPvReader("Error writing file " + PathText(m_Path) + ": " + SystemErrorText(errno));
    }

private:
    void Reset()
    {
        m_FileVersion = 0;
        m_FirstRecording = true;
        m_FirstSegment = true;
        m_End = 0;
        // All remembered positions become -1 so that no patch reaches a previous file's offsets.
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
        // m_FirstSegment still true means no segment followed the header, so the data link stays
        // -1.
        PatchField(m_PosRecordingData, L::RecordingHdr[L::RecFPosRecordingData],
                   CRawDataField::FromInt(m_FirstSegment ? -1 : m_DataStart));
        PatchField(m_PosRecordingTrailer, L::RecordingHdr[L::RecFPosRecordingTrailer], "-1");
        PatchField(m_PosNextRecordingHdr, L::RecordingHdr[L::RecFPosNextRecordingHdr],
                   CRawDataField::FromInt(next));
    }

    // Rewrites one field in place; unset positions change nothing.
    void PatchField(std::int64_t pos, const L::CField& field, std::string_view value)
    {
        // Unset positions are skipped, e.g. a task list updated before WriteFileHdr.
        if (pos < 0)
            return;
        CFieldBuffer buf;
        // The value is encoded to the field's full width, so the rewrite covers exactly the bytes
        // written earlier.
        buf.Add(field, value);
        WriteAt(pos, buf.Data(), static_cast<std::size_t>(buf.Size()), nullptr, 0);
    }

    void Append(const void* a, std::size_t na, const void* b = nullptr, std::size_t nb = 0)
    {
        // m_End advances only after WriteAt returned; a throwing write leaves it unchanged.
        WriteAt(m_End, a, na, b, nb);
        m_End += static_cast<std::int64_t>(na + nb);
    }

    // Writes a then b at `pos` with as few system calls as the kernel allows;
    // nothing is buffered in the process, so the bytes reach the file at once.
    void WriteAt(std::int64_t pos, const void* a, std::size_t na, const void* b, std::size_t nb)
    {
        // The second part is passed to the kernel only when it has bytes, through n below.
        iovec iov[2] = {{const_cast<void*>(a), na}, {const_cast<void*>(b), nb}};
        int n = nb > 0 ? 2 : 1;
        iovec* cur = iov;
        while (n > 0) {
            // pwritev writes at `pos` without moving the file offset, so patches and appends can
            // interleave freely.
            ssize_t done = ::pwritev(m_Fd, cur, n, static_cast<off_t>(pos));
            if (done < 0) {
                // An interrupted call wrote nothing and is retried unchanged.
                if (errno == EINTR)
                    continue;
                throw CExcPvReader("Error writing file " + PathText(m_Path) + " at offset " +
                                   std::to_string(pos) + ": " + SystemErrorText(errno));
            }
            pos += done;
            std::size_t left = static_cast<std::size_t>(done);
            // A short write drops the parts it completed: with 100 and 50 bytes and 120 done, the
            // first part goes and 20 bytes remain to skip.
            while (n > 0 && left >= cur->iov_len) {
                left -= cur->iov_len;
                ++cur;
                --n;
            }
            if (n > 0) {
                // The partly written part continues after its written bytes, 30 of 50 left in the
                // example, at pos advanced by 120.
                cur->iov_base = static_cast<char*>(cur->iov_base) + left;
                cur->iov_len -= left;
            }
        }
    }

    int m_Fd = -1;
    std::string m_Path;
    int m_FileVersion = 0;
    // True until the first WriteRecordingHdr since Open.
    bool m_FirstRecording = true;
    // True until the current recording receives its first segment.
    bool m_FirstSegment = true;
    std::int64_t m_End = 0; // the current position: always the end of the file
    std::int64_t m_PosFirstRecordingHdr = -1;
    std::int64_t m_PosPreQC = -1;
    std::int64_t m_PosCompoundTest = -1;
    std::int64_t m_PosPostQC = -1;
    // Start offset of the current recording's first segment, right after its header.
    std::int64_t m_DataStart = -1;
    std::int64_t m_PosRecordingData = -1;
    std::int64_t m_PosRecordingTrailer = -1;
    std::int64_t m_PosNextRecordingHdr = -1;
    // Offset of the last segment's next link in the current recording, or -1.
    std::int64_t m_PosNextSegmentHdr = -1;
};

// The impl is owned alone: the header deletes copying, and the destructor frees it.
CIRawDataWriter::CIRawDataWriter() : m_pImpl(new CRawDataWriterImpl) {}

CIRawDataWriter::~CIRawDataWriter()
{
    // Deleting the impl runs its destructor, which completes and closes a file still open.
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
