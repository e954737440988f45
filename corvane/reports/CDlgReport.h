#pragma once

#include <string>

#include <QDialog>

#include "CPvDialog.h"

class CFilenameEdit;
class CUserInterface;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// "Create Report Sheet": the template, the overlay pages with their axis
// ranges and the outputs. "Create" stores the choices in the controller's
// report settings and closes with Accepted; the caller then creates the
// report. "Designer" opens the template designer on sample results.
class CDlgReport : public QDialog, public CPvDialog
{
    Q_OBJECT

public:
    enum { IDD = 168 };

    CDlgReport(CCorvaneControl* owner, CUserInterface& ui, QWidget* parent = nullptr);
    // Opened at a click point (moved there, size kept).
    CDlgReport(CCorvaneControl* owner, CUserInterface& ui, int32_t x, int32_t y, QWidget* parent = nullptr);

    void EnableControls(bool enable) override;

    // The controls, for the control panel's tests.
    CFilenameEdit* PathField() const { return m_Path; }
    QCheckBox* AppendOverlay() const { return m_Append; }
    QComboBox* NaList() const { return m_NaList; }
    QComboBox* VoltageList() const { return m_VoltageList; }
    QCheckBox* Preview() const { return m_Preview; }
    QCheckBox* Print() const { return m_Print; }
    QCheckBox* ExportPdf() const { return m_Export; }
    QPushButton* DesignerButton() const { return m_Designer; }
    QPushButton* CreateButton() const { return m_Create; }

    // Copies the controls into the controller's report settings.
    void ApplyControls();

private:
    void Build();
    void Fill();
    void Place(QWidget* widget, int x, int y, int width, int height);
    void OnBrowse();
    void OnDesigner();
    void OnCreate();

    CUserInterface& m_UI;
    CFilenameEdit* m_Path = nullptr;
    QCheckBox* m_Append = nullptr;
    QComboBox* m_NaList = nullptr;
    QComboBox* m_VoltageList = nullptr;
    QCheckBox* m_Preview = nullptr;
    QCheckBox* m_Print = nullptr;
    QCheckBox* m_Export = nullptr;
    QPushButton* m_Designer = nullptr;
    QPushButton* m_Browse = nullptr;
    QPushButton* m_Create = nullptr;
    QPushButton* m_Cancel = nullptr;
};
