// Analyzer and robot records loaded from arbitrary bytes: never crash, never
// allocate what the input cannot hold, and what they hold saves again.
#include "CFileBuffer.h"
#include "CPropAnalyzer.h"
#include "CPropRobot.h"
#include "CXMLArchive.h"

#include <cstddef>
#include <cstdint>

namespace {

template <class TRecord> void LoadAndSave(const uint8_t* data, size_t size)
{
    TRecord record;
    {
        CFileBuffer in;
        in.OpenMemory(data, size);
        CXMLArchive ar(in, enXMLMode::Read);
        if (ar.SkipProlog())
            record.Load(ar);
    }
    CFileBuffer out;
    out.OpenMemoryOutput();
    CXMLArchive ar(out, enXMLMode::Write);
    record.Save(ar);
    ar.Flush();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LoadAndSave<CPropAnalyzer>(data, size);
    LoadAndSave<CPropRobot>(data, size);
    return 0;
}
