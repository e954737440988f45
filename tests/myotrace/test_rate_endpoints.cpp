// Beat-rate endpoints against values worked out by hand.

#include <gtest/gtest.h>

#include "CRateEndpoints.h"

namespace {

TEST(RateEndpoints, PeriodVariabilityRateAndCorrectedQT)
{
    // Intervals 0.8, 1.0 and 0.9 s: mean 0.9 s, SD 0.1 s.
    const CRateEndpoints r = CRateEndpoints::Compute({0, 800000, 1800000, 2700000}, 350000.0);
    EXPECT_EQ(r.intervals, 3);
    EXPECT_DOUBLE_EQ(r.meanPeriodUs, 900000.0);
    EXPECT_NEAR(r.sdPeriodUs, 100000.0, 1e-6);
    // The SD is the sample SD over n-1: deviations -0.1, 0.1 and 0 s give 0.02 / 2 = 0.01, root
    // 0.1 s; dividing by n would give about 0.082 s.
    EXPECT_NEAR(r.cvPercent, 11.111111111, 1e-6);
    // Rate is 60 s over the mean period: 60 / 0.9 = 66.67 beats per minute.
    EXPECT_NEAR(r.rateBpm, 66.666666667, 1e-6);
    ASSERT_TRUE(r.hasQT);
    EXPECT_DOUBLE_EQ(r.qtUs, 350000.0);
    EXPECT_NEAR(r.qtcFridericiaUs, 362510.459, 1e-3); // 350 ms / 0.9^(1/3)
    EXPECT_NEAR(r.qtcBazettUs, 368932.394, 1e-3);     // 350 ms / 0.9^(1/2)
}

// With a mean period of exactly 1 s, both corrections divide by 1, so they equal the raw QT.
TEST(RateEndpoints, OneSecondPeriodLeavesTheQTUncorrected)
{
    const CRateEndpoints r = CRateEndpoints::Compute({500000, 1500000, 2500000, 3500000}, 400000.0);
    EXPECT_DOUBLE_EQ(r.meanPeriodUs, 1e6);
    EXPECT_DOUBLE_EQ(r.sdPeriodUs, 0.0);
    EXPECT_DOUBLE_EQ(r.cvPercent, 0.0);
    EXPECT_DOUBLE_EQ(r.rateBpm, 60.0);
    EXPECT_DOUBLE_EQ(r.qtcFridericiaUs, 400000.0);
    EXPECT_DOUBLE_EQ(r.qtcBazettUs, 400000.0);
}

TEST(RateEndpoints, SlowBeatingShortensTheCorrectedQT)
{
    // One interval of 2.25 s: Bazett divides by 1.5, Fridericia by 2.25^(1/3).
    const CRateEndpoints r = CRateEndpoints::Compute({100000, 2350000}, 450000.0);
    // Two beat times give one interval, and its SD is taken as 0.
    EXPECT_EQ(r.intervals, 1);
    EXPECT_DOUBLE_EQ(r.sdPeriodUs, 0.0);
    EXPECT_NEAR(r.rateBpm, 26.666666667, 1e-6);
    EXPECT_NEAR(r.qtcBazettUs, 300000.0, 1e-6);
    // 450000 / 2.25^(1/3) = 450000 / 1.3104.
    EXPECT_NEAR(r.qtcFridericiaUs, 343414.273, 1e-3);
}

TEST(RateEndpoints, TooFewBeatsOrNoQT)
{
    // An empty list and a single time both give no interval.
    for (const std::vector<int64_t>& times : {std::vector<int64_t>{}, std::vector<int64_t>{42}}) {
        const CRateEndpoints r = CRateEndpoints::Compute(times, 300000.0);
        EXPECT_EQ(r.intervals, 0);
        EXPECT_EQ(r.meanPeriodUs, 0.0);
        EXPECT_EQ(r.rateBpm, 0.0);
        EXPECT_FALSE(r.hasQT) << "no period, so no corrected QT";
        EXPECT_EQ(r.qtUs, 300000.0) << "the QT itself stays";
        EXPECT_EQ(r.qtcBazettUs, 0.0);
    }
    // A QT of 0 counts as no QT, yet the rate is still computed.
    const CRateEndpoints noQT = CRateEndpoints::Compute({0, 1000000, 2000000}, 0.0);
    EXPECT_EQ(noQT.intervals, 2);
    EXPECT_DOUBLE_EQ(noQT.rateBpm, 60.0);
    EXPECT_FALSE(noQT.hasQT);
    EXPECT_EQ(noQT.qtcFridericiaUs, 0.0);
}

} // namespace
