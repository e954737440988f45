/*
 * Tests the record-plate property: its defaults for each system mode, its layouts with the wells
 * and compounds they produce, dose series parsing and validation, lookups by well, channel and
 * compound, and the full and single-compound text forms. SetDefaults and SetLayout build the
 * geometry, then the wells from its grid and the compounds from those wells; the lookups read
 * these lists. Well state 1 is the state left out of the usable lists. Save and Load handle the
 * whole plate, while SaveCompound and LoadCompound handle one compound with just its wells. The
 * last test cuts a saved document at every length and checks that a partial load yields only saved
 * or previous values.
 */
#include "CIniFile.h"
#include "CPropRecordPlate.h"
#include "CPvExceptions.h"
#include "RecordArchive.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using Ids = std::vector<int32_t>;
using Doses = std::vector<uint64_t>;

// Returns the IDs from first to last inclusive; the list is empty when last is below first.
Ids Range(int32_t first, int32_t last)
{
    Ids ids;
    for (int32_t id = first; id <= last; ++id) {
        ids.push_back(id);
    }
    return ids;
}

// ---- Defaults and layouts ----

TEST(RecordPlateDefaults, WithoutConfigurationAndUndefinedModeIsThe96WellPlate)
{
    CPropRecordPlate plate;
    // A null configuration with an undefined mode gives the 96-well plate.
    plate.SetDefaults(nullptr, SystemNotDefined);

    EXPECT_EQ(plate.GetLayout(), Layout8x12);
    EXPECT_EQ(plate.GetPlateRows(), 8);
    EXPECT_EQ(plate.GetPlateColumns(), 12);
    ASSERT_EQ(plate.GetWells().size(), 96u);
    // Wells are numbered row by row: well i lies at row i / 12 and column i % 12, so well 84 is H1
    // (84 / 12 = 7, 84 % 12 = 0).
    for (int32_t i = 0; i < 96; ++i) {
        const CPlateWell& well = plate.GetWells()[i];
        EXPECT_EQ(well.WellID, i);
        // Every well of this plate starts in state 2.
        EXPECT_EQ(well.State, 2) << "well " << i;
        EXPECT_EQ(well.PlateRow, i / 12);
        EXPECT_EQ(well.PlateColumn, i % 12);
    }
    EXPECT_EQ(plate.GetWells()[0].Label, "A1");
    // Each well's channel is the geometry table's value for its cell, so A1 has 64 and H12 has 44.
    EXPECT_EQ(plate.GetWells()[0].ChID, 64);
    EXPECT_EQ(plate.GetWells()[11].Label, "A12");
    EXPECT_EQ(plate.GetWells()[11].ChID, 108);
    EXPECT_EQ(plate.GetWells()[84].Label, "H1");
    EXPECT_EQ(plate.GetWells()[84].ChID, 0);
    EXPECT_EQ(plate.GetWells()[95].Label, "H12");
    EXPECT_EQ(plate.GetWells()[95].ChID, 44);

    // There is one compound per plate row: compound n takes the twelve wells 12n to 12n + 11 and
    // row n of stock plate 'A'.
    ASSERT_EQ(plate.GetCompounds().size(), 8u);
    for (int32_t n = 0; n < 8; ++n) {
        const CPlateCompound& compound = plate.GetCompounds()[n];
        EXPECT_EQ(compound.CompoundID, n);
        EXPECT_EQ(compound.Label, "");
        EXPECT_EQ(compound.StockPlateID, 'A');
        EXPECT_EQ(compound.StockPlateRow, n);
        EXPECT_EQ(compound.Wells, Range(12 * n, 12 * n + 11));
    }
    // The built-in series is a zero followed by seven doses, each ten times the one before.
    EXPECT_EQ(plate.GetSeries(), (Doses{0, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000}));
}

// The settings that SetDefaults is expected to give for one system mode; compounds is the expected
// number of compounds.
struct ModeCase
{
    enSystemMode mode;
    enPlateLayout layout;
    int32_t rows;
    int32_t columns;
    enPipetMode pipetMode;
    uint32_t minWells;
    uint32_t stdVolume;
    uint32_t maxVolume;
    uint32_t mixVolume;
    size_t compounds;
};

class RecordPlateModes : public testing::TestWithParam<ModeCase>
{
};

TEST_P(RecordPlateModes, SetDefaultsFollowsTheSystemMode)
{
    const ModeCase& c = GetParam();
    CPropRecordPlate plate;
    plate.SetDefaults(nullptr, c.mode);
    EXPECT_EQ(plate.GetLayout(), c.layout);
    EXPECT_EQ(plate.GetPlateRows(), c.rows);
    EXPECT_EQ(plate.GetPlateColumns(), c.columns);
    EXPECT_EQ(plate.GetPipetMode(), c.pipetMode);
    EXPECT_EQ(plate.GetMinWellsPerCompound(), c.minWells);
    EXPECT_EQ(plate.GetStdVolume(), c.stdVolume);
    EXPECT_EQ(plate.GetMaxVolume(), c.maxVolume);
    EXPECT_EQ(plate.GetMixVolume(), c.mixVolume);
    // The well list covers the whole grid, rows times columns.
    EXPECT_EQ(plate.GetWells().size(), static_cast<size_t>(c.rows * c.columns));
    EXPECT_EQ(plate.GetCompounds().size(), c.compounds);
}

// Arrayline differs from the undefined and Autoline modes only in its pipetting mode. Benchline
// switches to the 6 by 9 layout with one compound, zero volumes and a minimum of one well per
// compound.
INSTANTIATE_TEST_SUITE_P(
    Modes, RecordPlateModes,
    testing::Values(ModeCase{SystemNotDefined, Layout8x12, 8, 12, PipetSaveCompounds, 6, 200, 350, 20, 8},
                    ModeCase{SystemAutoline, Layout8x12, 8, 12, PipetSaveCompounds, 6, 200, 350, 20, 8},
                    ModeCase{SystemArrayline, Layout8x12, 8, 12, PipetManual, 6, 200, 350, 20, 8},
                    ModeCase{SystemBenchline, LayoutMEA6x9, 6, 9, PipetManual, 1, 0, 0, 0, 1}));

TEST(RecordPlateDefaults, BenchlineUsesTheSixCentreElectrodes)
{
    CPropRecordPlate plate;
    plate.SetDefaults(nullptr, SystemBenchline);

    ASSERT_EQ(plate.GetWells().size(), 54u);
    // These six wells get state 2, and every other well gets state 0.
    const Ids centres = {10, 13, 16, 37, 40, 43};
    // State 0 counts as usable as well as 2.
    EXPECT_EQ(plate.GetUsableWells(), Range(0, 53));
    for (const CPlateWell& well : plate.GetWells()) {
        const bool centre = std::find(centres.begin(), centres.end(), well.WellID) != centres.end();
        EXPECT_EQ(well.State, centre ? 2 : 0) << "well " << well.WellID;
    }
    // Each centre well holds the fifth label of its letter group; for example, well 13 lies at row
    // 1, column 4 (13 / 9 = 1, 13 % 9 = 4) and reads A5 in the 6 by 9 table.
    EXPECT_EQ(plate.GetWellLabel(10), "F5");
    EXPECT_EQ(plate.GetWellLabel(13), "A5");
    EXPECT_EQ(plate.GetWellLabel(16), "B5");
    EXPECT_EQ(plate.GetWellLabel(37), "E5");
    EXPECT_EQ(plate.GetWellLabel(40), "D5");
    EXPECT_EQ(plate.GetWellLabel(43), "C5");
    // Channels come from the same table cell, so well 13 has channel 30 and well 40 (row 4, column
    // 4) has channel 0.
    EXPECT_EQ(plate.GetWellChannel(13), 30);
    EXPECT_EQ(plate.GetWellChannel(40), 0);

    ASSERT_EQ(plate.GetCompounds().size(), 1u);
    const CPlateCompound& compound = plate.GetCompounds()[0];
    EXPECT_EQ(compound.CompoundID, 0);
    // The single compound has a blank stock plate ID and holds all 54 wells.
    EXPECT_EQ(compound.StockPlateID, ' ');
    EXPECT_EQ(compound.StockPlateRow, 0);
    EXPECT_EQ(compound.Wells, Range(0, 53));
    EXPECT_EQ(plate.GetUsableWellsOfCompound(0), Range(0, 53));
}

TEST(RecordPlateDefaults, SeriesComesFromTheConfigurationFile)
{
    CIniFile config;
    // Doses are separated by one or more spaces and stored in picomolar, so 0pM, 10nM and 100nM
    // become 0, 10000 and 100000.
    ASSERT_TRUE(config.ReadText("[General]\nSeries=0pM  10nM 100nM\n"));
    CPropRecordPlate plate;
    plate.SetDefaults(&config, SystemNotDefined);
    EXPECT_EQ(plate.GetSeries(), (Doses{0, 10000, 100000}));

    // A configuration without the key gives the built-in series.
    CIniFile other;
    ASSERT_TRUE(other.ReadText("[Files]\nReportTemplate=x\n"));
    // Reusing the same plate shows that the series from the previous call is replaced, not kept.
    plate.SetDefaults(&other, SystemNotDefined);
    EXPECT_EQ(plate.GetSeries().size(), 8u);
    EXPECT_EQ(plate.GetSeries().back(), 100000000u);

    // A series that does not parse throws; the plate is complete all the same.
    CIniFile broken;
    // A comma decimal is not a valid dose.
    ASSERT_TRUE(broken.ReadText("[General]\nSeries=0pM 1,5nM\n"));
    CPropRecordPlate mea;
    // The series is set beforehand, so the test can show that it survives the failed parse.
    mea.SetSeries("1nM 2nM", false);
    try {
        // Expected to throw CExcConversion with code 2.
        mea.SetDefaults(&broken, SystemBenchline);
        ADD_FAILURE() << "a broken series was accepted";
    } catch (const CExcConversion& e) {
        EXPECT_EQ(e.GetCode(), 2);
        EXPECT_EQ(e.GetMsg(), "Tessaplex exception! \nError in series definition.");
    }
    // The series set before the call is kept.
    EXPECT_EQ(mea.GetSeries(), (Doses{1000, 2000}));
    EXPECT_EQ(mea.GetWells().size(), 54u);
    EXPECT_EQ(mea.GetCompounds().size(), 1u);
}

// The 16x6 layout keeps the 8 by 12 grid but splits each plate row into two compounds of six
// wells.
TEST(RecordPlateLayout, SixteenCompoundsOfSixWellsOn16x6)
{
    CPropRecordPlate plate;
    plate.SetLayout(Layout16x6);
    EXPECT_EQ(plate.GetPlateRows(), 8);
    EXPECT_EQ(plate.GetPlateColumns(), 12);
    ASSERT_EQ(plate.GetWells().size(), 96u);
    ASSERT_EQ(plate.GetCompounds().size(), 16u);

    struct Expected
    {
        int n;
        char stock;
        int32_t row;
        Ids wells;
    };
    // Compound n below 8 takes the left half of row n from stock plate 'A'. Compound 8 + k takes
    // the right half of row k from stock plate 'B'; for example, compound 9 holds wells 18 to 23,
    // which are row 1, columns 6 to 11.
    const Expected cases[] = {
        {0, 'A', 0, Range(0, 5)},   {7, 'A', 7, Range(84, 89)},  {8, 'B', 0, Range(6, 11)},
        {9, 'B', 1, Range(18, 23)}, {15, 'B', 7, Range(90, 95)},
    };
    for (const Expected& e : cases) {
        const CPlateCompound& compound = plate.GetCompounds()[e.n];
        EXPECT_EQ(compound.CompoundID, e.n);
        EXPECT_EQ(compound.StockPlateID, e.stock) << "compound " << e.n;
        EXPECT_EQ(compound.StockPlateRow, e.row) << "compound " << e.n;
        EXPECT_EQ(compound.Wells, e.wells) << "compound " << e.n;
    }
    // The lookup by stock plate and stock row finds the same compound.
    EXPECT_EQ(plate.GetCompoundID('B', 1), 9);
}

TEST(RecordPlateLayout, ChangingTheLayoutRebuildsGridWellsAndCompounds)
{
    CPropRecordPlate plate;
    plate.SetDefaults(nullptr, SystemNotDefined);
    // Switching the layout after the defaults replaces the 96 wells with 54 and the eight
    // compounds with one.
    plate.SetLayout(LayoutMEA6x9);
    EXPECT_EQ(plate.GetPlateRows(), 6);
    EXPECT_EQ(plate.GetPlateColumns(), 9);
    ASSERT_EQ(plate.GetWells().size(), 54u);
    EXPECT_EQ(plate.GetWells()[0].Label, "F1");
    EXPECT_EQ(plate.GetWells()[0].ChID, 17);
    EXPECT_EQ(plate.GetCompounds().size(), 1u);

    // The undefined layout empties the grid, the wells and the compounds.
    plate.SetLayout(LayoutNotDefined);
    EXPECT_TRUE(plate.GetWells().empty());
    EXPECT_TRUE(plate.GetCompounds().empty());
    EXPECT_EQ(plate.GetGeometry().GetRows(), 0);
}

// ---- Dose series ----

struct SeriesCase
{
    const char* text;
    int code; // 0: accepted
};

// gtest uses these overloads to print the parameters in failure messages.
void PrintTo(const SeriesCase& c, std::ostream* os)
{
    *os << '"' << c.text << "\" code " << c.code;
}

void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << "system mode " << c.mode;
}

// The CExcProperties messages, indexed by error code; index 0 is unused because code 0 means the
// series was accepted.
const char* const kPropertiesMessages[] = {
    "",
    "Tessaplex exception! \nCompound series must consist of 2 - 11 doses",
    "Tessaplex exception! \nCompound series has wrong order",
    "Tessaplex exception! \nDifference between two successive doses is too small",
    "Tessaplex exception! \nDifference between two successive doses is too large",
};

class SeriesRules : public testing::TestWithParam<SeriesCase>
{
};

TEST_P(SeriesRules, ValidatedSeriesIsAcceptedOrRejectedWithItsCode)
{
    const SeriesCase& c = GetParam();
    CPropRecordPlate plate;
    // Each case starts from a known series, so that a rejection can be shown to leave it
    // unchanged.
    plate.SetSeries("0pM 1nM", false);
    if (c.code == 0) {
        EXPECT_NO_THROW(plate.SetSeries(c.text, true));
        // An accepted series replaces the old one.
        EXPECT_NE(plate.GetSeries(), (Doses{0, 1000}));
        return;
    }
    try {
        plate.SetSeries(c.text, true);
        FAIL() << "accepted: " << c.text;
    } catch (const CExcProperties& e) {
        EXPECT_EQ(e.GetCode(), c.code) << c.text;
        EXPECT_EQ(e.GetMsg(), kPropertiesMessages[c.code]) << c.text;
    }
    EXPECT_EQ(plate.GetSeries(), (Doses{0, 1000})) << "a rejected series must leave the old one";
}

// As these cases show, the doses must rise strictly, and each dose divided by the one before it in
// integer division must lie between 2 and 50. A first dose of zero takes no part in the ratio
// check, and the order is checked before the ratios. For example, 1mM after 10nM gives 1000000000
// / 10000, far above 50, so it fails with code 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, SeriesRules,
    testing::Values(SeriesCase{"0pM 100pM 1nM 10nM 100nM 1\xB5M 10\xB5M 100\xB5M", 0},
                    SeriesCase{"0pM 100\xB5M", 0}, // the control has no ratio to the next dose
                    SeriesCase{"1nM 2nM", 0},      // quotient 2, the smallest allowed
                    SeriesCase{"1nM 50nM", 0},     // quotient 50, the largest allowed
                    SeriesCase{"1nM 2999pM", 0},   // 2999 / 1000 = 2 in integer division
                    SeriesCase{"0pM 1pM 2pM 4pM 8pM 16pM 32pM 64pM 128pM 256pM 512pM 1024pM", 0}, // twelve
                    SeriesCase{"0pM 1pM 2pM 4pM 8pM 16pM 32pM 64pM 128pM 256pM 512pM 1024pM 2048pM", 1},
                    SeriesCase{"1nM", 1}, SeriesCase{"", 1}, SeriesCase{"   ", 1}, SeriesCase{"1nM 1nM", 2},
                    SeriesCase{"2nM 1nM", 2},
                    SeriesCase{"1nM 500nM 100nM", 2}, // order is checked before the ratios
                    SeriesCase{"1nM 1500pM", 3},      // quotient 1
                    SeriesCase{"0pM 1nM 1999pM", 3},  // 1999 / 1000 = 1
                    SeriesCase{"1nM 100nM", 4},       // quotient 100
                    SeriesCase{"1nM 51nM", 4}, SeriesCase{"0pM 1nM 10nM 1mM", 4}));

// Without validation, the order, duplicates and count go unchecked and extra spaces are ignored;
// an empty text gives an empty series.
TEST(Series, WithoutValidationAnyParsableListIsStored)
{
    CPropRecordPlate plate;
    plate.SetSeries("  10nM   1nM 1nM ", false);
    EXPECT_EQ(plate.GetSeries(), (Doses{10000, 1000, 1000}));
    plate.SetSeries("", false);
    EXPECT_TRUE(plate.GetSeries().empty());
}

TEST(Series, TextThatIsNoDoseRaisesTheConversionErrorAndKeepsTheSeries)
{
    // A decimal point, a missing unit, a space before the unit and an unknown unit each fail to
    // parse.
    const char* const texts[] = {"1nM 1.5nM", "1nM 10", "10 nM", "1nM 3xM"};
    for (const char* text : texts) {
        CPropRecordPlate plate;
        plate.SetSeries("1nM 10nM", false);
        try {
            plate.SetSeries(text, false);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const CExcConversion& e) {
            EXPECT_EQ(e.GetCode(), 2) << text;
            EXPECT_EQ(e.GetMsg(), "Tessaplex exception! \nError in series definition.") << text;
        }
        // Each failed parse leaves the earlier series in place.
        EXPECT_EQ(plate.GetSeries(), (Doses{1000, 10000})) << text;
    }
}

TEST(Series, TextsAreTheDoseTextsInOrder)
{
    CPropRecordPlate plate;
    plate.SetSeries("0pM 1500pM 10nM 1\xB5M", false);
    // The texts match the input tokens, so 1500pM stays 1500pM rather than being rewritten in
    // another unit.
    EXPECT_EQ(plate.GetSeriesTexts(), (std::vector<std::string>{"0pM", "1500pM", "10nM", "1\xB5M"}));
}

// ---- Lookups ----

class RecordPlateLookups : public testing::Test
{
protected:
    // Starts from the 96-well defaults and edits a copy of the wells, giving thirteen wells state
    // 1 and one well state 0, then writes the copy back with SetWells.
    void SetUp() override
    {
        plate.SetDefaults(nullptr, SystemNotDefined);
        std::vector<CPlateWell> wells = plate.GetWells();
        wells[13].State = 1; // B2, compound 1
        for (int32_t id = 24; id < 36; ++id) {
            wells[id].State = 1; // all of row C, compound 2
        }
        wells[40].State = 0; // D5, compound 3, still usable
        plate.SetWells(wells);
    }
    CPropRecordPlate plate;
};

TEST_F(RecordPlateLookups, WellLookupsAndTheirAbsentValues)
{
    EXPECT_EQ(plate.GetWellLabel(95), "H12");
    // Each lookup has its own absent value: an empty label, ID -1, channel 0, row and column 0,
    // and state 0 for a position off the grid.
    EXPECT_EQ(plate.GetWellLabel(96), "");
    EXPECT_EQ(plate.GetWellID("D5"), 40);
    EXPECT_EQ(plate.GetWellID("I1"), -1);
    EXPECT_EQ(plate.GetWellChannel(51), 15); // E4
    EXPECT_EQ(plate.GetWellChannel(-3), 0);
    EXPECT_EQ(plate.GetWellRow(51), 4);
    EXPECT_EQ(plate.GetWellColumn(51), 3);
    EXPECT_EQ(plate.GetWellRow(500), 0);
    EXPECT_EQ(plate.GetWellColumn(500), 0);
    // The reverse lookup by channel gives -1 for a channel that no well has.
    EXPECT_EQ(plate.GetWellIDOfChannel(3), 48); // E1
    EXPECT_EQ(plate.GetWellIDOfChannel(112), -1);
    // GetWellState takes a row and a column: (1, 1) is B2 with state 1, (3, 4) is D5 with state 0,
    // and row 8 is off the grid.
    EXPECT_EQ(plate.GetWellState(1, 1), 1);
    EXPECT_EQ(plate.GetWellState(3, 4), 0);
    EXPECT_EQ(plate.GetWellState(7, 11), 2);
    EXPECT_EQ(plate.GetWellState(8, 0), 0);
}

TEST_F(RecordPlateLookups, UsableWellsLeaveOutState1)
{
    const Ids usable = plate.GetUsableWells();
    // Thirteen wells have state 1, namely B2 and the twelve wells of row C, while D5, with state
    // 0, stays in the list.
    EXPECT_EQ(usable.size(), 96u - 13u);
    EXPECT_EQ(std::count(usable.begin(), usable.end(), 13), 0);
    EXPECT_EQ(std::count(usable.begin(), usable.end(), 40), 1);

    // Compound 1 is row B, wells 12 to 23, without B2 (well 13).
    EXPECT_EQ(plate.GetUsableWellsOfCompound(1), (Ids{12, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}));
    // Row C is entirely state 1, so compound 2 has no usable wells and is left out of
    // GetUsableCompounds; an unknown ID also gives an empty list.
    EXPECT_TRUE(plate.GetUsableWellsOfCompound(2).empty());
    EXPECT_TRUE(plate.GetUsableWellsOfCompound(99).empty());
    EXPECT_EQ(plate.GetUsableCompounds(), (Ids{0, 1, 3, 4, 5, 6, 7}));

    // By position in the compound list, -1 meaning the first.
    EXPECT_EQ(plate.GetUsableWellsOfCompoundAt(1), (Ids{12, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}));
    EXPECT_TRUE(plate.GetUsableWellsOfCompoundAt(2).empty());
    // Position -1 picks the first compound, row A, wells 0 to 11.
    EXPECT_EQ(plate.GetUsableWellsOfCompoundAt(-1), Range(0, 11));
    // Position 8 is past the end of the eight compounds.
    EXPECT_TRUE(plate.GetUsableWellsOfCompoundAt(8).empty());
}

TEST_F(RecordPlateLookups, CompoundLookupsAndTheirAbsentValues)
{
    std::vector<CPlateCompound> compounds = plate.GetCompounds();
    compounds[3].Label = "Cisapride";
    plate.SetCompounds(compounds);

    // Absent wells and compounds give 0xFFFF from the ID lookups and an empty label from
    // GetCompoundLabel; GetCompoundID finds a compound by stock plate and stock row.
    EXPECT_EQ(plate.GetCompoundIDOfWell(40), 3);
    EXPECT_EQ(plate.GetCompoundIDOfWell(96), 0xFFFF);
    EXPECT_EQ(plate.GetCompoundID('A', 5), 5);
    EXPECT_EQ(plate.GetCompoundID('B', 5), 0xFFFF);
    EXPECT_EQ(plate.GetCompoundID('A', 8), 0xFFFF);
    EXPECT_EQ(plate.GetCompoundLabel(3), "Cisapride");
    EXPECT_EQ(plate.GetCompoundLabel(8), "");
}

TEST_F(RecordPlateLookups, UsableWellsOfACompoundFollowTheCompoundsOrder)
{
    std::vector<CPlateCompound> compounds = plate.GetCompounds();
    // The wells are listed out of order and include well 13, which has state 1; that well is
    // dropped and the rest keep the listed order.
    compounds[0].Wells = {5, 3, 13, 1};
    plate.SetCompounds(compounds);
    EXPECT_EQ(plate.GetUsableWellsOfCompound(0), (Ids{5, 3, 1}));
}

// ---- Persistence ----

// A small plate, easy to write out by hand: two wells of row A, one compound.
CPropRecordPlate SmallPlate()
{
    CPropRecordPlate plate;
    plate.SetLayout(Layout8x12);
    plate.SetPlateID('P');
    plate.SetPipetMode(PipetFast);
    plate.SetSeries("0pM 1nM", false);
    plate.SetStdVolume(200);
    plate.SetMaxVolume(350);
    plate.SetMixVolume(20);
    plate.SetMinWellsPerCompound(6);
    std::vector<CPlateWell> wells(2);
    // The values follow the declaration order of the fields: WellID, Label, ChID, PlateColumn,
    // PlateRow, State.
    wells[0] = {0, "A1", 64, 0, 0, 2};
    wells[1] = {1, "A2", 68, 1, 0, 1};
    plate.SetWells(wells);
    CPlateCompound compound;
    compound.Label = "E-4031 & <b>";
    // The wells are listed in reverse, which the compound form keeps in its output.
    compound.Wells = {1, 0};
    compound.CompoundID = 7;
    compound.StockPlateID = 'A';
    compound.StockPlateRow = 2;
    plate.SetCompounds({compound});
    return plate;
}

TEST(RecordPlateSave, WritesTheElementTreeInItsOrder)
{
    const CPropRecordPlate plate = SmallPlate();
    const std::string text = SaveToText([&](CXMLArchive& ar) { plate.Save(ar); });
    // The children are written in a fixed order: layout and plate settings, then compounds, wells
    // and series, and last the remaining settings in alphabetical order. The label's &, < and >
    // are escaped.
    EXPECT_EQ(text, "<PropertyRecordPlate><Layout>8x12</Layout><PlateID>P</PlateID>"
                    "<PlateRows>8</PlateRows><PlateColumns>12</PlateColumns>"
                    "<Compounds Size=\"1\"><Compound><CompoundID>7</CompoundID>"
                    "<Label>E-4031 &amp; &lt;b&gt;</Label><StockPlateID>A</StockPlateID>"
                    "<StockPlateRow>2</StockPlateRow><Wells Size=\"2\"><WellID>1</WellID>"
                    "<WellID>0</WellID></Wells></Compound></Compounds>"
                    "<Wells Size=\"2\"><Well><WellID>0</WellID><ChID>64</ChID><Label>A1</Label>"
                    "<PlateColumn>0</PlateColumn><PlateRow>0</PlateRow><State>2</State></Well>"
                    "<Well><WellID>1</WellID><ChID>68</ChID><Label>A2</Label><PlateColumn>1</PlateColumn>"
                    "<PlateRow>0</PlateRow><State>1</State></Well></Wells>"
                    "<Series Size=\"2\"><Dose>0</Dose><Dose>1000</Dose></Series>"
                    "<MaxVolume>350</MaxVolume><MinWellsPerCompound>6</MinWellsPerCompound>"
                    "<MixVolume>20</MixVolume><PipetMode>Fast</PipetMode><StdVolume>200</StdVolume>"
                    "</PropertyRecordPlate>");
}

TEST(RecordPlateSave, CompoundFormWritesOneCompoundAndOnlyItsWells)
{
    const CPropRecordPlate plate = SmallPlate();
    // Index -1 means the first compound.
    const std::string text = SaveToText([&](CXMLArchive& ar) { plate.SaveCompound(ar, -1); });
    // The compound form writes the plate settings, the compound's ID and label, its wells in the
    // compound's order (A2 before A1), and then the pipetting mode and the series. It has no stock
    // plate fields and no volumes.
    EXPECT_EQ(text, "<PropertyRecordPlate><Layout>8x12</Layout><PlateID>P</PlateID>"
                    "<PlateRows>8</PlateRows><PlateColumns>12</PlateColumns>"
                    "<CompoundID>7</CompoundID><Label>E-4031 &amp; &lt;b&gt;</Label>"
                    "<Wells Size=\"2\"><Well><WellID>1</WellID><ChID>68</ChID><Label>A2</Label>"
                    "<PlateColumn>1</PlateColumn><PlateRow>0</PlateRow><State>1</State></Well>"
                    "<Well><WellID>0</WellID><ChID>64</ChID><Label>A1</Label><PlateColumn>0</PlateColumn>"
                    "<PlateRow>0</PlateRow><State>2</State></Well></Wells>"
                    "<PipetMode>Fast</PipetMode><Series Size=\"2\"><Dose>0</Dose><Dose>1000</Dose></Series>"
                    "</PropertyRecordPlate>");
}

// The size is asserted first, so the loop never indexes past the end of the shorter list.
void ExpectSameWells(const std::vector<CPlateWell>& a, const std::vector<CPlateWell>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].WellID, b[i].WellID) << i;
        EXPECT_EQ(a[i].Label, b[i].Label) << i;
        EXPECT_EQ(a[i].ChID, b[i].ChID) << i;
        EXPECT_EQ(a[i].PlateRow, b[i].PlateRow) << i;
        EXPECT_EQ(a[i].PlateColumn, b[i].PlateColumn) << i;
        EXPECT_EQ(a[i].State, b[i].State) << i;
    }
}

TEST(RecordPlateLoad, RoundTripRestoresThePlateAndClearsState1)
{
    CPropRecordPlate plate;
    // A Benchline plate with state 1 on one well, an unusual label on another and a second
    // compound, loaded into a plate that starts from the 96-well defaults.
    plate.SetDefaults(nullptr, SystemBenchline);
    plate.SetPlateID('Q');
    plate.SetSeries("0pM 3nM 30nM", false);
    plate.SetMixVolume(17);
    std::vector<CPlateWell> wells = plate.GetWells();
    wells[10].State = 1;
    wells[11].Label = "\xB5 \"odd\"";
    plate.SetWells(wells);
    std::vector<CPlateCompound> compounds = plate.GetCompounds();
    compounds[0].Label = "Dofetilide";
    // The values follow the declaration order of the fields: Label, Wells, CompoundID,
    // StockPlateID, StockPlateRow.
    compounds.push_back({"Second", {13, 10}, 5, 'B', 3});
    plate.SetCompounds(compounds);

    CPropRecordPlate loaded;
    loaded.SetDefaults(nullptr, SystemNotDefined);
    RoundTrip(plate, loaded);

    // Loading the layout rebuilds the geometry, so the loaded plate's labels come from the 6 by 9
    // grid.
    EXPECT_EQ(loaded.GetLayout(), LayoutMEA6x9);
    EXPECT_EQ(loaded.GetGeometry().GetRows(), 6);
    EXPECT_EQ(loaded.GetGeometry().GetLabel(5, 8), "C1");
    EXPECT_EQ(loaded.GetPlateID(), 'Q');
    EXPECT_EQ(loaded.GetPlateRows(), 6);
    EXPECT_EQ(loaded.GetPlateColumns(), 9);
    EXPECT_EQ(loaded.GetPipetMode(), PipetManual);
    EXPECT_EQ(loaded.GetSeries(), (Doses{0, 3000, 30000}));
    // The volumes and the minimum well count come from the saved Benchline plate and replace the
    // 96-well defaults.
    EXPECT_EQ(loaded.GetStdVolume(), 0u);
    EXPECT_EQ(loaded.GetMaxVolume(), 0u);
    EXPECT_EQ(loaded.GetMixVolume(), 17u);
    EXPECT_EQ(loaded.GetMinWellsPerCompound(), 1u);

    wells[10].State = 0; // a file never brings back state 1
    ExpectSameWells(loaded.GetWells(), wells);

    ASSERT_EQ(loaded.GetCompounds().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(loaded.GetCompounds()[i].CompoundID, compounds[i].CompoundID);
        EXPECT_EQ(loaded.GetCompounds()[i].Label, compounds[i].Label);
        EXPECT_EQ(loaded.GetCompounds()[i].StockPlateID, compounds[i].StockPlateID);
        EXPECT_EQ(loaded.GetCompounds()[i].StockPlateRow, compounds[i].StockPlateRow);
        EXPECT_EQ(loaded.GetCompounds()[i].Wells, compounds[i].Wells);
    }
}

TEST(RecordPlateLoad, ReadsChildrenInAnyOrderSkipsUnknownOnesAndKeepsMissingFields)
{
    // The children come out of order and include an unknown element with a child of its own, an
    // unknown pipetting mode and an empty plate ID. A second Layout element follows the plate's
    // end tag and must not be read.
    const std::string text = "<PropertyRecordPlate><StdVolume>123</StdVolume><Unknown><Other>1</Other>"
                             "</Unknown><PipetMode>Sideways</PipetMode><PlateID></PlateID>"
                             "<Series Size=\"1\"><Dose>5</Dose></Series><Layout>16x6</Layout>"
                             "</PropertyRecordPlate><Layout>MEA6x9</Layout>";
    CPropRecordPlate plate;
    // Defaults are set first, so that fields missing from the text can be seen to keep their
    // values.
    plate.SetDefaults(nullptr, SystemNotDefined);
    plate.SetPlateID('Z');
    LoadFromText(text, [&](CXMLArchive& ar) { plate.Load(ar); });
    EXPECT_EQ(plate.GetStdVolume(), 123u);
    EXPECT_EQ(plate.GetPipetMode(), PipetNotDefined);
    EXPECT_EQ(plate.GetPlateID(), ' ') << "a blank ID is written as a blank, read back as empty text";
    EXPECT_EQ(plate.GetSeries(), (Doses{5}));
    EXPECT_EQ(plate.GetLayout(), Layout16x6) << "the load ends at the plate's end tag";
    // Loading a layout rebuilds the geometry only.
    EXPECT_EQ(plate.GetWells().size(), 96u);
    EXPECT_EQ(plate.GetCompounds().size(), 8u);
    // MaxVolume is not in the text, so it keeps its default.
    EXPECT_EQ(plate.GetMaxVolume(), 350u);
}

TEST(RecordPlateLoadCompound, FirstCompoundRoundTripKeepsItsWellsInOrderAndState1)
{
    // A compound whose wells are out of order, one of them in state 1 and one in state 0, is saved
    // in the compound form and loaded into a Benchline plate.
    CPropRecordPlate plate;
    plate.SetDefaults(nullptr, SystemNotDefined);
    std::vector<CPlateCompound> compounds = plate.GetCompounds();
    compounds[0].Wells = {11, 3, 7, 0};
    compounds[0].Label = "Sotalol";
    compounds[0].CompoundID = 4;
    plate.SetCompounds(compounds);
    std::vector<CPlateWell> wells = plate.GetWells();
    wells[3].State = 1;
    wells[7].State = 0;
    plate.SetWells(wells);
    plate.SetSeries("0pM 1nM 10nM", false);

    CPropRecordPlate loaded;
    loaded.SetDefaults(nullptr, SystemBenchline); // other layout, volumes and MinWellsPerCompound
    loaded.SetPlateID('X');
    const std::string text = SaveToText([&](CXMLArchive& ar) { plate.SaveCompound(ar, -1); });
    LoadFromText(text, [&](CXMLArchive& ar) { loaded.LoadCompound(ar); });

    EXPECT_EQ(loaded.GetLayout(), Layout8x12);
    EXPECT_EQ(loaded.GetGeometry().GetRows(), 8);
    // The loaded plate takes the saved blank ID in place of 'X'.
    EXPECT_EQ(loaded.GetPlateID(), ' ');
    EXPECT_EQ(loaded.GetPlateRows(), 8);
    EXPECT_EQ(loaded.GetPlateColumns(), 12);
    EXPECT_EQ(loaded.GetPipetMode(), PipetSaveCompounds);
    EXPECT_EQ(loaded.GetSeries(), (Doses{0, 1000, 10000}));
    ASSERT_EQ(loaded.GetCompounds().size(), 1u);
    const CPlateCompound& compound = loaded.GetCompounds()[0];
    EXPECT_EQ(compound.CompoundID, 4);
    EXPECT_EQ(compound.Label, "Sotalol");
    EXPECT_EQ(compound.Wells, (Ids{11, 3, 7, 0}));
    // The compound form carries no stock plate, so the stock plate ID is blank.
    EXPECT_EQ(compound.StockPlateID, ' ');
    // The loaded well list holds only the compound's wells, in the compound's order.
    ExpectSameWells(loaded.GetWells(), {wells[11], wells[3], wells[7], wells[0]});
    EXPECT_EQ(loaded.GetWells()[1].State, 1) << "the compound form keeps state 1";
    // Well 3 is dropped because of its state 1, while well 7, with state 0, stays.
    EXPECT_EQ(loaded.GetUsableWellsOfCompound(4), (Ids{11, 7, 0}));
    // Not part of the compound form: kept from before.
    EXPECT_EQ(loaded.GetStdVolume(), 0u);
    EXPECT_EQ(loaded.GetMinWellsPerCompound(), 1u);
}

TEST(RecordPlateLoadCompound, AnIndexPicksThatCompound)
{
    CPropRecordPlate plate;
    plate.SetDefaults(nullptr, SystemNotDefined);
    CPropRecordPlate loaded;
    // Index 3 is the fourth compound, row D, wells 36 to 47.
    const std::string text = SaveToText([&](CXMLArchive& ar) { plate.SaveCompound(ar, 3); });
    LoadFromText(text, [&](CXMLArchive& ar) { loaded.LoadCompound(ar); });
    ASSERT_EQ(loaded.GetCompounds().size(), 1u);
    EXPECT_EQ(loaded.GetCompounds()[0].CompoundID, 3);
    EXPECT_EQ(loaded.GetCompounds()[0].Wells, Range(36, 47));
    ASSERT_EQ(loaded.GetWells().size(), 12u);
    EXPECT_EQ(loaded.GetWells()[0].Label, "D1");
    // D12 has channel 111, as in the geometry table.
    EXPECT_EQ(loaded.GetWells()[11].ChID, 111);
}

TEST(RecordPlateLoadCompound, AnIndexOutsideTheListWritesNoWells)
{
    CPropRecordPlate plate;
    plate.SetDefaults(nullptr, SystemNotDefined);
    CPropRecordPlate loaded;
    loaded.SetDefaults(nullptr, SystemNotDefined);
    // Index 8 is one past the eight compounds; the text still holds a compound, but one with no
    // wells.
    const std::string text = SaveToText([&](CXMLArchive& ar) { plate.SaveCompound(ar, 8); });
    LoadFromText(text, [&](CXMLArchive& ar) { loaded.LoadCompound(ar); });
    EXPECT_TRUE(loaded.GetWells().empty());
    ASSERT_EQ(loaded.GetCompounds().size(), 1u);
    EXPECT_TRUE(loaded.GetCompounds()[0].Wells.empty());
}

TEST(RecordPlateLoad, CompoundFormReadWithLoadReplacesWellsButNotCompounds)
{
    // The compound form read with Load takes the wells, with state 1 cleared to 0, and the
    // pipetting mode. It leaves the compounds alone, because the form has no Compounds list.
    const CPropRecordPlate small = SmallPlate();
    const std::string text = SaveToText([&](CXMLArchive& ar) { small.SaveCompound(ar, -1); });
    CPropRecordPlate plate;
    plate.SetDefaults(nullptr, SystemNotDefined);
    LoadFromText(text, [&](CXMLArchive& ar) { plate.Load(ar); });
    EXPECT_EQ(plate.GetWells().size(), 2u);
    EXPECT_EQ(plate.GetWells()[0].WellID, 1);
    EXPECT_EQ(plate.GetWells()[0].State, 0);
    ASSERT_EQ(plate.GetCompounds().size(), 8u);
    EXPECT_EQ(plate.GetCompounds()[0].CompoundID, 0);
    EXPECT_EQ(plate.GetCompounds()[0].Label, "");
    EXPECT_EQ(plate.GetPipetMode(), PipetFast);
}

} // namespace

namespace {

// Every field of a record loaded from a cut-off document holds either its
// value before the load or the saved value: a truncated file never crashes
// the reader nor puts one element's value into another field.
TEST(RecordPlateLoad, TruncatedDocumentsGiveOnlySavedOrPreviousValues)
{
    CPropRecordPlate saved = SmallPlate();
    // Four doses, so the series can be cut off at several points.
    saved.SetSeries("0pM 1nM 10nM 100nM", false);
    const std::string full = SaveToText([&](CXMLArchive& ar) { saved.Save(ar); });

    // Tries every prefix, from the empty text up to the full document.
    for (size_t length = 0; length <= full.size(); ++length) {
        // A fresh plate without defaults, so the previous value of each field is its construction
        // value.
        CPropRecordPlate plate;
        LoadDamagedText(full.substr(0, length), [&](CXMLArchive& ar) { plate.Load(ar); });
        SCOPED_TRACE("length " + std::to_string(length));
        EXPECT_TRUE(plate.GetPlateID() == ' ' || plate.GetPlateID() == 'P');
        EXPECT_TRUE(plate.GetLayout() == LayoutNotDefined || plate.GetLayout() == Layout8x12);
        EXPECT_TRUE(plate.GetPlateRows() == 0 || plate.GetPlateRows() == 8);
        EXPECT_TRUE(plate.GetPlateColumns() == 0 || plate.GetPlateColumns() == 12);
        EXPECT_TRUE(plate.GetPipetMode() == PipetNotDefined || plate.GetPipetMode() == PipetFast);
        EXPECT_TRUE(plate.GetMaxVolume() == 0 || plate.GetMaxVolume() == 350);
        EXPECT_TRUE(plate.GetStdVolume() == 0 || plate.GetStdVolume() == 200);
        const Doses& series = plate.GetSeries();
        ASSERT_LE(series.size(), 4u);
        // A partial series must be a prefix of the saved series.
        EXPECT_TRUE(std::equal(series.begin(), series.end(), saved.GetSeries().begin()));
        ASSERT_LE(plate.GetWells().size(), 2u);
        for (size_t i = 0; i < plate.GetWells().size(); ++i) {
            const CPlateWell& well = plate.GetWells()[i];
            const CPlateWell& original = saved.GetWells()[i];
            // Each well field is either its value before the load (zero or empty) or the saved
            // value.
            EXPECT_TRUE(well.WellID == 0 || well.WellID == original.WellID);
            EXPECT_TRUE(well.ChID == 0 || well.ChID == original.ChID);
            EXPECT_TRUE(well.Label.empty() || well.Label == original.Label);
            EXPECT_TRUE(well.PlateColumn == 0 || well.PlateColumn == original.PlateColumn);
            // The saved states are 2 and 1, and a load turns 1 into 0, so only 0 and 2 can appear.
            EXPECT_TRUE(well.State == 0 || well.State == 2);
        }
        ASSERT_LE(plate.GetCompounds().size(), 1u);
        if (!plate.GetCompounds().empty()) {
            const CPlateCompound& compound = plate.GetCompounds()[0];
            EXPECT_TRUE(compound.CompoundID == 0 || compound.CompoundID == 7);
            EXPECT_TRUE(compound.Label.empty() || compound.Label == "E-4031 & <b>");
            EXPECT_TRUE(compound.StockPlateID == ' ' || compound.StockPlateID == 'A');
            ASSERT_LE(compound.Wells.size(), 2u);
            // The compound's wells must be a prefix of the saved list {1, 0}.
            EXPECT_TRUE(std::equal(compound.Wells.begin(), compound.Wells.end(), Ids{1, 0}.begin()));
        }
    }
    // The whole document reads back completely.
    CPropRecordPlate plate;
    // Finally, the untruncated text must load completely; MixVolume is among the last fields
    // written.
    LoadFromText(full, [&](CXMLArchive& ar) { plate.Load(ar); });
    EXPECT_EQ(plate.GetSeries(), saved.GetSeries());
    EXPECT_EQ(plate.GetWells().size(), 2u);
    EXPECT_EQ(plate.GetMixVolume(), 20u);
}

} // namespace
