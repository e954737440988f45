/*
 * Writes the truth JSON by hand as one object: experiment fields from the settings, quantizer and
 * options, then each well's parameters and, per dose, its CSynthDoseTruth values. Strings go
 * through Str, which converts from Windows-1252 and escapes. Numbers go through the Num overloads.
 * Wells and recordings are written in index order. The record plate's dose texts are read by the
 * same index as each well's doses.
 */
#include "SynthTruthJson.h"

#include "CSynthFiles.h"
#include "CodePage.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

std::string Str(const std::string& win1252)
{
    // Converting to UTF-8 first lets bytes above 0x7F pass through as UTF-8 sequences. Only the
    // quote, the backslash and control characters need escaping.
    std::string out = "\"";
    for (char c : Win1252ToUtf8(win1252)) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", u);
            out += esc;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Shortest text that reads back to the same double; locale-independent.
std::string Num(double value)
{
    // JSON has no NaN or infinity, so these are written as null.
    if (!std::isfinite(value))
        return "null";
    char buf[32];
    // to_chars without a format gives the shortest round-trip form, and 32 bytes hold any double.
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

// The integer overloads write exact values, so a 64-bit seed or dose keeps every digit that a
// double would lose.
std::string Num(int64_t value)
{
    return std::to_string(value);
}

std::string Num(uint64_t value)
{
    return std::to_string(value);
}

const char* RhythmName(enSynthRhythm r)
{
    // Regular and any other value fall to the default.
    switch (r) {
    case enSynthRhythm::Irregular:
        return "irregular";
    case enSynthRhythm::Quiescent:
        return "quiescent";
    default:
        return "regular";
    }
}

const char* TWaveName(enSynthTWave t)
{
    // Positive falls to the default.
    switch (t) {
    case enSynthTWave::Negative:
        return "negative";
    case enSynthTWave::Biphasic:
        return "biphasic";
    case enSynthTWave::Mixed:
        return "mixed";
    case enSynthTWave::None:
        return "none";
    default:
        return "positive";
    }
}

std::string Hill(const CHillCurve& c)
{
    // EC50 is written in picomolar, as the key says.
    return "{\"emax\": " + Num(c.Emax) + ", \"ec50_pM\": " + Num(c.EC50) + ", \"hill\": " + Num(c.Hill) + "}";
}

} // namespace

void WriteTruthJson(std::ostream& out, const CSynthFiles& files, size_t compound)
{
    const CSynthOptions& o = files.Options();
    const CSynthPlate& plate = files.Plate(compound);
    const std::string name = files.BaseName(compound);
    const CSynthSettings& s = plate.Settings();
    const CSynthQuantizer q = files.Quantizer();
    const CSynthCompound& c = plate.Compound();

    out << "{\n";
    out << "  \"generator\": \"pvsynth\",\n";
    out << "  \"seed\": " << Num(s.seed) << ",\n";
    out << "  \"files\": {\"raw_data\": " << Str(name + ".pvd") << ", \"settings\": " << Str(name + ".pvs")
        << ", \"results\": " << Str(name + ".pvr") << "},\n";
    out << "  \"layout\": " << Str(LayoutToString(o.layout)) << ",\n";
    out << "  \"task\": \"Series\",\n";
    out << "  \"compound\": {\"name\": " << Str(files.CompoundName(compound))
        << ", \"fpd_prolongation\": " << Hill(c.fpd)
        << ", \"na_amplitude_reduction\": " << Hill(c.naAmplitude)
        << ", \"na_fall_time_lengthening\": " << Hill(c.naFallTime)
        << ", \"beat_period_change\": " << Hill(c.beatPeriod) << "},\n";
    out << "  \"doses\": [";
    // These texts label both the top-level dose list and each recording's dose.
    const std::vector<std::string> doseTexts = files.RecordPlate().GetSeriesTexts();
    for (size_t d = 0; d < doseTexts.size(); ++d)
        out << (d ? ", " : "") << Str(doseTexts[d]);
    out << "],\n  \"doses_pM\": [";
    for (size_t d = 0; d < s.dosesPm.size(); ++d)
        out << (d ? ", " : "") << Num(s.dosesPm[d]);
    out << "],\n";
    // Integer division, so a 100 us tick gives 10000 Hz and a 300 us tick gives 3333.
    out << "  \"sampling_rate_Hz\": " << Num(static_cast<int64_t>(1000000 / s.tickUs)) << ",\n";
    out << "  \"tick_us\": " << Num(s.tickUs) << ",\n";
    out << "  \"recording_time_us\": " << Num(s.recordingTimeUs) << ",\n";
    out << "  \"samples_per_recording\": " << Num(s.SampleCount()) << ",\n";
    out << "  \"segment_samples\": " << Num(files.SegmentSamples()) << ",\n";
    out << "  \"bits\": " << o.bits << ",\n";
    out << "  \"ad_zero\": " << q.adZero << ",\n";
    out << "  \"volt_per_ad_step\": " << Num(q.voltPerADStep) << ",\n";
    // The settings' shape may be mixed, while each well's t_wave below is the shape resolved in
    // Draw.
    out << "  \"t_wave\": \"" << TWaveName(s.tWave) << "\",\n";
    out << "  \"hum_Hz\": " << Num(s.humHz) << ",\n";
    out << "  \"wells\": [";
    for (size_t w = 0; w < plate.WellCount(); ++w) {
        const CSynthWell& well = plate.Well(w);
        const CSynthWellParams& p = well.Params();
        out << (w ? ",\n" : "\n") << "    {\"well_id\": " << p.wellID << ", \"label\": " << Str(p.label)
            << ", \"rhythm\": \"" << RhythmName(p.rhythm) << "\", \"t_wave\": \"" << TWaveName(p.tWave)
            << "\", \"noise_rms_V\": " << Num(p.noiseRmsV) << ", \"sensitivity\": " << Num(p.sensitivity)
            << ",\n     \"recordings\": [";
        for (size_t d = 0; d < well.DoseCount(); ++d) {
            const CSynthDoseTruth& t = well.Truth(d);
            // Values of a quiescent well become null. Its beat_times_us is still written, as an
            // empty array.
            auto beating = [&](const std::string& value) { return t.beating ? value : std::string("null"); };
            out << (d ? ",\n" : "\n") << "      {\"recording\": " << d << ", \"dose\": " << Str(doseTexts[d])
                << ", \"dose_pM\": " << Num(t.dosePm) << ", \"beating\": " << (t.beating ? "true" : "false")
                << ", \"beat_period_us\": " << beating(Num(t.beatPeriodUs))
                << ", \"na_amplitude_V\": " << beating(Num(t.naAmplitudeV))
                << ", \"na_slope_uV_per_us\": " << beating(Num(t.naSlope))
                << ", \"na_fall_time_us\": " << beating(Num(t.naFallTimeUs))
                << ", \"fpd_us\": " << beating(Num(t.fpdUs))
                << ", \"t_wave_extremum_V\": " << beating(Num(t.tWaveExtremumV))
                << ", \"t_half_width_us\": " << beating(Num(t.tHalfWidthUs))
                << ",\n       \"beat_times_us\": [";
            for (size_t b = 0; b < t.beatTimesUs.size(); ++b)
                out << (b ? ", " : "") << t.beatTimesUs[b];
            out << "]}";
        }
        out << "]}";
    }
    out << "\n  ]\n}\n";
}
