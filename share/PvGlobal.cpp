/*
 * Maps each enumeration to and from its fixed text through one table per enumeration, indexed by
 * value. Converts volumes, doses, voltages, rates and times between display texts and integer or
 * double base units. Parsing reads through ReadNumberAndUnit, then the unit word picks a factor
 * and Scale checks the product. Formatting divides down through a unit table, counting the steps.
 * Unit failures throw CExcConversion with a code for each quantity; enumeration lookups return a
 * given fallback instead.
 */
#include "PvGlobal.h"

#include "CPvExceptions.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <locale>
#include <sstream>
#include <type_traits>

namespace {

// Texts of the enumerations, indexed by value.
const char* const kTaskTexts[] = {"Notebook", "Compounds", "Viability",   "CompoundTest", "Dilute",
                                  "Washout",  "Washin",    "Pipet",       "Series",       "Analyze",
                                  "PreQC",    "PostQC",    "Reportsheet", "Inspect",      "Nil"};
const char* const kTaskStateTexts[] = {"Disabled",  "Enabled", "Open",    "Start",    "Running",
                                       "Recording", "Ready",   "Stopped", "Finished", "Not Defined"};
const char* const kResponseTypeTexts[] = {"NotDefined", "Na-Amplitude", "Na-Slope", "QT-Interval"};
const char* const kSystemModeTexts[] = {"NotDefined", "Autoline", "Benchline", "Arrayline"};
const char* const kOperationModeTexts[] = {"NotDefined", "Online", "Offline", "Simulation"};
const char* const kLayoutTexts[] = {"NotDefined", "8x12", "16x6", "MEA6x9"};
const char* const kPipetModeTexts[] = {"NotDefined", "Fast", "SaveCompounds", "Manual"};
const char* const kFPmaxTypeTexts[] = {"Undefined", "PositivePeak", "NegativePeak", "DecreasingToBaseline",
                                       "IncreasingToBaseline"};
const char* const kSelectionTexts[] = {"Undefined", "Automatic", "Manually", "Deselected"};

template <std::size_t N>
std::string ValueToText(const char* const (&texts)[N], int value, const std::string& fallback)
{
    // The range check keeps a value cast from outside the enumeration, such as -1 or 15 for
    // enTask, from indexing past the table.
    if (value < 0 || static_cast<std::size_t>(value) >= N)
        return fallback;
    return texts[value];
}

// Searches the values first..count-1; returns fallback when no text matches.
template <std::size_t N>
int TextToValue(const char* const (&texts)[N], const std::string& text, int first, int count, int fallback)
{
    // N bounds the search when count exceeds the table. Callers use first and count to leave
    // entries out: StringToTask passes 14 so "Nil" never matches, and StringToResponseType starts
    // at 1 so "NotDefined" never matches.
    for (int i = first; i < count && static_cast<std::size_t>(i) < N; ++i) {
        if (text == texts[i])
            return i;
    }
    return fallback;
}

// Reads "<number>[blanks]<unit word>" as a classic-locale stream. False when
// the number does not parse or the unit word is missing. Unsigned targets
// reject a minus sign, which the stream would otherwise wrap around.
template <typename T> bool ReadNumberAndUnit(const std::string& text, T& number, std::string& unit)
{
    std::istringstream in(text);
    // With the classic locale the decimal point is '.' whatever locale the process has adopted, so
    // "0.5 Hz" reads the same under a decimal-comma locale.
    in.imbue(std::locale::classic());
    if constexpr (std::is_unsigned_v<T>) {
        in >> std::ws;
        if (in.peek() == '-')
            return false;
    }
    // Number extraction stops at the first character that cannot continue the number, so "10nM"
    // leaves "nM" for the unit word.
    if (!(in >> number))
        return false;
    in >> unit;
    return !unit.empty();
}

// number * factor, or false when it does not fit T.
template <typename T> bool Scale(T number, T factor, T& result)
{
    // Both limits are divided by factor, so the product is checked before it is formed and cannot
    // overflow. factor must be positive, and callers rule out 0 first. For int64_t with factor
    // 3600000000 the bound is 2562047788, so "2562047789 h" fails. For unsigned T the minimum is
    // 0, so the second test never holds.
    if (number > std::numeric_limits<T>::max() / factor || number < std::numeric_limits<T>::min() / factor)
        return false;
    result = number * factor;
    return true;
}

const std::string kMicro = "\xB5";

std::string FormatFixed(double value, int decimals)
{
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // An error from std::to_chars gives an empty text instead of a throw.
    if (ec != std::errc())
        return "";
    return std::string(buffer, end);
}

// Volts as whole microvolts (truncated toward zero); code 5 when that does not fit.
int64_t ToMicrovolts(double volts)
{
    const double microvolts = volts * 1000000.0;
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (!std::isfinite(microvolts) || microvolts >= 9223372036854775808.0 ||
        microvolts < -9223372036854775808.0)
        throw CExcConversion(5);
    // The cast truncates toward zero, so a fraction of a microvolt is dropped whatever the sign.
    return static_cast<int64_t>(microvolts);
}

} // namespace

std::string TaskToString(enTask task)
{
    return ValueToText(kTaskTexts, task, "");
}

enTask StringToTask(std::string text)
{
    // The count of 14 ends the search before "Nil". Only the fourteen real tasks match, and any
    // other text, "Nil" included, yields Nil.
    return static_cast<enTask>(TextToValue(kTaskTexts, text, 0, 14, Nil));
}

std::string TaskStateToString(enTaskState state)
{
    return ValueToText(kTaskStateTexts, state, "Not Defined");
}

enTaskState StringToTaskState(std::string text)
{
    return static_cast<enTaskState>(TextToValue(kTaskStateTexts, text, 0, 9, StateNotDefined));
}

std::string ResponseTypeToString(enResponseType type)
{
    return ValueToText(kResponseTypeTexts, type, "NotDefined");
}

enResponseType StringToResponseType(std::string text)
{
    return static_cast<enResponseType>(TextToValue(kResponseTypeTexts, text, 1, 4, ResponseNotDefined));
}

std::string SystemModeToString(enSystemMode mode)
{
    return ValueToText(kSystemModeTexts, mode, "NotDefined");
}

enSystemMode StringToSystemMode(std::string text)
{
    return static_cast<enSystemMode>(TextToValue(kSystemModeTexts, text, 0, 4, SystemNotDefined));
}

std::string OperationModeToString(enOperationMode mode)
{
    return ValueToText(kOperationModeTexts, mode, "NotDefined");
}

enOperationMode StringToOperationMode(std::string text)
{
    return static_cast<enOperationMode>(TextToValue(kOperationModeTexts, text, 0, 4, OperationNotDefined));
}

std::string LayoutToString(enPlateLayout layout)
{
    return ValueToText(kLayoutTexts, layout, "NotDefined");
}

enPlateLayout StringToLayout(std::string text)
{
    return static_cast<enPlateLayout>(TextToValue(kLayoutTexts, text, 0, 4, LayoutNotDefined));
}

std::string PipetModeToString(enPipetMode mode)
{
    return ValueToText(kPipetModeTexts, mode, "NotDefined");
}

enPipetMode StringToPipetMode(std::string text)
{
    return static_cast<enPipetMode>(TextToValue(kPipetModeTexts, text, 0, 4, PipetNotDefined));
}

std::string FPmaxTypeToString(enFPmaxType type)
{
    return ValueToText(kFPmaxTypeTexts, type, "Undefined");
}

enFPmaxType StringToFPmaxType(std::string text)
{
    return static_cast<enFPmaxType>(TextToValue(kFPmaxTypeTexts, text, 0, 5, FPmaxUndefined));
}

std::string SelectionToString(enSelection selection)
{
    return ValueToText(kSelectionTexts, selection, "Undefined");
}

enSelection StringToSelection(std::string text)
{
    return static_cast<enSelection>(TextToValue(kSelectionTexts, text, 0, 4, SelectionUndefined));
}

std::vector<enResponseType> GetResponseTypes()
{
    // Callers loop in this fixed order, so changing it reorders every per-response loop.
    return {ResponseNaAmplitude, ResponseNaSlope, ResponseQTInterval};
}

uint32_t StringToVolume(std::string text)
{
    uint32_t number = 0;
    std::string unit;
    // The unit must be exactly the micro sign followed by "l"; "200 ml" throws code 4.
    if (!ReadNumberAndUnit(text, number, unit) || unit != kMicro + "l")
        throw CExcConversion(4);
    return number;
}

std::string VolumeToString(uint32_t microlitres)
{
    return std::to_string(microlitres) + " " + kMicro + "l";
}

uint64_t StringToDose(std::string text)
{
    uint64_t number = 0;
    std::string unit;
    if (!ReadNumberAndUnit(text, number, unit))
        throw CExcConversion(2);
    uint64_t factor = 0;
    if (unit == "pM")
        factor = 1;
    else if (unit == "nM")
        factor = 1000;
    else if (unit == kMicro + "M")
        factor = 1000000;
    else if (unit == "mM")
        factor = 1000000000;
    // A factor left at 0 marks an unknown unit word. The check below rejects it before Scale would
    // divide by it. For example, "10nM" gives 10 × 1000 = 10000 pM.
    uint64_t picomolar = 0;
    if (factor == 0 || !Scale(number, factor, picomolar))
        throw CExcConversion(2);
    return picomolar;
}

std::string DoseToString(uint64_t picomolar)
{
    static const char* const units[] = {"pM", "nM", "\xB5M", "mM"};
    uint64_t value = picomolar;
    int step = 0;
    // A value from 1000 to 9999 that is not a multiple of 1000 stops the loop, so 1500 pM stays
    // "1500pM" and 1500000 pM becomes "1500nM". 10000 pM becomes "10nM".
    while (value >= 1000) {
        if (value < 10000 && value % 1000 != 0)
            break;
        value /= 1000;
        ++step;
    }
    // The table has four units, so a fourth step throws. For example, 1000000000000 pM steps down
    // to 1 at step 4 and throws code 1.
    if (step > 3)
        throw CExcConversion(1);
    return std::to_string(value) + units[step];
}

double StringToVoltage(std::string text)
{
    double number = 0.0;
    std::string unit;
    if (!ReadNumberAndUnit(text, number, unit))
        throw CExcConversion(6);
    if (unit == kMicro + "V")
        return number / 1000000.0;
    if (unit == "mV")
        return number / 1000.0;
    if (unit == "V")
        return number;
    throw CExcConversion(6);
}

std::string VoltageToString(double volts)
{
    static const char* const units[] = {" \xB5V", " mV", " V"};
    // ToMicrovolts throws code 5 for a non-finite voltage or one beyond int64_t before any unit is
    // chosen.
    int64_t value = ToMicrovolts(volts);
    int step = 0;
    // Negative values never enter the loop, so they always show in microvolts: -0.5 V gives
    // "-500000 µV". A voltage of 0.5 V gives 500000 µV, which becomes "500 mV".
    while (value >= 1000) {
        value /= 1000;
        ++step;
    }
    // A third step means 10^9 µV, that is 1000 V or more.
    if (step > 2)
        throw CExcConversion(5);
    return std::to_string(value) + units[step];
}

std::string VoltageToStringInUnit(double volts, std::string unit)
{
    const int64_t microvolts = ToMicrovolts(volts);
    // The voltage is converted before the unit is checked, so an out-of-range value throws code 5
    // even for an unsupported unit. mV and V use integer division, which truncates.
    if (unit == kMicro + "V")
        return std::to_string(microvolts) + " " + unit;
    if (unit == "mV")
        return std::to_string(microvolts / 1000) + " " + unit;
    if (unit == "V")
        return std::to_string(microvolts / 1000000) + " " + unit;
    return "not supported";
}

double StringToRate(std::string text)
{
    double number = 0.0;
    std::string unit;
    if (!ReadNumberAndUnit(text, number, unit))
        throw CExcConversion(8);
    if (unit == "Hz")
        return number;
    if (unit == "kHz")
        return number * 1000.0;
    throw CExcConversion(8);
}

std::string RateToString(double hertz)
{
    if (!std::isfinite(hertz) || hertz >= 1000000.0)
        throw CExcConversion(7);
    // Rates below 1000 Hz, every negative rate included, keep one decimal in hertz: 0.5 gives "0.5
    // Hz".
    if (hertz < 1000.0)
        return FormatFixed(hertz, 1) + " Hz";
    const double kilohertz = hertz / 1000.0;
    // Only the integer part of hertz is tested, so 5000 Hz gives "5 kHz" and 1500 Hz gives "1.500
    // kHz".
    if (static_cast<int64_t>(hertz) % 1000 == 0)
        return std::to_string(static_cast<int>(kilohertz)) + " kHz";
    return FormatFixed(kilohertz, 3) + " kHz";
}

int64_t StringToTime(std::string text)
{
    int64_t number = 0;
    std::string unit;
    if (!ReadNumberAndUnit(text, number, unit))
        throw CExcConversion(10);
    int64_t factor = 0;
    if (unit == kMicro + "s")
        factor = 1;
    else if (unit == "ms")
        factor = 1000;
    else if (unit == "s")
        factor = 1000000;
    else if (unit == "min")
        factor = 60000000;
    else if (unit == "h")
        factor = 3600000000;
    // For example, "2 min" gives 2 × 60000000 = 120000000 µs. Scale throws code 10 through the
    // check below when the product exceeds int64_t.
    int64_t microseconds = 0;
    if (factor == 0 || !Scale(number, factor, microseconds))
        throw CExcConversion(10);
    return microseconds;
}

std::string TimeToString(int64_t microseconds)
{
    static const char* const units[] = {" \xB5s", " ms", " s", " min"};
    int64_t value = microseconds;
    int step = 0;
    // At most two divisions by 1000 reach seconds. Negative values and anything under 1000 µs stay
    // in microseconds.
    if (value >= 1000) {
        value /= 1000;
        ++step;
        if (value >= 1000) {
            value /= 1000;
            ++step;
        }
    }
    // Seconds of a minute or more are shown in whole minutes, an hour or more included.
    if (step == 2 && value >= 60) {
        // The units table has no hours, so 7200000000 µs gives 7200 s and then "120 min".
        value /= 60;
        ++step;
    }
    return std::to_string(value) + units[step];
}

std::string TimeToStringInUnit(int64_t microseconds, std::string unit)
{
    if (unit == kMicro + "s")
        return std::to_string(microseconds) + " " + unit;
    // Integer division truncates toward zero, so 1999 µs asked for in "ms" gives "1 ms".
    if (unit == "ms")
        return std::to_string(microseconds / 1000) + " " + unit;
    if (unit == "s")
        return std::to_string(microseconds / 1000000) + " " + unit;
    if (unit == "min")
        return std::to_string(microseconds / 60000000) + " " + unit;
    return "not supported";
}

int64_t SaturatedDifference(int64_t a, int64_t b)
{
    int64_t difference = 0;
    // __builtin_sub_overflow, a GCC and Clang builtin, stores the wrapped difference and returns
    // true when the true result does not fit.
    if (!__builtin_sub_overflow(a, b, &difference))
        return difference;
    // The subtraction can overflow upward only when b is negative. So a = INT64_MAX, b = -1 gives
    // the maximum, and a = INT64_MIN, b = 1 gives the minimum.
    return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}
