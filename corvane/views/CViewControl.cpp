/*
 * Builds and drives the control panel. It holds compound, path and date fields, a task list, a
 * well list with previous and next buttons, and a workflow column of four items. InitialUpdate
 * creates all the widgets once, and OnNotify ignores events until then. The controller's
 * task-switch events enable or disable the choosers, refill the form once a file has opened, and
 * set each workflow item's look. The user's choices go back to the controller as a changed copy of
 * its CPropAnalyzerControl record. Clicks on the Average and Report items become signals, and
 * RunReportDialog opens the report dialog at the point of the last click.
 */
#include "CViewControl.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include "CCorvaneControl.h"
#include "CDlgReport.h"
#include "CFilenameEdit.h"
#include "CNotifyEvent.h"
#include "CPropAnalyzerControl.h"
#include "CPropRecordPlate.h"
#include "CViewState.h"
#include "PvGlobal.h"
#include "QtText.h"
#include "WorkflowImages.h"

namespace {

// The form is laid out in dialog units of an 8-point dialog font: 4 units are
// one average character (6 pixels), 8 units one line (13 pixels).
constexpr double kUnitX = 6.0 / 4.0;
constexpr double kUnitY = 13.0 / 8.0;

const QColor kTextColor(50, 50, 50);

} // namespace

// The panel colour is used three times: for the widget's background, for the path field's base and
// for the workflow column's background.
const QColor CViewControl::kPanelColor(255, 166, 68);

CViewControl::CViewControl(CCorvaneControl* control, CUserInterface& ui, QWidget* parent)
    : QWidget(parent), CPvObserver(control), m_Control(control), m_UI(ui)
{
}

QRect CViewControl::Dialog(int x, int y, int width, int height) const
{
    // Each value is scaled and then truncated toward zero. Dialog(7, 28, 138, 14) gives QRect(10,
    // 45, 207, 22), since 10.5, 45.5 and 22.75 are cut down.
    return QRect(static_cast<int>(x * kUnitX), static_cast<int>(y * kUnitY), static_cast<int>(width * kUnitX),
                 static_cast<int>(height * kUnitY));
}

void CViewControl::InitialUpdate()
{
    // Without this guard, a second call would create a second set of widgets over the first and
    // connect them again.
    if (m_Initialized)
        return;
    m_Initialized = true;

    // The labels and the path field draw on the panel's colour; the lists and
    // buttons keep their own.
    QPalette panel = palette();
    panel.setColor(QPalette::Window, kPanelColor);
    setPalette(panel);
    setAutoFillBackground(true);

    auto label = [this](int id, const char* text, QRect place) {
        auto* shown = new QLabel(QString::fromLatin1(text), this);
        // The numeric id, as text, becomes the object name, so findChild can look up each widget
        // by that name.
        shown->setObjectName(QString::number(id));
        shown->setAlignment(Qt::AlignCenter);
        // A line of the widget's font, whatever the form says.
        place.setHeight(std::max(place.height(), shown->fontMetrics().height() + 2));
        shown->setGeometry(place);
        return shown;
    };
    m_Compound = label(1121, "Compound", Dialog(7, 13, 138, 8));
    QFont bold = m_Compound->font();
    bold.setBold(true);
    m_Compound->setFont(bold);

    m_Path = new CFilenameEdit(this);
    m_Path->setObjectName("1132");
    QPalette field = m_Path->palette();
    field.setColor(QPalette::Base, kPanelColor);
    m_Path->setPalette(field);
    m_Path->setFrame(false);
    m_Path->setAlignment(Qt::AlignCenter);
    QRect path = Dialog(7, 28, 138, 14);
    path.setHeight(std::max(path.height(), m_Path->sizeHint().height()));
    m_Path->setGeometry(path);
    // Shows the placeholder text until FillFromFile sets the path of an opened file.
    m_Path->SetPath("FileName");

    m_Date = label(1123, "Date", Dialog(7, 44, 138, 8));

    auto list = [this](int id, QRect place) {
        auto* box = new QComboBox(this);
        box->setObjectName(QString::number(id));
        // Each list takes its own size hint's height instead of the form's 14 units.
        place.setHeight(box->sizeHint().height());
        box->setGeometry(place);
        box->setMaxVisibleItems(12);
        return box;
    };
    m_Tasks = list(1124, Dialog(38, 64, 75, 14));
    m_Wells = list(1083, Dialog(38, 86, 75, 14));
    auto button = [this](int id, const char* text, QRect place) {
        auto* pushed = new QPushButton(QString::fromLatin1(text), this);
        pushed->setObjectName(QString::number(id));
        // As high as the list beside it.
        place.setHeight(m_Wells->height());
        place.moveTop(m_Wells->y());
        pushed->setGeometry(place);
        return pushed;
    };
    m_Previous = button(1031, "<", Dialog(20, 86, 14, 12));
    m_Next = button(1032, ">", Dialog(117, 86, 14, 12));
    m_Previous->setToolTip("Previous well");
    m_Next->setToolTip("Next well");

    // activated is emitted only for the user's choices, not for setCurrentIndex. The code that
    // changes the index itself therefore calls SubmitWell directly.
    connect(m_Tasks, &QComboBox::activated, this, &CViewControl::OnTaskActivated);
    connect(m_Wells, &QComboBox::activated, this, &CViewControl::OnWellActivated);
    connect(m_Previous, &QPushButton::clicked, this, &CViewControl::OnPreviousWell);
    connect(m_Next, &QPushButton::clicked, this, &CViewControl::OnNextWell);

    m_Workflow = new CViewState(this);
    m_Workflow->setObjectName("1000");
    // Placed in pixels, not dialog units. A QRect built from two corners includes both, so it is
    // 251 by 501 pixels.
    m_Workflow->setGeometry(QRect(QPoint(0, 300), QPoint(250, 800)));
    m_Workflow->SetBackground(kPanelColor);
    m_Workflow->SetSizes(QSize(250, 40), QSize(52, 32), QPoint(70, 10));
    m_Workflow->SetClickCallback([this](int item, QPoint screen) { OnWorkflowClick(item, screen); });

    m_Workflow->AddItem(ItemAverage, 0);
    RegisterLooks(ItemAverage, 181, 182, 183, "Average", "Averaging");
    m_Workflow->SetItemState(ItemAverage, CViewState::LookEnabled, true);
    m_Workflow->AddItem(ItemDetect, 0);
    RegisterLooks(ItemDetect, 184, 185, 186, "Detect", "Detecting");
    m_Workflow->SetItemState(ItemDetect, CViewState::LookEnabled, true);
    m_Workflow->AddItem(ItemAnalyze, 0);
    RegisterLooks(ItemAnalyze, 178, 179, 180, "Analyze", "Analyzing");
    m_Workflow->SetItemState(ItemAnalyze, CViewState::LookEnabled, true);
    m_Workflow->AddItem(ItemReport, 0);
    RegisterLooks(ItemReport, 187, 188, 189, "Report", "Creating Report");
    m_Workflow->SetItemState(ItemReport, CViewState::LookEnabled, true);
    m_Workflow->show();
}

void CViewControl::RegisterLooks(int item, int running, int normal, int highlight, const char* text,
                                 const char* runningText)
{
    // The disabled and enabled looks share the normal image and dark text and differ only in the
    // last flag. The running and highlight looks have their own images and white text.
    const QPixmap image = WorkflowImage(normal);
    m_Workflow->SetItemLook(item, CViewState::LookDisabled, image, text, kTextColor, false);
    m_Workflow->SetItemLook(item, CViewState::LookEnabled, image, text, kTextColor, true);
    m_Workflow->SetItemLook(item, CViewState::LookRunning, WorkflowImage(running), runningText, Qt::white,
                            false);
    m_Workflow->SetItemLook(item, CViewState::LookHighlight, WorkflowImage(highlight), text, Qt::white,
                            false);
}

void CViewControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Fills the whole widget with the panel colour on every paint, beneath the child widgets.
    painter.fillRect(rect(), kPanelColor);
}

// ---- The controller's events ------------------------------------------------------

void CViewControl::OnNotify(const CNotifyEvent& event)
{
    const auto* taskSwitch = dynamic_cast<const CEvtTaskSwitch*>(&event);
    // The child widgets do not exist before InitialUpdate, so events arriving earlier are dropped.
    if (!taskSwitch || !m_Initialized)
        return;
    const int step = taskSwitch->m_Step;
    const int state = taskSwitch->m_State;
    // For these three steps the choosers are off from StateStart until the step reports
    // StateRecording.
    if (step == StepAverage || step == StepDetect || step == StepAnalyze) {
        if (state == StateStart)
            EnableChoosers(false);
        else if (state == StateRecording)
            EnableChoosers(true);
    } else if (step == StepOpenFile && state == StateRecording) {
        // A file has finished opening, so the form is refilled from the controller's records.
        FillFromFile();
    }

    int item = 0;
    switch (step) {
    case StepAverage:
        item = ItemAverage;
        break;
    case StepDetect:
        item = ItemDetect;
        break;
    case StepAnalyze:
        item = ItemAnalyze;
        break;
    case StepReport:
        item = ItemReport;
        break;
    default:
        return; // the playback and key 7 have no item
    }
    // Any other state, such as StateRecording, leaves the item's look unchanged.
    switch (state) {
    case StateDisabled:
        m_Workflow->SetItemState(item, CViewState::LookDisabled, false);
        break;
    case StateEnabled:
        m_Workflow->SetItemState(item, CViewState::LookEnabled, false);
        break;
    case StateStart:
        m_Workflow->SetItemState(item, CViewState::LookRunning, false);
        break;
    default:
        break;
    }
}

void CViewControl::EnableChoosers(bool enable)
{
    m_Tasks->setEnabled(enable);
    m_Wells->setEnabled(enable);
    m_Previous->setEnabled(enable);
    m_Next->setEnabled(enable);
}

void CViewControl::FillFromFile()
{
    // Both records are read again on each fill, so the form shows the controller's values at the
    // moment the open completes.
    const auto control = m_Control->GetRecord<CPropAnalyzerControl>();
    const auto plate = m_Control->GetRecord<CPropRecordPlate>();
    m_Compound->setText(ToQString(control->m_CompoundName));
    m_Path->SetPath(control->m_FilePath);
    m_Date->setText(ToQString(control->m_RecordingDate));

    m_Tasks->clear();
    for (const std::string& task : control->m_Tasks)
        m_Tasks->addItem(ToQString(task));
    // Selects the first task, or none if the list is empty. Nothing is sent to the controller
    // here.
    m_Tasks->setCurrentIndex(m_Tasks->count() > 0 ? 0 : -1);

    m_Wells->clear();
    for (int well : control->m_Wells)
        m_Wells->addItem(ToQString(plate->GetWellLabel(well)));
    // The remembered position; a shorter list shows no selection until the
    // user picks a well.
    const bool inList = m_WellIndex >= 0 && m_WellIndex < m_Wells->count();
    // With a remembered index of 5 and a new file of 3 wells, inList is false and the list shows
    // no selection.
    m_Wells->setCurrentIndex(inList ? m_WellIndex : -1);

    // The controller opens a file on its first well: when the list shows
    // another one, the views follow the list (once the open has finished).
    if (inList && control->m_Wells[static_cast<size_t>(m_WellIndex)] != control->m_SelectedWell)
        QTimer::singleShot(0, this, &CViewControl::SubmitWell);
}

// ---- The user's choices -------------------------------------------------------------

void CViewControl::OnTaskActivated(int index)
{
    if (index < 0)
        return;
    // Copies the whole record, changes one field and passes the copy to SetProperty, so the other
    // fields keep the controller's values.
    CPropAnalyzerControl changed = *m_Control->GetRecord<CPropAnalyzerControl>();
    changed.m_CurrentTask = FromQString(m_Tasks->itemText(index));
    m_Control->SetProperty(changed);
}

void CViewControl::OnWellActivated(int index)
{
    if (index < 0)
        return;
    // The index is kept for the next file as well, where FillFromFile selects it again.
    m_WellIndex = index;
    SubmitWell();
}

void CViewControl::SubmitWell()
{
    if (m_WellIndex < 0 || m_WellIndex >= m_Wells->count())
        return;
    const auto plate = m_Control->GetRecord<CPropRecordPlate>();
    CPropAnalyzerControl changed = *m_Control->GetRecord<CPropAnalyzerControl>();
    // The id is looked up from the label text. An unknown label (-1), or the well that is already
    // selected, sends nothing to the controller.
    const int well = plate->GetWellID(FromQString(m_Wells->itemText(m_WellIndex)));
    if (well < 0 || well == changed.m_SelectedWell)
        return;
    changed.m_SelectedWell = well;
    m_Control->SetProperty(changed);
}

void CViewControl::OnNextWell()
{
    const int wells = static_cast<int>(m_Control->GetRecord<CPropAnalyzerControl>()->m_Wells.size());
    // Stops at the last well of either the record or the list. With 4 wells, an index of 3 goes no
    // further.
    if (m_WellIndex >= wells - 1 || m_WellIndex + 1 >= m_Wells->count())
        return;
    ++m_WellIndex;
    m_Wells->setCurrentIndex(m_WellIndex);
    SubmitWell();
}

void CViewControl::OnPreviousWell()
{
    // Returns at the first well, or when no well was ever chosen (-1).
    if (m_WellIndex <= 0)
        return;
    // A remembered position beyond a shorter list steps onto its last well.
    m_WellIndex = std::min(m_WellIndex, m_Wells->count()) - 1;
    // With an empty list, min gives 0 and the index becomes -1, so nothing is selected or
    // submitted.
    if (m_WellIndex < 0)
        return;
    m_Wells->setCurrentIndex(m_WellIndex);
    SubmitWell();
}

// ---- The workflow column ------------------------------------------------------------

void CViewControl::OnWorkflowClick(int item, QPoint screen)
{
    // Stored on every click, including items that emit no signal. RunReportDialog uses the last
    // stored point.
    m_ClickPoint = screen;
    if (item == ItemAverage)
        emit averageRequested();
    else if (item == ItemReport)
        emit reportRequested();
}

void CViewControl::RunReportDialog()
{
    CDlgReport dialog(m_Control, m_UI, m_ClickPoint.x(), m_ClickPoint.y(), this);
    // The report is created only when the dialog is accepted.
    if (dialog.exec() == QDialog::Accepted)
        m_Control->CreateReport();
}
