#pragma once

#include <cstdint>
#include <string>

#include <QDialog>

#include "CPropAnalyzer.h"
#include "CPvDialog.h"
#include "CPvObserver.h"

class CCorvaneControl;
class CUserInterface;
class QComboBox;
class QPushButton;
class QRadioButton;

// "Average": the Na-peak detection thresholds and the averaging window, each
// picked from the controller's value lists, and the start of the averaging.
// "Average" hands an edited copy of the analyzer record to the controller and
// requests the averaging step; "Cancel" changes nothing.
//
// A stored value that is in none of the lists (an older or hand-edited settings
// file) is offered as an extra last entry of its box, so that it stays
// selected; left on that entry, "Average" keeps the stored value exactly.
//
// GUI thread only; program events raised on another thread are handed over.
class CDlgAverage : public QDialog, public CPvDialog, private CPvObserver
{
    Q_OBJECT

public:
    enum { IDD = 167 };

    CDlgAverage(CCorvaneControl& control, CUserInterface& ui, QWidget* parent = nullptr);
    // Opened at a click point (moved there, size kept).
    CDlgAverage(CCorvaneControl& control, CUserInterface& ui, int32_t x, int32_t y,
                QWidget* parent = nullptr);
    ~CDlgAverage() override;

    void EnableControls(bool enable) override;

    // The controls, for the control panel and the tests.
    QRadioButton* FixedButton() const { return m_Fixed; }
    QRadioButton* AutoAdjustButton() const { return m_AutoAdjust; }
    QComboBox* AmplitudeBox() const { return m_Amplitude; }
    QComboBox* FactorBox() const { return m_Factor; }
    QComboBox* RiseTimeMinBox() const { return m_RiseMin; }
    QComboBox* RiseTimeMaxBox() const { return m_RiseMax; }
    QComboBox* PreFPfastTimeBox() const { return m_PreFPfast; }
    QComboBox* FPAverageTimeBox() const { return m_AverageTime; }
    QComboBox* QTMethodBox() const { return m_QTMethod; }
    QPushButton* AverageButton() const { return m_Average; }
    QPushButton* CancelButton() const { return m_Cancel; }

private:
    void Build();
    void Fill();
    void OnNotify(const CNotifyEvent& event) override;
    void OnStepState(int step, int state);
    void OnDetectionMode(bool autoAdjust);
    void OnRiseTimeChanged(QComboBox* changed);
    void OnIntervalChanged(QComboBox* changed);
    void OnAverage();

    CCorvaneControl& m_Control;
    CUserInterface& m_UI;
    // The record as it was at opening: the extra entries and the restored
    // interval selections come from it.
    CPropAnalyzer m_Stored;

    QRadioButton* m_Fixed = nullptr;
    QRadioButton* m_AutoAdjust = nullptr;
    QComboBox* m_Amplitude = nullptr;
    QComboBox* m_Factor = nullptr;
    QComboBox* m_RiseMin = nullptr;
    QComboBox* m_RiseMax = nullptr;
    QComboBox* m_PreFPfast = nullptr;
    QComboBox* m_AverageTime = nullptr;
    QRadioButton* m_FixedInterval = nullptr;
    QRadioButton* m_HRInterval = nullptr;
    QComboBox* m_HRFactor = nullptr;
    QComboBox* m_QTMethod = nullptr;
    QPushButton* m_Average = nullptr;
    QPushButton* m_Cancel = nullptr;
};
