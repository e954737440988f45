/*
 * Tests the text form of CPropRobot through SaveToText and LoadFromText: the exact text a fresh
 * record saves, a round trip of a filled record along with copy and assignment, and how loading
 * handles partial, reordered, nested and malformed input. FilledRobot supplies a record whose
 * every field differs from a fresh one, so a field the loader leaves alone can be told apart, and
 * ExpectSameRobot compares the records field by field. The tests pin down that LoadFromText
 * returns the name of the tag after the record's end, or an empty string when none follows, and
 * keeps whatever it read before a fault.
 */
#include "CPropRobot.h"
#include "RecordIO.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One EXPECT per field, so a failure names the field that differs; used for loaded, copied and
// assigned records alike.
void ExpectSameRobot(const CPropRobot& a, const CPropRobot& b)
{
    EXPECT_EQ(a.RobotSerialNumber, b.RobotSerialNumber);
    EXPECT_EQ(a.FirmwareVersion, b.FirmwareVersion);
    EXPECT_EQ(a.FirmwareDate, b.FirmwareDate);
    EXPECT_EQ(a.IPAddress, b.IPAddress);
    EXPECT_EQ(a.CleanerID, b.CleanerID);
    EXPECT_EQ(a.WasteID, b.WasteID);
    EXPECT_EQ(a.TroughIDStockDilution, b.TroughIDStockDilution);
    EXPECT_EQ(a.TroughIDWellMedium, b.TroughIDWellMedium);
    EXPECT_EQ(a.TroughMediumNames, b.TroughMediumNames);
    EXPECT_EQ(a.StockPlateIDL8x12, b.StockPlateIDL8x12);
    EXPECT_EQ(a.StockPlateIDL16x6, b.StockPlateIDL16x6);
}

// Every value differs from what a fresh record saves, so a field a load does not touch keeps a
// value that is easy to spot. The firmware text holds markup characters and quotes that the writer
// must escape, and the last medium name holds byte 0xB5, which RoundTripAndCopy expects to see as
// the character reference &#181;.
CPropRobot FilledRobot()
{
    CPropRobot robot;
    robot.RobotSerialNumber = "R-0042";
    robot.FirmwareVersion = "2.1 <beta> & \"rc\"";
    robot.FirmwareDate = "2009-03-17";
    robot.IPAddress = "192.168.1.20:5025";
    robot.CleanerID = 3;
    robot.WasteID = 0;
    robot.TroughIDStockDilution = 7;
    robot.TroughIDWellMedium = -2;
    robot.TroughMediumNames = {"Tyrode", "DMSO 0.1%", "Medium \xB5"};
    robot.StockPlateIDL8x12 = 'A';
    robot.StockPlateIDL16x6 = 'Q';
    return robot;
}

// Pins the whole saved text of a default record: the empty list is a self-closing element with
// Size 0, and each plate letter is a single blank.
TEST(PropRobot, FreshRecordSavesItsInitialValues)
{
    EXPECT_EQ(SaveToText(CPropRobot()),
              "<PropertyRobot><RobotSerialNumber>not read</RobotSerialNumber>"
              "<FirmwareVersion>not read</FirmwareVersion><FirmwareDate>not read</FirmwareDate>"
              "<IPAddress></IPAddress><CleanerID>-1</CleanerID><WasteID>-1</WasteID>"
              "<TroughIDStockDilution>-1</TroughIDStockDilution><TroughIDWellMedium>-1</TroughIDWellMedium>"
              "<TroughMediumNames Size=\"0\"/>"
              "<StockPlateIDL8x12> </StockPlateIDL8x12><StockPlateIDL16x6> </StockPlateIDL16x6>"
              "</PropertyRobot>");
}

TEST(PropRobot, RoundTripAndCopy)
{
    const CPropRobot robot = FilledRobot();
    const std::string text = SaveToText(robot);
    // The list element carries its count as a Size attribute and one MediumName child per entry; a
    // byte above 127 is written as a decimal reference (0xB5 = 181).
    EXPECT_NE(text.find("<TroughMediumNames Size=\"3\"><MediumName>Tyrode</MediumName>"), std::string::npos);
    EXPECT_NE(text.find("<MediumName>Medium &#181;</MediumName>"), std::string::npos);

    CPropRobot loaded;
    // An empty return means the text ended with the record and no further tag follows.
    EXPECT_EQ(LoadFromText(text, loaded), "");
    ExpectSameRobot(loaded, robot);

    // Copy construction and assignment must carry the vector of names as well as the scalar
    // fields.
    CPropRobot copy(robot);
    ExpectSameRobot(copy, robot);
    CPropRobot assigned;
    assigned = robot;
    ExpectSameRobot(assigned, robot);
}

TEST(PropRobot, ShorterListReplacesALongerOne)
{
    CPropRobot robot = FilledRobot();
    robot.TroughMediumNames = {"a", "b", "c", "d", "e"};
    // Loading replaces the list instead of appending to it: of the five names, none survive, and
    // only the two read remain.
    LoadFromText("<PropertyRobot><TroughMediumNames Size=\"2\"><MediumName>x</MediumName>"
                 "<MediumName>y</MediumName></TroughMediumNames></PropertyRobot>",
                 robot);
    EXPECT_EQ(robot.TroughMediumNames, (std::vector<std::string>{"x", "y"}));
}

TEST(PropRobot, MissingElementsKeepTheirValuesAndOrderDoesNotMatter)
{
    CPropRobot robot = FilledRobot();
    // The record sits inside an outer Settings element and is followed by a sibling. The unknown
    // element is skipped, and fields the text does not name keep their FilledRobot values.
    const std::string next = LoadFromText("<Settings><PropertyRobot><Unknown>1</Unknown><WasteID>9</WasteID>"
                                          "<RobotSerialNumber>S2</RobotSerialNumber>"
                                          "<Nested><CleanerID>5</CleanerID></Nested>"
                                          "</PropertyRobot><PropertyWashIn/></Settings>",
                                          robot);
    CPropRobot expected = FilledRobot();
    expected.WasteID = 9;
    expected.RobotSerialNumber = "S2";
    expected.CleanerID = 5; // children of unknown elements are walked like any other tag
    ExpectSameRobot(robot, expected);
    // The load ends at the record's own end tag and leaves the rest to the caller.
    EXPECT_EQ(next, "PropertyWashIn");
}

TEST(PropRobot, StockPlateLetters)
{
    // Only the first character of the text is kept ("CD" gives 'C'). A blank or empty text yields
    // a blank rather than the earlier 'Z', so an empty element still overwrites the field.
    const struct
    {
        const char* text;
        char letter;
    } cases[] = {{"B", 'B'}, {"CD", 'C'}, {" ", ' '}, {"", ' '}};
    for (const auto& c : cases) {
        CPropRobot robot;
        robot.StockPlateIDL8x12 = 'Z';
        LoadFromText(std::string("<PropertyRobot><StockPlateIDL8x12>") + c.text +
                         "</StockPlateIDL8x12></PropertyRobot>",
                     robot);
        EXPECT_EQ(robot.StockPlateIDL8x12, c.letter) << '"' << c.text << '"';
    }
    // A blank letter survives a round trip although the reader drops leading blanks.
    CPropRobot blank = FilledRobot();
    blank.StockPlateIDL16x6 = ' ';
    // The target starts with FilledRobot's 'Q', so if the saved blank were lost on reading, the
    // check would see 'Q' instead of a blank.
    CPropRobot loaded = FilledRobot();
    LoadFromText(SaveToText(blank), loaded);
    EXPECT_EQ(loaded.StockPlateIDL16x6, ' ');
}

TEST(PropRobot, MalformedInputEndsTheLoad)
{
    const struct
    {
        const char* name;
        std::string text;
    } cases[] = {
        {"truncated", "<PropertyRobot><WasteID>4</WasteID><CleanerID>8"},
        {"mismatched",
         "<PropertyRobot><WasteID>4</WasteID><CleanerID>8</Cleaner><FirmwareDate>x</FirmwareDate>"},
        {"huge size",
         "<PropertyRobot><WasteID>4</WasteID><TroughMediumNames Size=\"2000000000\">"
         "<MediumName>x</MediumName></TroughMediumNames><FirmwareDate>x</FirmwareDate></PropertyRobot>"},
        {"negative size", "<PropertyRobot><WasteID>4</WasteID><TroughMediumNames Size=\"-3\"/>"
                          "<FirmwareDate>x</FirmwareDate></PropertyRobot>"},
    };
    // Each case breaks after WasteID has been read: a truncated text, a wrong end tag, a Size
    // larger than the elements present, and a negative Size. The load stops at that point, so the
    // later FirmwareDate keeps its FilledRobot value and the list is left as it was.
    for (const auto& c : cases) {
        CPropRobot robot = FilledRobot();
        LoadFromText(c.text, robot);
        CPropRobot expected = FilledRobot();
        expected.WasteID = 4; // read before the fault
        ExpectSameRobot(robot, expected);
    }
}

} // namespace
