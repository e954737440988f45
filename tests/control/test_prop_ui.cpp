/*
 * Tests CPropUI plot settings: the fixed channel colour palette, the default axes of each plot
 * kind, range setters, axis resets, and the per-response-type axes held by CPropUIResults. Ranges
 * are stored in base units as a start and a span, and the GetDisplayed accessors convert them with
 * the axis scale, so the tests check both the stored and the displayed values.
 */
#include <gtest/gtest.h>

#include "CPropUI.h"

TEST(PropUI, ChannelPaletteRepeatsEveryFifteen)
{
    EXPECT_EQ(CPropUI::GetChannelColor(0), (CRgb{0, 0, 0}));
    EXPECT_EQ(CPropUI::GetChannelColor(1), (CRgb{255, 0, 0}));
    EXPECT_EQ(CPropUI::GetChannelColor(14), (CRgb{0, 0, 128}));
    // Index 15 wraps back to the colour of index 0, so the palette has fifteen entries.
    EXPECT_EQ(CPropUI::GetChannelColor(15), (CRgb{0, 0, 0}));
    EXPECT_EQ(CPropUI::GetChannelColor(16), (CRgb{255, 0, 0}));
}

TEST(PropUI, DefaultsOfEachKind)
{
    CPropUIRaw raw;
    EXPECT_EQ(raw.m_XTitle, "Time [s]");
    EXPECT_EQ(raw.m_YTitle, "FP [\xB5V]");
    EXPECT_DOUBLE_EQ(raw.GetDisplayedXSpan(), 10.0); // 10 s
    EXPECT_DOUBLE_EQ(raw.GetDisplayedYMin(), -50.0); // µV

    CPropUIFPfast fast;
    EXPECT_DOUBLE_EQ(fast.GetDisplayedXMin(), -4.0); // ms
    EXPECT_DOUBLE_EQ(fast.GetDisplayedXSpan(), 8.0);

    CPropUIFPAverage average;
    EXPECT_EQ(average.m_XStart, 0);
    EXPECT_EQ(average.m_XSpan, 0);

    CPropUIHeartBeat beat;
    EXPECT_EQ(beat.m_YTitle, "ISI [s]");
    EXPECT_DOUBLE_EQ(beat.m_YScale, 1e-6);
}

TEST(PropUI, YRangeStoresTheSpan)
{
    CPropUIFPfast fast;
    fast.SetYRange(-0.00002, 0.00002);
    // The span is max minus min: 0.00002 - (-0.00002) = 0.00004. The displayed minimum of -20 is
    // in µV.
    EXPECT_DOUBLE_EQ(fast.m_YSpan, 0.00004);
    EXPECT_DOUBLE_EQ(fast.GetDisplayedYMin(), -20.0);
}

TEST(PropUI, ResetXKeepsTheRangeTheControllerSetForAverages)
{
    CPropUIFPAverage average;
    average.SetXRange(-50000, 550000);
    average.m_XScale = 5.0;
    average.m_XTitle = "changed";
    // ResetX restores the scale and the title. For averages it keeps the start of -50000 and the
    // span of 550000 - (-50000) = 600000 set above. The FPfast plot instead goes back to its
    // defaults of -4000 and 8000.
    average.ResetX();
    EXPECT_DOUBLE_EQ(average.m_XScale, 0.001);
    EXPECT_EQ(average.m_XTitle, "Time [ms]");
    EXPECT_EQ(average.m_XStart, -50000);
    EXPECT_EQ(average.m_XSpan, 600000);

    CPropUIFPfast fast;
    fast.SetXRange(0, 1);
    fast.ResetX();
    EXPECT_EQ(fast.m_XStart, -4000);
    EXPECT_EQ(fast.m_XSpan, 8000);
}

TEST(PropUI, ResultsHoldOneDoseAxisPerResponseType)
{
    CPropUIResults results;
    const char* titles[] = {"norm Na-Amp", "norm Na-Slope", "norm QT-Interval"};
    for (int type = 1; type <= 3; ++type) {
        const CPropUI* ui = results.FindUI(type);
        ASSERT_NE(ui, nullptr);
        EXPECT_EQ(ui->m_YTitle, titles[type - 1]);
        EXPECT_EQ(ui->m_XTitle, "Dose [mol]");
        EXPECT_DOUBLE_EQ(ui->GetDisplayedXMin(), 1e-10);
        EXPECT_DOUBLE_EQ(ui->m_YMin, 50.0);
        EXPECT_DOUBLE_EQ(ui->m_YSpan, 100.0);
    }
    // Type 0 has no axis, so the lookup gives null rather than a default axis.
    EXPECT_EQ(results.FindUI(0), nullptr);

    results.GetUI(2).SetYRange(0.0, 10.0);
    results.GetUI(2).m_YTitle = "kept";
    // ResetY brings the span back to 100 but leaves the edited title unchanged.
    results.ResetY();
    EXPECT_DOUBLE_EQ(results.FindUI(2)->m_YSpan, 100.0);
    EXPECT_EQ(results.FindUI(2)->m_YTitle, "kept");
}
