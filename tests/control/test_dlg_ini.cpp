/*
 * Tests that CPropDlgIni starts with empty choice lists and, after Fill(0), holds lists of fixed
 * sizes whose entries are exact Windows-1252 texts. Filled gives each test a populated instance.
 * The conversion tests parse every entry and format it again, and require the same text back,
 * because dialogs find the current value by text comparison. The last test checks that the
 * rise-time maximum list is the minimum list moved on by one entry, plus a final extra value.
 */
#include <gtest/gtest.h>

#include "CPropDlgIni.h"
#include "PvGlobal.h"

namespace {

// Returns the filled object by value, so each test works on its own set of lists.
CPropDlgIni Filled()
{
    CPropDlgIni ini;
    ini.Fill(0);
    return ini;
}

} // namespace

TEST(DlgIni, StartsEmptyAndFillsEveryList)
{
    CPropDlgIni ini;
    // This check runs before Fill, so the size checks below show that Fill is what populates the
    // lists.
    EXPECT_TRUE(ini.GetFPAverageTimeList().empty());
    ini.Fill(0);
    EXPECT_EQ(ini.GetFPfastAmplitudeList().size(), 16u);
    EXPECT_EQ(ini.GetAutoAdjustFactorList().size(), 14u);
    EXPECT_EQ(ini.GetRiseTimeMinList().size(), 10u);
    EXPECT_EQ(ini.GetRiseTimeMaxList().size(), 10u);
    EXPECT_EQ(ini.GetPreFPfastTimeList().size(), 14u);
    EXPECT_EQ(ini.GetFPAverageTimeList().size(), 28u);
    EXPECT_EQ(ini.GetTimeWindowList().size(), 10u);
    EXPECT_EQ(ini.GetVoltageRangeList().size(), 12u);
    EXPECT_EQ(ini.GetNaPlotTimeAxisList().size(), 14u);
    EXPECT_EQ(ini.GetIntervalPlotVoltageAxisList().size(), 16u);
}

TEST(DlgIni, EntriesAreExactWindows1252Texts)
{
    const CPropDlgIni ini = Filled();
    EXPECT_EQ(ini.GetFPfastAmplitudeList().front(), "-20 \xB5V");
    EXPECT_EQ(ini.GetFPfastAmplitudeList().back(), "-500 \xB5V");
    EXPECT_EQ(ini.GetRiseTimeMinList().back(), "1 ms");
    EXPECT_EQ(ini.GetFPAverageTimeList().front(), "150 ms");
    // Entry 17 is 1000 ms and entry 18 is 1100 ms, so averaging times past one second are still
    // written in ms and not switched to seconds.
    EXPECT_EQ(ini.GetFPAverageTimeList()[17], "1000 ms");
    EXPECT_EQ(ini.GetFPAverageTimeList()[18], "1100 ms");
    EXPECT_EQ(ini.GetFPAverageTimeList().back(), "2000 ms");
    EXPECT_EQ(ini.GetVoltageRangeList().front(), "\xB1 1 \xB5V");
    EXPECT_EQ(ini.GetVoltageRangeList().back(), "\xB1 5 mV");
    EXPECT_EQ(ini.GetNaPlotTimeAxisList()[5], "\xB1 10 ms");
    EXPECT_EQ(ini.GetIntervalPlotVoltageAxisList()[11], "\xB1 60 \xB5V");
}

// Dialogs select the current value by comparing texts, so every entry must be
// exactly what the formatting conversion gives for its parsed value.
TEST(DlgIni, TimeEntriesSurviveTheUnitConversions)
{
    const CPropDlgIni ini = Filled();
    for (const auto& list : {ini.GetRiseTimeMinList(), ini.GetRiseTimeMaxList(), ini.GetPreFPfastTimeList(),
                             ini.GetTimeWindowList()}) {
        for (const std::string& text : list)
            EXPECT_EQ(TimeToString(StringToTime(text)), text);
    }
    for (const std::string& text : ini.GetFPAverageTimeList()) {
        const int64_t us = StringToTime(text);
        EXPECT_EQ(TimeToStringInUnit(us, "ms"), text);
        // Below one second TimeToString chooses ms by itself. From 1000 ms on it switches to
        // seconds, as the last check (1000 ms gives 1 s) shows, so above that only the forced-ms
        // formatting must match.
        if (us < 1000000) {
            EXPECT_EQ(TimeToString(us), text);
        }
    }
    EXPECT_EQ(TimeToString(StringToTime("1000 ms")), "1 s");
}

TEST(DlgIni, AmplitudeEntriesSurviveTheUnitConversions)
{
    for (const std::string& text : Filled().GetFPfastAmplitudeList())
        EXPECT_EQ(VoltageToString(StringToVoltage(text)), text);
}

TEST(DlgIni, MaximumRiseTimesAreTheMinimumsShiftedOneStep)
{
    const CPropDlgIni ini = Filled();
    const auto minimum = ini.GetRiseTimeMinList();
    const auto maximum = ini.GetRiseTimeMaxList();
    // The bound i + 1 < size skips the last minimum, which has no next entry, and does not
    // underflow on an empty list. The last maximum is checked on its own.
    for (size_t i = 0; i + 1 < minimum.size(); ++i)
        EXPECT_EQ(maximum[i], minimum[i + 1]);
    EXPECT_EQ(maximum.back(), "2 ms");
}
