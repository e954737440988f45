#pragma once

#include "CViewIOC.h"

class CEvtISI;
class CPropUIHeartBeat;

// The beat intervals of the selected well, one stacked plot per recording
// (dose): every detected beat's interval to the previous one against the beat's
// time, both in seconds, with the mean interval as text. The y axes grow to
// 1.5 times the largest mean interval seen and start again with a new well or
// a new analysis. Plots are rebuilt when a file has been opened.
class CViewIOCHeartBeat : public CViewIOC
{
    Q_OBJECT

public:
    CViewIOCHeartBeat(CPvSubject* subject, CUserInterface& ui, QWidget* parent = nullptr);

    void OnNotify(const CNotifyEvent& event) override;
    void OnPlotActivated(int childId) override;
    void ResetAxes() override;

    // The y span shown while the settings hold no interval yet, in seconds.
    static constexpr double kEmptySpan = 1.0;

protected:
    void BuildView() override;

private:
    CPropUIHeartBeat GetSettings() const;
    void Put(const CPropUIHeartBeat& settings);
    void Rebuild();
    void ResetY();
    void SetAxes(const CPropUIHeartBeat& settings);
    void AddInterval(const CEvtISI& isi);
};
