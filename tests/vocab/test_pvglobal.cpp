/*
 * Covers the global helpers that map enumerations to display texts and back, and that parse and
 * format quantities with unit suffixes. The enumeration tests share one table per enum and check
 * each text both ways, plus the fallback for values and texts outside the table. The unit tests
 * pair good inputs with expected integer or floating results. Bad inputs go through a helper that
 * insists on a CExcConversion with a specific code. A last test swaps the process-wide locale to
 * check that the conversions do not follow it.
 */
#include "CPvExceptions.h"
#include "PvGlobal.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <limits>
#include <locale>
#include <string>
#include <vector>

namespace {

// ---- enumerations ----------------------------------------------------------

struct EnumTable
{
    const char* name;
    // Adapters cast between int and the enum so that every enumeration fits the same table shape.
    std::function<std::string(int)> toText;
    std::function<int(const std::string&)> fromText;
    std::vector<const char*> texts; // by value, starting at 0
    int firstMatched;               // values below it are not matched by fromText
    // What fromText returns for a text it does not match, and for texts of values below
    // firstMatched.
    int fallbackValue;
    // What toText returns for each value in outside.
    std::string fallbackText;
    std::vector<int> outside; // values outside the table
};

// Quirks are kept per row. enResponseType starts matching at 1, so its text for 0 comes back only
// through the fallback 0. enTask falls back to 14, one past its fourteen texts, and prints the
// empty string. enTaskState falls back to 9 and prints "Not Defined" with a blank, unlike its
// table texts.
std::vector<EnumTable> EnumTables()
{
    return {
        {"enTask",
         [](int v) { return TaskToString(static_cast<enTask>(v)); },
         [](const std::string& s) { return static_cast<int>(StringToTask(s)); },
         {"Notebook", "Compounds", "Viability", "CompoundTest", "Dilute", "Washout", "Washin", "Pipet",
          "Series", "Analyze", "PreQC", "PostQC", "Reportsheet", "Inspect"},
         0,
         14,
         "",
         {15, 99, -1}},
        {"enTaskState",
         [](int v) { return TaskStateToString(static_cast<enTaskState>(v)); },
         [](const std::string& s) { return static_cast<int>(StringToTaskState(s)); },
         {"Disabled", "Enabled", "Open", "Start", "Running", "Recording", "Ready", "Stopped", "Finished"},
         0,
         9,
         "Not Defined",
         {10, 12, -1}},
        {"enResponseType",
         [](int v) { return ResponseTypeToString(static_cast<enResponseType>(v)); },
         [](const std::string& s) { return static_cast<int>(StringToResponseType(s)); },
         {"NotDefined", "Na-Amplitude", "Na-Slope", "QT-Interval"},
         1,
         0,
         "NotDefined",
         {4, 7, -1}},
        {"enSystemMode",
         [](int v) { return SystemModeToString(static_cast<enSystemMode>(v)); },
         [](const std::string& s) { return static_cast<int>(StringToSystemMode(s)); },
         {"NotDefined", "Autoline", "Benchline", "Arrayline"},
         0,
         0,
         "NotDefined",
         {4, -1}},
        {"enOperationMode",
         [](int v) { return OperationModeToString(static_cast<enOperationMode>(v)); },
         [](const std::string& s) { return static_cast<int>(StringToOperationMode(s)); },
         {"NotDefined", "Online", "Offline", "Simulation"},
         0,
         0,
         "NotDefined",
         {4, -1}},
        {"enPlateLayout",
         [](int v) { return LayoutToString(static_cast<enPlateLayout>(v)); },
         [](const std::string& s) { return static_cast<int>(StringToLayout(s)); },
         {"NotDefined", "8x12", "16x6", "MEA6x9"},
         0,
         0,
         "NotDefined",
         {4, -1}},
        {"enPipetMode",
         [](int v) { return PipetModeToString(static_cast<enPipetMode>(v)); },
         [](const std::string& s) { return static_cast<int>(StringToPipetMode(s)); },
         {"NotDefined", "Fast", "SaveCompounds", "Manual"},
         0,
         0,
         "NotDefined",
         {4, -1}},
        {"enFPmaxType",
         [](int v) { return FPmaxTypeToString(static_cast<enFPmaxType>(v)); },
         [](const std::string& s) { return static_cast<int>(StringToFPmaxType(s)); },
         {"Undefined", "PositivePeak", "NegativePeak", "DecreasingToBaseline", "IncreasingToBaseline"},
         0,
         0,
         "Undefined",
         {5, -1}},
        {"enSelection",
         [](int v) { return SelectionToString(static_cast<enSelection>(v)); },
         [](const std::string& s) { return static_cast<int>(StringToSelection(s)); },
         {"Undefined", "Automatic", "Manually", "Deselected"},
         0,
         0,
         "Undefined",
         {4, -1}},
    };
}

TEST(Enumerations, TextsBothWays)
{
    for (const auto& t : EnumTables()) {
        SCOPED_TRACE(t.name);
        for (int v = 0; v < static_cast<int>(t.texts.size()); ++v) {
            EXPECT_EQ(t.toText(v), t.texts[v]) << "value " << v;
            // Texts of values below firstMatched are expected back as the fallback value, not as
            // their own value.
            const int expected = v >= t.firstMatched ? v : t.fallbackValue;
            EXPECT_EQ(t.fromText(t.texts[v]), expected) << "text " << t.texts[v];
        }
    }
}

TEST(Enumerations, FallbacksBothWays)
{
    for (const auto& t : EnumTables()) {
        SCOPED_TRACE(t.name);
        // Each value in outside must print as the fallback text; -1 covers the negative side.
        for (int v : t.outside)
            EXPECT_EQ(t.toText(v), t.fallbackText) << "value " << v;
        // Matching is exact: no case folding, no trimming.
        for (const char* text : t.texts) {
            std::string lower = text;
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // Texts without capitals, such as 8x12, are skipped because lowering them changes
            // nothing.
            if (lower != text) {
                EXPECT_EQ(t.fromText(lower), t.fallbackValue) << lower;
            }
            EXPECT_EQ(t.fromText(std::string(" ") + text), t.fallbackValue) << text;
            EXPECT_EQ(t.fromText(std::string(text) + " "), t.fallbackValue) << text;
        }
        // The empty string is unmatched as well.
        EXPECT_EQ(t.fromText(""), t.fallbackValue);
    }
}

TEST(Enumerations, NamedExamples)
{
    EXPECT_EQ(StringToTaskState("Enabled"), StateEnabled);
    EXPECT_EQ(StringToTaskState("NotDefined"), StateNotDefined);
    // A value without an entry, such as 12, prints the same as StateNotDefined.
    EXPECT_EQ(TaskStateToString(static_cast<enTaskState>(12)), "Not Defined");
    EXPECT_EQ(TaskStateToString(StateNotDefined), "Not Defined");
    EXPECT_EQ(StringToTask("Nil"), Nil);
    EXPECT_EQ(StringToTask("nil"), Nil);
    EXPECT_EQ(StringToTask("Analyze"), TaskAnalyze);
    EXPECT_EQ(TaskToString(Nil), "Nil");
    EXPECT_EQ(StringToResponseType("NotDefined"), ResponseNotDefined);
    EXPECT_EQ(ResponseTypeToString(static_cast<enResponseType>(7)), "NotDefined");
    EXPECT_EQ(ResponseTypeToString(ResponseNaAmplitude), "Na-Amplitude");
}

TEST(Enumerations, ResponseTypesInOrder)
{
    const std::vector<enResponseType> expected = {ResponseNaAmplitude, ResponseNaSlope, ResponseQTInterval};
    EXPECT_EQ(GetResponseTypes(), expected);
    // The list leaves out the not-defined value and starts with the enumerator whose value is 1.
    EXPECT_EQ(static_cast<int>(GetResponseTypes().front()), 1);
}

// ---- unit conversions ------------------------------------------------------

template <typename F> void ExpectConversionError(F call, int code, const std::string& input)
{
    // Fails the test unless call throws a CExcConversion with the given code and the message the
    // table holds for that code. Any other exception type passes through this helper to gtest,
    // which reports it as an error.
    try {
        call();
        ADD_FAILURE() << "no exception for \"" << input << "\"";
    } catch (const CExcConversion& e) {
        EXPECT_EQ(e.GetCode(), code) << input;
        EXPECT_EQ(e.GetMsg(), CExcConversion(code).GetMsg()) << input;
        EXPECT_FALSE(e.GetMsg().empty());
    }
}

TEST(UnitParsing, Volume)
{
    const struct
    {
        const char* text;
        uint32_t microlitres;
    } good[] = {{"200 \xB5l", 200},
                {"200\xB5l", 200},
                {"  7 \xB5l and more", 7},
                {"0 \xB5l", 0},
                {"4294967295 \xB5l", 4294967295u}};
    // The blank before the unit is optional, leading blanks are skipped and text after the unit is
    // ignored; 4294967295 is the largest uint32_t value.
    for (const auto& c : good)
        EXPECT_EQ(StringToVolume(c.text), c.microlitres) << c.text;
    // Volume errors all carry code 4: wrong unit spellings, a missing number or unit, a negative,
    // and 4294967296, one past the uint32_t range.
    for (const char* bad :
         {"200 ul", "200 \xB5L", "200", "\xB5l", "", "abc \xB5l", "-5 \xB5l", "4294967296 \xB5l"})
        ExpectConversionError([&] { StringToVolume(bad); }, 4, bad);
}

TEST(UnitParsing, Dose)
{
    const struct
    {
        const char* text;
        uint64_t picomolar;
    } good[] = {{"10nM", 10000},     {"10 nM", 10000},     {"100pM", 100},
                {"1\xB5M", 1000000}, {"3 mM", 3000000000}, {"18446744073 mM", 18446744073000000000u}};
    // Results are in picomolar units: nM scales by 1000, so 10nM is 10000, and mM by 1000000000,
    // so 3 mM is 3000000000. 18446744073 mM is the largest whole count that fits uint64_t, and one
    // more fails. Dose errors use code 2, not a dose-string code.
    for (const auto& c : good)
        EXPECT_EQ(StringToDose(c.text), c.picomolar) << c.text;
    // "1.5nM" reads the integer 1 followed by the unit word ".5nM".
    for (const char* bad : {"1.5nM", "10 nm", "10 uM", "10", "nM", "-1 nM", "18446744074 mM"})
        ExpectConversionError([&] { StringToDose(bad); }, 2, bad);
}

TEST(UnitParsing, Voltage)
{
    const struct
    {
        const char* text;
        double volts;
    } good[] = {{"-60 \xB5V", -0.00006}, {"5mV", 0.005}, {"1.5 mV", 0.0015}, {"2 V", 2.0}, {"0.25V", 0.25}};
    // Exact double equality is expected, so 1.5 mV must parse to the same double as the literal
    // 0.0015. Unit letters are case-sensitive, only the listed prefixes are known, and errors use
    // code 6.
    for (const auto& c : good)
        EXPECT_EQ(StringToVoltage(c.text), c.volts) << c.text;
    for (const char* bad : {"5 uV", "mV", "5 kV", "5", "5 v", ""})
        ExpectConversionError([&] { StringToVoltage(bad); }, 6, bad);
}

TEST(UnitParsing, Rate)
{
    const struct
    {
        const char* text;
        double hertz;
    } good[] = {{"0.5 Hz", 0.5}, {"5kHz", 5000.0}, {"1.5 kHz", 1500.0}, {"10 Hz", 10.0}};
    // Only Hz and kHz are accepted, in that exact case; 5 KHz, 5 MHz and a bare number fail with
    // code 8.
    for (const auto& c : good)
        EXPECT_EQ(StringToRate(c.text), c.hertz) << c.text;
    for (const char* bad : {"5 hz", "fast Hz", "5 KHz", "5 MHz", "5"})
        ExpectConversionError([&] { StringToRate(bad); }, 8, bad);
}

TEST(UnitParsing, Time)
{
    const struct
    {
        const char* text;
        int64_t microseconds;
    } good[] = {{"2 h", 7200000000}, {"50 ms", 50000}, {"100\xB5s", 100}, {"10 min", 600000000},
                {"3s", 3000000},     {"-5 ms", -5000}, {"0 ms", 0}};
    // Results are microseconds: h scales by 3600000000 and min by 60000000. Negatives parse, while
    // fractions and the spellings sec, us and H do not. Plus or minus 3000000000 h fails with code
    // 10 because the product passes the int64_t range.
    for (const auto& c : good)
        EXPECT_EQ(StringToTime(c.text), c.microseconds) << c.text;
    for (const char* bad : {"5 sec", "1.5 s", "5 us", "5", "5 H", "3000000000 h", "-3000000000 h"})
        ExpectConversionError([&] { StringToTime(bad); }, 10, bad);
}

TEST(UnitFormatting, VolumeAndDose)
{
    EXPECT_EQ(VolumeToString(200), "200 \xB5l");
    EXPECT_EQ(VolumeToString(0), "0 \xB5l");

    const struct
    {
        uint64_t picomolar;
        const char* text;
    } doses[] = {{100, "100pM"},   {10000, "10nM"},     {1000000, "1\xB5M"},     {0, "0pM"},
                 {1500, "1500pM"}, {1500000, "1500nM"}, {12345, "12nM"},         {1000, "1nM"},
                 {999, "999pM"},   {5000000000, "5mM"}, {999000000000, "999mM"}, {2500000000, "2500\xB5M"}};
    // Values not divisible by 1000 mostly stay in the smaller unit: 1500 gives 1500pM and
    // 2500000000 stays in the unit below mM. Yet 12345 is truncated to 12nM. 1000000000000, which
    // is 1000 mM, and the uint64_t maximum are rejected with code 1.
    for (const auto& c : doses)
        EXPECT_EQ(DoseToString(c.picomolar), c.text) << c.picomolar;
    for (uint64_t tooLarge : {uint64_t{1000000000000}, std::numeric_limits<uint64_t>::max()})
        ExpectConversionError([&] { DoseToString(tooLarge); }, 1, std::to_string(tooLarge));
}

TEST(UnitFormatting, Voltage)
{
    const struct
    {
        double volts;
        const char* text;
    } cases[] = {{-0.00006, "-60 \xB5V"}, {0.002, "2 mV"},  {0.0015, "1 mV"},    {-0.002, "-2000 \xB5V"},
                 {0.5, "500 mV"},         {0.0, "0 \xB5V"}, {999.9999, "999 V"}, {0.000999, "999 \xB5V"}};
    // Formatting truncates instead of rounding: 0.0015 V gives 1 mV and 999.9999 V gives 999 V.
    // Both negative cases are written in the smallest unit, while +0.002 V becomes 2 mV.
    for (const auto& c : cases)
        EXPECT_EQ(VoltageToString(c.volts), c.text) << c.volts;
    // A parsed value formats back to the text it came from.
    EXPECT_EQ(VoltageToString(StringToVoltage("-60 \xB5V")), "-60 \xB5V");
    // 1000 V, plus or minus 5e20, NaN and infinity all throw code 5.
    for (double bad : {1000.0, 5e20, -5e20, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()})
        ExpectConversionError([&] { VoltageToString(bad); }, 5, std::to_string(bad));

    // The forced unit truncates the same way. An unknown or wrongly cased unit returns the text
    // "not supported" instead of throwing.
    EXPECT_EQ(VoltageToStringInUnit(0.0015, "mV"), "1 mV");
    EXPECT_EQ(VoltageToStringInUnit(0.0015, "\xB5V"), "1500 \xB5V");
    EXPECT_EQ(VoltageToStringInUnit(2.5, "V"), "2 V");
    EXPECT_EQ(VoltageToStringInUnit(-0.0025, "mV"), "-2 mV");
    EXPECT_EQ(VoltageToStringInUnit(0.0015, "kV"), "not supported");
    EXPECT_EQ(VoltageToStringInUnit(0.0015, "mv"), "not supported");
}

TEST(UnitFormatting, Rate)
{
    const struct
    {
        double hertz;
        const char* text;
    } cases[] = {{0.2, "0.2 Hz"},     {0.5, "0.5 Hz"},           {2.0, "2.0 Hz"},
                 {999.0, "999.0 Hz"}, {5000.0, "5 kHz"},         {1500.0, "1.500 kHz"},
                 {1000.0, "1 kHz"},   {999999.0, "999.999 kHz"}, {12345.0, "12.345 kHz"}};
    // Below 1000 Hz at least one decimal is shown, as in 2.0 Hz. From 1000 Hz the unit is kHz,
    // with three decimals unless the kHz value is whole: 5000 gives 5 kHz but 1500 gives 1.500
    // kHz.
    for (const auto& c : cases)
        EXPECT_EQ(RateToString(c.hertz), c.text) << c.hertz;
    // 1000000 Hz and above, NaN and either infinity throw code 7.
    for (double bad : {1000000.0, 5e9, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
        ExpectConversionError([&] { RateToString(bad); }, 7, std::to_string(bad));
}

TEST(UnitFormatting, Time)
{
    const struct
    {
        int64_t microseconds;
        const char* text;
    } cases[] = {{100, "100 \xB5s"},    {1000, "1 ms"},      {50000, "50 ms"},       {1500000, "1 s"},
                 {600000000, "10 min"}, {90000000, "1 min"}, {1000000, "1 s"},       {-5000, "-5000 \xB5s"},
                 {999, "999 \xB5s"},    {59999999, "59 s"},  {1800000000, "30 min"}, {7200000000, "120 min"}};
    // The unit is the largest one the value reaches, up to minutes, with truncation. 1500000 gives
    // 1 s, 59999999 gives 59 s and 7200000000 gives 120 min. The negative -5000 stays in the
    // smallest unit.
    for (const auto& c : cases)
        EXPECT_EQ(TimeToString(c.microseconds), c.text) << c.microseconds;

    // The forced unit truncates as well, so 2500000 in s gives 2. Hours are not supported here,
    // although StringToTime reads them.
    EXPECT_EQ(TimeToStringInUnit(1000000, "ms"), "1000 ms");
    EXPECT_EQ(TimeToStringInUnit(600000, "ms"), "600 ms");
    EXPECT_EQ(TimeToStringInUnit(1500, "\xB5s"), "1500 \xB5s");
    EXPECT_EQ(TimeToStringInUnit(2500000, "s"), "2 s");
    EXPECT_EQ(TimeToStringInUnit(90000000, "min"), "1 min");
    EXPECT_EQ(TimeToStringInUnit(1500, "h"), "not supported");
}

// A process whose C++ global locale writes decimal commas and groups thousands
// must still read and write the texts of the files.
struct CommaDecimal : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // Grouping "\3" inserts the separator every three digits, so formatting through this locale
    // would write 1500 as 1.500 with the period as a group mark.
    std::string do_grouping() const override { return "\3"; }
};

TEST(UnitConversions, IndependentOfTheGlobalLocale)
{
    // std::locale::global returns the locale it replaces, which is restored at the end; the new
    // locale takes ownership of the facet.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    EXPECT_EQ(StringToVoltage("1.5 mV"), 0.0015);
    EXPECT_EQ(StringToRate("1.5 kHz"), 1500.0);
    EXPECT_EQ(RateToString(0.5), "0.5 Hz");
    // The period here must stay the decimal point of the kHz text, not come from the locale.
    EXPECT_EQ(RateToString(1500.0), "1.500 kHz");
    EXPECT_EQ(StringToDose("1000 pM"), 1000u);
    EXPECT_EQ(TimeToString(1234), "1 ms");
    std::locale::global(previous);
}

} // namespace
