#pragma once

#include <string>

#include "CViewIOC.h"

class CPropUIFPOverlay;

// The averaged field potentials of all recordings of the selected well drawn
// over each other in one plot: channel i holds recording i and is named after
// its dose, with a legend. The channels are rebuilt when a file has been
// opened; a new well only clears them and takes the well's label as caption.
class CViewIOCFPOverlay : public CViewIOC
{
    Q_OBJECT

public:
    CViewIOCFPOverlay(CPvSubject* subject, CUserInterface& ui, QWidget* parent = nullptr);

    void OnNotify(const CNotifyEvent& event) override;
    void ResetAxes() override;
    // All channels side by side: the time of the longest channel, then one
    // column per dose; a channel without a point in a row writes "NaN".
    std::string FormatAscii(int plot) const override;

protected:
    void BuildView() override;

private:
    CPropUIFPOverlay GetSettings() const;
    void RebuildChannels();
    void SetAxesFromSettings();
    void DrawAverage(const class CEvtNewAverage& average);
};
