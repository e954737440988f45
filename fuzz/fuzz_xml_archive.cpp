// libFuzzer target: the XML reader over arbitrary bytes held in memory.
// The first byte picks the I/O buffer size so that look-aheads also cross
// refills of small buffers; the rest is the document.
#include "XMLPersist.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t bufferSize = data[0] % 2 == 0 ? 16 + data[0] : CXMLArchive::DefaultBufferSize;
    ++data;
    --size;

    // Every step read as every kind.
    {
        CFileBuffer buffer;
        buffer.OpenMemory(data, size);
        CXMLArchive ar(buffer, enXMLMode::Read, bufferSize);
        ar.SkipProlog();
        while (ar.Next()) {
            std::string s;
            int i = 0;
            unsigned char uc = 0;
            int64_t i64 = 0;
            uint64_t u64 = 0;
            double d = 0;
            float f = 0;
            bool b = false;
            ar.ReadValue(s);
            ar.ReadValue(i);
            ar.ReadValue(uc);
            ar.ReadValue(i64);
            ar.ReadValue(u64);
            ar.ReadValue(d);
            ar.ReadValue(f);
            ar.ReadValue(b);
            ar.ReadAttribute("a", s);
            ar.ReadAttribute("Size", i);
            ar.GetName();
            ar.IsEndTag();
            int count = 0;
            if (ar.ReadListSize(count) && static_cast<size_t>(count) > size)
                __builtin_trap(); // a size the input cannot hold got through
        }
        if (ar.GetError() == 0 && ar.GetDepth() != 0)
            __builtin_trap(); // input ended with open elements but no error
    }

    // The load loop of a record with lists of values and of records.
    {
        CFileBuffer buffer;
        buffer.OpenMemory(data, size);
        CXMLArchive ar(buffer, enXMLMode::Read, bufferSize);
        int count = 0;
        std::string name;
        std::vector<double> values;
        std::vector<int> ids;
        XMLLoadElement(ar, "PropertyTest", [&](const std::string& child) {
            if (child == "Count")
                ar.ReadValue(count);
            else if (child == "Name")
                ar.ReadValue(name);
            else if (child == "Values")
                XMLLoadValueList(ar, values);
            else if (child == "Wells")
                XMLLoadList(ar, [&](int) {
                    int id = 0;
                    XMLLoadElement(ar, "Well", [&](const std::string& n) {
                        if (n == "ID")
                            ar.ReadValue(id);
                    });
                    ids.push_back(id);
                });
        });
    }
    return 0;
}
