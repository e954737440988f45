#pragma once

#include <string>

#include "CViewIOC.h"

class CPropUI;

// The normalised dose-response curve of the current compound for one response
// type: the mean of every dose with its standard deviation as an error bar, on
// a logarithmic dose axis in mol. The control dose (0) is the reference of the
// normalisation and is never drawn. One plot, rebuilt never; its points are
// replaced by every CEvtResponseDose of the view's type and cleared when an
// analysis is requested.
class CViewIOCDoseResponse : public CViewIOC
{
    Q_OBJECT

public:
    CViewIOCDoseResponse(CPvSubject* subject, CUserInterface& ui, QWidget* parent = nullptr);

    // Called once, right after the view was created and initialised: builds the
    // plot for the response type (enResponseType).
    void SetResponseType(int responseType);
    int GetResponseType() const { return m_ResponseType; }

    void OnNotify(const CNotifyEvent& event) override;
    void ResetAxes() override;
    // The curve as a table: dose in mol, mean and deviation in percent.
    std::string FormatAscii(int plot) const override;

private:
    // The settings of the view's response type from the controller, or the
    // defaults when the controller has none.
    CPropUI GetSettings() const;

    int m_ResponseType = 0;
};
