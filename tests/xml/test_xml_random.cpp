// Seeded random input for the reader: arbitrary bytes, mutations of a valid
// document, and random documents from the writer that must read back exactly.
// Run under AddressSanitizer this shows that the reader stays inside its
// buffers; the fuzz target in fuzz/ explores further.
#include "XMLPersist.h"
#include "XmlTestUtil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Fragments of markup, entity starts, the Size attribute name and number pieces such as -1 and
// e+38, so random input often looks close to XML.
const char* const Pieces[] = {"<",  ">",  "/>", "</", "<!--", "-->", "<![CDATA[", "]]>", "<?",   "?>",
                              "<!", "\"", "'",  "=",  " ",    "&",   "&#",        ";",   "&lt;", "Size",
                              "a",  "b",  "1",  "-1", "9",    ".",   "\xE4",      "\t",  "\0",   "e+38"};

// Up to 80 parts; about one in four is a raw random byte, the rest are pieces from Pieces.
std::string RandomBytes(std::mt19937& rng)
{
    std::string text;
    const int count = std::uniform_int_distribution<int>(0, 80)(rng);
    for (int i = 0; i < count; ++i) {
        if (rng() % 4 == 0)
            text += static_cast<char>(rng() & 0xFF);
        else
            text += std::string(Pieces[rng() % std::size(Pieces)]).c_str();
    }
    return text;
}

// The same shapes as the load-loop record, plus a Version attribute on the root, serve as the seed
// for mutation.
std::string ValidDocument()
{
    return WriteDocument([](CXMLArchive& ar) {
        ar.WriteDeclaration("version=\"1.0\"");
        ar.BeginElement("PropertyTest").AddAttribute("Version").WriteValue(2);
        XMLSaveValue(ar, "Count", 12);
        XMLSaveValue(ar, "Gain", 0.125);
        XMLSaveValue(ar, "Name", "A<&>\"\xB5");
        XMLSaveValueList(ar, "Doses", "Dose", std::vector<uint64_t>{1, 10, 100});
        ar.BeginElement("Wells").AddAttribute("Size").WriteValue(2);
        for (int id : {1, 2}) {
            ar.BeginElement("Well");
            XMLSaveValue(ar, "ID", id);
            XMLSaveValue(ar, "Label", "W" + std::to_string(id));
            ar.EndElement();
        }
        ar.EndElement();
        ar.EndElement();
    });
}

// Applies one to four edits: overwrite one byte, insert a piece, erase one to eight bytes, copy up
// to 19 bytes from elsewhere, or cut the rest off. The loop stops once doc is empty, since rng() %
// doc.size() would then divide by zero.
std::string Mutate(std::string doc, std::mt19937& rng)
{
    const int edits = std::uniform_int_distribution<int>(1, 4)(rng);
    for (int e = 0; e < edits && !doc.empty(); ++e) {
        const size_t pos = rng() % doc.size();
        switch (rng() % 5) {
        case 0:
            doc[pos] = static_cast<char>(rng() & 0xFF);
            break;
        case 1:
            doc.insert(pos, Pieces[rng() % std::size(Pieces)]);
            break;
        case 2:
            doc.erase(pos, rng() % 8 + 1);
            break;
        case 3:
            doc.insert(pos, doc.substr(rng() % doc.size(), rng() % 20));
            break;
        default:
            doc.resize(pos);
        }
    }
    return doc;
}

// Walks the whole input, reading every step as every kind.
void Walk(const std::string& input, size_t bufferSize)
{
    MemoryReader r(input, bufferSize);
    r.ar.SkipProlog();
    size_t steps = 0;
    while (r.ar.Next()) {
        ++steps;
        // Every step must consume input, so more steps than bytes means the reader stopped making
        // progress.
        ASSERT_LE(steps, input.size()) << "more steps than bytes";
        ASSERT_FALSE(r.ar.GetName().empty());
        std::string s;
        int i = 0;
        unsigned char uc = 0;
        uint64_t u64 = 0;
        double d = 0;
        float f = 0;
        bool b = false;
        // Reading text must succeed on any element; the typed reads may fail, and only their
        // staying inside the buffer matters.
        EXPECT_TRUE(r.ar.ReadValue(s));
        r.ar.ReadValue(i);
        r.ar.ReadValue(uc);
        r.ar.ReadValue(u64);
        r.ar.ReadValue(d);
        r.ar.ReadValue(f);
        r.ar.ReadValue(b);
        r.ar.ReadAttribute("a", s);
        r.ar.ReadAttribute("Size", i);
        int size = 0;
        if (r.ar.ReadListSize(size)) {
            // An accepted list size can never exceed the input's length.
            ASSERT_LE(static_cast<size_t>(size), input.size());
        }
    }
    const int error = r.ar.GetError();
    // Any error must be one of the reader's known codes.
    EXPECT_TRUE(error == 0 || error == XMLErrorMalformed || error == XMLErrorTruncated ||
                error == XMLErrorMismatch || error == XMLErrorUnterminated)
        << error;
    if (error == 0) {
        // A clean end with elements still open would mean truncated input went unreported.
        EXPECT_EQ(r.ar.GetDepth(), 0u) << "input ended with open elements but no error";
    }
    // Once finished, further calls to Next must keep returning false.
    EXPECT_FALSE(r.ar.Next());
}

// The load loop of a record over the same input must end.
void Load(const std::string& input)
{
    // The same record-shaped load with a 16-byte buffer must end, and the bounds below hold the
    // list sizes to the input length.
    MemoryReader r(input, 16);
    int count = 0;
    std::string name;
    std::vector<uint64_t> doses;
    std::vector<int> ids;
    XMLLoadElement(r.ar, "PropertyTest", [&](const std::string& child) {
        if (child == "Count")
            r.ar.ReadValue(count);
        else if (child == "Name")
            r.ar.ReadValue(name);
        else if (child == "Doses")
            XMLLoadValueList(r.ar, doses);
        else if (child == "Wells")
            XMLLoadList(r.ar, [&](int) {
                int id = 0;
                XMLLoadElement(r.ar, "Well", [&](const std::string& n) {
                    if (n == "ID")
                        r.ar.ReadValue(id);
                });
                ids.push_back(id);
            });
    });
    EXPECT_LE(doses.size(), input.size());
    EXPECT_LE(ids.size(), input.size());
}

TEST(XmlRandomInput, ArbitraryBytesNeverBreakTheReader)
{
    // A fixed seed makes any failing iteration reproducible from its number.
    std::mt19937 rng(20260315);
    for (int iteration = 0; iteration < 2000; ++iteration) {
        const std::string input = RandomBytes(rng);
        SCOPED_TRACE(testing::Message() << "iteration " << iteration);
        // Half the runs use a 16-byte buffer, so elements and tokens often span buffer refills.
        Walk(input, rng() % 2 ? 16 : CXMLArchive::DefaultBufferSize);
        Load(input);
    }
}

TEST(XmlRandomInput, MutatedDocumentsNeverBreakTheReader)
{
    const std::string valid = ValidDocument();
    // The unmutated document is walked once with a small buffer, and then it must read with no
    // error before mutations of it count as tests.
    Walk(valid, 16);
    {
        MemoryReader r(valid);
        r.ar.SkipProlog();
        while (r.ar.Next()) {
        }
        ASSERT_EQ(r.ar.GetError(), 0) << "the unmutated document must read cleanly";
    }
    std::mt19937 rng(4711);
    for (int iteration = 0; iteration < 3000; ++iteration) {
        const std::string input = Mutate(valid, rng);
        SCOPED_TRACE(testing::Message() << "iteration " << iteration);
        // Buffer sizes from 16 to 79 move refill boundaries to different places within the
        // document.
        Walk(input, 16 + rng() % 64);
        Load(input);
    }
}

// A random element tree: either text, or children, or nothing.
struct Node
{
    std::string name;
    // The value written is always "v" plus random text, so a present attribute is never empty.
    std::string attribute; // value of attribute "a"; empty = none
    bool hasText = false;
    std::string text;
    std::vector<Node> children;
};

// Up to 11 characters; about one in four comes from the markup characters <>&"'; and space, the
// rest are arbitrary bytes.
std::string RandomText(std::mt19937& rng)
{
    std::string text;
    const int length = static_cast<int>(rng() % 12);
    for (int i = 0; i < length; ++i)
        text += static_cast<char>(rng() % 4 == 0 ? "<>&\"'; "[rng() % 7] : static_cast<char>(rng() & 0xFF));
    // Leading blanks of element text are not kept.
    while (!text.empty() && static_cast<unsigned char>(text[0]) <= ' ')
        text.erase(0, 1);
    return text;
}

// Below depth 4 a node is a leaf, a parent of one to four children, or an empty element; from
// depth 5 on it is always a leaf. A leaf has text three times in four, and the names include dots,
// a colon and a dash.
Node RandomNode(std::mt19937& rng, int depth)
{
    static const char* const names[] = {"a", "Size", "Well", "x.y", "n-1", "p_q", "ns:e", "e9"};
    Node node;
    node.name = names[rng() % std::size(names)];
    if (rng() % 3 == 0)
        node.attribute = "v" + RandomText(rng);
    const unsigned kind = rng() % 3;
    if (kind == 0 || depth > 4) {
        node.hasText = rng() % 4 != 0;
        if (node.hasText)
            node.text = RandomText(rng);
    } else if (kind == 1) {
        const int count = static_cast<int>(rng() % 4) + 1;
        for (int i = 0; i < count; ++i)
            node.children.push_back(RandomNode(rng, depth + 1));
    }
    return node;
}

void WriteNode(CXMLArchive& ar, const Node& node)
{
    ar.BeginElement(node.name);
    if (!node.attribute.empty())
        ar.AddAttribute("a").WriteValue(node.attribute);
    if (node.hasText)
        ar.WriteValue(node.text);
    for (const Node& child : node.children)
        WriteNode(ar, child);
    ar.EndElement();
}

// Checks that one node, and its subtree, appears as the next step, with name, attribute and text.
// A node with text that is empty must still not report an empty element.
void ExpectNode(CXMLArchive& ar, const Node& node)
{
    ASSERT_TRUE(ar.Next()) << "error " << ar.GetError();
    EXPECT_EQ(ar.GetName(), node.name);
    EXPECT_FALSE(ar.IsEndTag());
    EXPECT_EQ(ar.IsEmptyElement(), !node.hasText && node.children.empty());
    std::string value;
    // When the attribute is missing, the read must leave value empty for the comparison after it.
    EXPECT_EQ(ar.ReadAttribute("a", value), !node.attribute.empty());
    EXPECT_EQ(value, node.attribute);
    // Nodes without text, including parents, must read back as empty text.
    EXPECT_TRUE(ar.ReadValue(value));
    EXPECT_EQ(value, node.text);
    if (node.children.empty())
        return;
    for (const Node& child : node.children)
        ExpectNode(ar, child);
    // After the last child the reader must stop at this node's own end tag.
    ASSERT_TRUE(ar.Next());
    EXPECT_TRUE(ar.IsEndTag());
    EXPECT_EQ(ar.GetName(), node.name);
}

TEST(XmlRandomInput, WrittenDocumentsReadBackStepByStep)
{
    std::mt19937 rng(1601);
    for (int iteration = 0; iteration < 1000; ++iteration) {
        const Node root = RandomNode(rng, 0);
        const std::string doc = WriteDocument([&](CXMLArchive& ar) {
            ar.WriteDeclaration("version=\"1.0\"");
            WriteNode(ar, root);
        });
        SCOPED_TRACE(testing::Message() << "iteration " << iteration << ": " << doc);
        MemoryReader r(doc, 16 + rng() % 100);
        ASSERT_TRUE(r.ar.SkipProlog());
        ExpectNode(r.ar, root);
        EXPECT_FALSE(r.ar.Next());
        EXPECT_EQ(r.ar.GetError(), 0);
        // Stops at the first failing iteration so one fault does not repeat through the remaining
        // documents.
        if (HasFatalFailure() || HasNonfatalFailure())
            break;
    }
}

} // namespace
