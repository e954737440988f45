#pragma once

#include "CFileBuffer.h"
#include "CXMLArchive.h"

#include <gtest/gtest.h>

#include <string>

// Documents in memory for the record tests: the text a save produces, and a
// reader positioned at the start tag of a document's first element, as the
// settings documents hand each record to its Load.
template <class Save> std::string SaveToText(Save save)
{
    CFileBuffer buffer;
    buffer.OpenMemoryOutput();
    {
        CXMLArchive ar(buffer, enXMLMode::Write);
        save(ar);
        ar.Flush();
    }
    return buffer.GetMemoryOutput();
}

template <class Load> void LoadFromText(const std::string& text, Load load)
{
    CFileBuffer buffer;
    buffer.OpenMemory(text.data(), text.size());
    CXMLArchive ar(buffer, enXMLMode::Read);
    ASSERT_TRUE(ar.SkipProlog());
    ASSERT_TRUE(ar.Next());
    load(ar);
}

// Like LoadFromText for documents that may be cut off or malformed: calls
// `load` only when the text reaches a first tag.
template <class Load> void LoadDamagedText(const std::string& text, Load load)
{
    CFileBuffer buffer;
    buffer.OpenMemory(text.data(), text.size());
    CXMLArchive ar(buffer, enXMLMode::Read);
    if (ar.SkipProlog() && ar.Next()) {
        load(ar);
    }
}

// Saves `from` and loads the text into `to`; returns the text.
template <class Record> std::string RoundTrip(const Record& from, Record& to)
{
    const std::string text = SaveToText([&](CXMLArchive& ar) { from.Save(ar); });
    LoadFromText(text, [&](CXMLArchive& ar) { to.Load(ar); });
    return text;
}
