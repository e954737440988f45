#pragma once

#include <vector>

#include "CViewIOC.h"

class CPropUIFPAverage;

// The averaged field potential of the selected well, one stacked plot per
// recording, each with the QT marker at the T-wave point. Dragging the marker
// and letting go hands the corrected QT interval to the controller; the status
// icons exclude a recording from the QT analysis (the first recording's icon
// acts on all of them). Plots are rebuilt when a file has been opened.
class CViewIOCFPAverage : public CViewIOC
{
    Q_OBJECT

public:
    CViewIOCFPAverage(CPvSubject* subject, CUserInterface& ui, QWidget* parent = nullptr);

    void OnNotify(const CNotifyEvent& event) override;
    void OnPlotActivated(int childId) override;
    void OnSelectionTwo() override;
    void OnMarkerReleased(int childId, int annotation) override;
    void OnMarkerDragged(int childId, int annotation) override;
    void ResetAxes() override;
    void RefreshSelection() override;
    void OnStatusIconClicked(int plotIndex) override;

    // The marker index of the QT marker, the same on every plot; -1 before the
    // plots exist.
    int GetQTMarker() const { return m_QTMarker; }
    // The selection remembered for a recording while it is excluded (0: none).
    int GetRememberedSelection(int recording) const;

protected:
    void BuildView() override;

private:
    CPropUIFPAverage GetSettings() const;
    void Rebuild();
    void SetAxesFromSettings();
    void DrawAverage(const class CEvtNewAverage& average);
    void PlaceQTMarker(const class CEvtAveFPmax& qt);

    int m_QTMarker = -1;
    std::vector<int> m_Remembered;
};
