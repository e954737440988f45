#include "CXlsWorkbook.h"

#include "CSafeFile.h"
#include "CodePage.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

// BIFF8 record identifiers.
constexpr std::uint16_t RecEof = 0x000A;
constexpr std::uint16_t RecContinue = 0x003C;
constexpr std::uint16_t RecWindow1 = 0x003D;
constexpr std::uint16_t RecCodePage = 0x0042;
constexpr std::uint16_t RecFont = 0x0031;
constexpr std::uint16_t RecBoundSheet = 0x0085;
constexpr std::uint16_t RecXf = 0x00E0;
constexpr std::uint16_t RecSst = 0x00FC;
constexpr std::uint16_t RecLabelSst = 0x00FD;
constexpr std::uint16_t RecExtSst = 0x00FF;
constexpr std::uint16_t RecDimensions = 0x0200;
constexpr std::uint16_t RecNumber = 0x0203;
constexpr std::uint16_t RecWindow2 = 0x023E;
constexpr std::uint16_t RecStyle = 0x0293;
constexpr std::uint16_t RecBof = 0x0809;

// The largest record body BIFF8 allows; longer data continue in CONTINUE records.
constexpr std::size_t MaxRecordBody = 8224;
// Readers (Excel among them) expect a Workbook stream of at least this size,
// so that it lives in the compound document's big blocks.
constexpr std::size_t MinStreamSize = 4096;
// Index of the default cell format; the 15 before it are style formats.
constexpr std::uint16_t CellXf = 15;

void PutU8(std::string& out, unsigned value)
{
    out.push_back(static_cast<char>(value & 0xFF));
}

void PutU16(std::string& out, unsigned value)
{
    PutU8(out, value);
    PutU8(out, value >> 8);
}

void PutU32(std::string& out, std::uint32_t value)
{
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

void PutRecord(std::string& out, std::uint16_t id, const std::string& body)
{
    PutU16(out, id);
    PutU16(out, static_cast<unsigned>(body.size()));
    out += body;
}

// A text in the form BIFF8 stores it: one byte per character when every
// character is below U+0100 ("compressed"), else UTF-16LE.
struct CBiffText
{
    std::u16string units;
    bool wide = false;
};

CBiffText ToBiffText(const std::string& win1252, std::size_t maxLength)
{
    CBiffText text;
    const std::size_t length = std::min(win1252.size(), maxLength);
    text.units.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        // Every Windows-1252 character lies in the Basic Multilingual Plane.
        const char16_t unit =
            static_cast<char16_t>(Win1252ToCodePoint(static_cast<unsigned char>(win1252[i])));
        text.wide = text.wide || unit > 0xFF;
        text.units.push_back(unit);
    }
    return text;
}

void PutChars(std::string& out, const CBiffText& text, std::size_t first, std::size_t count)
{
    for (std::size_t i = first; i < first + count; ++i) {
        if (text.wide) {
            PutU16(out, text.units[i]);
        } else {
            PutU8(out, text.units[i]);
        }
    }
}

// Short string with a one-byte length (sheet and font names).
void PutShortText(std::string& out, const CBiffText& text)
{
    PutU8(out, static_cast<unsigned>(text.units.size()));
    PutU8(out, text.wide ? 1 : 0);
    PutChars(out, text, 0, text.units.size());
}

void PutBof(std::string& out, unsigned substreamType)
{
    std::string body;
    PutU16(body, 0x0600); // BIFF8
    PutU16(body, substreamType);
    PutU16(body, 0x0DBB); // build
    PutU16(body, 0x07CC); // year
    PutU32(body, 0);      // file history flags
    PutU32(body, 0x06);   // lowest BIFF version that can read all records
    PutRecord(out, RecBof, body);
}

void PutEof(std::string& out)
{
    PutRecord(out, RecEof, {});
}

void PutFont(std::string& out)
{
    std::string body;
    PutU16(body, 200);    // height in twips (10 pt)
    PutU16(body, 0);      // attributes
    PutU16(body, 0x7FFF); // automatic colour
    PutU16(body, 400);    // normal weight
    PutU16(body, 0);      // no super- or subscript
    PutU8(body, 0);       // no underline
    PutU8(body, 0);       // font family
    PutU8(body, 0);       // character set
    PutU8(body, 0);
    PutShortText(body, ToBiffText("Arial", 255));
    PutRecord(out, RecFont, body);
}

void PutXf(std::string& out, unsigned font, bool style, unsigned usedAttributes)
{
    std::string body;
    PutU16(body, font);
    PutU16(body, 0);                     // format "General"
    PutU16(body, style ? 0xFFF5 : 0x01); // locked; a style XF has no parent
    PutU8(body, 0x20);                   // aligned at the bottom
    PutU8(body, 0);                      // no rotation
    PutU8(body, 0);                      // no indent
    PutU8(body, usedAttributes);
    PutU32(body, 0); // no borders
    PutU32(body, 0);
    PutU16(body, 0x20C0); // default pattern colours
    PutRecord(out, RecXf, body);
}

// Where a group of shared strings starts (for the EXTSST lookup record).
struct CSstBucket
{
    std::uint32_t streamOffset; // of the string's first byte in the Workbook stream
    std::uint16_t recordOffset; // of the same byte from the start of its record
};

// SST record with its CONTINUE records. A string header (length and flags)
// is never split; a string whose characters cross a record boundary goes on
// in the next CONTINUE record after a fresh flags byte, split only between
// characters. A string that would run through more than two records starts
// a new record instead: libfreexl 1.0 cannot read a string spread over
// three records, and a fresh record lets strings of up to 16444 bytes pass.
void PutSst(std::string& out, const std::vector<CBiffText>& strings, std::uint32_t references,
            std::size_t perBucket, std::vector<CSstBucket>& buckets)
{
    std::uint16_t id = RecSst;
    std::string body;
    std::size_t recordStart = out.size();
    bool freshRecord = false; // nothing but the SST counts or no strings yet in this record
    const auto flush = [&] {
        PutRecord(out, id, body);
        body.clear();
        id = RecContinue;
        recordStart = out.size();
        freshRecord = true;
    };

    PutU32(body, references);
    PutU32(body, static_cast<std::uint32_t>(strings.size()));
    freshRecord = true;
    for (std::size_t i = 0; i < strings.size(); ++i) {
        const CBiffText& text = strings[i];
        const std::size_t charSize = text.wide ? 2 : 1;
        const std::size_t bytes = text.units.size() * charSize;
        const std::size_t room = MaxRecordBody - body.size();
        const std::size_t nextRoom = (MaxRecordBody - 1) / charSize * charSize;
        const bool headerFits = room >= 3 + std::min(bytes, charSize);
        const bool twoRecordsSuffice = headerFits && bytes <= (room - 3) / charSize * charSize + nextRoom;
        if (!headerFits || (!twoRecordsSuffice && !freshRecord)) {
            flush();
        }
        freshRecord = false;
        if (i % perBucket == 0) {
            const std::size_t offset = 4 + body.size();
            buckets.push_back(
                {static_cast<std::uint32_t>(recordStart + offset), static_cast<std::uint16_t>(offset)});
        }
        PutU16(body, static_cast<unsigned>(text.units.size()));
        PutU8(body, text.wide ? 1 : 0);
        std::size_t done = 0;
        while (done < text.units.size()) {
            const std::size_t fit = (MaxRecordBody - body.size()) / charSize;
            if (fit == 0) {
                flush();
                freshRecord = false;
                PutU8(body, text.wide ? 1 : 0);
                continue;
            }
            const std::size_t count = std::min(fit, text.units.size() - done);
            PutChars(body, text, done, count);
            done += count;
        }
    }
    flush();
}

void PutExtSst(std::string& out, std::size_t perBucket, const std::vector<CSstBucket>& buckets)
{
    std::string body;
    PutU16(body, static_cast<unsigned>(perBucket));
    for (const CSstBucket& bucket : buckets) {
        PutU32(body, bucket.streamOffset);
        PutU16(body, bucket.recordOffset);
        PutU16(body, 0);
    }
    PutRecord(out, RecExtSst, body);
}

// The sheet substream: BOF, DIMENSIONS, cells in row order, WINDOW2, EOF.
void PutSheet(std::string& out, const CXlsSheet& sheet, bool active,
              const std::unordered_map<std::string, std::uint32_t>& sstIndex)
{
    PutBof(out, 0x0010);

    // Readers skip the record right after the BOF in some versions and expect
    // every cell inside the dimensions: write them first and exactly.
    bool empty = true;
    int firstRow = 0, lastRow = -1, firstColumn = CXlsSheet::MaxColumns, lastColumn = -1;
    sheet.ForEachCell([&](int row, int column, const CXlsSheet::CellValue&) {
        if (empty) {
            firstRow = row;
            empty = false;
        }
        lastRow = row;
        firstColumn = std::min(firstColumn, column);
        lastColumn = std::max(lastColumn, column);
    });
    if (empty) {
        firstColumn = 0;
    }
    std::string body;
    PutU32(body, static_cast<std::uint32_t>(firstRow));
    PutU32(body, static_cast<std::uint32_t>(lastRow + 1));
    PutU16(body, static_cast<unsigned>(firstColumn));
    PutU16(body, static_cast<unsigned>(lastColumn + 1));
    PutU16(body, 0);
    PutRecord(out, RecDimensions, body);

    // A sheet of averages holds tens of thousands of cells: each record is
    // put together in place, in room made for all of them at once.
    std::size_t cells = 0;
    sheet.ForEachCell([&](int, int, const CXlsSheet::CellValue&) { ++cells; });
    const std::size_t start = out.size();
    out.resize(start + cells * 18);
    unsigned char* at = reinterpret_cast<unsigned char*>(out.data()) + start;
    const auto put16 = [](unsigned char* to, unsigned v) {
        to[0] = static_cast<unsigned char>(v & 0xFF);
        to[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
    };
    const auto put32 = [&put16](unsigned char* to, std::uint32_t v) {
        put16(to, v & 0xFFFF);
        put16(to + 2, v >> 16);
    };
    sheet.ForEachCell([&](int row, int column, const CXlsSheet::CellValue& value) {
        put16(at + 4, static_cast<unsigned>(row));
        put16(at + 6, static_cast<unsigned>(column));
        put16(at + 8, CellXf);
        if (const double* number = std::get_if<double>(&value)) {
            std::uint64_t bits;
            std::memcpy(&bits, number, sizeof bits);
            put16(at, RecNumber);
            put16(at + 2, 14);
            put32(at + 10, static_cast<std::uint32_t>(bits));
            put32(at + 14, static_cast<std::uint32_t>(bits >> 32));
            at += 18;
        } else {
            put16(at, RecLabelSst);
            put16(at + 2, 10);
            put32(at + 10, sstIndex.at(std::get<std::string>(value)));
            at += 14;
        }
    });
    out.resize(static_cast<std::size_t>(at - reinterpret_cast<unsigned char*>(out.data())));

    body.clear();
    PutU16(body, active ? 0x06B6 : 0x00B6); // grid, headers, zeros; the first sheet selected
    PutU16(body, 0);                        // top row
    PutU16(body, 0);                        // left column
    PutU32(body, 0x40);                     // default grid colour
    PutU16(body, 0);                        // zoom: default
    PutU16(body, 0);
    PutU32(body, 0);
    PutRecord(out, RecWindow2, body);
    PutEof(out);
}

bool ValidSheetName(const std::string& name)
{
    if (name.empty() || name.size() > 31 || name.front() == '\'' || name.back() == '\'') {
        return false;
    }
    return name.find_first_of(":\\/?*[]") == std::string::npos;
}

bool SameSheetName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<CXlsSheet::CellValue>& CXlsSheet::Slot(int row, int column)
{
    const auto r = static_cast<std::size_t>(row);
    const auto c = static_cast<std::size_t>(column);
    if (m_rows.size() <= r) {
        m_rows.resize(r + 1);
    }
    std::vector<std::optional<CellValue>>& cells = m_rows[r];
    if (cells.size() <= c) {
        // Sheets are filled column by column: room for a few columns at once
        // spares every row as many moves as it has columns.
        if (cells.capacity() <= c) {
            cells.reserve(
                std::max<std::size_t>(c + 1, 2 * cells.capacity() < 16 ? 16 : 2 * cells.capacity()));
        }
        cells.resize(c + 1);
    }
    return m_rows[r][c];
}

void CXlsSheet::Clear(int row, int column)
{
    const auto r = static_cast<std::size_t>(row);
    const auto c = static_cast<std::size_t>(column);
    if (r < m_rows.size() && c < m_rows[r].size()) {
        m_rows[r][c].reset();
    }
}

bool CXlsSheet::SetCell(int row, int column, const std::string& text)
{
    if (!InRange(row, column)) {
        return false;
    }
    if (text.empty()) {
        Clear(row, column);
        return false;
    }
    Slot(row, column) = text.substr(0, MaxTextLength);
    return true;
}

bool CXlsSheet::SetCell(int row, int column, double value)
{
    if (!InRange(row, column)) {
        return false;
    }
    if (!std::isfinite(value)) {
        Clear(row, column);
        return false;
    }
    Slot(row, column) = value;
    return true;
}

const CXlsSheet::CellValue* CXlsSheet::GetCell(int row, int column) const
{
    if (!InRange(row, column)) {
        return nullptr;
    }
    const auto r = static_cast<std::size_t>(row);
    const auto c = static_cast<std::size_t>(column);
    if (r >= m_rows.size() || c >= m_rows[r].size() || !m_rows[r][c]) {
        return nullptr;
    }
    return &*m_rows[r][c];
}

CXlsWorkbook::CXlsWorkbook(int sheetCount)
{
    const int count = std::max(sheetCount, 1);
    m_sheets.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        m_sheets.emplace_back("Sheet" + std::to_string(i + 1));
    }
}

bool CXlsWorkbook::RenameSheet(const std::string& oldName, const std::string& newName)
{
    CXlsSheet* sheet = GetSheet(oldName);
    if (!sheet || !ValidSheetName(newName)) {
        return false;
    }
    for (const CXlsSheet& other : m_sheets) {
        if (&other != sheet && SameSheetName(other.m_name, newName)) {
            return false;
        }
    }
    sheet->m_name = newName;
    return true;
}

CXlsSheet* CXlsWorkbook::GetSheet(const std::string& name)
{
    for (CXlsSheet& sheet : m_sheets) {
        if (sheet.m_name == name) {
            return &sheet;
        }
    }
    return nullptr;
}

const CXlsSheet* CXlsWorkbook::GetSheet(const std::string& name) const
{
    return const_cast<CXlsWorkbook*>(this)->GetSheet(name);
}

CXlsSheet* CXlsWorkbook::GetSheet(int index)
{
    if (index < 0 || index >= GetSheetCount()) {
        return nullptr;
    }
    return &m_sheets[static_cast<std::size_t>(index)];
}

std::string CXlsWorkbook::BuildWorkbookStream() const
{
    // Shared strings in order of first use, and the count of cells using them.
    std::unordered_map<std::string, std::uint32_t> sstIndex;
    std::vector<CBiffText> strings;
    std::uint32_t references = 0;
    for (const CXlsSheet& sheet : m_sheets) {
        sheet.ForEachCell([&](int, int, const CXlsSheet::CellValue& value) {
            if (const std::string* text = std::get_if<std::string>(&value)) {
                ++references;
                if (sstIndex.emplace(*text, static_cast<std::uint32_t>(strings.size())).second) {
                    strings.push_back(ToBiffText(*text, CXlsSheet::MaxTextLength));
                }
            }
        });
    }

    std::string out;
    PutBof(out, 0x0005);
    std::string body;
    PutU16(body, 1200); // strings are UTF-16
    PutRecord(out, RecCodePage, body);

    body.clear();
    PutU16(body, 0); // window position
    PutU16(body, 0);
    PutU16(body, 0x3A5C); // window size
    PutU16(body, 0x2274);
    PutU16(body, 0x38);  // show scroll bars and sheet tabs
    PutU16(body, 0);     // active sheet
    PutU16(body, 0);     // first visible tab
    PutU16(body, 1);     // selected sheets
    PutU16(body, 0x258); // tab bar width
    PutRecord(out, RecWindow1, body);

    // Five fonts: BIFF skips font index 4, so indexes 0..3 and 5 exist.
    for (int i = 0; i < 5; ++i) {
        PutFont(out);
    }
    // 15 style formats (the first is "Normal"), then the default cell format.
    PutXf(out, 0, true, 0);
    for (unsigned i = 1; i < CellXf; ++i) {
        PutXf(out, i <= 2 ? 1 : (i <= 4 ? 2 : 0), true, 0xF4);
    }
    PutXf(out, 0, false, 0);
    body.clear();
    PutU16(body, 0x8000); // built-in style on XF 0
    PutU8(body, 0);       // "Normal"
    PutU8(body, 0xFF);
    PutRecord(out, RecStyle, body);

    // BOUNDSHEET records name each sheet and point at its BOF; the offsets
    // are patched in once the globals' size is known.
    std::vector<std::size_t> offsetFields;
    for (const CXlsSheet& sheet : m_sheets) {
        body.clear();
        PutU32(body, 0);
        PutU16(body, 0); // visible worksheet
        PutShortText(body, ToBiffText(sheet.m_name, 31));
        offsetFields.push_back(out.size() + 4);
        PutRecord(out, RecBoundSheet, body);
    }

    const std::size_t perBucket = std::max<std::size_t>(8, (strings.size() + 127) / 128);
    std::vector<CSstBucket> buckets;
    PutSst(out, strings, references, perBucket, buckets);
    PutExtSst(out, perBucket, buckets);
    PutEof(out);

    for (std::size_t i = 0; i < m_sheets.size(); ++i) {
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        for (int b = 0; b < 4; ++b) {
            out[offsetFields[i] + static_cast<std::size_t>(b)] =
                static_cast<char>((offset >> (8 * b)) & 0xFF);
        }
        PutSheet(out, m_sheets[i], i == 0, sstIndex);
    }
    if (out.size() < MinStreamSize) {
        out.resize(MinStreamSize, '\0');
    }
    return out;
}

namespace {

// The compound document holding stream as its "Workbook" stream, in memory;
// returns an empty text on success, else the cause of the failure. The file
// itself is written by CSafeFile: exclusively created beside the target,
// flushed to the disk, renamed over it.
std::string BuildCompoundDocument(const std::string& stream, std::string& bytes)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { gsf_init(); });

    GsfOutput* sink = gsf_output_memory_new();
    GsfOutfile* document = gsf_outfile_msole_new(sink);
    GsfOutput* workbook = document ? gsf_outfile_new_child(document, "Workbook", FALSE) : nullptr;
    bool ok = workbook != nullptr;
    if (ok) {
        ok = gsf_output_write(workbook, stream.size(), reinterpret_cast<const guint8*>(stream.data())) !=
             FALSE;
        ok = gsf_output_close(workbook) != FALSE && ok;
    }
    if (workbook) {
        g_object_unref(workbook);
    }
    if (document) {
        ok = gsf_output_close(GSF_OUTPUT(document)) != FALSE && ok;
        g_object_unref(document);
    }
    if (!gsf_output_is_closed(sink)) {
        ok = gsf_output_close(sink) != FALSE && ok;
    }
    std::string cause;
    if (const GError* sinkError = gsf_output_error(sink)) {
        ok = false;
        // GLib's messages are UTF-8 in every locale.
        cause = sinkError->message ? Utf8ToWin1252(sinkError->message) : "";
    }
    if (ok) {
        const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink));
        bytes.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(gsf_output_size(sink)));
    }
    g_object_unref(sink);
    if (ok) {
        return {};
    }
    return cause.empty() ? "writing the compound document failed" : cause;
}

} // namespace

bool CXlsWorkbook::Save(const std::string& path, std::string* errorText) const noexcept
{
    std::string cause;
    try {
        std::string bytes;
        cause = BuildCompoundDocument(BuildWorkbookStream(), bytes);
        CSafeFile file;
        std::string error;
        if (cause.empty() && (!file.Create(path, error) || !file.Write(bytes.data(), bytes.size(), error) ||
                              !file.Commit(error))) {
            // The file's text names the path already.
            if (errorText) {
                *errorText =
                    "Could not write workbook " + PathText(path) + ": " +
                    error.substr(std::min(error.size(), ("Could not write " + PathText(path) + ": ").size()));
            }
            return false;
        }
    } catch (const std::exception& e) {
        cause = e.what();
    } catch (...) {
        cause = "unexpected error";
    }
    if (cause.empty()) {
        return true;
    }
    if (errorText) {
        try {
            *errorText = "Could not write workbook " + PathText(path) + ": " + cause;
        } catch (...) {
        }
    }
    return false;
}
