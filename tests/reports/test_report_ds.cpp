// The tables the report templates read: rows, fields, texts and units, and the
// cursor as the component pulls it through the event sink.
#include <gtest/gtest.h>

#include <cmath>

#include "CExcReport.h"
#include "CReportDS.h"
#include "CResults.h"

namespace {

// Values of the current row, read as the template would.
CFrValue Value(CReportDS& ds, const std::string& field)
{
    CFrValue value;
    EXPECT_TRUE(ds.GetValue(field, value));
    return value;
}

std::string Text(CReportDS& ds, const std::string& field)
{
    const CFrValue value = Value(ds, field);
    return std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : "<not a text>";
}

double Number(CReportDS& ds, const std::string& field)
{
    const CFrValue value = Value(ds, field);
    return std::holds_alternative<double>(value) ? std::get<double>(value) : -12345.0;
}

// Control (0 pM), 100 nM and 1 \xB5M; three wells B1, B2, B3 (IDs 4, 5, 6).
class ReportDataSets : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Results.SetFPAverage(4, 100, 200);
        m_Results.Init(3, TaskSeries, "Series", {0, 100000, 1000000}, {4, 5, 6}, {"B1", "B2", "B3"});
        for (int r = 0; r < 3; ++r)
            for (int id : {4, 5, 6}) {
                CResultsWell* well = m_Results.GetWellResults(TaskSeries, r, id);
                if (id == 5 && r == 1)
                    continue; // B2 at 100 nM has no result at all
                well->SetResults(ResponseQTInterval, 0, 312000.0 + r * 1000 + id);
                well->SetResults(ResponseQTInterval, 1, 100.0 + r * 10 + id);
                well->SetResults(ResponseNaAmplitude, 0, 0.000123);
            }
        m_Results.SetCompoundResults(TaskSeries, 0, ResponseQTInterval, 100.0, 0.0, 3);
        m_Results.SetCompoundResults(TaskSeries, 1, ResponseQTInterval, 111.125, 2.5, 2);
        m_Results.SetCompoundResults(TaskSeries, 2, ResponseQTInterval, 125.0, 4.75, 3);
    }
    const CResultsTask& Task() { return *m_Results.GetTaskResults(TaskSeries); }

    CResults m_Results;
};

TEST_F(ReportDataSets, CursorPriorFailsOnTheFirstRowAndTheSinkSaysSo)
{
    CReportDSCompound ds(Task(), ResponseQTInterval);
    CReportEvt sink(&ds);
    EXPECT_FALSE(ds.Prior());
    EXPECT_EQ(sink.OnPrior(), static_cast<int32_t>(0x8004007B));
    EXPECT_EQ(sink.OnNext(), 0);
    EXPECT_EQ(sink.OnPrior(), 0);
    EXPECT_EQ(ds.GetCurrentRow(), 0);
    bool eof = true;
    EXPECT_EQ(sink.OnCheckEOF(eof), 0);
    EXPECT_FALSE(eof);
    ds.Next();
    ds.Next();
    EXPECT_TRUE(ds.Eof()); // two rows: 100 nM and 1 \xB5M
}

TEST_F(ReportDataSets, CompoundTableSkipsTheControlDose)
{
    CReportDSCompound ds(Task(), ResponseQTInterval);
    EXPECT_EQ(ds.GetFields(), "Dose\nDoseLabel\nMean\nStdDev\nSamples");
    ASSERT_EQ(ds.GetRowCount(), 2);
    EXPECT_EQ(Number(ds, "Dose"), 100000.0);
    EXPECT_EQ(Text(ds, "DoseLabel"), "100nM");
    EXPECT_EQ(Number(ds, "Mean"), 111.125);
    EXPECT_EQ(Number(ds, "StdDev"), 2.5);
    EXPECT_EQ(Number(ds, "Samples"), 2.0);
    ds.Next();
    EXPECT_EQ(Text(ds, "DoseLabel"), "1\xB5M");
    // A name that is no field (names are case-sensitive) writes nothing.
    CFrValue untouched = std::string("kept");
    EXPECT_TRUE(ds.GetValue("mean", untouched));
    EXPECT_EQ(std::get<std::string>(untouched), "kept");
    // Another type has no compound results: no rows.
    EXPECT_EQ(CReportDSCompound(Task(), ResponseNaSlope).GetRowCount(), 0);
}

TEST_F(ReportDataSets, NormalizedTableHasMeanAndStdDevAfterEachRecordingsWells)
{
    CReportDSResponse ds(Task(), ResponseQTInterval, true);
    EXPECT_EQ(ds.GetFields(), "Well\nDose\nResponse");
    ASSERT_EQ(ds.GetRowCount(), 15);
    // Recording 1 (100 nM): B1, B2 (no result), B3, Mean, StdDev. 111.125 is a
    // tie in binary as well: "%.2f" rounds it to the even 111.12.
    const struct
    {
        const char* Well;
        const char* Response;
    } expected[] = {{"B1", "114.00"}, {"B2", ""}, {"B3", "116.00"}, {"Mean", "111.12"}, {"StdDev", "2.50"}};
    for (int i = 0; i < 5; ++i)
        ds.Next();
    for (const auto& row : expected) {
        EXPECT_EQ(Text(ds, "Well"), row.Well);
        EXPECT_EQ(Text(ds, "Dose"), "100nM");
        EXPECT_EQ(Text(ds, "Response"), row.Response) << row.Well;
        ds.Next();
    }
}

TEST_F(ReportDataSets, RawTableIsInMillisecondsAndMicrovoltsWithoutSummaryRows)
{
    CReportDSResponse qt(Task(), ResponseQTInterval, false);
    ASSERT_EQ(qt.GetRowCount(), 9);
    EXPECT_EQ(Text(qt, "Well"), "B1");
    EXPECT_EQ(Text(qt, "Dose"), "0pM");
    EXPECT_EQ(Text(qt, "Response"), "312.00"); // 312004 \xB5s
    CReportDSResponse na(Task(), ResponseNaAmplitude, false);
    EXPECT_EQ(Text(na, "Response"), "123.00"); // 0.000123 V
    for (int i = 0; i < 4; ++i)
        na.Next();
    EXPECT_EQ(Text(na, "Well"), "B2");
    EXPECT_EQ(Text(na, "Response"), ""); // missing, not zero
    // Normalized without any compound result: the summary cells are empty.
    CReportDSResponse slope(Task(), ResponseNaSlope, true);
    slope.Next();
    slope.Next();
    slope.Next();
    EXPECT_EQ(Text(slope, "Well"), "Mean");
    EXPECT_EQ(Text(slope, "Response"), "");
}

TEST_F(ReportDataSets, WellTracesInMillisecondsAndMicrovolts)
{
    CResultsWell* control = m_Results.GetWellResults(TaskSeries, 0, 4);
    CResultsWell* low = m_Results.GetWellResults(TaskSeries, 1, 4);
    control->Average = {0.000010, 0.000020, -0.000030, 0.0};
    low->Average = {0.000001, 0.000002, 0.000003, 0.000004};
    low->AverageTick = 250; // the time axis comes from the dose text sorting first: "0pM"
    CReportDSWellTraces ds(4);
    ds.AddRecording(*low);
    ds.AddRecording(*control);
    EXPECT_EQ(ds.GetFields(), "Time\n100nM\n0pM");
    ASSERT_EQ(ds.GetRowCount(), 4);
    // Sample 0 of the control: (0 + 1) * 100 - 200 = -100 \xB5s.
    EXPECT_DOUBLE_EQ(Number(ds, "Time"), -0.1);
    EXPECT_DOUBLE_EQ(Number(ds, "0pM"), 10.0);
    EXPECT_DOUBLE_EQ(Number(ds, "100nM"), 1.0);
    ds.Next();
    ds.Next();
    EXPECT_DOUBLE_EQ(Number(ds, "Time"), 0.1);
    EXPECT_DOUBLE_EQ(Number(ds, "0pM"), -30.0);
    // The same dose again: named twice, the later data wins.
    CResultsWell again = *low;
    again.Average = {0.5, 0.5, 0.5, 0.5};
    ds.AddRecording(again);
    EXPECT_EQ(ds.GetFields(), "Time\n100nM\n0pM\n100nM");
    EXPECT_DOUBLE_EQ(Number(ds, "100nM"), 500000.0);
}

TEST_F(ReportDataSets, ComponentPullsEveryRowThroughTheSink)
{
    CReportDSResponse table(Task(), ResponseQTInterval, true);
    CReportEvt sink(&table);
    CFrUserDataSet set;
    set.SetName("CT Norm QT-Interval");
    set.SetFields(table.GetFields());
    set.Connect(&sink);
    const auto rows = set.ReadAll();
    ASSERT_EQ(rows.size(), 15u);
    EXPECT_EQ(std::get<std::string>(rows[14][0]), "StdDev");
    EXPECT_EQ(std::get<std::string>(rows[14][1]), "1\xB5M");
    EXPECT_EQ(std::get<std::string>(rows[14][2]), "4.75");
}

// Rate endpoints worked out by hand from the detection times (RR is the mean
// of the intervals, SD the sample SD, rate 60 / RR[s], QTcF = QT / RR[s]^(1/3),
// QTcB = QT / RR[s]^(1/2)).
TEST(ReportRateEndpoints, OneRowPerWellAndDoseWithHandComputedValues)
{
    CResults results;
    results.SetFPAverage(4, 100, 200);
    results.Init(1, TaskSeries, "Series", {0, 1000}, {8, 9, 10}, {"C1", "C2", "C3"});
    auto well = [&](int recording, int id, std::vector<int64_t> times, double qt) {
        CResultsWell* w = results.GetWellResults(TaskSeries, recording, id);
        w->FPfastDetectionTimes = std::move(times);
        if (qt > 0)
            w->SetResults(ResponseQTInterval, 0, qt);
    };
    // Intervals 800, 800, 900 ms.
    well(0, 8, {0, 800000, 1600000, 2500000}, 400000);
    // One interval: no spread.
    well(0, 9, {100000, 1100000}, 350000);
    // One beat: no interval at all, the QT alone.
    well(0, 10, {5000}, 300000);
    // Four intervals of 500 ms.
    well(1, 8, {0, 500000, 1000000, 1500000, 2000000}, 250000);
    // Intervals 1200 and 1300 ms, no QT.
    well(1, 9, {0, 1200000, 2500000}, 0);
    // Well C3 at 1 nM has no detections and no results.

    CReportDSRateEndpoints ds(*results.GetTaskResults(TaskSeries));
    EXPECT_EQ(ds.GetFields(), "Well\nDose\nBeats\nRR\nRRSD\nRRCV\nRate\nQT\nQTcF\nQTcB");
    const std::vector<std::vector<std::string>> expected = {
        {"C1", "0pM", "4", "833.33", "57.74", "6.93", "72.00", "400.00", "425.06", "438.18"},
        {"C2", "0pM", "2", "1000.00", "", "", "60.00", "350.00", "350.00", "350.00"},
        {"C3", "0pM", "1", "", "", "", "", "300.00", "", ""},
        {"C1", "1nM", "5", "500.00", "0.00", "0.00", "120.00", "250.00", "314.98", "353.55"},
        {"C2", "1nM", "3", "1250.00", "70.71", "5.66", "48.00", "", "", ""},
        {"C3", "1nM", "0", "", "", "", "", "", "", ""},
    };
    const std::vector<std::string> fields = {"Well", "Dose", "Beats", "RR",   "RRSD",
                                             "RRCV", "Rate", "QT",    "QTcF", "QTcB"};
    // Pulled by the component through the sink, as a template reads it.
    CReportEvt sink(&ds);
    CFrUserDataSet set;
    set.SetName(CReportDSRateEndpoints::kName);
    set.SetFields(ds.GetFields());
    set.Connect(&sink);
    const auto rows = set.ReadAll();
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t f = 0; f < fields.size(); ++f) {
            ASSERT_TRUE(std::holds_alternative<std::string>(rows[r][f])) << r << " " << fields[f];
            EXPECT_EQ(std::get<std::string>(rows[r][f]), expected[r][f]) << "row " << r << " " << fields[f];
        }
    // A name that is no field writes nothing.
    ds.First();
    CFrValue untouched = std::string("kept");
    EXPECT_TRUE(ds.GetValue("qtcf", untouched));
    EXPECT_EQ(std::get<std::string>(untouched), "kept");
}

// A sink that fails: the run ends with the data set's name and the code.
class FailingSink : public IFrUserDataSetEvents
{
public:
    int32_t OnGetValue(const std::string&, CFrValue&) override { return 0; }
    int32_t OnCheckEOF(bool& eof) override
    {
        eof = false;
        return 0;
    }
    int32_t OnFirst() override { return 0; }
    int32_t OnNext() override { return static_cast<int32_t>(0x8004007B); }
    int32_t OnPrior() override { return 0; }
};

TEST(ReportUserDataSet, FailingCursorEndsTheRunWithItsDescription)
{
    FailingSink sink;
    CFrUserDataSet set;
    set.SetName("A1");
    set.SetFields("Time\n0pM");
    set.Connect(&sink);
    try {
        set.ReadAll();
        FAIL() << "no error";
    } catch (const CExcReport& e) {
        EXPECT_EQ(e.GetDescription(), "Data set \"A1\": Next failed with code 8004007B");
    }
}

} // namespace
