#pragma once

#include <cstdint>

#include "CViewIOC.h"

class CEvtNewRawDataWell;
class CPropUIRaw;

// The raw field-potential trace of the selected well, one stacked plot per
// recording (dose), in microvolts against seconds. The window-length list and
// the scroll group choose the visible time window; at the end of a playback the
// y axes fit the whole trace; the status icons include or exclude a recording
// from the analysis (the first recording's icon acts on all of them). Plots are
// rebuilt when a file has been opened.
class CViewIOCRaw : public CViewIOC
{
    Q_OBJECT

public:
    CViewIOCRaw(CPvSubject* subject, CUserInterface& ui, QWidget* parent = nullptr);

    void OnNotify(const CNotifyEvent& event) override;
    void OnPlotActivated(int childId) override;
    void OnSelectionOne() override;
    void OnScroll(int code, int position, QScrollBar* scrollBar) override;
    void ResetAxes() override;
    void RefreshSelection() override;
    void OnStatusIconClicked(int plotIndex) override;

    // Sets the scroll bar and its labels from the controller's raw settings.
    void UpdateScrollGroup();
    // The scrollable range in whole seconds, as the scroll group shows it.
    int GetScrollMinimum() const { return m_ScrollMinimum; }
    int GetScrollMaximum() const { return m_ScrollMaximum; }
    // The plot that receives the streamed samples.
    int GetStreamIndex() const { return m_StreamIndex; }
    double GetVoltPerADStep() const { return m_VoltPerADStep; }
    uint16_t GetADZero() const { return m_ADZero; }

protected:
    void BuildView() override;

private:
    CPropUIRaw GetSettings() const;
    void Put(const CPropUIRaw& settings);
    void Rebuild();
    void NewWell();
    void AddSamples(const CEvtNewRawDataWell& segment);
    void FitYRange();
    void SetAxes(const CPropUIRaw& settings);
    void ShowScrollGroup(const CPropUIRaw& settings);
    void MoveWindow(int position, int span);

    double m_VoltPerADStep = 0.0;
    uint16_t m_ADZero = 0;
    int m_StreamIndex = 0;
    int m_ScrollMinimum = 0;
    int m_ScrollMaximum = 0;
};
