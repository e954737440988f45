#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "CPvProperty.h"

// A colour as plain red, green and blue bytes; the Qt layer turns it into QColor.
struct CRgb
{
    unsigned char r = 0;
    unsigned char g = 0;
    unsigned char b = 0;
    bool operator==(const CRgb&) const = default;
};

// Scaling, ranges, titles and colours of one kind of plot. Ranges are kept in
// stored units (times in microseconds, voltages in volts); a displayed value is
// the stored value times the axis scale. Held by the controller, never written
// to a file.
class CPropUI : public CPvProperty
{
public:
    static constexpr int kPaletteSize = 15;
    // The button-face grey of a standard desktop theme.
    static constexpr CRgb kButtonFace{240, 240, 240};

    virtual void ResetAll() {}
    virtual void ResetX() {}
    virtual void ResetY() {}

    // Channel colours repeat every 15 channels.
    static CRgb GetChannelColor(int index);

    double GetDisplayedXMin() const { return static_cast<double>(m_XStart) * m_XScale; }
    double GetDisplayedXSpan() const { return static_cast<double>(m_XSpan) * m_XScale; }
    double GetDisplayedYMin() const { return m_YMin * m_YScale; }
    double GetDisplayedYSpan() const { return m_YSpan * m_YScale; }

    void SetXRange(int64_t start, int64_t end)
    {
        m_XStart = start;
        m_XSpan = end - start;
    }
    void SetYRange(double minimum, double maximum)
    {
        m_YMin = minimum;
        m_YSpan = maximum - minimum;
    }

    CRgb m_PlotBackground = kButtonFace;
    CRgb m_DataGrid{255, 255, 255};
    CRgb m_DataBackground = kButtonFace;
    CRgb m_Axes{0, 0, 0};
    CRgb m_ManualMarker{0, 0, 255};
    CRgb m_SlopeLine{255, 0, 0};

    std::string m_XTitle;
    std::string m_YTitle;

    double m_XScale = 1.0;
    double m_YScale = 1.0;
    int64_t m_XStart = 0;
    int64_t m_XSpan = 0;
    double m_YMin = 0.0;
    double m_YSpan = 0.0;

protected:
    void SetX(double scale, const char* title)
    {
        m_XScale = scale;
        m_XTitle = title;
    }
    void SetY(double scale, double minimum, double maximum, const char* title)
    {
        m_YScale = scale;
        SetYRange(minimum, maximum);
        m_YTitle = title;
    }
};

class CPropUIRaw : public CPropUI
{
public:
    CPropUIRaw() { CPropUIRaw::ResetAll(); }
    void ResetAll() override;
    void ResetX() override;
    void ResetY() override;

    int64_t m_WindowPosition = 0; // left edge of the visible window, microseconds
    int64_t m_RecordingFirst = 0; // first time the window may scroll to, microseconds
    int64_t m_RecordingLast = 0;  // last time the window may scroll to, microseconds
};

class CPropUIFPfast : public CPropUI
{
public:
    CPropUIFPfast() { CPropUIFPfast::ResetAll(); }
    void ResetAll() override;
    void ResetX() override;
    void ResetY() override;
};

// The x range of the average and overlay plots is set by the controller from the
// analyzer's pre-peak and averaging times; a reset keeps it.
class CPropUIFPAverage : public CPropUI
{
public:
    CPropUIFPAverage() { CPropUIFPAverage::ResetAll(); }
    void ResetAll() override;
    void ResetX() override;
    void ResetY() override;
};

class CPropUIFPOverlay : public CPropUI
{
public:
    CPropUIFPOverlay() { CPropUIFPOverlay::ResetAll(); }
    void ResetAll() override;
    void ResetX() override;
    void ResetY() override;
};

// Beat intervals over time; the x range (0 to the recording time) is set by the controller.
class CPropUIHeartBeat : public CPropUI
{
public:
    CPropUIHeartBeat() { CPropUIHeartBeat::ResetAll(); }
    void ResetAll() override;
    void ResetX() override;
    void ResetY() override;
};

// One dose-response plot setting per response type (1 Na-Amplitude, 2 Na-Slope,
// 3 QT-Interval). Doses are stored in picomolar, responses in percent.
class CPropUIResults : public CPvProperty
{
public:
    CPropUIResults();

    void ResetX();
    void ResetY();

    // The record of a response type; an unknown type gets an empty record.
    CPropUI& GetUI(int responseType) { return m_UI[responseType]; }
    const CPropUI* FindUI(int responseType) const;

private:
    std::map<int, CPropUI> m_UI;
};
