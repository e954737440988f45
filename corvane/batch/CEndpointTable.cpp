#include "CEndpointTable.h"

#include <charconv>
#include <cmath>

#include "CSafeFile.h"
#include "CodePage.h"
#include "PvGlobal.h"

namespace {

// Fixed-point text independent of the locale; empty for a missing value.
std::string FixedText(double value, int decimals)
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

// A number shown with `decimals` decimals; missing when it is not finite.
CTableField Number(double value, int decimals)
{
    CTableField f;
    f.Kind = CTableField::FieldNumber;
    f.Missing = !std::isfinite(value);
    f.Value = value;
    f.Decimals = decimals;
    return f;
}

CTableField Integer(int64_t value)
{
    CTableField f;
    f.Kind = CTableField::FieldInteger;
    f.Integer = value;
    return f;
}

CTableField Boolean(bool value)
{
    CTableField f;
    f.Kind = CTableField::FieldBoolean;
    f.Integer = value ? 1 : 0;
    return f;
}

// The program's texts are Windows-1252, the table UTF-8. An empty text is
// missing, as an empty field reads.
CTableField Text(const std::string& win1252)
{
    CTableField f;
    f.Missing = win1252.empty();
    f.Utf8 = Win1252ToUtf8(win1252);
    return f;
}

} // namespace

std::string CEndpointTable::Header()
{
    return "file,compound,well_id,well,dose_pM,dose,analysed,beats,rr_mean_s,rr_sd_s,rr_cv_pct,rate_bpm,"
           "qt_method,qt_ms,qt_selection,t_wave,qtcf_ms,qtcb_ms,na_amplitude_uV,na_slope_uV_per_ms,"
           "na_amplitude_pct,na_slope_pct,qt_pct\n";
}

std::vector<std::string> CEndpointTable::Columns()
{
    std::vector<std::string> names;
    const std::string header = Header();
    size_t start = 0;
    for (size_t end; (end = header.find_first_of(",\n", start)) != std::string::npos; start = end + 1)
        names.push_back(header.substr(start, end - start));
    return names;
}

std::string CEndpointTable::DoseText(uint64_t dose)
{
    try {
        return DoseToString(dose);
    } catch (const std::exception&) {
        return std::to_string(dose) + "pM";
    }
}

std::string CTableField::Csv() const
{
    if (Missing)
        return {};
    switch (Kind) {
    case FieldInteger:
        return std::to_string(Integer);
    case FieldNumber:
        return FixedText(Value, Decimals);
    case FieldBoolean:
        return Integer != 0 ? "true" : "false";
    case FieldText:
    case FieldPath:
        break;
    }
    return Quoted(Utf8);
}

std::string CEndpointTable::Row(const CWellDoseEndpoints& r)
{
    std::string line;
    const std::vector<CTableField> fields = Fields(r);
    for (size_t i = 0; i < fields.size(); ++i)
        line += (i == 0 ? "" : ",") + fields[i].Csv();
    return line + "\n";
}

std::vector<CTableField> CEndpointTable::Fields(const CWellDoseEndpoints& r)
{
    const double nan = std::nan("");
    const bool period = r.Rate.intervals > 0;
    const bool sd = r.Rate.intervals > 1;
    // The file as the file system names it (its bytes are no Windows-1252 text).
    CTableField file;
    file.Kind = CTableField::FieldPath;
    file.Utf8 = r.File;
    std::vector<CTableField> fields = {file};
    auto add = [&fields](const CTableField& field) { fields.push_back(field); };
    add(Text(r.Compound));
    add(Integer(r.WellID));
    add(Text(r.Well));
    add(Integer(static_cast<int64_t>(r.Dose)));
    add(Text(DoseText(r.Dose)));
    add(Boolean(r.Analysed));
    add(Integer(r.Beats));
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
    return fields;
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
