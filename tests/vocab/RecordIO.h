#pragma once

#include "CFileBuffer.h"
#include "CXMLArchive.h"

#include <string>

// Writes one record into a memory document and returns its text.
template <class TRecord> std::string SaveToText(const TRecord& record)
{
    CFileBuffer buffer;
    buffer.OpenMemoryOutput();
    {
        CXMLArchive ar(buffer, enXMLMode::Write);
        record.Save(ar);
        ar.Flush();
    }
    return buffer.GetMemoryOutput();
}

// Loads a record from document text that starts with its element. Returns
// the name of the tag after the record ("" at the end of the input), so a
// test sees that the load stopped at the record's own end tag.
template <class TRecord> std::string LoadFromText(const std::string& text, TRecord& record)
{
    CFileBuffer buffer;
    buffer.OpenMemory(text.data(), text.size());
    CXMLArchive ar(buffer, enXMLMode::Read);
    if (ar.SkipProlog() && ar.Next())
        record.Load(ar);
    return ar.Next() ? ar.GetName() : std::string();
}
