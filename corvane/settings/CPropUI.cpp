/*
 * Gives each kind of plot setting its default axis scales, ranges and titles. Ranges stay in
 * stored units (microseconds, volts, picomolar, percent), and the scale turns them into displayed
 * units. The results record keeps one such setting per response type, and channel numbers map onto
 * a fixed palette.
 */
#include "CPropUI.h"

#include "PvGlobal.h"

namespace {

constexpr CRgb kPalette[CPropUI::kPaletteSize] = {
    {0, 0, 0},     {255, 0, 0},     {0, 128, 0},   {0, 0, 255},   {255, 102, 0},
    {255, 255, 0}, {255, 0, 255},   {128, 128, 0}, {255, 153, 0}, {204, 255, 204},
    {0, 204, 255}, {204, 153, 255}, {128, 0, 0},   {0, 51, 0},    {0, 0, 128},
};

constexpr double kMicrosecondsToSeconds = 1e-6;
constexpr double kMicrosecondsToMilliseconds = 0.001;
constexpr double kVoltsToMicrovolts = 1e6;

} // namespace

CRgb CPropUI::GetChannelColor(int index)
{
    // The index wraps modulo the palette size: 17 gives entry 2. A negative remainder is shifted
    // up, so -1 gives entry 14 instead of reading before the table.
    int i = index % kPaletteSize;
    if (i < 0)
        i += kPaletteSize;
    return kPalette[i];
}

void CPropUIRaw::ResetAll()
{
    ResetX();
    ResetY();
}

void CPropUIRaw::ResetX()
{
    // Stored microseconds are shown as seconds.
    SetX(kMicrosecondsToSeconds, "Time [s]");
    // 0 to 10,000,000 microseconds shows as 0 to 10 s.
    SetXRange(0, 10000000);
}

void CPropUIRaw::ResetY()
{
    // A range of -0.00005 to 0.00005 V, times 1e6, shows as -50 to 50.
    SetY(kVoltsToMicrovolts, -0.00005, 0.00005, "FP [\xB5V]");
}

void CPropUIFPfast::ResetAll()
{
    ResetX();
    ResetY();
}

void CPropUIFPfast::ResetX()
{
    SetX(kMicrosecondsToMilliseconds, "Time [ms]");
    // -4000 to 4000 microseconds shows as -4 to 4 ms around the peak.
    SetXRange(-4000, 4000);
}

void CPropUIFPfast::ResetY()
{
    SetY(kVoltsToMicrovolts, -0.00002, 0.00002, "FP [\xB5V]");
}

void CPropUIFPAverage::ResetAll()
{
    ResetX();
    ResetY();
}

void CPropUIFPAverage::ResetX()
{
    // Only scale and title are set; a reset leaves the x range as the controller last set it.
    SetX(kMicrosecondsToMilliseconds, "Time [ms]");
}

void CPropUIFPAverage::ResetY()
{
    SetY(kVoltsToMicrovolts, -0.00002, 0.00002, "FP [\xB5V]");
}

void CPropUIFPOverlay::ResetAll()
{
    ResetX();
    ResetY();
}

void CPropUIFPOverlay::ResetX()
{
    SetX(kMicrosecondsToMilliseconds, "Time [ms]");
}

void CPropUIFPOverlay::ResetY()
{
    SetY(kVoltsToMicrovolts, -0.00002, 0.00002, "FP [\xB5V]");
}

void CPropUIHeartBeat::ResetAll()
{
    ResetX();
    ResetY();
}

void CPropUIHeartBeat::ResetX()
{
    SetX(kMicrosecondsToSeconds, "Time [s]");
}

void CPropUIHeartBeat::ResetY()
{
    // Intervals are stored in microseconds and shown in seconds. The range 0 to 0 leaves a span of
    // zero.
    SetY(kMicrosecondsToSeconds, 0.0, 0.0, "ISI [s]");
}

CPropUIResults::CPropUIResults()
{
    // operator[] creates one record per response type, so every known type exists before the
    // resets run.
    for (int type : GetResponseTypes()) {
        CPropUI& ui = m_UI[type];
        ui.m_XTitle = "Dose [mol]";
        if (type == ResponseNaAmplitude)
            ui.m_YTitle = "norm Na-Amp";
        else if (type == ResponseNaSlope)
            ui.m_YTitle = "norm Na-Slope";
        else if (type == ResponseQTInterval)
            ui.m_YTitle = "norm QT-Interval";
    }
    ResetX();
    ResetY();
}

void CPropUIResults::ResetX()
{
    for (auto& [type, ui] : m_UI) {
        // 100 to 100,000,000 pM shows as 1e-10 to 1e-4.
        ui.m_XScale = 1e-12; // doses are stored in picomolar
        ui.SetXRange(100, 100000000);
    }
}

void CPropUIResults::ResetY()
{
    // Covers every record in the map, including any that GetUI created for an unknown type.
    for (auto& [type, ui] : m_UI) {
        ui.m_YScale = 1.0;
        // 50 to 150 percent is a span of 100 around the unchanged level.
        ui.SetYRange(50.0, 150.0);
    }
}

const CPropUI* CPropUIResults::FindUI(int responseType) const
{
    // Unlike GetUI this never inserts a record; an unknown type gives nullptr.
    auto it = m_UI.find(responseType);
    return it == m_UI.end() ? nullptr : &it->second;
}
