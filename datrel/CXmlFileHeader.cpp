/*
 * Writes and reads the file header as one XML element with a child element per field, through
 * CXMLArchive. Save writes the children in a fixed order. Load matches children by name instead,
 * so their order does not matter and unknown children are skipped.
 */
#include "CXmlFileHeader.h"

void CXmlFileHeader::Save(CXMLArchive& ar) const
{
    // Each child is opened, given its value and closed before the next, so the "Header" element
    // ends up with exactly ten children.
    ar.BeginElement("Header");
    ar.BeginElement("HeaderID").WriteValue(HeaderID).EndElement();
    ar.BeginElement("CompoundName").WriteValue(CompoundName).EndElement();
    ar.BeginElement("TessaplexMode").WriteValue(TessaplexMode).EndElement();
    ar.BeginElement("FileType").WriteValue(FileType).EndElement();
    ar.BeginElement("ProgramVersion").WriteValue(ProgramVersion).EndElement();
    ar.BeginElement("FileVersion").WriteValue(FileVersion).EndElement();
    ar.BeginElement("RecordingDate").WriteValue(RecordingDate).EndElement();
    ar.BeginElement("RecordingDateString").WriteValue(RecordingDateString).EndElement();
    ar.BeginElement("FileName").WriteValue(FileName).EndElement();
    ar.BeginElement("Guid").WriteValue(Guid).EndElement();
    ar.EndElement();
}

void CXmlFileHeader::Load(CXMLArchive& ar)
{
    // The loop also stops when the archive has no more nodes, leaving the members read so far
    // without reporting that the end tag was missing.
    while (ar.Next()) {
        const std::string& name = ar.GetName();
        // End tags of the child elements are skipped. Only the "Header" end tag ends the loop, and
        // it is consumed.
        if (ar.IsEndTag()) {
            if (name == "Header")
                break;
            continue;
        }
        if (name == "HeaderID")
            ar.ReadValue(HeaderID);
        else if (name == "CompoundName")
            ar.ReadValue(CompoundName);
        else if (name == "TessaplexMode")
            ar.ReadValue(TessaplexMode);
        else if (name == "FileType")
            ar.ReadValue(FileType);
        else if (name == "ProgramVersion")
            ar.ReadValue(ProgramVersion);
        else if (name == "FileVersion")
            ar.ReadValue(FileVersion);
        else if (name == "RecordingDate")
            ar.ReadValue(RecordingDate);
        else if (name == "RecordingDateString")
            ar.ReadValue(RecordingDateString);
        else if (name == "FileName")
            ar.ReadValue(FileName);
        else if (name == "Guid")
            ar.ReadValue(Guid);
    }
}
