/*
 * Checks how CXMLArchive reads XML: which tags it steps through, which error it stops on, how
 * element text and attributes become strings, integers, bools and floating-point values, and that
 * numbers ignore both the C and the C++ global locale. Steps and ReadText drive a MemoryReader
 * over a string. ExpectRoundTrip writes a value through WriteDocument as both text and attribute,
 * then reads both back. The DecimalCommaLocale fixture switches the process locale for one test,
 * restores it in TearDown, and skips the test when no comma locale is installed.
 */
#include "XmlTestUtil.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale>
#include <string>
#include <vector>

namespace {

// "name" for a start tag, "/name" for an end tag, "!<code>" for the end.
std::vector<std::string> Steps(const std::string& doc, size_t bufferSize = CXMLArchive::DefaultBufferSize)
{
    MemoryReader r(doc, bufferSize);
    std::vector<std::string> steps;
    // The prolog is skipped first, as a document reader does; its result is not checked because
    // any error also ends the loop and shows in the final code.
    r.ar.SkipProlog();
    while (r.ar.Next())
        steps.push_back((r.ar.IsEndTag() ? "/" : "") + r.ar.GetName());
    // The code is appended whether Next stopped at the end of input or on an error, so a clean
    // walk ends in "!0".
    steps.push_back("!" + std::to_string(r.ar.GetError()));
    return steps;
}

struct StepCase
{
    const char* what;
    std::string doc;
    std::vector<std::string> steps;
};

TEST(XmlReader, StepsThroughTags)
{
    // An element whose content is only text is one step: its text and end tag are read with it, so
    // "</b>" never appears, while an element with child elements shows its end tag, as "/a" does.
    // A leaf's end tag is checked before the leaf is returned, so a bad one hides the leaf too:
    // "<a><b>1</c>" yields "a" and then the error, never "b".
    const StepCase cases[] = {
        {"text-only element is one step", "<a><b>1</b><c/></a>", {"a", "b", "c", "/a", "!0"}},
        {"prolog and comments are skipped",
         "<?xml version=\"1.0\" ?><!DOCTYPE a><!-- x --><a><!-- <b> --><b>2</b><?pi x?></a>",
         {"a", "b", "/a", "!0"}},
        {"blanks between tags", "<a>\n  <b> 1 </b>\n  <c></c>\n</a>\n", {"a", "b", "c", "/a", "!0"}},
        {"name characters",
         "<a.b-c_d:e9\xE4><x\tk='1'/><y/></a.b-c_d:e9\xE4>",
         {"a.b-c_d:e9\xE4", "x", "y", "/a.b-c_d:e9\xE4", "!0"}},
        {"blank before > of an end tag", "<a><b>1</b ></a  >", {"a", "b", "/a", "!0"}},
        {"mixed text and children", "<a>t<b/>u</a>", {"a", "b", "/a", "!0"}},
        {"> inside a quoted attribute", "<a x=\">\" y='/'>1</a>", {"a", "!0"}},
        {"empty input", "", {"!0"}},
        {"text only", "just text", {"!0"}},
        // Errors end the walk with their code.
        {"mismatched end tag", "<a><b>1</c><d>2</d></a>", {"a", "!18"}},
        {"mismatched end tag after children", "<a><b><c/></x></a>", {"a", "b", "c", "!18"}},
        {"end tag with nothing open", "</a>", {"!18"}},
        {"input ends inside an element", "<a><b>1</b>", {"a", "b", "!17"}},
        {"input ends inside text", "<a><b>12", {"a", "!17"}},
        {"input ends inside a start tag", "<a><b x=\"1", {"a", "!17"}},
        {"input ends inside an end tag", "<a><b>1</b", {"a", "!17"}},
        {"unterminated comment", "<a><b>1</b><!-- never closed", {"a", "b", "!19"}},
        {"unterminated comment in text", "<a><b>1<!-- x</b></a>", {"a", "!19"}},
        {"unterminated CDATA", "<a><b><![CDATA[x</b></a>", {"a", "!19"}},
        {"unterminated declaration", "<!DOCTYPE a", {"!19"}},
        {"unterminated processing instruction", "<?xml version", {"!19"}},
        {"tag without a name", "<a>< b/></a>", {"a", "!16"}},
        {"end tag without a name", "<a></></a>", {"!16"}},
        {"junk in an end tag", "<a><b>1</b x></a>", {"a", "!16"}},
    };
    for (const StepCase& c : cases) {
        EXPECT_EQ(Steps(c.doc), c.steps) << c.what;
        // The smallest buffer (16 bytes) makes look-aheads cross refills.
        EXPECT_EQ(Steps(c.doc, 1), c.steps) << c.what << " (small buffer)";
    }
}

TEST(XmlReader, NextStaysFalseAfterAnError)
{
    // Next returns a and then c; the third call meets "</b>" while a is open and fails.
    MemoryReader r("<a><c/></b><c>1</c></a>");
    ASSERT_TRUE(r.ar.Next());
    ASSERT_TRUE(r.ar.Next());
    EXPECT_FALSE(r.ar.Next());
    EXPECT_EQ(r.ar.GetError(), XMLErrorMismatch);
    // The error sticks: neither Next nor SkipProlog starts over, and the code stays the same.
    EXPECT_FALSE(r.ar.Next());
    EXPECT_FALSE(r.ar.SkipProlog());
    EXPECT_EQ(r.ar.GetError(), XMLErrorMismatch);
}

TEST(XmlReader, EmptyElementIsAStartTagWithoutText)
{
    MemoryReader r("<a><b x=\"7\"/></a>");
    ASSERT_TRUE(r.ar.Next());
    ASSERT_TRUE(r.ar.Next());
    EXPECT_EQ(r.ar.GetName(), "b");
    EXPECT_FALSE(r.ar.IsEndTag());
    EXPECT_TRUE(r.ar.IsEmptyElement());
    int x = 0;
    EXPECT_TRUE(r.ar.ReadAttribute("x", x));
    EXPECT_EQ(x, 7);
    int value = 5;
    // A number read of empty text fails and leaves the variable as it was, while a string read
    // succeeds and gives the empty string.
    EXPECT_FALSE(r.ar.ReadValue(value));
    EXPECT_EQ(value, 5);
    std::string text = "old";
    EXPECT_TRUE(r.ar.ReadValue(text));
    EXPECT_EQ(text, "");
    EXPECT_EQ(r.ar.GetDepth(), 1u);
}

// Reads the text of the first element of `doc` into a T that starts as `initial`.
template <class T> std::pair<bool, T> ReadText(const std::string& doc, T initial)
{
    // Only one Next is made, so the value comes from the first element; ok is false both when
    // there is no element and when the text does not convert.
    MemoryReader r(doc);
    T value = initial;
    bool ok = r.ar.Next() && r.ar.ReadValue(value);
    return {ok, value};
}

TEST(XmlReader, StringsAreUnescaped)
{
    // Only &lt; &gt; &amp; &quot; and decimal references up to 255 are decoded (leading zeros
    // allowed, as in &#0177;); hex references, &apos;, values above 255 and entities without a
    // semicolon stay as written, and a lone & is kept. Leading blanks are dropped and trailing
    // ones kept; CDATA content is taken raw while the text around it is still unescaped, and
    // comments inside the text vanish.
    struct
    {
        const char* doc;
        const char* text;
    } const cases[] = {
        {"<s>a&lt;b&gt;c&amp;d&quot;e</s>", "a<b>c&d\"e"},
        {"<s>&#65;&#181;&#0177;&#255;</s>", "A\xB5\xB1\xFF"},
        {"<s>&#256;&#;&#x41;&apos;&amp &lt</s>", "&#256;&#;&#x41;&apos;&amp &lt"},
        {"<s>&</s>", "&"},
        {"<s>  \t leading blanks go, trailing stay  </s>", "leading blanks go, trailing stay  "},
        {"<s><![CDATA[a<b&amp;]]]></s>", "a<b&amp;]"},
        {"<s>x&amp;<![CDATA[&amp;]]>&amp;<!-- c -->y</s>", "x&&amp;&y"},
        {"<s></s>", ""},
        {"<s>   </s>", ""},
    };
    for (const auto& c : cases) {
        auto [ok, text] = ReadText<std::string>(c.doc, "old");
        EXPECT_TRUE(ok) << c.doc;
        EXPECT_EQ(text, c.text) << c.doc;
    }
}

TEST(XmlReader, CDataIsMarked)
{
    MemoryReader r("<a><s><![CDATA[x]]></s><t>y</t></a>");
    // The first Next gives a, the second s, whose text is CDATA; the flag then resets for the
    // plain text of t.
    ASSERT_TRUE(r.ar.Next() && r.ar.Next());
    EXPECT_TRUE(r.ar.IsCData());
    ASSERT_TRUE(r.ar.Next());
    EXPECT_FALSE(r.ar.IsCData());
}

struct NumberCase
{
    const char* text;
    bool ok;
    long long value; // expected when ok
};

TEST(XmlReader, IntegersReadOnlyWhenTheWholeTextFits)
{
    // The whole text, with blanks trimmed on both ends, must be one integer in the type's range
    // with at most one sign: "2147483648" is INT_MAX + 1 and fails, and "12abc" and "1.5" fail
    // rather than read a prefix.
    const NumberCase intCases[] = {
        {"42", true, 42},         {"-2147483648", true, INT_MIN},
        {"+17", true, 17},        {"  7  ", true, 7},
        {"2147483648", false, 0}, {"", false, 0},
        {"   ", false, 0},        {"12abc", false, 0},
        {"1.5", false, 0},        {"abc", false, 0},
        {"--1", false, 0},        {"+-1", false, 0},
    };
    for (const NumberCase& c : intCases) {
        auto [ok, value] = ReadText<int>(std::string("<v>") + c.text + "</v>", -99);
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : -99) << c.text;
    }
    const NumberCase shortCases[] = {{"-32768", true, -32768}, {"32767", true, 32767}, {"32768", false, 0}};
    for (const NumberCase& c : shortCases) {
        auto [ok, value] = ReadText<short>(std::string("<v>") + c.text + "</v>", 5);
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 5) << c.text;
    }
    const NumberCase byteCases[] = {{"255", true, 255}, {"256", false, 0}, {"-1", false, 0}};
    for (const NumberCase& c : byteCases) {
        auto [ok, value] = ReadText<unsigned char>(std::string("<v>") + c.text + "</v>", 9);
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 9) << c.text;
    }
    auto [okU64, u64] = ReadText<uint64_t>("<v>18446744073709551615</v>", 0);
    EXPECT_TRUE(okU64);
    EXPECT_EQ(u64, UINT64_MAX);
    auto [okOver, over] = ReadText<uint64_t>("<v>18446744073709551616</v>", 3);
    EXPECT_FALSE(okOver);
    EXPECT_EQ(over, 3u);
    auto [okI64, i64] = ReadText<int64_t>("<v>-9223372036854775808</v>", 0);
    EXPECT_TRUE(okI64);
    EXPECT_EQ(i64, INT64_MIN);
}

TEST(XmlReader, BoolIsTrueExactlyForTheNumberOne)
{
    // The text is read as a number and is true only when it equals 1, so "1.0" and " 1 " are true,
    // "2" and "-1" false, and a non-number such as "true" does not read at all.
    const struct
    {
        const char* text;
        bool ok;
        bool value;
    } cases[] = {{"1", true, true},   {"0", true, false},  {"2", true, false}, {"-1", true, false},
                 {"1.0", true, true}, {" 1 ", true, true}, {"", false, false}, {"true", false, false}};
    for (const auto& c : cases) {
        // Start from the opposite of the expected value so that a read that
        // does not happen shows.
        bool initial = c.ok ? !c.value : true;
        auto [ok, value] = ReadText<bool>(std::string("<v>") + c.text + "</v>", initial);
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : initial) << c.text;
    }
}

TEST(XmlReader, FloatingPointTextsThatDoNotRead)
{
    // A decimal comma, a trailing letter, hex notation and "1e999", which overflows a double, all
    // fail and keep the initial value.
    for (const char* text : {"", "x", "1.5x", "1,5", "1e999", "0x10"}) {
        auto [ok, value] = ReadText<double>(std::string("<v>") + text + "</v>", 7.25);
        EXPECT_FALSE(ok) << text;
        EXPECT_EQ(value, 7.25) << text;
    }
    auto [ok, value] = ReadText<float>("<v>1e300</v>", 2.5f); // beyond float's range
    EXPECT_FALSE(ok);
    EXPECT_EQ(value, 2.5f);
}

// Writes `value` as element text and as attribute, reads both back.
template <class T> void ExpectRoundTrip(const T& value)
{
    // After AddAttribute the first WriteValue fills the attribute and the second becomes the
    // element text, so one document carries both forms.
    const std::string doc = WriteDocument([&](CXMLArchive& ar) {
        ar.BeginElement("v").AddAttribute("a").WriteValue(value).WriteValue(value).EndElement();
    });
    MemoryReader r(doc);
    ASSERT_TRUE(r.ar.Next()) << doc;
    T text{}, attribute{};
    EXPECT_TRUE(r.ar.ReadValue(text)) << doc;
    EXPECT_TRUE(r.ar.ReadAttribute("a", attribute)) << doc;
    if constexpr (std::is_floating_point_v<T>) {
        // Bit-exact: also tells -0.0 from 0.0 and keeps NaN a NaN.
        if (std::isnan(value)) {
            EXPECT_TRUE(std::isnan(text)) << doc;
            EXPECT_TRUE(std::isnan(attribute)) << doc;
        } else {
            EXPECT_EQ(std::memcmp(&text, &value, sizeof value), 0) << doc;
            EXPECT_EQ(std::memcmp(&attribute, &value, sizeof value), 0) << doc;
        }
    } else {
        EXPECT_EQ(text, value) << doc;
        EXPECT_EQ(attribute, value) << doc;
    }
}

template <class T> void ExpectIntegerRoundTrips()
{
    using L = std::numeric_limits<T>;
    // Each integer type goes through its minimum, maximum, zero, one and about a third of its
    // maximum.
    for (T v : {L::min(), L::max(), T(0), T(1), T(L::max() / 3)})
        ExpectRoundTrip(v);
}

TEST(XmlReader, EveryValueKindReadsBackExactly)
{
    ExpectIntegerRoundTrips<short>();
    ExpectIntegerRoundTrips<int>();
    ExpectIntegerRoundTrips<unsigned char>();
    ExpectIntegerRoundTrips<unsigned short>();
    ExpectIntegerRoundTrips<unsigned int>();
    ExpectIntegerRoundTrips<unsigned long>();
    ExpectIntegerRoundTrips<int64_t>();
    ExpectIntegerRoundTrips<uint64_t>();
    ExpectRoundTrip(true);
    ExpectRoundTrip(false);
    for (double v : {0.0, -0.0, 0.1, -1.0 / 3.0, 1e37, 1e38, 1e-5, 5e-324, 2.2250738585072014e-308, DBL_MAX,
                     -DBL_MAX, 123456.789, 6.02214076e23, std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        ExpectRoundTrip(v);
    for (float v : {0.0f, -0.0f, 0.1f, 1.0f / 3.0f, FLT_MAX, -FLT_MAX, FLT_MIN, 1e-45f, 16777217.0f})
        ExpectRoundTrip(v);
    // The leading x keeps the blank and control bytes away from the start, where the reader drops
    // leading blanks; after it come the byte values 0 to 255 in order.
    std::string allBytes = "x";
    for (int c = 0; c < 256; ++c)
        allBytes += static_cast<char>(c);
    for (std::string v : {std::string(), std::string("a<b&c\"d>e'f"), std::string("&lt; stays &amp;"),
                          allBytes, std::string("]]>"), std::string("trailing  ")})
        ExpectRoundTrip(v);
}

TEST(XmlReader, AttributesAreFoundByTheirWholeName)
{
    // The attribute list mixes double and single quotes, blanks around =, an unquoted value
    // (Bare=5), a name with no value (Flag) and an empty value.
    MemoryReader r("<a XSize=\"9\" Size = '4' Name=\"x &amp; y\" Flag Bare=5 Empty=\"\"/>");
    ASSERT_TRUE(r.ar.Next());
    int size = 0;
    EXPECT_TRUE(r.ar.ReadAttribute("Size", size));
    EXPECT_EQ(size, 4);
    EXPECT_TRUE(r.ar.ReadAttribute("XSize", size));
    EXPECT_EQ(size, 9);
    std::string name;
    EXPECT_TRUE(r.ar.ReadAttribute("Name", name));
    EXPECT_EQ(name, "x & y");
    int bare = 0;
    EXPECT_TRUE(r.ar.ReadAttribute("Bare", bare));
    EXPECT_EQ(bare, 5);
    int missing = 3;
    // Flag has no value, "ize" only ends another name, and the empty text of Empty is no integer,
    // so all three reads fail and missing keeps 3.
    EXPECT_FALSE(r.ar.ReadAttribute("Flag", missing));
    EXPECT_FALSE(r.ar.ReadAttribute("ize", missing));
    EXPECT_FALSE(r.ar.ReadAttribute("Empty", missing));
    EXPECT_EQ(missing, 3);
}

// Switches the C and C++ locales to one with a decimal comma for one test.
class DecimalCommaLocale : public testing::Test
{
protected:
    void SetUp() override
    {
        // The current C locale name is copied into a string before any switch, since the text
        // setlocale returns can change with the next call.
        m_oldC = std::setlocale(LC_ALL, nullptr);
        for (const char* name :
             {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE@euro"}) {
            if (std::setlocale(LC_ALL, name) != nullptr) {
                m_active = name;
                break;
            }
        }
        if (m_active.empty())
            GTEST_SKIP() << "no decimal-comma locale installed (e.g. de_DE.UTF-8)";
        m_oldCpp = std::locale::global(std::locale(m_active));
    }
    // The C++ locale is restored only if SetUp got as far as switching it; the C locale is always
    // reset to the saved name.
    void TearDown() override
    {
        if (!m_active.empty())
            std::locale::global(m_oldCpp);
        std::setlocale(LC_ALL, m_oldC.c_str());
    }
    std::string m_oldC;
    std::string m_active;
    std::locale m_oldCpp;
};

// A numpunct facet that would make a stream show 1234.5 as "1.234,5": a decimal comma and dot
// separators in groups of three.
struct CommaPunct : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(XmlReader, DoublesIgnoreTheGlobalStreamLocale)
{
    // Only the C++ global locale gets the comma facet; the C locale stays as it was, so this
    // checks streams alone.
    const std::locale old = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    const std::string doc =
        WriteDocument([](CXMLArchive& ar) { ar.BeginElement("d").WriteValue(1234.5).EndElement(); });
    auto [ok, value] = ReadText<double>("<d>1234.5</d>", 0.0);
    std::locale::global(old);
    EXPECT_EQ(doc, "<d>1234.5</d>");
    EXPECT_TRUE(ok);
    EXPECT_EQ(value, 1234.5);
}

TEST_F(DecimalCommaLocale, DoublesIgnoreTheProcessLocale)
{
    // The probe confirms that printf now writes a decimal comma; without it the test would prove
    // nothing about the process locale.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5") << "locale " << m_active << " has no decimal comma";
    const std::string doc =
        WriteDocument([](CXMLArchive& ar) { ar.BeginElement("d").WriteValue(-2.5).EndElement(); });
    EXPECT_EQ(doc, "<d>-2.5</d>");
    // The 38-digit text the writer gives for 0.1 reads back to exactly 0.1.
    auto [ok, value] = ReadText<double>("<d>0.10000000000000000555111512312578270212</d>", 0.0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(value, 0.1);
    ExpectRoundTrip(1.0 / 3.0);
    ExpectRoundTrip(1.25f);
}

} // namespace
