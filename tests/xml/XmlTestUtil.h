#pragma once

#include "CXMLArchive.h"

#include <functional>
#include <string>

// Runs `write` on an archive over memory and returns the document.
inline std::string WriteDocument(const std::function<void(CXMLArchive&)>& write)
{
    CFileBuffer buffer;
    buffer.OpenMemoryOutput();
    {
        CXMLArchive ar(buffer, enXMLMode::Write);
        write(ar);
        ar.Flush();
    }
    return buffer.GetMemoryOutput();
}

// A reader over a document held in memory.
struct MemoryReader
{
    explicit MemoryReader(const std::string& document, size_t bufferSize = CXMLArchive::DefaultBufferSize)
        : text(document),
          ar((buffer.OpenMemory(text.data(), text.size()), buffer), enXMLMode::Read, bufferSize)
    {
    }
    std::string text;
    CFileBuffer buffer;
    CXMLArchive ar;
};
