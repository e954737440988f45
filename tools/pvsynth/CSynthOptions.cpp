/*
 * Turns command-line arguments into a CSynthOptions. Arguments are first converted from UTF-8 to
 * Windows-1252. One pass then looks only for the --big preset, so it applies before any other
 * option wherever it stands. A second pass reads each option with the value after it, checks its
 * range and stores it, with times in microseconds. Every failure throws std::invalid_argument
 * naming the option. The CSynthFiles constructor checks the limits that depend on other values,
 * such as hum and the quiescent and irregular counts.
 */
#include "CSynthOptions.h"

#include "CPvExceptions.h"
#include "CodePage.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace {

const char* const kBigDoses = "0pM 100pM 1nM 10nM 100nM 1\xB5M 10\xB5M 100\xB5M";

// Only digits and dots count, so signs, exponents and unit texts go to the text parsers. An empty
// text is not a number. A text like 1.2.3 passes here but then fails in ParseDouble.
bool IsPlainNumber(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.')
            return false;
    return true;
}

double ParseDouble(const std::string& option, const std::string& text)
{
    double value = 0.0;
    // The whole text must be consumed and the value must be finite. 5x fails on the trailing x,
    // 1e400 on the range error, and inf or nan on the finiteness test.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        throw std::invalid_argument(option + ": not a number: " + text);
    return value;
}

template <typename T> T ParseInteger(const std::string& option, const std::string& text)
{
    T value = 0;
    // Overflow gives a range error and trailing text gives an end mismatch; both throw. For the
    // unsigned seed, a leading minus is not accepted.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        throw std::invalid_argument(option + ": not a whole number: " + text);
    return value;
}

// A time given as plain seconds (or milliseconds) or as a unit text ("500 ms").
int64_t ParseTime(const std::string& option, const std::string& text, double plainUnitUs)
{
    // A plain number is scaled by plainUnitUs and rounded to the nearest microsecond. For example,
    // 2.5 for --time (1e6) gives 2 500 000, and 50 for --segment (1e3) gives 50 000. Any other
    // text goes to StringToTime, and its CPvExceptions becomes std::invalid_argument.
    if (IsPlainNumber(text))
        return std::llround(ParseDouble(option, text) * plainUnitUs);
    try {
        return StringToTime(text);
    } catch (const CPvExceptions&) {
        throw std::invalid_argument(option + ": not a time: " + text);
    }
}

// "uM" is accepted for the micro sign that a keyboard may not offer.
std::string MicroSign(std::string text)
{
    // Only the u is replaced, by one character, so the text keeps its length and the search
    // resumes at the M. In 1uM 10uM both occurrences are replaced.
    for (size_t pos = text.find("uM"); pos != std::string::npos; pos = text.find("uM", pos))
        text.replace(pos, 1, "\xB5");
    return text;
}

} // namespace

CSynthOptions CSynthOptions::Parse(const std::vector<std::string>& rawArgs)
{
    std::vector<std::string> args;
    // Converted first, so the comparisons and the dose texts use the same single-byte encoding as
    // the built-in dose literals.
    for (const std::string& a : rawArgs)
        args.push_back(Utf8ToWin1252(a));

    CSynthOptions o;
    // This separate pass sets the preset's values before any option is read. Explicit options
    // therefore override it whether they come before or after --big.
    for (const std::string& a : args)
        if (a == "--big") {
            o.wells = 96;
            o.doses = kBigDoses;
            o.recordingTimeUs = 10'000'000;
            o.samplingRateHz = 10000;
        }

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& opt = args[i];
        if (opt == "--big")
            continue;
        // Help only sets a flag; the remaining arguments are still read and can still throw.
        if (opt == "--help" || opt == "-h") {
            o.help = true;
            continue;
        }
        // Anything that does not start with two dashes is rejected, such as a stray value left
        // after an option.
        if (opt.rfind("--", 0) != 0)
            throw std::invalid_argument("unexpected argument: " + opt);
        // Every remaining option takes exactly one value, the next argument, which is consumed
        // here.
        if (i + 1 >= args.size())
            throw std::invalid_argument(opt + ": value missing");
        const std::string& v = args[++i];
        if (opt == "--out") {
            o.outDir = v;
        } else if (opt == "--name") {
            // An empty name, or one with a slash, would not give a plain file name inside the
            // output folder.
            if (v.empty() || v.find('/') != std::string::npos)
                throw std::invalid_argument("--name: not a file name: " + v);
            o.name = v;
        } else if (opt == "--layout") {
            if (v == "8x12")
                o.layout = Layout8x12;
            else if (v == "MEA6x9")
                o.layout = LayoutMEA6x9;
            else
                throw std::invalid_argument("--layout: 8x12 or MEA6x9 expected: " + v);
        } else if (opt == "--wells") {
            o.wells = ParseInteger<int>(opt, v);
            if (o.wells < 1)
                throw std::invalid_argument("--wells: at least 1 well expected: " + v);
        } else if (opt == "--doses") {
            o.doses = MicroSign(v);
        } else if (opt == "--time") {
            o.recordingTimeUs = ParseTime(opt, v, 1e6);
            if (o.recordingTimeUs <= 0)
                throw std::invalid_argument("--time: must be positive: " + v);
            // The beat times of a recording are held in memory.
            if (o.recordingTimeUs > 3'600'000'000)
                throw std::invalid_argument("--time: at most one hour: " + v);
        } else if (opt == "--rate") {
            double hz = 0.0;
            if (IsPlainNumber(v)) {
                hz = ParseDouble(opt, v);
            } else {
                try {
                    hz = StringToRate(v);
                } catch (const CPvExceptions&) {
                    throw std::invalid_argument("--rate: not a rate: " + v);
                }
            }
            // The rate must be whole hertz from 1 Hz to 1 MHz: 12.5 fails the floor test and 0.5
            // fails the lower bound.
            if (hz < 1.0 || hz > 1e6 || hz != std::floor(hz))
                throw std::invalid_argument("--rate: whole hertz from 1 Hz to 1 MHz expected: " + v);
            o.samplingRateHz = static_cast<int64_t>(hz);
        } else if (opt == "--bits") {
            o.bits = ParseInteger<int>(opt, v);
            if (o.bits != 12 && o.bits != 16)
                throw std::invalid_argument("--bits: 12 or 16 expected: " + v);
        } else if (opt == "--segment") {
            // Plain numbers are milliseconds here, unlike --time, so --segment 100 means 100 000
            // µs.
            o.segmentUs = ParseTime(opt, v, 1e3);
            if (o.segmentUs <= 0)
                throw std::invalid_argument("--segment: must be positive: " + v);
        } else if (opt == "--seed") {
            // The full unsigned 64-bit range is allowed, zero included.
            o.seed = ParseInteger<uint64_t>(opt, v);
        } else if (opt == "--compound") {
            o.compound = v;
        } else if (opt == "--twave") {
            if (v == "positive")
                o.tWave = enSynthTWave::Positive;
            else if (v == "negative")
                o.tWave = enSynthTWave::Negative;
            else if (v == "biphasic")
                o.tWave = enSynthTWave::Biphasic;
            else if (v == "mixed")
                o.tWave = enSynthTWave::Mixed;
            else if (v == "none")
                o.tWave = enSynthTWave::None;
            else
                throw std::invalid_argument(
                    "--twave: positive, negative, biphasic, mixed or none expected: " + v);
        } else if (opt == "--noise") {
            const double uv = ParseDouble(opt, v);
            if (uv < 0.0 || uv > 1000.0)
                throw std::invalid_argument("--noise: microvolts RMS from 0 to 1000 expected: " + v);
            // Stored in volts: --noise 4 gives 4e-6. Without the option the default stays
            // negative, which means a level drawn per well.
            o.noiseRmsV = uv * 1e-6;
        } else if (opt == "--twave-width") {
            o.tWidthFactor = ParseDouble(opt, v);
            if (o.tWidthFactor < 0.25 || o.tWidthFactor > 4.0)
                throw std::invalid_argument("--twave-width: a factor from 0.25 to 4 expected: " + v);
        } else if (opt == "--hum") {
            // Not range-checked here; the CSynthFiles constructor rejects negative values and
            // those at or above a sixth of the sampling rate.
            o.humHz = ParseDouble(opt, v);
        } else if (opt == "--quiescent") {
            // Only the integer is read here; the CSynthFiles constructor rejects negative values
            // and counts that exceed a compound's wells.
            o.quiescentWells = ParseInteger<int>(opt, v);
        } else if (opt == "--irregular") {
            o.irregularWells = ParseInteger<int>(opt, v);
        } else {
            throw std::invalid_argument("unknown option: " + opt);
        }
    }
    return o;
}

std::string CSynthOptions::Usage()
{
    // The defaults quoted in this text must be kept in step with the member initialisers of
    // CSynthOptions and with the --big preset by hand.
    return "Usage: pvsynth [options]\n"
           "Writes a synthetic plate: NAME.pvd (raw data), NAME.pvs (settings), NAME.pvr (results,\n"
           "none yet) and NAME.truth.json (the ground truth of every well and dose).\n"
           "\n"
           "  --out DIR          output folder, created when missing (default: .)\n"
           "  --name NAME        base name of the files (default: synth)\n"
           "  --layout L         plate layout 8x12 or MEA6x9 (default: 8x12)\n"
           "  --wells N          wells in use (default: 12 on 8x12, 6 on MEA6x9). On 8x12 they are\n"
           "                     taken row by row, each row of 12 wells one compound with files of\n"
           "                     its own (NAME-1.*, NAME-2.* ...); on MEA6x9 one compound, the six\n"
           "                     well centres first\n"
           "  --doses \"LIST\"     dose series (default: \"0pM 100pM 1nM 10nM 100nM 1\xC2\xB5M\";\n"
           "                     uM may stand for \xC2\xB5M)\n"
           "  --time T           recording time per dose, seconds or a time text (\"500 ms\") (default: 10)\n"
           "  --rate R           sampling rate, hertz or a rate text (\"20 kHz\") (default: 10000)\n"
           "  --bits B           AD resolution, 16 or 12 (default: 16)\n"
           "  --segment S        segment length, milliseconds or a time text (default: 100)\n"
           "  --seed N           seed of every random value (default: 1)\n"
           "  --compound NAME    compound name (default: \"Compound 1\")\n"
           "  --twave SHAPE      T wave positive, negative, biphasic, mixed or none (default: positive)\n"
           "  --twave-width F    T waves F times as wide as drawn (default: 1)\n"
           "  --noise UV         noise of every well, microvolts RMS (default: drawn, 2 to 6)\n"
           "  --hum HZ           add mains hum at HZ (50 or 60; default: none)\n"
           "  --irregular N      per compound, the last N beating wells beat irregularly (default: 0)\n"
           "  --quiescent N      per compound, the last N wells do not beat (default: 0)\n"
           "  --big              benchmark preset: 96 wells (8 compounds), 8 doses (0pM to 100\xC2\xB5M),\n"
           "                     10 s at 10 kHz\n"
           "                     (options given explicitly still apply)\n"
           "  --help             this text\n";
}
