#include "CEndpointTable.h"

#include <charconv>
#include <cmath>

#include "CSafeFile.h"
#include "CodePage.h"
#include "PvGlobal.h"

namespace {

// Fixed-point text independent of the locale; empty for a missing value.
std::string Number(double value, int decimals)
{
    if (!std::isfinite(value))
        return {};
    char text[64];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return ec == std::errc() ? std::string(text, end) : std::string();
}

// A field: quoted when it holds a separator, a quote or a line break.
std::string Quoted(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// The program's texts are Windows-1252, the table UTF-8.
std::string Text(const std::string& win1252)
{
    return Quoted(Win1252ToUtf8(win1252));
}

std::string DoseText(uint64_t dose)
{
    try {
        return DoseToString(dose);
    } catch (const std::exception&) {
        return std::to_string(dose) + "pM";
    }
}

} // namespace

std::string CEndpointTable::Header()
{
    return "file,compound,well_id,well,dose_pM,dose,analysed,beats,rr_mean_s,rr_sd_s,rr_cv_pct,rate_bpm,"
           "qt_method,qt_ms,qt_selection,t_wave,qtcf_ms,qtcb_ms,na_amplitude_uV,na_slope_uV_per_ms,"
           "na_amplitude_pct,na_slope_pct,qt_pct\n";
}

std::string CEndpointTable::Row(const CWellDoseEndpoints& r)
{
    const double nan = std::nan("");
    const bool period = r.Rate.intervals > 0;
    const bool sd = r.Rate.intervals > 1;
    // The file as the file system names it (its bytes are no Windows-1252 text).
    std::string line = Quoted(r.File);
    auto add = [&line](const std::string& field) {
        line += ',';
        line += field;
    };
    add(Text(r.Compound));
    add(std::to_string(r.WellID));
    add(Text(r.Well));
    add(std::to_string(r.Dose));
    add(Text(DoseText(r.Dose)));
    add(r.Analysed ? "true" : "false");
    add(std::to_string(r.Beats));
    add(Number(period ? r.Rate.meanPeriodUs / 1e6 : nan, 4));
    add(Number(sd ? r.Rate.sdPeriodUs / 1e6 : nan, 4));
    add(Number(sd ? r.Rate.cvPercent : nan, 2));
    add(Number(period ? r.Rate.rateBpm : nan, 2));
    add(Text(r.QTMethod));
    add(Number(r.Rate.qtUs > 0.0 ? r.Rate.qtUs / 1000.0 : nan, 2));
    add(Text(r.Rate.qtUs > 0.0 ? r.QTSelection : ""));
    add(Text(r.Rate.qtUs > 0.0 ? r.TWave : ""));
    add(Number(r.Rate.hasQT ? r.Rate.qtcFridericiaUs / 1000.0 : nan, 2));
    add(Number(r.Rate.hasQT ? r.Rate.qtcBazettUs / 1000.0 : nan, 2));
    add(Number(r.HasNa ? r.NaAmplitude * 1e6 : nan, 2));
    add(Number(r.HasNa ? r.NaSlope * 1000.0 : nan, 3));
    add(Number(r.NaAmplitudePercent, 2));
    add(Number(r.NaSlopePercent, 2));
    add(Number(r.QTPercent, 2));
    return line + "\n";
}

bool CEndpointTable::Write(const std::string& path, const std::vector<CWellDoseEndpoints>& rows,
                           std::string& error)
{
    // Written whole or not at all: a table cut short by a full disk would pass
    // for one of fewer wells, and an earlier table stays until the new one is whole.
    std::string text = Header();
    for (const CWellDoseEndpoints& row : rows)
        text += Row(row);
    CSafeFile file;
    std::string cause;
    if (!file.Create(path, cause) || !file.Write(text.data(), text.size(), cause) || !file.Commit(cause)) {
        error = cause;
        return false;
    }
    return true;
}
