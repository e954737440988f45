/*
 * Exercises the INI reader and writer: parsing text or a file into sections, keys and comments,
 * looking up values with defaults, setting values and writing the result back. Each test builds a
 * fresh CIniFile and fills it through ReadText, ReadFile or SetValue. It then inspects GetValue,
 * GetValueInt, the section list or the text WriteText produces. Files go into one shared scratch
 * folder, and nothing here removes them, so each test overwrites the files it names.
 */
#include "CIniFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Scratch folder for the file tests: the environment variable read below wins when set, otherwise
// a folder under the system temp directory is used; the ini subfolder is created on each call,
// which does nothing when it already exists.
std::filesystem::path ScratchDir()
{
    const char* tmp = std::getenv("CORVANE_TEST_TMP");
    std::filesystem::path dir = tmp ? tmp : std::filesystem::temp_directory_path() / "corvane-vocab";
    dir /= "ini";
    std::filesystem::create_directories(dir);
    return dir;
}

// Binary mode keeps the CR LF pairs and high bytes of the fixtures unchanged, and trunc drops
// whatever a longer earlier file held.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from parsing as a function
    // declaration.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Fixture with CR LF line ends, a comment before any header, a comment between sections, a value
// with surrounding blanks, bytes above 127 in values, and a number followed by letters.
const char* const kConfig = "; Corvane configuration\r\n"
                            "\r\n"
                            "[files]\r\n"
                            "DATAFILEDIRECTORY=/home/lab/Pv-Data\r\n"
                            "ReportTemplate= /opt/t.fr3 \r\n"
                            "# about the operator\r\n"
                            "[Company]\r\n"
                            "Operator=Dr. M\xFCller\r\n"
                            "[General]\r\n"
                            "Series=0pM 100pM 1nM 10nM 100nM 1\xB5M 10\xB5M 100\xB5M\r\n"
                            "Count=42abc\r\n";

TEST(IniFile, ReadsSectionsKeysAndCommentsFromAFile)
{
    const auto path = ScratchDir() / "Corvane.ini";
    WriteBytes(path, kConfig);
    CIniFile ini(path.string());
    ASSERT_TRUE(ini.ReadFile());

    // Names match in any case; values keep theirs, blanks included.
    EXPECT_EQ(ini.GetValue("Files", "DataFileDirectory", "x"), "/home/lab/Pv-Data");
    EXPECT_EQ(ini.GetValue("FILES", "reporttemplate", "x"), " /opt/t.fr3 ");
    EXPECT_EQ(ini.GetValue("Company", "Operator"), "Dr. M\xFCller");
    EXPECT_EQ(ini.GetValue("General", "Series"), "0pM 100pM 1nM 10nM 100nM 1\xB5M 10\xB5M 100\xB5M");
    // Count holds 42abc; GetValueInt reads only the leading digits, giving 42.
    EXPECT_EQ(ini.GetValueInt("General", "Count", -1), 42);

    // A comment line joins the section open at that point: the '#' line follows the keys of
    // [files], so it is stored on section 0, not on [Company]. The leading ';' line comes before
    // any header and becomes the only file comment, with its marker removed.
    ASSERT_EQ(ini.GetFileComments().size(), 1u);
    EXPECT_EQ(ini.GetFileComments()[0], " Corvane configuration");
    ASSERT_EQ(ini.GetSections().size(), 3u);
    ASSERT_EQ(ini.GetSections()[0].comments.size(), 1u);
    EXPECT_EQ(ini.GetSections()[0].comments[0], " about the operator");
}

TEST(IniFile, MissingSectionsAndKeysGiveTheDefault)
{
    CIniFile ini;
    ASSERT_TRUE(ini.ReadText(kConfig));
    // A missing key in an existing section and a wholly missing section both return the given
    // default, for text and for integer lookups.
    EXPECT_EQ(ini.GetValue("Files", "LogDirectory", "none"), "none");
    EXPECT_EQ(ini.GetValue("Report", "Designer", "Off"), "Off");
    EXPECT_EQ(ini.GetValueInt("Report", "Pages", 7), 7);
    EXPECT_EQ(ini.GetValueInt("Files", "Missing", -3), -3);
}

TEST(IniFile, LineRules)
{
    const struct
    {
        const char* line;
        const char* section;
        const char* key;
        const char* value; // nullptr: the key must be absent
    } cases[] = {
        // The first of ";", "#", "[", "=" decides.
        {"Key=Value;note", "S", "Key", "Value;note"},
        {"Key=a=b", "S", "Key", "a=b"},
        {"Key=[x]", "S", "Key", "[x]"},
        {"Key=", "S", "Key", ""},
        {" Key = v", "S", " Key ", " v"},
        {";Key=Value", "S", "Key", nullptr},
        {"#Key=Value", "S", "Key", nullptr},
        {"just words", "S", "just words", nullptr},
    };
    // Each line is parsed on its own under an [S] header, so no row depends on another.
    for (const auto& c : cases) {
        CIniFile ini;
        ASSERT_TRUE(ini.ReadText(std::string("[S]\n") + c.line + "\n")) << c.line;
        // Blanks around '=' stay part of key and value, so " Key = v" is found only under the key
        // " Key " with the value " v"; comment lines and a line without '=' add no key.
        EXPECT_EQ(ini.GetValue(c.section, c.key, "<absent>"), c.value ? c.value : "<absent>") << c.line;
    }
}

TEST(IniFile, SectionHeaders)
{
    CIniFile ini;
    ASSERT_TRUE(ini.ReadText("Early=1\n"
                             "[A]x]\n"
                             "k=2\n"
                             "[Broken\n"
                             "k2=3\n"
                             "[a]\n"
                             "k3=4\n"));
    // A key before any header lives in the section with the empty name.
    EXPECT_EQ(ini.GetValue("", "Early"), "1");
    // The name runs to the last "]"; a header without "]" is ignored.
    EXPECT_EQ(ini.GetValue("A]x", "k"), "2");
    EXPECT_EQ(ini.GetValue("A]x", "k2"), "3");
    EXPECT_EQ(ini.GetValue("Broken", "k2", "<absent>"), "<absent>");
    // A repeated header (in another case) continues the same section.
    EXPECT_EQ(ini.GetValue("a", "k3"), "4");
    // The three sections are the nameless one holding Early, A]x and a.
    EXPECT_EQ(ini.GetSections().size(), 3u);
}

TEST(IniFile, UnreadableInput)
{
    const struct
    {
        std::string text;
        const char* printed;
    } cases[] = {
        {"\t[Files]\nA=1\n", "Failing on char 9\n"},
        {"[Files]\nA=1\n\tB=2\n", "Failing on char 9\n"},
        {"\xEF\xBB\xBF[Files]\n", "Failing on char 239\n"},
        {std::string("[Files]\n\0A=1\n", 12), "Failing on char 0\n"},
        {"Key=1\n; no header\n", ""},
        {"", ""},
        {"[no close\n", ""},
    };
    // Every row must fail. The first four print the decimal value of the byte that stops the
    // reader: a tab even on a later line, a 239 opening the text, or a NUL, which that row keeps
    // by passing an explicit length of 12. Text without any valid header, empty text included,
    // fails without printing.
    for (const auto& c : cases) {
        CIniFile ini;
        // CaptureStdout collects what ReadText prints so the exact message can be compared;
        // GetCapturedStdout ends the capture before the next row.
        testing::internal::CaptureStdout();
        const bool ok = ini.ReadText(c.text);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_FALSE(ok) << c.text;
    }
    // A path that does not exist makes ReadFile return false rather than throw.
    CIniFile missing((ScratchDir() / "does-not-exist.ini").string());
    EXPECT_FALSE(missing.ReadFile());
    // A folder of that name opens but cannot be read: unreadable, not an exception.
    const auto folder = ScratchDir() / "folder.ini";
    std::filesystem::create_directories(folder);
    CIniFile notAFile(folder.string());
    EXPECT_FALSE(notAFile.ReadFile());
}

TEST(IniFile, GetValueIntReadsTheLeadingInteger)
{
    const struct
    {
        const char* value;
        int expected;
    } cases[] = {{"12", 12},
                 {"  -7", -7},
                 {"+5x", 5},
                 {"abc", 0},
                 {"", 0},
                 {"3.9", 3},
                 {"2147483647", 2147483647},
                 {"99999999999999999999", 2147483647},
                 {"-99999999999", -2147483647 - 1}};
    // SetValue without a fourth argument creates section and key. Leading blanks and a sign are
    // accepted and parsing stops at the first non-digit. Text without digits gives 0, not the
    // default 1234, and values past the int range clamp to its limits. The minimum is written as
    // -2147483647 - 1 because 2147483648 does not fit an int.
    for (const auto& c : cases) {
        CIniFile ini;
        ini.SetValue("S", "K", c.value);
        EXPECT_EQ(ini.GetValueInt("S", "K", 1234), c.expected) << c.value;
    }
}

TEST(IniFile, SetValueCreatesOnlyWhenAsked)
{
    CIniFile ini;
    // With create false, an unknown section makes SetValue return false and adds nothing.
    EXPECT_FALSE(ini.SetValue("Files", "LogDirectory", "/tmp", false));
    EXPECT_TRUE(ini.GetSections().empty());
    EXPECT_TRUE(ini.SetValue("Files", "LogDirectory", "/tmp", true));
    // A known section in another case still fails when the key is new and create is false.
    EXPECT_FALSE(ini.SetValue("files", "ReportDirectory", "/r", false));
    // Section and key match in any case here, so the existing entry takes the new value instead of
    // a second key being added.
    EXPECT_TRUE(ini.SetValue("FILES", "logdirectory", "/var", false));
    EXPECT_EQ(ini.GetValue("Files", "LogDirectory"), "/var");
    ASSERT_EQ(ini.GetSections().size(), 1u);
    ASSERT_EQ(ini.GetSections()[0].keys.size(), 1u);
    EXPECT_EQ(ini.GetSections()[0].keys[0].name, "LogDirectory"); // the first spelling stays
}

TEST(IniFile, ExactMatchingWhenAsked)
{
    // The second constructor argument false turns off case folding, so section and key names must
    // match exactly.
    CIniFile ini("", false);
    ASSERT_TRUE(ini.ReadText("[Files]\nKey=1\n"));
    EXPECT_EQ(ini.GetValue("Files", "Key"), "1");
    EXPECT_EQ(ini.GetValue("files", "Key", "<absent>"), "<absent>");
    EXPECT_EQ(ini.GetValue("Files", "KEY", "<absent>"), "<absent>");
}

TEST(IniFile, WritesWithSemicolonCommentsAndLineFeeds)
{
    CIniFile ini;
    // The expected bytes show the writer emits every comment after ';', even one read with '#'. It
    // ends lines with a bare line feed and adds a blank line after the file comments and after
    // each section.
    ASSERT_TRUE(ini.ReadText("# head\r\n[Files]\r\n#note\r\nA=1\r\n[Report]\r\nDesigner=On\r\n"));
    const auto path = ScratchDir() / "written.ini";
    ini.SetPath(path.string());
    ASSERT_TRUE(ini.WriteFile());
    EXPECT_EQ(ReadBytes(path), "; head\n\n[Files]\n;note\nA=1\n\n[Report]\nDesigner=On\n\n");

    // Reading the written file and writing it again must give the same text, so the round trip
    // loses nothing the writer emits.
    CIniFile back(path.string());
    ASSERT_TRUE(back.ReadFile());
    EXPECT_EQ(back.WriteText(), ini.WriteText());

    // Writing replaces a longer file completely.
    WriteBytes(path, std::string(5000, 'x'));
    ASSERT_TRUE(ini.WriteFile());
    // WriteText must produce the very bytes WriteFile stored, with nothing left of the 5000-byte
    // file.
    EXPECT_EQ(ReadBytes(path), ini.WriteText());
}

TEST(IniFile, BuiltInMemoryAndWritten)
{
    CIniFile ini;
    // Comment text is written directly after ';', so a blank follows the marker only if the text
    // starts with one.
    ini.AddFileComment("made by hand");
    ini.AddSection("General");
    // AddSectionComment finds the section in any case and returns false when it does not exist.
    EXPECT_TRUE(ini.AddSectionComment("general", "dose series"));
    EXPECT_FALSE(ini.AddSectionComment("Nowhere", "x"));
    ini.SetValue("General", "Series", "1nM 10nM");
    // Adding a section that already exists, in any case, returns its index 0 and creates no
    // duplicate, as the written text shows.
    EXPECT_EQ(ini.AddSection("GENERAL"), 0u);
    EXPECT_EQ(ini.WriteText(), ";made by hand\n\n[General]\n;dose series\nSeries=1nM 10nM\n\n");
}

TEST(IniFile, WriteFailsForAnUnwritablePath)
{
    // The parent folder is never created, so opening for writing fails and WriteFile reports
    // false.
    CIniFile ini((ScratchDir() / "no-such-dir" / "x.ini").string());
    ini.SetValue("S", "K", "V");
    EXPECT_FALSE(ini.WriteFile());
}

} // namespace
