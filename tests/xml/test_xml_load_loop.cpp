/*
 * Checks the XML load loop with two small persistent records, CTestWell and CTestRecord, which
 * save through XMLSaveValue and BeginElement and load through XMLLoadElement, whose callback gets
 * each child's name and reads only the names it knows. Each test writes a document with
 * WriteDocument or gives text directly, reads it through MemoryReader, and compares members and
 * GetError. Record members start from values no load would produce, so a member the input never
 * reached is told apart from one that was read. Malformed input must set an error code and end the
 * load, and members after the fault keep their earlier values.
 */
#include "XMLPersist.h"
#include "XmlTestUtil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Small persistent classes shaped like the property records.
struct CTestWell
{
    int id = 0;
    std::string label;

    // The defaulted comparison lets EXPECT_EQ compare whole wells, including inside the vector in
    // CTestRecord.
    bool operator==(const CTestWell&) const = default;

    void Save(CXMLArchive& ar) const
    {
        ar.BeginElement("Well");
        XMLSaveValue(ar, "ID", id);
        XMLSaveValue(ar, "Label", label);
        ar.EndElement();
    }
    // Reads ID and Label from the callback; any other child name falls through unread, and the
    // bool from XMLLoadElement is passed on.
    bool Load(CXMLArchive& ar)
    {
        return XMLLoadElement(ar, "Well", [&](const std::string& name) {
            if (name == "ID")
                ar.ReadValue(id);
            else if (name == "Label")
                ar.ReadValue(label);
        });
    }
};

// The defaults are -1, 9.0, "prev", {1, 2} and one well {4, "D4"}, so a member no load touched
// still shows its starting value.
struct CTestRecord
{
    int count = -1;
    double gain = 9.0;
    std::string name = "prev";
    bool flag = false;
    std::vector<uint64_t> doses{1, 2};
    std::vector<CTestWell> wells{{4, "D4"}};

    bool operator==(const CTestRecord&) const = default;

    void Save(CXMLArchive& ar) const
    {
        ar.BeginElement("PropertyTest");
        XMLSaveValue(ar, "Count", count);
        XMLSaveValue(ar, "Gain", gain);
        XMLSaveValue(ar, "Name", name);
        XMLSaveValue(ar, "Flag", flag);
        XMLSaveValueList(ar, "Doses", "Dose", doses);
        // Wells is written by hand with a Size attribute equal to the element count, the shape
        // XMLLoadList expects.
        ar.BeginElement("Wells").AddAttribute("Size").WriteValue(static_cast<int>(wells.size()));
        for (const CTestWell& well : wells)
            well.Save(ar);
        ar.EndElement();
        ar.EndElement();
    }
    bool Load(CXMLArchive& ar)
    {
        return XMLLoadElement(ar, "PropertyTest", [&](const std::string& child) {
            if (child == "Count") {
                ar.ReadValue(count);
            } else if (child == "Gain") {
                ar.ReadValue(gain);
            } else if (child == "Name") {
                ar.ReadValue(name);
            } else if (child == "Flag") {
                ar.ReadValue(flag);
            } else if (child == "Doses") {
                XMLLoadValueList(ar, doses);
            } else if (child == "Wells") {
                // Wells are gathered in a separate vector and copied over only when XMLLoadList
                // succeeds, so a faulty or truncated Wells list keeps the previous wells whole.
                std::vector<CTestWell> loaded;
                if (XMLLoadList(ar, [&](int) {
                        CTestWell well;
                        well.Load(ar);
                        loaded.push_back(well);
                    }))
                    wells = loaded;
            }
        });
    }
};

TEST(XmlLoadLoop, SavedRecordLoadsBackUnchanged)
{
    CTestRecord saved;
    saved.count = 42;
    saved.gain = -0.1;
    // The name holds every character that needs escaping plus a single 0xB5 byte, so escaping and
    // raw non-ASCII bytes both must survive the round trip.
    saved.name = "Plate <7> & \"A\" \xB5";
    saved.flag = true;
    // UINT64_MAX checks that the full unsigned 64-bit range survives as text.
    saved.doses = {10, 100000, UINT64_MAX};
    saved.wells = {{1, "A1"}, {2, ""}, {96, "H12"}};
    const std::string doc = WriteDocument([&](CXMLArchive& ar) {
        ar.WriteDeclaration("version=\"1.0\"");
        saved.Save(ar);
    });
    // The writer puts the whole document on one line.
    EXPECT_EQ(doc.find('\n'), std::string::npos);

    MemoryReader r(doc);
    // SkipProlog moves past the declaration to the first element.
    ASSERT_TRUE(r.ar.SkipProlog());
    CTestRecord loaded;
    EXPECT_TRUE(loaded.Load(r.ar));
    // gain of -0.1 compares exactly, so the written double must carry enough digits to read back
    // the same value.
    EXPECT_EQ(loaded, saved);
    EXPECT_EQ(r.ar.GetError(), 0);
}

// A record loaded from inside its parent's callback must consume exactly its own element, ending
// at its end tag, so the parent still reaches After.
TEST(XmlLoadLoop, LoadsFromTheParentsLoopAndLeavesSiblingsAlone)
{
    CTestRecord inner;
    inner.count = 3;
    const std::string doc = WriteDocument([&](CXMLArchive& ar) {
        ar.BeginElement("Doc");
        XMLSaveValue(ar, "Before", 1);
        inner.Save(ar);
        XMLSaveValue(ar, "After", 2);
        ar.EndElement();
    });
    MemoryReader r(doc);
    CTestRecord loaded;
    int before = 0, after = 0;
    EXPECT_TRUE(XMLLoadElement(r.ar, "Doc", [&](const std::string& name) {
        if (name == "Before")
            r.ar.ReadValue(before);
        else if (name == "PropertyTest")
            loaded.Load(r.ar);
        else if (name == "After")
            r.ar.ReadValue(after);
    }));
    EXPECT_EQ(loaded, inner);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 2);
}

TEST(XmlLoadLoop, EmptyOwnElementReadsNothingAndKeepsTheSiblings)
{
    // A self-closing own element is a successful load with no children; the parent then goes on to
    // After.
    MemoryReader r("<Doc><PropertyTest/><After>2</After></Doc>");
    CTestRecord loaded;
    int after = 0;
    XMLLoadElement(r.ar, "Doc", [&](const std::string& name) {
        if (name == "PropertyTest")
            EXPECT_TRUE(loaded.Load(r.ar));
        else if (name == "After")
            r.ar.ReadValue(after);
    });
    EXPECT_EQ(loaded, CTestRecord());
    EXPECT_EQ(after, 2);
}

struct LoadCase
{
    const char* what;
    // The loop prepends <PropertyTest>, so each body supplies its own end tag or, in the
    // truncation cases, omits it.
    std::string body; // inside <PropertyTest>...
    int error;
    int count;
    std::string name;
    std::vector<uint64_t> doses;
    std::vector<CTestWell> wells;
};

// Each case starts from the record's previous values: count -1, name "prev",
// doses {1, 2}, wells {4 "D4"}.
TEST(XmlLoadLoop, ReadsWhatItCanAndKeepsTheRest)
{
    const std::vector<CTestWell> prevWells{{4, "D4"}};
    // Traced results: empty Count text keeps -1; a Size of 3 with one Dose keeps {1, 2}; a Size of
    // 1 with two Doses keeps only {3}. In "mismatched end tag", Count is already 5 when </Nam>
    // fails, so name stays "prev". 4294967297 is 2^32 + 1, which must be refused and not cut down
    // to 1.
    const LoadCase cases[] = {
        {"any order, unknown elements skipped",
         "<Name>n</Name><Extra><X>1</X><Y/></Extra><Unknown a='1'/><Count>5</Count></PropertyTest>",
         0,
         5,
         "n",
         {1, 2},
         prevWells},
        {"numeric element with empty text",
         "<Count></Count><Name>n</Name></PropertyTest>",
         0,
         -1,
         "n",
         {1, 2},
         prevWells},
        {"empty list",
         "<Count>5</Count><Doses Size=\"0\"/><Wells Size=\"0\"></Wells><Name>n</Name></PropertyTest>",
         0,
         5,
         "n",
         {},
         {}},
        {"records in a list",
         "<Wells Size=\"2\"><Well><ID>7</ID><Label>B1</Label></Well><Well><Label>C1</Label></Well></Wells>"
         "<Name>n</Name></PropertyTest>",
         0,
         -1,
         "n",
         {1, 2},
         {{7, "B1"}, {0, "C1"}}},
        {"fewer items than the size",
         "<Doses Size=\"3\"><Dose>3</Dose></Doses><Name>n</Name></PropertyTest>",
         0,
         -1,
         "n",
         {1, 2},
         prevWells},
        {"more items than the size",
         "<Doses Size=\"1\"><Dose>3</Dose><Dose>4</Dose></Doses><Name>n</Name></PropertyTest>",
         0,
         -1,
         "n",
         {3},
         prevWells},
        {"container without a size is no list",
         "<Doses><Dose>3</Dose></Doses><Name>n</Name></PropertyTest>",
         0,
         -1,
         "n",
         {1, 2},
         prevWells},
        // Malformed input ends the load; members after the fault keep their values.
        {"mismatched end tag",
         "<Count>5</Count><Name>n</Nam><Doses Size=\"1\"><Dose>3</Dose></Doses></PropertyTest>",
         XMLErrorMismatch,
         5,
         "prev",
         {1, 2},
         prevWells},
        {"input ends inside an element",
         "<Count>5</Count><Name>n</Name><Doses Size=\"1\"><Dose>3",
         XMLErrorTruncated,
         5,
         "n",
         {1, 2},
         prevWells},
        {"input ends inside a list",
         "<Count>5</Count><Doses Size=\"2\"><Dose>3</Dose><Dose>4</Dose>",
         XMLErrorTruncated,
         5,
         "prev",
         {3, 4},
         prevWells},
        {"unterminated comment",
         "<Count>5</Count><!-- <Name>n</Name></PropertyTest>",
         XMLErrorUnterminated,
         5,
         "prev",
         {1, 2},
         prevWells},
        {"negative size",
         "<Count>5</Count><Doses Size=\"-1\"><Dose>3</Dose></Doses><Name>n</Name></PropertyTest>",
         XMLErrorMalformed,
         5,
         "prev",
         {1, 2},
         prevWells},
        {"size beyond int",
         "<Doses Size=\"4294967297\"><Dose>3</Dose></Doses><Name>n</Name></PropertyTest>",
         XMLErrorMalformed,
         -1,
         "prev",
         {1, 2},
         prevWells},
        {"size the document cannot hold",
         "<Count>5</Count><Wells Size=\"2000000000\"><Well/></Wells><Name>n</Name></PropertyTest>",
         XMLErrorMalformed,
         5,
         "prev",
         {1, 2},
         prevWells},
        {"size not a number",
         "<Doses Size=\"two\"><Dose>3</Dose></Doses><Name>n</Name></PropertyTest>",
         XMLErrorMalformed,
         -1,
         "prev",
         {1, 2},
         prevWells},
        {"size on an empty element",
         "<Doses Size=\"2\"/><Name>n</Name></PropertyTest>",
         XMLErrorMalformed,
         -1,
         "prev",
         {1, 2},
         prevWells},
    };
    for (const LoadCase& c : cases) {
        MemoryReader r("<PropertyTest>" + c.body);
        CTestRecord record;
        const bool complete = record.Load(r.ar);
        // Load reports completion exactly when no error was recorded.
        EXPECT_EQ(complete, c.error == 0) << c.what;
        EXPECT_EQ(r.ar.GetError(), c.error) << c.what;
        EXPECT_EQ(record.count, c.count) << c.what;
        EXPECT_EQ(record.name, c.name) << c.what;
        EXPECT_EQ(record.doses, c.doses) << c.what;
        EXPECT_EQ(record.wells, c.wells) << c.what;
        // No body contains Gain, so gain must keep its default of 9.0 in every case.
        EXPECT_EQ(record.gain, 9.0) << c.what;
    }
}

TEST(XmlLoadLoop, SizeIsCheckedAgainstWhatTheInputCanHold)
{
    // 25 items of at least four bytes need 100 bytes after the start tag.
    std::string items;
    for (int i = 0; i < 25; ++i)
        items += "<a/>";
    for (auto [size, ok] : {std::pair{25, true}, std::pair{26, false}}) {
        // Each case stops after the items without an end tag, so only the bytes after the start
        // tag bound the size. The reader is given a buffer size of 16.
        MemoryReader r("<L Size=\"" + std::to_string(size) + "\">" + items, 16);
        // Next moves onto <L>, the element whose Size attribute is read.
        ASSERT_TRUE(r.ar.Next());
        int read = -1;
        EXPECT_EQ(r.ar.ReadListSize(read), ok) << size;
        // On refusal the output stays at -1, and the error becomes XMLErrorMalformed.
        EXPECT_EQ(read, ok ? size : -1) << size;
        EXPECT_EQ(r.ar.GetError(), ok ? 0 : XMLErrorMalformed) << size;
    }
}

} // namespace
