#pragma once

#include <string_view>

// The byte layout of the three headers of a raw data file (".pvd"): every
// field's key and width in file order. The writer, the reader and the header
// sizes all come from these tables, so the layout is spelled only here.
//
// Each field is one fixed-width text field (see CRawDataField). Offsets are
// relative to the start of their header.
class CRawDataLayout
{
public:
    struct CField
    {
        std::string_view Key; // empty for the file identifier, whose text is its key
        int Width;
    };

private:
    // The width of the fields before `end`. Defined before its first use, which
    // the header sizes below need in constant expressions.
    template <int N> static constexpr int Sum(const CField (&fields)[N], int end)
    {
        int offset = 0;
        for (int i = 0; i < end && i < N; ++i)
            offset += fields[i].Width;
        return offset;
    }

public:
    // ---- File header, at offset 0 ----
    enum enFileField : int {
        FileIdentifier,
        FileFPosFirstRecordingHdr,
        FileType,
        FileProgramVersion,
        FileVersion,
        FileGuid,
        FilePlateID,
        FileCompoundID,
        FileCompoundName,
        FilePreQC,
        FileCompoundTest,
        FilePostQC,
        FileCheckSum,
        FileReserved,
        FileFieldCount
    };
    static constexpr CField FileHdr[FileFieldCount] = {
        {"", 50},
        {"FPosFirstRecordingHdr", 50},
        {"FileType", 50},
        {"ProgramVersion", 50},
        {"FileVersion", 30},
        {"Guid", 50},
        {"PlateID", 30},
        {"CompoundID", 30},
        {"CompoundName", 200},
        {"PreQC", 100},
        {"CompoundTest", 150},
        {"PostQC", 100},
        {"CheckSum", 100},
        {"Reserved", 200},
    };

    // ---- Recording header, one per recording ----
    enum enRecordingField : int {
        RecTaskName,
        RecRecording,
        RecDose,
        RecFPosRecordingData,
        RecFPosRecordingTrailer,
        RecFPosNextRecordingHdr,
        RecRecordingStartTime, // only when the file's "FileVersion" is 2 or more
        RecRecordingTime,
        RecNumberOfWells,
        RecWellIDs,
        RecWellTicks,
        RecWellUnitsPerADs,
        RecWellADZeros,
        RecNumberOfAuxCh,
        RecAuxIDs,
        RecAuxTicks,
        RecAuxUnitsPerADs,
        RecAuxADZeros,
        RecFieldCount
    };
    static constexpr CField RecordingHdr[RecFieldCount] = {
        {"TaskName", 50},
        {"Recording", 50},
        {"Dose", 50},
        {"FPosRecordingData", 50},
        {"FPosRecordingTrailer", 50},
        {"FPosNextRecordingHdr", 50},
        {"RecordingStartTime", 50},
        {"RecordingTime", 50},
        {"NumberOfWells", 30},
        {"WellIDs", 200},
        {"Ticks", 200},
        {"UnitsPerADs", 400},
        {"ADZeros", 200},
        {"NumberOfAuxCh", 30},
        {"AuxIDs", 200},
        {"Ticks", 200},
        {"UnitsPerADs", 400},
        {"ADZeros", 200},
    };

    // ---- Segment header, before the samples of each segment ----
    enum enSegmentField : int {
        SegType,
        SegID,
        SegFPosNextSegmentHdr,
        SegTimeFrom,
        SegTimeTo,
        SegSize,
        SegFieldCount
    };
    static constexpr CField SegmentHdr[SegFieldCount] = {
        {"Type", 50}, {"ID", 50}, {"FPosNextSegmentHdr", 50}, {"TimeFrom", 50}, {"TimeTo", 50}, {"Size", 50},
    };

    // Whether a recording header of a file of that "FileVersion" holds the field.
    static constexpr bool Holds(enRecordingField field, int fileVersion)
    {
        return field != RecRecordingStartTime || fileVersion >= 2;
    }

    static constexpr int FileOffset(enFileField field) { return Sum(FileHdr, field); }
    static constexpr int SegmentOffset(enSegmentField field) { return Sum(SegmentHdr, field); }
    static constexpr int RecordingOffset(enRecordingField field, int fileVersion)
    {
        int offset = 0;
        for (int i = 0; i < field; ++i)
            if (Holds(static_cast<enRecordingField>(i), fileVersion))
                offset += RecordingHdr[i].Width;
        return offset;
    }

    static constexpr int FileHdrSize() { return FileOffset(FileFieldCount); }
    static constexpr int SegmentHdrSize() { return SegmentOffset(SegFieldCount); }
    static constexpr int RecordingHdrSize(int fileVersion)
    {
        return RecordingOffset(RecFieldCount, fileVersion);
    }
};

// Files written before stay readable only while these hold.
static_assert(CRawDataLayout::FileHdrSize() == 1190);
static_assert(CRawDataLayout::RecordingHdrSize(2) == 2460);
static_assert(CRawDataLayout::RecordingHdrSize(1) == 2410);
static_assert(CRawDataLayout::SegmentHdrSize() == 300);
static_assert(CRawDataLayout::RecordingOffset(CRawDataLayout::RecFPosRecordingData, 2) == 150);
static_assert(CRawDataLayout::RecordingOffset(CRawDataLayout::RecFPosNextRecordingHdr, 2) == 250);
static_assert(CRawDataLayout::SegmentOffset(CRawDataLayout::SegFPosNextSegmentHdr) == 100);
