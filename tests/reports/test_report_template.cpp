// Template files: what is written reads back as the same tree, and every kind
// of broken template gives the component's error naming the fault.
#include <gtest/gtest.h>

#include <QByteArray>

#include "CExcReport.h"
#include "CFrTemplateFile.h"

namespace {

// Builds a fixed report tree, writes it with CFrTemplateFile, reads it back and compares, and
// checks that each kind of malformed input makes CFrTemplateFile throw CExcReport with an exact
// description. The default template, variable lookup and the band width derived from page margins
// are checked against the same reader. SampleTree nests Report, Page1, Title, Header, Rows,
// Chart1, Chart1X and S1, so the tree has several levels. The Header text holds CRLF, Windows-1252
// bytes and the XML-special characters ampersand, angle bracket and double quote. The numbers
// include fractions, a negative value and a zero-free integer, so the text form of numbers is
// exercised as well.
std::unique_ptr<CFrObject> SampleTree()
{
    auto report = std::make_unique<CFrObject>(CFrObject::Report, "Report");
    auto* page = report->AddChild(std::make_unique<CFrObject>(CFrObject::Page, "Page1"));
    page->SetNumber("Margin", 12.5);
    auto* title = page->AddChild(std::make_unique<CFrObject>(CFrObject::TitleBand, "Title"));
    title->SetNumber("Height", 30);
    auto* memo = title->AddChild(std::make_unique<CFrObject>(CFrObject::Memo, "Header"));
    // Windows-1252 inside: "\xB5V" and "\xB1" must survive the UTF-8 file.
    memo->Set("Text", "[Compound]\r\nNa \xB1 10 \xB5V & <QT> \"quoted\"");
    memo->Set("Align", "Center");
    memo->SetBool("Bold", true);
    memo->SetNumber("FontSize", 14);
    auto* data = page->AddChild(std::make_unique<CFrObject>(CFrObject::DataBand, "Rows"));
    data->Set("DataSet", "CT Norm QT-Interval");
    data->SetNumber("Height", 5.25);
    auto* chart = data->AddChild(std::make_unique<CFrObject>(CFrObject::Chart, "Chart1"));
    chart->SetBool("Legend", false);
    auto* axis = chart->AddChild(std::make_unique<CFrObject>(CFrObject::Axis, "Chart1X"));
    axis->Set("Which", "X");
    axis->SetNumber("Min", -0.001);
    auto* series = chart->AddChild(std::make_unique<CFrObject>(CFrObject::Series, "S1"));
    series->Set("XSource", "A1.\"Time\"");
    return report;
}

// Tree equality alone would allow the writer to reorder children or properties. The second Write
// is compared byte for byte with the first, so the writer must produce the same bytes for equal
// trees. The file text is streamed on failure so the written form can be inspected.
TEST(ReportTemplate, WrittenTreeReadsBackTheSame)
{
    const auto tree = SampleTree();
    const QByteArray first = CFrTemplateFile::Write(*tree);
    const auto read = CFrTemplateFile::Read(first);
    EXPECT_TRUE(*read == *tree) << first.toStdString();
    // And writing the read tree gives the same bytes: nothing is lost or reordered.
    EXPECT_EQ(CFrTemplateFile::Write(*read), first);
    EXPECT_EQ(read->Find("Header")->Get("Text"), "[Compound]\r\nNa \xB1 10 \xB5V & <QT> \"quoted\"");
    // A small negative fraction has to keep its value through the text form, not just its sign or
    // magnitude.
    EXPECT_DOUBLE_EQ(read->Find("Chart1X")->GetNumber("Min", 0, -1, 1), -0.001);
    // The file itself is UTF-8: "\xB5" is written as C2 B5.
    EXPECT_TRUE(first.contains("\xC2\xB5V"));
}

// Only the tree read back from the written form is compared, not the bytes of the file on disk, so
// formatting differences in the shipped template do not matter.
TEST(ReportTemplate, DefaultTemplateReadsBackTheSame)
{
    const auto tree = CFrTemplateFile::Load(CORVANE_DEFAULT_TEMPLATE);
    const auto again = CFrTemplateFile::Read(CFrTemplateFile::Write(*tree));
    EXPECT_TRUE(*again == *tree);
    // The parts a lab relies on are there.
    for (const char* name : {"CompoundMemo", "SignatureMemo", "NormCrossQTInterval", "RawCrossNaSlope",
                             "DoseResponseNaAmplitude", "FooterPage"})
        EXPECT_NE(tree->Find(name), nullptr) << name;
}

TEST(ReportTemplate, VariablesOfTheTemplateKeepTheirCategory)
{
    // The root here has no Version attribute, and reading still succeeds.
    const auto tree =
        CFrTemplateFile::Read("<CorvaneReport><Variable Name=\"Compound\" Category=\"Lab\" Value=\"x\"/>"
                              "<Page Name=\"Compound\"/></CorvaneReport>");
    // A variable may share its name with an object.
    ASSERT_NE(tree->FindVariable("Compound"), nullptr);
    EXPECT_EQ(tree->FindVariable("Compound")->Get("Category"), "Lab");
    EXPECT_EQ(tree->Find("Compound")->GetKind(), CFrObject::Page);
    // Two variables with one name are rejected even though a variable and a page may share one, so
    // variable names are checked among variables only.
    EXPECT_THROW(
        CFrTemplateFile::Read("<CorvaneReport><Variable Name=\"A\"/><Variable Name=\"A\"/></CorvaneReport>"),
        CExcReport);
}

TEST(ReportTemplate, BandWidthFollowsThePageMargins)
{
    const auto tree = SampleTree();
    // SampleTree sets only the page Margin, so 210 and 297 are the page defaults. The band width
    // is the page width less both margins: 210 − 2 × 12.5 = 185.
    EXPECT_DOUBLE_EQ(tree->Find("Title")->GetWidth(), 210.0 - 2 * 12.5);
    EXPECT_DOUBLE_EQ(tree->Find("Page1")->GetHeight(), 297.0);
}

// Label names the test instance, Xml is the input passed to Read, and Description must equal the
// thrown message character for character.
struct BrokenCase
{
    const char* Label;
    const char* Xml;
    const char* Description;
};

class BrokenTemplate : public testing::TestWithParam<BrokenCase>
{
};

TEST_P(BrokenTemplate, GivesTheComponentErrorNamingTheFault)
{
    try {
        // Reaching FAIL means the input was accepted. Only CExcReport is caught, so any other
        // exception type also fails the test.
        CFrTemplateFile::Read(QByteArray(GetParam().Xml));
        FAIL() << "no error";
    } catch (const CExcReport& e) {
        EXPECT_EQ(e.GetDescription(), GetParam().Description);
    }
}

// These macros wrap a fragment in a version-1 root holding a page named P, so a case only spells
// out the part that is broken.
#define PAGE_OPEN "<CorvaneReport Version=\"1\"><Page Name=\"P\">"
#define PAGE_CLOSE "</Page></CorvaneReport>"

const BrokenCase kBroken[] = {
    {"NotXml", "this is no template",
     "The report template is not well-formed XML: Start tag expected. (line 1)"},
    {"Truncated", PAGE_OPEN "<TitleBand Name=\"T\">",
     "The report template is not well-formed XML: Premature end of document. (line 1)"},
    {"Empty", "", "The report template is not well-formed XML: Premature end of document. (line 1)"},
    {"OtherRoot", "<html/>", "Not a report template: the root element is \"html\", not \"CorvaneReport\""},
    {"LaterVersion", "<CorvaneReport Version=\"7\"/>", "Report template version 7 is not supported"},
    {"UnknownElement", PAGE_OPEN "<Picture Name=\"X\"/>" PAGE_CLOSE, "Unknown element \"Picture\" (line 1)"},
    {"MemoOnPage", PAGE_OPEN "<Memo Name=\"M\"/>" PAGE_CLOSE, "Page \"P\" cannot hold Memo \"M\" (line 1)"},
    {"NoName", PAGE_OPEN "<TitleBand/>" PAGE_CLOSE, "TitleBand without a name (line 1)"},
    {"UnknownProperty", PAGE_OPEN "<TitleBand Name=\"T\" Colour=\"red\"/>" PAGE_CLOSE,
     "TitleBand \"T\": unknown property Colour"},
    {"HugeBand", PAGE_OPEN "<DataBand Name=\"D\" Height=\"1e9\"/>" PAGE_CLOSE,
     "DataBand \"D\": Height 1e9 is out of range (allowed 0 to 1000)"},
    {"ZeroDataBand", PAGE_OPEN "<DataBand Name=\"D\" Height=\"0\"/>" PAGE_CLOSE,
     "DataBand \"D\": Height must be at least 1 mm"},
    {"TinyPage", "<CorvaneReport><Page Name=\"P\" Width=\"3\"/></CorvaneReport>",
     "Page \"P\": Width 3 is out of range (allowed 50 to 1000)"},
    {"MarginsEatPage", "<CorvaneReport><Page Name=\"P\" Width=\"100\" Margin=\"50\"/></CorvaneReport>",
     "Page \"P\": the margins leave no room"},
    {"NotANumber", PAGE_OPEN "<TitleBand Name=\"T\"><Memo Name=\"M\" Width=\"wide\"/></TitleBand>" PAGE_CLOSE,
     "Memo \"M\": Width \"wide\" is not a number"},
    {"NaNSize", PAGE_OPEN "<TitleBand Name=\"T\"><Memo Name=\"M\" Height=\"nan\"/></TitleBand>" PAGE_CLOSE,
     "Memo \"M\": Height \"nan\" is not a number"},
    {"BadFont", PAGE_OPEN "<TitleBand Name=\"T\"><Memo Name=\"M\" FontSize=\"2000\"/></TitleBand>" PAGE_CLOSE,
     "Memo \"M\": FontSize 2000 is out of range (allowed 4 to 96)"},
    {"BadSwitch", PAGE_OPEN "<TitleBand Name=\"T\"><Memo Name=\"M\" Bold=\"yes\"/></TitleBand>" PAGE_CLOSE,
     "Memo \"M\": Bold \"yes\" is neither 0 nor 1"},
    {"BadAlign",
     PAGE_OPEN "<TitleBand Name=\"T\"><Memo Name=\"M\" Align=\"Justify\"/></TitleBand>" PAGE_CLOSE,
     "Memo \"M\": Align \"Justify\" is not Left, Center or Right"},
    {"BadAxis",
     PAGE_OPEN
     "<TitleBand Name=\"T\"><Chart Name=\"C\"><Axis Name=\"A\" Which=\"Z\"/></Chart></TitleBand>" PAGE_CLOSE,
     "Axis \"A\": Which \"Z\" is not X or Y"},
    {"TwiceNamed", PAGE_OPEN "<TitleBand Name=\"T\"/><TitleBand Name=\"T\"/>" PAGE_CLOSE,
     "TitleBand \"T\": the name is used twice"},
    {"StrayText", PAGE_OPEN "hello" PAGE_CLOSE, "Unexpected text in the report template (line 1)"},
};

// The generator names each instance after its Label. Google Test requires such names to be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BrokenTemplate, testing::ValuesIn(kBroken),
                         [](const auto& info) { return std::string(info.param.Label); });

TEST(ReportTemplate, MissingFileNamesThePath)
{
    try {
        // The path does not exist, and the message must repeat it verbatim.
        CFrTemplateFile::Load("/nonexistent/Report.fr3");
        FAIL() << "no error";
    } catch (const CExcReport& e) {
        EXPECT_EQ(e.GetDescription(), "Cannot open the report template /nonexistent/Report.fr3");
    }
}

} // namespace
