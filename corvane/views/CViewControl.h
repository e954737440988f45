#pragma once

#include <QColor>
#include <QPoint>
#include <QWidget>

#include "CPvObserver.h"

class CCorvaneControl;
class CFilenameEdit;
class CUserInterface;
class CViewState;
class QComboBox;
class QLabel;
class QPushButton;

// The control panel behind the "Control" tab: the loaded experiment (compound,
// raw data file, date), the task and well choosers, and the workflow column
// (Average, Detect, Analyze, Report) whose looks follow the controller's step
// states (CEvtTaskSwitch). Clicking Average or Report raises averageRequested
// or reportRequested; RunReportDialog is the program's answer to the latter.
//
// GUI thread only: the program's event sink delivers the controller's events
// here.
class CViewControl : public QWidget, public CPvObserver
{
    Q_OBJECT

public:
    // Workflow items.
    enum { ItemAverage = 1, ItemDetect = 2, ItemAnalyze = 3, ItemReport = 5 };
    static const QColor kPanelColor;

    CViewControl(CCorvaneControl* control, CUserInterface& ui, QWidget* parent = nullptr);

    // Builds the controls and the workflow column; once.
    void InitialUpdate();
    void OnNotify(const CNotifyEvent& event) override;

    // Where the last click on the workflow column was, in screen coordinates.
    QPoint GetClickPoint() const { return m_ClickPoint; }
    int GetWellIndex() const { return m_WellIndex; }

    // The controls, for the frame and the tests.
    QLabel* CompoundLabel() const { return m_Compound; }
    CFilenameEdit* PathField() const { return m_Path; }
    QLabel* DateLabel() const { return m_Date; }
    QComboBox* TaskList() const { return m_Tasks; }
    QComboBox* WellList() const { return m_Wells; }
    QPushButton* PreviousWell() const { return m_Previous; }
    QPushButton* NextWell() const { return m_Next; }
    CViewState* Workflow() const { return m_Workflow; }

    // The workflow column's click: Average and Report raise their signals;
    // Detect and Analyze do nothing.
    void OnWorkflowClick(int item, QPoint screen);
    // "Create Report Sheet" at the click point; on "Create" the controller
    // creates the report.
    void RunReportDialog();

    // ">" and "<": the neighbouring well; nothing at either end.
    void OnNextWell();
    void OnPreviousWell();

signals:
    void averageRequested();
    void reportRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void FillFromFile();
    void OnTaskActivated(int index);
    void OnWellActivated(int index);
    void SubmitWell();
    void EnableChoosers(bool enable);
    void RegisterLooks(int item, int running, int normal, int highlight, const char* text,
                       const char* runningText);
    QRect Dialog(int x, int y, int width, int height) const;

    CCorvaneControl* m_Control;
    CUserInterface& m_UI;
    bool m_Initialized = false;
    int m_WellIndex = 0; // the position in the well list shown selected; kept across files
    QPoint m_ClickPoint;

    QLabel* m_Compound = nullptr;
    CFilenameEdit* m_Path = nullptr;
    QLabel* m_Date = nullptr;
    QComboBox* m_Tasks = nullptr;
    QPushButton* m_Previous = nullptr;
    QComboBox* m_Wells = nullptr;
    QPushButton* m_Next = nullptr;
    CViewState* m_Workflow = nullptr;
};
