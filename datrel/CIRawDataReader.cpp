#include "CIRawDataReader.h"

#include "CExcPvReader.h"
#include "CRawDataField.h"
#include "CRawDataLayout.h"
#include "CodePage.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace {

using L = CRawDataLayout;

// Where the reader's bytes come from: a file or a copy of a memory buffer.
class CByteSource
{
public:
    virtual ~CByteSource() = default;
    // Reads up to n bytes at pos; fewer only at the end of the data.
    virtual std::size_t ReadAt(std::int64_t pos, void* buf, std::size_t n) = 0;
    // The size in bytes, looked up again when `refresh` is set (a file may
    // still be growing while it is read).
    virtual std::int64_t Size(bool refresh) = 0;
};

class CFileSource : public CByteSource
{
public:
    CFileSource(int fd, std::string path, std::int64_t size) : m_Fd(fd), m_Path(std::move(path)), m_Size(size)
    {
    }
    ~CFileSource() override { ::close(m_Fd); }

    std::size_t ReadAt(std::int64_t pos, void* buf, std::size_t n) override
    {
        std::size_t done = 0;
        while (done < n) {
            ssize_t got = ::pread(m_Fd, static_cast<char*>(buf) + done, n - done,
                                  static_cast<off_t>(pos) + static_cast<off_t>(done));
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                throw CExcPvReader("Error reading file " + PathText(m_Path) + " at offset " +
                                   std::to_string(pos + static_cast<std::int64_t>(done)) + ": " +
                                   SystemErrorText(errno));
            }
            if (got == 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

    std::int64_t Size(bool refresh) override
    {
        struct stat st
        {
        };
        if (refresh && ::fstat(m_Fd, &st) == 0)
            m_Size = static_cast<std::int64_t>(st.st_size);
        return m_Size;
    }

private:
    int m_Fd;
    std::string m_Path;
    std::int64_t m_Size;
};

class CMemorySource : public CByteSource
{
public:
    CMemorySource(const void* data, std::size_t size)
        : m_Bytes(static_cast<const char*>(data), static_cast<const char*>(data) + size)
    {
    }

    std::size_t ReadAt(std::int64_t pos, void* buf, std::size_t n) override
    {
        if (n == 0 || pos < 0 || static_cast<std::uint64_t>(pos) >= m_Bytes.size())
            return 0;
        std::size_t from = static_cast<std::size_t>(pos);
        std::size_t count = std::min(n, m_Bytes.size() - from);
        std::memcpy(buf, m_Bytes.data() + from, count);
        return count;
    }

    std::int64_t Size(bool) override { return static_cast<std::int64_t>(m_Bytes.size()); }

private:
    std::vector<char> m_Bytes;
};

// Serves reads from a window of the file that follows the reader: a walk
// through interleaved segments then costs one system call per window
// instead of two per segment. Large reads bypass the window.
class CWindowedSource : public CByteSource
{
public:
    explicit CWindowedSource(std::unique_ptr<CByteSource> source) : m_Source(std::move(source)) {}

    std::size_t ReadAt(std::int64_t pos, void* buf, std::size_t n) override
    {
        if (n == 0)
            return 0;
        if (!Cover(pos, n))
            return m_Source->ReadAt(pos, buf, n);
        const std::size_t from = static_cast<std::size_t>(pos - m_WindowPos);
        const std::size_t count = std::min(n, m_WindowLength - from);
        std::memcpy(buf, WindowBytes() + from, count);
        return count;
    }

    // n little-endian samples at pos, in place in the window when they lie in
    // it whole and aligned; null otherwise. Valid until the next read.
    const std::uint16_t* SamplesAt(std::int64_t pos, std::size_t n)
    {
        const std::size_t bytes = n * 2;
        if (bytes == 0 || !Cover(pos, bytes))
            return nullptr;
        const std::size_t from = static_cast<std::size_t>(pos - m_WindowPos);
        if (from % 2 != 0 || m_WindowLength - from < bytes)
            return nullptr;
        return m_Window.get() + from / 2;
    }

    std::int64_t Size(bool refresh) override
    {
        if (refresh)
            Invalidate();
        return m_Source->Size(refresh);
    }

    // Forgets the window, so that bytes a writer has changed since are read
    // again.
    void Invalidate()
    {
        m_WindowPos = 0;
        m_WindowLength = 0;
    }

private:
    // Moves the window over [pos, pos + n) unless it is there already; false
    // for a large read outside the window, which bypasses it.
    bool Cover(std::int64_t pos, std::size_t n)
    {
        const std::int64_t end = pos + static_cast<std::int64_t>(n);
        if (pos >= m_WindowPos && end <= m_WindowPos + static_cast<std::int64_t>(m_WindowLength))
            return true;
        if (n >= kLargeWindow / 2)
            return false;
        // A read just past the window continues a walk through the file:
        // take a large window. A jump (the well filter skipping ahead)
        // takes a small one, enough for a segment header and its samples.
        const bool onward = m_WindowLength > 0 && pos >= m_WindowPos &&
                            pos <= m_WindowPos + static_cast<std::int64_t>(m_WindowLength + kSmallWindow);
        std::size_t size = onward ? kLargeWindow : kSmallWindow;
        const std::int64_t rest = m_Source->Size(false) - pos;
        if (rest >= 0 && static_cast<std::uint64_t>(rest) < size)
            size = static_cast<std::size_t>(rest); // no window beyond the end of a small file
        size = std::max(size, n);
        if (m_WindowWords < (size + 1) / 2) {
            // Not cleared: only the bytes read into it are ever handed out.
            m_WindowWords = (size + 1) / 2;
            m_Window.reset(new std::uint16_t[m_WindowWords]);
        }
        m_WindowPos = pos;
        m_WindowLength = m_Source->ReadAt(pos, WindowBytes(), size);
        return true;
    }

    char* WindowBytes() { return reinterpret_cast<char*>(m_Window.get()); }

    // The kernel copies each window into it, and the segments are parsed
    // from it right after: a window that stays in the processor's cache (as
    // cat's 128 KiB buffer does) makes both cheaper than a larger one.
    static constexpr std::size_t kLargeWindow = 1 << 17;
    static constexpr std::size_t kSmallWindow = 1 << 16;
    std::unique_ptr<CByteSource> m_Source;
    // Held as 16-bit words so that samples can be handed out in place.
    std::unique_ptr<std::uint16_t[]> m_Window;
    std::size_t m_WindowWords = 0;
    std::int64_t m_WindowPos = 0;
    std::size_t m_WindowLength = 0;
};

// A link field just read: its key and position, and the lowest offset it may
// point to (everything before belongs to headers already read, so a link
// there would make a loop).
struct CLink
{
    std::string_view Key;
    std::int64_t FieldPos = -1;
    std::int64_t Lowest = 0;
};

// The bytes of one header as far as the file holds them, taken field by field
// at the offsets of the layout.
class CHeaderBytes
{
public:
    void Load(CByteSource& source, std::int64_t pos, int size)
    {
        m_Bytes.resize(static_cast<std::size_t>(size));
        m_Available = source.ReadAt(pos, m_Bytes.data(), m_Bytes.size());
        m_Pos = pos;
    }

    std::int64_t PosOf(int offset) const { return m_Pos + offset; }
    std::size_t Available() const { return m_Available; }
    const char* Data() const { return m_Bytes.data(); }

    // The bytes of the field at `offset`; throws when the file ends inside it.
    const char* Raw(int offset, const L::CField& field) const
    {
        if (static_cast<std::size_t>(offset + field.Width) > m_Available)
            throw CExcPvReader("Unexpected end of file in \"" +
                               std::string(field.Key.empty() ? "identifier" : field.Key) + "\" at offset " +
                               std::to_string(PosOf(offset)) + ".");
        return m_Bytes.data() + offset;
    }
    CRawDataField Field(int offset, const L::CField& field) const
    {
        return CRawDataField(Raw(offset, field), field.Width);
    }

private:
    std::vector<char> m_Bytes;
    std::size_t m_Available = 0;
    std::int64_t m_Pos = 0;
};

std::string Quoted(std::string_view key)
{
    return "\"" + std::string(key) + "\"";
}

} // namespace

// The reader state: the source, the headers read by Open, the segment cursor
// with the link it came from, the well filter and the sample buffer.
class CRawDataReaderImpl
{
public:
    void Open(std::unique_ptr<CByteSource> source)
    {
        try {
            m_Source = std::make_unique<CWindowedSource>(std::move(source));
            ReadHeaders();
        } catch (...) {
            Discard();
            throw;
        }
    }

    // Forgets the file and everything read from it.
    void Discard()
    {
        m_Source.reset();
        m_FileHdr = CRawDataFileHdr();
        m_Headers.clear();
        m_HeaderPos.clear();
        m_Index.Clear();
        m_Cursor = -1;
        m_SkipCache.clear();
    }

    bool JumpToData(const std::string& taskName, int recording)
    {
        if (m_Source)
            m_Source->Invalidate();
        bool found = false;
        for (std::size_t i = 0; i < m_Headers.size(); ++i) {
            const CRawDataRecordingHdr& hdr = m_Headers[i];
            if (hdr.TaskName == taskName && hdr.Recording == recording && hdr.FPosRecordingData != -1) {
                m_Cursor = hdr.FPosRecordingData;
                m_CursorLink = {L::RecordingHdr[L::RecFPosRecordingData].Key,
                                m_HeaderPos[i] + L::RecordingOffset(L::RecFPosRecordingData, Version()),
                                m_HeaderPos[i] + L::RecordingHdrSize(Version())};
                found = true;
            }
        }
        return found;
    }

    bool ReadSegment(int& wellID, std::int64_t& timeFrom, std::int64_t& timeTo, unsigned int& count,
                     const std::uint16_t*& samples)
    {
        if (m_Cursor == -1 || !m_Source)
            return false;
        // Segment headers are read as views of their bytes: nothing is
        // allocated per segment.
        const auto raw = [this](L::enSegmentField f) {
            return m_Block.Raw(L::SegmentOffset(f), L::SegmentHdr[f]);
        };
        const auto value = [&raw](L::enSegmentField f) {
            return CRawDataField::FirstInt64Of(raw(f), L::SegmentHdr[f].Width);
        };
        const CLink next{L::SegmentHdr[L::SegFPosNextSegmentHdr].Key,
                         L::SegmentOffset(L::SegFPosNextSegmentHdr), L::SegmentHdrSize()};
        std::int64_t pos = -1;
        for (;;) {
            if (m_Cursor == -1)
                return false;
            pos = m_Cursor;
            CheckLink(m_CursorLink, pos);
            const CLink following{next.Key, pos + next.FieldPos, pos + next.Lowest};
            if (m_WellFilter != -1) {
                auto known = m_SkipCache.find(pos);
                if (known != m_SkipCache.end() && known->second.WellID != m_WellFilter) {
                    m_Cursor = known->second.Next;
                    m_CursorLink = following;
                    continue;
                }
            }
            m_Block.Load(*m_Source, pos, L::SegmentHdrSize());
            // The text of the field begins with "Type" (these bytes hold no NUL, no CR LF).
            if (std::memcmp(raw(L::SegType), "Type", 4) != 0)
                throw CExcPvReader("Error reading Data Segment Header");
            const int id = CRawDataField::FirstIntOf(raw(L::SegID), L::SegmentHdr[L::SegID].Width);
            m_Cursor = value(L::SegFPosNextSegmentHdr);
            // Links once set never change, so the filter may skip this header
            // next time without reading it. Only a filtered walk comes back.
            if (m_WellFilter != -1 && m_Cursor != -1 && m_SkipCache.size() < kMaxSkipCache)
                m_SkipCache.emplace(pos, CSegmentLink{id, m_Cursor});
            m_CursorLink = following;
            if (m_WellFilter == -1 || id == m_WellFilter) {
                wellID = id;
                break;
            }
        }
        timeFrom = value(L::SegTimeFrom);
        timeTo = value(L::SegTimeTo);
        const std::int64_t sizePos = m_Block.PosOf(L::SegmentOffset(L::SegSize));
        const std::int64_t size = value(L::SegSize);
        const std::int64_t dataPos = pos + L::SegmentHdrSize();
        if (size < 0)
            throw CExcPvReader("Invalid \"Size\" " + std::to_string(size) + " at offset " +
                               std::to_string(sizePos) + ".");
        std::int64_t left = std::max<std::int64_t>(m_Source->Size(false) - dataPos, 0);
        if (size > left / 2 || size > static_cast<std::int64_t>(UINT32_MAX)) {
            left = std::max<std::int64_t>(m_Source->Size(true) - dataPos, 0);
            if (size > left / 2 || size > static_cast<std::int64_t>(UINT32_MAX))
                throw CExcPvReader("\"Size\" " + std::to_string(size) + " at offset " +
                                   std::to_string(sizePos) + " needs more than the " + std::to_string(left) +
                                   " bytes left in the file.");
        }

        const std::size_t n = static_cast<std::size_t>(size);
        ReadSamples(dataPos, n);
        count = static_cast<unsigned int>(n);
        samples = m_Data;
        return true;
    }

    std::unique_ptr<CWindowedSource> m_Source;
    CRawDataFileHdr m_FileHdr;
    std::vector<CRawDataRecordingHdr> m_Headers;
    std::vector<std::int64_t> m_HeaderPos; // file offset of each header
    CRawDataIndex m_Index;
    std::int64_t m_Cursor = -1;
    CLink m_CursorLink;
    int m_WellFilter = -1;
    std::vector<std::uint16_t> m_Samples;
    const std::uint16_t* m_Data = nullptr; // the samples of the last segment read
    // Segment headers already read: offset -> well ID and next link. Bounded,
    // so that a file of tiny segments cannot make it grow without limit.
    struct CSegmentLink
    {
        int WellID;
        std::int64_t Next;
    };
    static constexpr std::size_t kMaxSkipCache = 1 << 20;
    std::unordered_map<std::int64_t, CSegmentLink> m_SkipCache;

private:
    int Version() const { return m_FileHdr.FileVersion; }

    // Throws unless `target` lies inside the file and after link.Lowest.
    void CheckLink(const CLink& link, std::int64_t target)
    {
        if (target < 0 || target >= m_Source->Size(false)) {
            std::int64_t size = m_Source->Size(true);
            if (target < 0 || target >= size)
                throw CExcPvReader(Quoted(link.Key) + " at offset " + std::to_string(link.FieldPos) +
                                   " points outside the file (to " + std::to_string(target) +
                                   "; the file has " + std::to_string(size) + " bytes).");
        }
        if (target < link.Lowest)
            throw CExcPvReader(Quoted(link.Key) + " at offset " + std::to_string(link.FieldPos) +
                               " points back to offset " + std::to_string(target) + " (a loop).");
    }

    void ReadHeaders()
    {
        CByteSource& source = *m_Source;
        CRawDataFileHdr& fh = m_FileHdr;
        m_Block.Load(source, 0, L::FileHdrSize());
        const auto field = [this](L::enFileField f) {
            return m_Block.Field(L::FileOffset(f), L::FileHdr[f]);
        };

        // An empty or foreign file is "not a Tessaplex file", however short.
        const int identWidth = L::FileHdr[L::FileIdentifier].Width;
        CRawDataField ident(m_Block.Data(),
                            static_cast<int>(std::min<std::size_t>(identWidth, m_Block.Available())));
        if (!ident.BeginsWith("ZRV Tessaplex"))
            throw CExcPvReader("Opened file is not a Tessaplex file.");
        fh.Identifier = field(L::FileIdentifier).GetText();
        fh.FPosFirstRecordingHdr = field(L::FileFPosFirstRecordingHdr).GetInt64();
        if (fh.FPosFirstRecordingHdr == -1)
            throw CExcPvReader("Opened file is empty.");
        fh.FileType = field(L::FileType).GetString();
        fh.ProgramVersion = field(L::FileProgramVersion).GetString();
        fh.FileVersion = field(L::FileVersion).GetInt();
        fh.Guid = field(L::FileGuid).GetString();
        fh.PlateID = field(L::FilePlateID).GetString();
        fh.CompoundID = field(L::FileCompoundID).GetInt();
        fh.CompoundName = field(L::FileCompoundName).GetString();
        fh.PreQC = field(L::FilePreQC).GetInt64List();
        fh.CompoundTest = field(L::FileCompoundTest).GetInt64List();
        fh.PostQC = field(L::FilePostQC).GetInt64List();
        fh.CheckSum = field(L::FileCheckSum).GetString();
        fh.Reserved = field(L::FileReserved).GetString();

        // Each link must point past the header that holds it, so the chain
        // ends and the headers never hold more than the file does.
        CLink link{L::FileHdr[L::FileFPosFirstRecordingHdr].Key, L::FileOffset(L::FileFPosFirstRecordingHdr),
                   L::FileHdrSize()};
        std::int64_t pos = fh.FPosFirstRecordingHdr;
        while (pos != -1) {
            CheckLink(link, pos);
            m_Headers.push_back(ReadRecordingHdr(pos));
            m_HeaderPos.push_back(pos);
            const CRawDataRecordingHdr& hdr = m_Headers.back();
            m_Index.AddEntry(CIndexEntry{hdr.TaskName, hdr.Recording, hdr.Dose});
            link = {L::RecordingHdr[L::RecFPosNextRecordingHdr].Key,
                    pos + L::RecordingOffset(L::RecFPosNextRecordingHdr, Version()),
                    pos + L::RecordingHdrSize(Version())};
            pos = hdr.FPosNextRecordingHdr;
        }
    }

    CRawDataField RecordingField(L::enRecordingField f) const
    {
        return m_Block.Field(L::RecordingOffset(f, Version()), L::RecordingHdr[f]);
    }

    CRawDataRecordingHdr ReadRecordingHdr(std::int64_t pos)
    {
        m_Block.Load(*m_Source, pos, L::RecordingHdrSize(Version()));
        CRawDataRecordingHdr hdr;
        CRawDataField task = RecordingField(L::RecTaskName);
        if (!task.BeginsWith("TaskName"))
            throw CExcPvReader("Error reading Recording Header");
        hdr.TaskName = task.GetString();
        hdr.Recording = RecordingField(L::RecRecording).GetInt();
        hdr.Dose = RecordingField(L::RecDose).GetInt64();
        hdr.FPosRecordingData = RecordingField(L::RecFPosRecordingData).GetInt64();
        hdr.FPosRecordingTrailer = RecordingField(L::RecFPosRecordingTrailer).GetInt64();
        hdr.FPosNextRecordingHdr = RecordingField(L::RecFPosNextRecordingHdr).GetInt64();
        if (L::Holds(L::RecRecordingStartTime, Version()))
            hdr.RecordingStartTime = RecordingField(L::RecRecordingStartTime).GetUInt64();
        hdr.RecordingTime = RecordingField(L::RecRecordingTime).GetInt64();
        hdr.WellChannels = ReadChannels(L::RecNumberOfWells);
        hdr.AuxChannels = ReadChannels(L::RecNumberOfAuxCh);
        return hdr;
    }

    // A channel count and the four lists that follow it (IDs, ticks, units per
    // AD step, AD zeros); each list must hold the count.
    std::vector<CRawDataChannelInfo> ReadChannels(L::enRecordingField countField)
    {
        const auto list = [countField](int i) { return static_cast<L::enRecordingField>(countField + i); };
        const std::string_view countKey = L::RecordingHdr[countField].Key;
        const std::int64_t countPos = m_Block.PosOf(L::RecordingOffset(countField, Version()));
        const int n = RecordingField(countField).GetInt();
        if (n < 0)
            throw CExcPvReader("Invalid " + Quoted(countKey) + " " + std::to_string(n) + " at offset " +
                               std::to_string(countPos) + ".");
        std::vector<int> ids = ListOf(n, countKey, list(1), &CRawDataField::GetIntList);
        std::vector<int> ticks = ListOf(n, countKey, list(2), &CRawDataField::GetIntList);
        std::vector<double> units = ListOf(n, countKey, list(3), &CRawDataField::GetDoubleList);
        std::vector<int> zeros = ListOf(n, countKey, list(4), &CRawDataField::GetIntList);
        std::vector<CRawDataChannelInfo> channels(static_cast<std::size_t>(n));
        for (std::size_t i = 0; i < channels.size(); ++i) {
            channels[i].ID = ids[i];
            channels[i].Ticks = ticks[i];
            channels[i].UnitsPerAD = units[i];
            channels[i].ADZero = zeros[i];
        }
        return channels;
    }

    template <class T>
    std::vector<T> ListOf(int n, std::string_view countKey, L::enRecordingField f,
                          std::vector<T> (CRawDataField::*get)() const)
    {
        const std::int64_t at = m_Block.PosOf(L::RecordingOffset(f, Version()));
        std::vector<T> list = (RecordingField(f).*get)();
        if (list.size() < static_cast<std::size_t>(n))
            throw CExcPvReader(Quoted(L::RecordingHdr[f].Key) + " at offset " + std::to_string(at) +
                               " holds " + std::to_string(list.size()) + " of the " + std::to_string(n) +
                               " entries that " + Quoted(countKey) + " announces.");
        return list;
    }

    // Points m_Data at the n samples at pos: in place in the read window
    // where possible, else copied into m_Samples.
    void ReadSamples(std::int64_t pos, std::size_t n)
    {
        if constexpr (std::endian::native == std::endian::little) {
            if ((m_Data = m_Source->SamplesAt(pos, n)) != nullptr)
                return;
        }
        if (n != m_Samples.size())
            std::vector<std::uint16_t>(n).swap(m_Samples);
        m_Data = m_Samples.data();
        const std::size_t bytes = n * 2;
        if (bytes > 0 && m_Source->ReadAt(pos, m_Samples.data(), bytes) != bytes)
            throw CExcPvReader("Unexpected end of file in the samples at offset " + std::to_string(pos) +
                               ".");
        if constexpr (std::endian::native == std::endian::big) {
            for (std::uint16_t& s : m_Samples)
                s = static_cast<std::uint16_t>((s >> 8) | (s << 8));
        }
    }

    CHeaderBytes m_Block;
};

CIRawDataReader::CIRawDataReader() : m_pImpl(new CRawDataReaderImpl) {}

CIRawDataReader::~CIRawDataReader()
{
    delete m_pImpl;
}

void CIRawDataReader::Open(const std::string& path)
{
    m_pImpl->Discard();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw CExcPvReader("Cannot open file " + PathText(path));
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw CExcPvReader("Cannot open file " + PathText(path));
    }
    m_pImpl->Open(std::make_unique<CFileSource>(fd, path, static_cast<std::int64_t>(st.st_size)));
}

void CIRawDataReader::Open(const void* data, std::size_t size)
{
    m_pImpl->Discard();
    m_pImpl->Open(std::make_unique<CMemorySource>(data, size));
}

const CRawDataFileHdr* CIRawDataReader::GetFileHdr() const
{
    return &m_pImpl->m_FileHdr;
}

const CRawDataIndex* CIRawDataReader::GetIndex() const
{
    return &m_pImpl->m_Index;
}

std::vector<std::string> CIRawDataReader::GetTasks() const
{
    std::vector<std::string> tasks;
    for (const CRawDataRecordingHdr& hdr : m_pImpl->m_Headers)
        if (std::find(tasks.begin(), tasks.end(), hdr.TaskName) == tasks.end())
            tasks.push_back(hdr.TaskName);
    return tasks;
}

std::vector<int> CIRawDataReader::GetWellIDs(const std::string& /*taskName*/) const
{
    std::vector<int> ids;
    if (!m_pImpl->m_Headers.empty())
        for (const CRawDataChannelInfo& ch : m_pImpl->m_Headers.front().WellChannels)
            ids.push_back(ch.ID);
    return ids;
}

std::vector<int> CIRawDataReader::GetWellIDs(const std::string& taskName, int recording) const
{
    std::vector<int> ids;
    for (const CRawDataRecordingHdr& hdr : m_pImpl->m_Headers)
        if (hdr.TaskName == taskName && hdr.Recording == recording)
            for (const CRawDataChannelInfo& ch : hdr.WellChannels)
                ids.push_back(ch.ID);
    return ids;
}

std::vector<std::int64_t> CIRawDataReader::GetDoses(const std::string& taskName, int wellID) const
{
    std::vector<std::int64_t> doses;
    for (const CRawDataRecordingHdr& hdr : m_pImpl->m_Headers)
        if (hdr.TaskName == taskName)
            for (const CRawDataChannelInfo& ch : hdr.WellChannels)
                if (ch.ID == wellID)
                    doses.push_back(hdr.Dose);
    return doses;
}

const CRawDataRecordingHdr* CIRawDataReader::GetRecordingHdr(const std::string& taskName, int recording) const
{
    for (const CRawDataRecordingHdr& hdr : m_pImpl->m_Headers)
        if (hdr.TaskName == taskName && hdr.Recording == recording)
            return &hdr;
    return nullptr;
}

void CIRawDataReader::SelectWellID(int wellID)
{
    m_pImpl->m_WellFilter = wellID;
}

bool CIRawDataReader::JumpToData(const std::string& taskName, int recording)
{
    return m_pImpl->JumpToData(taskName, recording);
}

bool CIRawDataReader::ReadSegment(int& wellID, std::int64_t& timeFrom, std::int64_t& timeTo,
                                  unsigned int& count, const std::uint16_t*& samples)
{
    return m_pImpl->ReadSegment(wellID, timeFrom, timeTo, count, samples);
}
