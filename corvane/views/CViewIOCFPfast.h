#pragma once

#include <cstdint>
#include <vector>

#include "CViewIOC.h"

class CPropUIFPfast;

// The averaged field potential around the Na spike of the selected well, one
// stacked plot per recording, each with the fitted slope line and two markers
// at the spike's minimum (marker 1) and maximum (marker 2). Dragging a marker
// shows the amplitude of the sample under it; letting go snaps it to that
// sample and hands the corrected Na amplitude to the controller. The status
// icons exclude a recording from the Na analysis (amplitude and slope; the
// first recording's icon acts on all of them). Plots are rebuilt when a file
// has been opened.
class CViewIOCFPfast : public CViewIOC
{
    Q_OBJECT

public:
    CViewIOCFPfast(CPvSubject* subject, CUserInterface& ui, QWidget* parent = nullptr);

    void OnNotify(const CNotifyEvent& event) override;
    void OnPlotActivated(int childId) override;
    void OnSelectionOne() override;
    void OnMarkerReleased(int childId, int annotation) override;
    void OnMarkerDragged(int childId, int annotation) override;
    void ResetAxes() override;
    void RefreshSelection() override;
    void OnStatusIconClicked(int plotIndex) override;

    // Marker 1 (minimum) and marker 2 (maximum) of a plot, -1 for no plot.
    int GetMarker(int plot, int which) const;
    int GetSlopeChannel(int plot) const;
    // The selection remembered for a recording while it is excluded (0: none).
    int GetRememberedSelection(int recording) const;
    // Samples at or beyond this distance from the Na peak are not drawn (microseconds).
    int64_t GetMaximumWindow() const { return m_MaxWindow; }

    // The sample a marker of a plot stands on: its time (microseconds, on the
    // average's sample grid), its point index in the plot's "FP" channel and
    // its amplitude (volts). False before the first average or when the plot
    // has no points.
    struct Sample
    {
        int64_t Time = 0;
        int Point = 0;
        double Amplitude = 0.0;
    };
    bool GetSampleUnder(int plot, int marker, Sample& sample) const;

protected:
    void BuildView() override;

private:
    struct PlotState
    {
        int Slope = -1;
        int Marker1 = -1;
        int Marker2 = -1;
        int Remembered = 0;
        int64_t FirstSample = 1; // sample index of the plot's first point
    };

    CPropUIFPfast GetSettings() const;
    void ResetYOfSettings();
    void Rebuild();
    void SetAxesFromSettings();
    void DrawAverage(const class CEvtNewAverage& average);
    void PlaceMarkers(const class CEvtAveFPfast& fast);
    bool IsMarkerOf(int plot, int annotation) const;

    std::vector<PlotState> m_State;
    int64_t m_Tick = -1; // sample interval of the last average, -1 before the first
    int64_t m_Pre = -1;  // its pre-peak time
    int64_t m_MaxWindow = 50000;
};
