/*
 * Checks what CXMLArchive writes: the exact text of nested elements, attributes and declarations,
 * escaping, integer, bool and double formatting, and how misplaced calls are absorbed. Most tests
 * capture output in memory through WriteDocument. The rest drive a CFileBuffer directly to check
 * the destructor's flush, write errors on a closed stream and on /dev/full, a file written and
 * read back, and a long descriptor write compared byte for byte. An open failure must fill the
 * caller's error text.
 */
#include "CodePage.h"
#include "XmlTestUtil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

TEST(XmlWriter, WritesANestedDocumentOnOneLine)
{
    const std::string doc = WriteDocument([](CXMLArchive& ar) {
        // The declaration text is wrapped as "<?xml " ... " ?>", with a blank before the closing
        // ?>.
        ar.WriteDeclaration("version=\"1.0\"");
        ar.BeginElement("PvResults").AddAttribute("Version").WriteValue(3);
        ar.BeginElement("Notebook");
        ar.BeginElement("Comment")
            .WriteValue(std::string("a<b & \"c\" 'd' 5\xB5V \xB1 1\xE4\t"))
            .EndElement();
        // An element given no content at all is written self-closing, as <Empty/>; writing even an
        // empty string, as for Blank, forces a start and an end tag.
        ar.BeginElement("Empty").EndElement();
        ar.BeginElement("Blank").WriteValue("").EndElement();
        ar.EndElement();
        ar.BeginElement("Doses").AddAttribute("Size").WriteValue(2).AddAttribute("Unit").WriteValue("\xB5M>");
        ar.BeginElement("Dose").WriteValue(10u).EndElement();
        ar.BeginElement("Dose").WriteValue(-2.5).EndElement();
        ar.EndElement();
        ar.BeginElement("List").AddAttribute("Size").WriteValue(0).EndElement();
        ar.EndElement();
    });
    // Text and attribute values escape <, >, & and ", keep the apostrophe and the tab, and turn
    // the high bytes used here into decimal references such as &#181;; no whitespace goes between
    // tags.
    EXPECT_EQ(doc, "<?xml version=\"1.0\" ?>"
                   "<PvResults Version=\"3\">"
                   "<Notebook>"
                   "<Comment>a&lt;b &amp; &quot;c&quot; 'd' 5&#181;V &#177; 1&#228;\t</Comment>"
                   "<Empty/>"
                   "<Blank></Blank>"
                   "</Notebook>"
                   "<Doses Size=\"2\" Unit=\"&#181;M&gt;\"><Dose>10</Dose><Dose>-2.5</Dose></Doses>"
                   "<List Size=\"0\"/>"
                   "</PvResults>");
}

// Texts are scanned for characters to escape several bytes at a time: each
// such character is found at every position of a longer text.
TEST(XmlWriter, EscapesACharacterAtAnyPositionOfALongText)
{
    const std::pair<char, std::string> cases[] = {{'<', "&lt;"},   {'>', "&gt;"},      {'&', "&amp;"},
                                                  {'"', "&quot;"}, {'\xB5', "&#181;"}, {'\x80', "&#128;"}};
    for (const auto& [c, escaped] : cases) {
        // Nineteen positions put the character first, last and at every place between.
        for (size_t at = 0; at < 19; ++at) {
            std::string text(19, '7');
            text[at] = c;
            const std::string doc =
                WriteDocument([&](CXMLArchive& ar) { ar.BeginElement("T").WriteValue(text).EndElement(); });
            std::string expected = text.substr(0, at) + escaped + text.substr(at + 1);
            EXPECT_EQ(doc, "<T>" + expected + "</T>") << "character " << int(c) << " at " << at;
        }
    }
    // Bytes next to the escaped ones in value (';' '=' '?' '%' '\'') stay as they are.
    const std::string plain = "-3.88973e-06;=?%'!#$()*+,./:@[]^_`{|}~";
    EXPECT_EQ(WriteDocument([&](CXMLArchive& ar) { ar.BeginElement("T").WriteValue(plain).EndElement(); }),
              "<T>" + plain + "</T>");
}

TEST(XmlWriter, WritesEveryValueKind)
{
    const std::string doc = WriteDocument([](CXMLArchive& ar) {
        ar.BeginElement("V");
        ar.BeginElement("s").WriteValue(static_cast<short>(SHRT_MIN)).EndElement();
        ar.BeginElement("i").WriteValue(INT_MIN).EndElement();
        ar.BeginElement("uc").WriteValue(static_cast<unsigned char>(255)).EndElement();
        ar.BeginElement("us").WriteValue(static_cast<unsigned short>(65535)).EndElement();
        ar.BeginElement("ui").WriteValue(UINT_MAX).EndElement();
        ar.BeginElement("ul").WriteValue(4000000000ul).EndElement();
        ar.BeginElement("t").WriteValue(true).EndElement();
        ar.BeginElement("f").WriteValue(false).EndElement();
        ar.BeginElement("i64").WriteValue(INT64_MIN).EndElement();
        ar.BeginElement("u64").WriteValue(UINT64_MAX).EndElement();
        ar.EndElement();
    });
    // Each value is written in full decimal, and bools as 1 and 0.
    EXPECT_EQ(doc, "<V><s>-32768</s><i>-2147483648</i><uc>255</uc><us>65535</us><ui>4294967295</ui>"
                   "<ul>4000000000</ul><t>1</t><f>0</f><i64>-9223372036854775808</i64>"
                   "<u64>18446744073709551615</u64></V>");
}

struct DoubleText
{
    double value;
    const char* text;
};

// Expected texts from Python's "%.38g" % value.
TEST(XmlWriter, FormatsDoublesInGeneralNotationWith38Digits)
{
    // %.38g drops trailing zeros, so -2.5 and 100 stay short, and uses exponent form when the
    // decimal exponent is below -4 or at least 38: 1e38 (9.99...e37) is written plainly and 1e39
    // with e+38, 0.0001 plainly and 0.00001 with e-05.
    const DoubleText cases[] = {
        {0.1, "0.10000000000000000555111512312578270212"},
        {1e37, "9999999999999999538762658202121142272"},
        {1e38, "99999999999999997748809823456034029568"},
        {1e39, "9.9999999999999993970916637160317858611e+38"},
        {0.0001, "0.00010000000000000000479217360238592959831"},
        {0.00001, "1.0000000000000000818030539140313095459e-05"},
        {-2.5, "-2.5"},
        {0.0, "0"},
        {100.0, "100"},
        {1.0 / 3.0, "0.33333333333333331482961625624739099294"},
        {5e-324, "4.9406564584124654417656879286822137237e-324"},
        {DBL_MAX, "1.797693134862315708145274237317043568e+308"},
        {123456.789, "123456.78900000000430736690759658813477"},
        {static_cast<double>(0.1f), "0.100000001490116119384765625"},
    };
    for (const DoubleText& c : cases) {
        const std::string doc =
            WriteDocument([&](CXMLArchive& ar) { ar.BeginElement("d").WriteValue(c.value).EndElement(); });
        EXPECT_EQ(doc, std::string("<d>") + c.text + "</d>");
    }
    // A float gets the same text as its exact double value in the last case above.
    const std::string doc =
        WriteDocument([](CXMLArchive& ar) { ar.BeginElement("f").WriteValue(0.1f).EndElement(); });
    EXPECT_EQ(doc, "<f>0.100000001490116119384765625</f>");
}

TEST(XmlWriter, MisplacedCallsStillGiveAWellFormedDocument)
{
    const std::string doc = WriteDocument([](CXMLArchive& ar) {
        ar.WriteValue(1);                       // no element open: nothing to hold the value
        ar.EndElement();                        // nothing to close
        ar.BeginElement("a").AddAttribute("x"); // attribute without value
        ar.BeginElement("b").WriteValue(1).AddAttribute("late").WriteValue(2).EndElement();
        ar.EndElement();
        ar.EndElement();
    });
    // The value written with no element open is dropped and the extra EndElement calls do nothing.
    // The attribute without a value is written empty, and the late attribute is lost while its
    // value 2 joins the text after 1.
    EXPECT_EQ(doc, "<a x=\"\"><b>12</b></a>");
}

TEST(XmlWriter, LongDocumentsPassThroughTheBufferIntact)
{
    std::string expected;
    // The expected text is built in step with the 3000 writes and compared whole.
    const std::string doc = WriteDocument([&](CXMLArchive& ar) {
        ar.BeginElement("r");
        expected = "<r>";
        for (int i = 0; i < 3000; ++i) {
            ar.BeginElement("v").WriteValue(i).EndElement();
            expected += "<v>" + std::to_string(i) + "</v>";
        }
        ar.EndElement();
        expected += "</r>";
    });
    EXPECT_EQ(doc, expected);
}

TEST(XmlWriter, DestructorFlushesWhatIsLeft)
{
    CFileBuffer buffer;
    buffer.OpenMemoryOutput();
    {
        // No Flush is called: the archive's destructor at the end of this scope must write the
        // pending "<a/>".
        CXMLArchive ar(buffer, enXMLMode::Write);
        ar.BeginElement("a").EndElement();
    }
    EXPECT_EQ(buffer.GetMemoryOutput(), "<a/>");
}

TEST(XmlWriter, ReportsAStreamThatTakesNoBytes)
{
    CFileBuffer closed; // never opened: every write fails
    CXMLArchive ar(closed, enXMLMode::Write);
    // Flush forces the write, so the failure shows in GetError at once.
    ar.BeginElement("a").EndElement().Flush();
    EXPECT_EQ(ar.GetError(), XMLErrorWrite);
}

// The file buffers a quarter of a megabyte: a larger document meets the full
// disk while it is written, a small one when the file is closed. Either way
// Close() reports it, which is what the document writers check.
TEST(XmlWriter, FullDiskShowsWhenTheFileIsClosed)
{
    for (const int elements : {100000, 10}) {
        SCOPED_TRACE(elements);
        CFileBuffer file;
        char error[100] = "";
        if (!file.Open("/dev/full", "wb", error))
            GTEST_SKIP() << "/dev/full: " << error;
        {
            CXMLArchive ar(file, enXMLMode::Write);
            for (int i = 0; i < elements; ++i)
                ar.BeginElement("v").WriteValue(i).EndElement();
            ar.Flush();
            EXPECT_EQ(ar.GetError(), elements > 1000 ? XMLErrorWrite : 0);
        }
        // Close reports the full disk in both cases, even when the archive saw no error.
        EXPECT_FALSE(file.Close());
    }
}

TEST(XmlFile, WritesAndReadsAFile)
{
    const char* tmp = std::getenv("CORVANE_TEST_TMP");
    // The directory comes from CORVANE_TEST_TMP, falling back to /tmp, and is created through the
    // shell if missing.
    std::string dir = tmp != nullptr ? tmp : "/tmp";
    std::string mkdir = "mkdir -p '" + dir + "'";
    ASSERT_EQ(std::system(mkdir.c_str()), 0);
    const std::string path = dir + "/xml_file_test.pvr";

    CFileBuffer out;
    char error[100] = "";
    ASSERT_TRUE(out.Open(path, "wb", error)) << error;
    {
        CXMLArchive ar(out, enXMLMode::Write);
        ar.WriteDeclaration("version=\"1.0\"");
        ar.BeginElement("Root")
            .BeginElement("Name")
            .WriteValue("Plate \xB5")
            .EndElement()
            .EndElement()
            .Flush();
        EXPECT_EQ(ar.GetError(), 0);
    }
    EXPECT_TRUE(out.Close());

    CFileBuffer in;
    ASSERT_TRUE(in.Open(path, "r", error)) << error;
    // 60 bytes: the 22-byte declaration, <Root> and <Name> (6 each), "Plate &#181;" (12, with the
    // byte 0xB5 written as a six-character reference) and the two end tags (7 each).
    EXPECT_EQ(in.GetRemaining(), 60u);
    CXMLArchive ar(in, enXMLMode::Read);
    // SkipProlog passes over the declaration before the first Next.
    ASSERT_TRUE(ar.SkipProlog());
    ASSERT_TRUE(ar.Next());
    EXPECT_EQ(ar.GetName(), "Root");
    ASSERT_TRUE(ar.Next());
    std::string name;
    EXPECT_TRUE(ar.ReadValue(name));
    EXPECT_EQ(name, "Plate \xB5");
    // The end tag of Name was read together with it, so the next step is the end tag of Root.
    ASSERT_TRUE(ar.Next());
    EXPECT_TRUE(ar.IsEndTag());
    // Next returns false at the end of input with error 0, which is how a clean end differs from a
    // failure.
    EXPECT_FALSE(ar.Next());
    EXPECT_EQ(ar.GetError(), 0);
    std::remove(path.c_str());
}

// A document written through a descriptor (the safe-save path) asks the disk
// to start on every few megabytes on the way; the bytes must come out as
// written, across those points and in pieces of any size.
TEST(XmlFile, ADescriptorStreamKeepsEveryByteAcrossItsWriteBackPoints)
{
    const char* tmp = std::getenv("CORVANE_TEST_TMP");
    const std::string dir = tmp != nullptr ? tmp : "/tmp";
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    const std::string path = dir + "/file_buffer_descriptor_test.bin";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);

    std::string expected;
    uint32_t state = 12345;
    CFileBuffer out;
    // The test keeps ownership of fd: the later ::close expects 0, so the buffer's Close must
    // leave the descriptor open.
    ASSERT_TRUE(out.OpenDescriptor(fd, path));
    // Piece sizes follow piece * 7 % 300001 + 1 from 1: 1, 8, 57, 400, 2801, ..., so writes of
    // many sizes up to 300001 bytes go in until the total passes 9 MiB plus 17 bytes.
    for (size_t piece = 1; expected.size() < 9u * 1024 * 1024 + 17; piece = piece * 7 % 300001 + 1) {
        std::string chunk(piece, '\0');
        for (char& c : chunk)
            c = static_cast<char>((state = state * 1664525u + 1013904223u) >> 24);
        ASSERT_TRUE(out.Write(chunk.data(), chunk.size()));
        expected += chunk;
    }
    EXPECT_TRUE(out.Close());
    EXPECT_EQ(::fsync(fd), 0);
    EXPECT_EQ(::close(fd), 0);

    std::FILE* in = std::fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    // One byte more than expected is asked for, so a longer file shows as a larger size.
    std::string actual(expected.size() + 1, '\0');
    actual.resize(std::fread(actual.data(), 1, actual.size(), in));
    std::fclose(in);
    std::remove(path.c_str());
    EXPECT_EQ(actual.size(), expected.size());
    EXPECT_TRUE(actual == expected);
}

TEST(XmlFile, OpenFailureGivesTheSystemText)
{
    CFileBuffer file;
    // error starts as "unchanged" so the check proves that Open wrote the system text into it.
    char error[100] = "unchanged";
    EXPECT_FALSE(file.Open("/nonexistent-dir-corvane/x.pvr", "r", error));
    EXPECT_EQ(std::string(error), SystemErrorText(ENOENT)); // in the language of the locale
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(file.Close());
}

} // namespace
