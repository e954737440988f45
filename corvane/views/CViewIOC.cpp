/*
 * Implements the base of the plot views: it owns a vector of plots with a parallel vector of main
 * channels, stacks the plots or shows one maximised above a control row, and routes plot mouse
 * events and toolbar commands to virtual hooks that derived views override. InitialUpdate must run
 * first: it sets margins and background, then calls BuildView and Layout, and resizes lay out only
 * after it. Controls in the row are made lazily, each group taking the next horizontal slot once,
 * and PlaceControls positions them inside the bottom margin. Selection state lives in the
 * subject's CPropAnalyzer and CPropAnalyzerControl records: ToggleRecording edits a copy and sets
 * it back, while ShowSelectionOf reads them to mark each plot. Exports write the ASCII table
 * through QSaveFile, or a picture whose format follows the file's extension.
 */
#include "CViewIOC.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QSaveFile>
#include <QScrollBar>
#include <QToolBar>

#include "CIOCompPlot.h"
#include "CNotifyEvent.h"
#include "CPropAnalyzer.h"
#include "CPropAnalyzerControl.h"
#include "CPropUI.h"
#include "CPvSubject.h"
#include "CUserInterface.h"
#include "PvGlobal.h"
#include "QtText.h"

namespace {

// Widths in pixels that each control group reserves in the row, handed to TakeSlot; a group's x is
// the sum of the widths of the groups created before it.
constexpr int kSelectionSlot = 100;
constexpr int kScrollSlot = 220;
constexpr int kToolbarSlot = 320;

// Gives the text after the last dot of the last path component, or empty when there is none; e.g.
// "/a.b/plot" gives "" because the dot lies before the slash, and "/out/plot.PNG" gives "PNG".
std::string ExtensionOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    return path.substr(dot + 1);
}

} // namespace

// Shown by CapturePicture when the chosen file's extension is none of the four it handles.
const char* const CViewIOC::kFormatMessage = "Please choose one of the following file formates.\n\n"
                                             "*.svg\tfor\tScalable Vector Graphics\n"
                                             "*.bmp\tfor\tBitmap\n"
                                             "*.jpg\tfot\tJEPG\n"
                                             "*.png\tfor\tPortable Network Graphics";

// The view keeps the UI by reference, so the UI object must outlive the view.
CViewIOC::CViewIOC(CPvSubject* subject, CUserInterface& ui, QWidget* parent)
    : QWidget(parent), CPvObserver(subject), m_UI(ui)
{
}

CViewIOC::~CViewIOC()
{
    DestroyAllPlots();
}

void CViewIOC::InitialUpdate()
{
    // Repeated calls return here, so BuildView runs only once and never creates controls twice.
    if (m_Initialized)
        return;
    // The 50-pixel bottom margin is the band that PlaceControls fills with the control row.
    m_MarginTop = 10;
    m_MarginLeft = 10;
    m_MarginBottom = 50;
    m_MarginRight = 10;
    // The window takes the palette's button colour and auto fill paints it, so the margins and the
    // control row share one colour.
    m_Background = palette().color(QPalette::Button);
    QPalette background = palette();
    background.setColor(QPalette::Window, m_Background);
    setPalette(background);
    setAutoFillBackground(true);
    // Set before BuildView, so any resize from this point on runs Layout.
    m_Initialized = true;
    BuildView();
    Layout();
}

// ---- Events -------------------------------------------------------------------

void CViewIOC::OnNotify(const CNotifyEvent& event)
{
    // Only task-switch events are handled here; any other event is left to the derived view's own
    // handling.
    const auto* taskSwitch = dynamic_cast<const CEvtTaskSwitch*>(&event);
    if (!taskSwitch)
        return;
    const int step = taskSwitch->m_Step;
    // Only the average, detect and analyze steps change interaction, and only on their start and
    // recording states; any other state leaves the plots as they are.
    if (step != StepAverage && step != StepDetect && step != StepAnalyze)
        return;
    if (taskSwitch->m_State != StateStart && taskSwitch->m_State != StateRecording)
        return;
    // Start turns interaction off and recording turns it on; e.g. a StateStart for StepDetect
    // calls SetInteraction(false) on every plot.
    const bool on = taskSwitch->m_State == StateRecording;
    for (auto& plot : m_Plots)
        plot->SetInteraction(on);
}

void CViewIOC::OnPlotActivated(int childId)
{
    // With zero or one plot there is nothing to maximise or restore, so the click does nothing.
    if (GetPlotCount() < 2)
        return;
    // An index that names no plot any more (the plots were rebuilt with fewer
    // recordings) counts as none maximised.
    const bool maximised = m_Maximised >= 0 && m_Maximised < GetPlotCount();
    // A click toggles: with a plot maximised, any click restores the stack, whatever plot was
    // clicked; otherwise the clicked plot is maximised, e.g. child id 1002 maximises index 2.
    m_Maximised = maximised ? -1 : childId - kFirstPlotId;
    Layout();
}

void CViewIOC::OnPlotClicked(int childId)
{
    // A single click acts as activation, so it too toggles maximising.
    OnPlotActivated(childId);
}

void CViewIOC::OnAnnotationClicked(int childId, int annotation)
{
    // A child id outside the plots gives null and ends here, as does a click on any annotation
    // other than the status icon.
    CIOCompPlot* plot = GetPlot(childId - kFirstPlotId);
    if (!plot || !plot->IsStatusIcon(annotation))
        return;
    const CPropAnalyzerControl* control = GetAnalyzerControl();
    if (!control)
        return;
    // The status icon acts only in the analyze and compound-test tasks; in any other task the
    // click is ignored.
    const enTask task = StringToTask(control->m_CurrentTask);
    if (task == TaskAnalyze || task == TaskCompoundTest)
        OnStatusIconClicked(childId - kFirstPlotId);
}

const CPropAnalyzerControl* CViewIOC::GetAnalyzerControl() const
{
    // Null when the view has no subject or the subject holds no such record; dynamic_cast also
    // gives null for a record of another type.
    CPvSubject* subject = GetSubject();
    if (!subject)
        return nullptr;
    return dynamic_cast<const CPropAnalyzerControl*>(subject->GetProperty(typeid(CPropAnalyzerControl)));
}

const CPvProperty* CViewIOC::FindProperty(const std::type_info& type) const
{
    CPvSubject* subject = GetSubject();
    // Untyped lookup behind the FindProperty template, which casts the result to the type asked
    // for.
    return subject ? subject->GetProperty(type) : nullptr;
}

void CViewIOC::SendCursorMoved(CPropCursorMoved cursor)
{
    // Fills in the task and well currently shown; without a control record the cursor keeps
    // whatever task and well it already carried.
    if (const CPropAnalyzerControl* control = GetAnalyzerControl()) {
        cursor.m_Task = StringToTask(control->m_CurrentTask);
        cursor.m_Well = control->m_SelectedWell;
    }
    if (CPvSubject* subject = GetSubject())
        subject->SetProperty(cursor);
}

void CViewIOC::ToggleRecording(int plotIndex, int recordings, enResponseType response,
                               const CSelectionChange& apply)
{
    const CPropAnalyzerControl* control = GetAnalyzerControl();
    const auto* current = FindProperty<CPropAnalyzer>();
    // Nothing happens without both records or when plotIndex lies outside 0 to recordings - 1.
    if (!control || !current || plotIndex < 0 || plotIndex >= recordings)
        return;
    // Works on a copy of the stored analyzer and sets it back whole, so every recording's change
    // reaches the subject in a single SetProperty call.
    CPropAnalyzer analyzer = *current;
    const enTask task = StringToTask(control->m_CurrentTask);
    const int well = control->m_SelectedWell;
    // A recording that is not analysed in this task and well keeps its selection unchanged.
    if (!analyzer.GetAnalyze(task, plotIndex, well))
        return;
    // The clicked recording's state decides the direction for all: any response other than
    // deselected means out; e.g. recording 0 selected with 3 recordings applies out = true to
    // recordings 0, 1 and 2.
    const bool out = analyzer.GetSelection(task, plotIndex, well, response) != SelectionDeselected;
    for (int r = 0; r < recordings; ++r)
        if (r == plotIndex || plotIndex == 0)
            apply(analyzer, task, well, r, out);
    if (CPvSubject* subject = GetSubject())
        subject->SetProperty(analyzer);
}

void CViewIOC::ShowSelectionOf(std::optional<enResponseType> type)
{
    const CPropAnalyzerControl* control = GetAnalyzerControl();
    const auto* analyzer = FindProperty<CPropAnalyzer>();
    if (!control || !analyzer)
        return;
    const enTask task = StringToTask(control->m_CurrentTask);
    const int well = control->m_SelectedWell;
    // Plot i is looked up as recording i of the current task and well, so plot order is taken as
    // recording order.
    for (int i = 0; i < GetPlotCount(); ++i) {
        const bool included = analyzer->GetAnalyze(task, i, well) &&
                              (!type || analyzer->GetSelection(task, i, well, *type) != SelectionDeselected);
        GetPlot(i)->ShowSelection(included);
    }
}

// ---- Plots --------------------------------------------------------------------

int CViewIOC::AddPlot(bool visible)
{
    // The new plot's index is the current count and its child id 1000 plus that index; e.g. the
    // fourth plot gets index 3 and id 1003.
    const int index = GetPlotCount();
    const int childId = kFirstPlotId + index;
    auto plot = std::make_unique<CIOCompPlot>();
    plot->Create(this, childId, visible);
    // Only plots with ids up to 1020, indexes 0 to 20, get their mouse signals connected; later
    // plots are drawn but raise nothing here.
    if (childId <= kLastEventPlotId) {
        connect(plot.get(), &CIOCompPlot::PlotClicked, this, &CViewIOC::OnPlotClicked);
        connect(plot.get(), &CIOCompPlot::AnnotationClicked, this, &CViewIOC::OnAnnotationClicked);
        connect(plot.get(), &CIOCompPlot::MarkerDragged, this,
                [this](int id, int annotation) { OnMarkerDragged(id, annotation); });
        connect(plot.get(), &CIOCompPlot::MarkerReleased, this,
                [this](int id, int annotation) { OnMarkerReleased(id, annotation); });
    }
    // A main channel of 0 is pushed alongside, keeping m_MainChannels as long as m_Plots so index
    // lookups in both stay valid.
    m_Plots.push_back(std::move(plot));
    m_MainChannels.push_back(0);
    return index;
}

CIOCompPlot* CViewIOC::GetPlot(int index) const
{
    // Any out-of-range index, including -1 for no plot maximised, gives null, which RunCommand and
    // ExportAscii rely on.
    if (index < 0 || index >= GetPlotCount())
        return nullptr;
    return m_Plots[index].get();
}

void CViewIOC::SetMainChannel(int plot, int channel)
{
    // An index outside the plots is ignored.
    if (plot >= 0 && plot < GetPlotCount())
        m_MainChannels[plot] = channel;
}

int CViewIOC::GetMainChannel(int plot) const
{
    return plot >= 0 && plot < GetPlotCount() ? m_MainChannels[plot] : -1;
}

void CViewIOC::SetXRangeAll(double minimum, double span)
{
    for (auto& plot : m_Plots)
        plot->SetXRange(minimum, span);
}

void CViewIOC::SetYRangeAll(double minimum, double span)
{
    for (auto& plot : m_Plots)
        plot->SetYRange(minimum, span);
}

void CViewIOC::ClearAll()
{
    for (auto& plot : m_Plots) {
        plot->Clear();
        plot->SetInfoText(std::string());
    }
}

void CViewIOC::DestroyAllPlots()
{
    // Both vectors are cleared together so they stay the same length; m_Maximised is left as it
    // is, which is why OnPlotActivated and Layout range-check it.
    m_Plots.clear();
    m_MainChannels.clear();
}

// ---- Layout -------------------------------------------------------------------

void CViewIOC::resizeEvent(QResizeEvent* event)
{
    // Before InitialUpdate the margins are unset and no controls exist, so resizes only reach
    // QWidget.
    QWidget::resizeEvent(event);
    if (m_Initialized)
        Layout();
}

void CViewIOC::Layout()
{
    // Controls are placed first; their row depends only on the current height and the bottom
    // margin.
    PlaceControls();
    const int areaX = m_MarginLeft;
    const int areaY = m_MarginTop;
    // The plot area is the widget minus its margins, clamped at zero for a widget smaller than the
    // margins.
    const int areaWidth = std::max(width() - m_MarginLeft - m_MarginRight, 0);
    const int areaHeight = std::max(height() - m_MarginTop - m_MarginBottom, 0);
    const int count = GetPlotCount();
    // A stored index past the current count, e.g. after rebuilding with fewer plots, counts as not
    // maximised.
    const bool maximised = count > 1 && m_Maximised >= 0 && m_Maximised < count;
    // A single plot fills the area and keeps its x labels, visibility and the toolbar's state as
    // they were.
    if (count == 1) {
        m_Plots[0]->Move(areaX, areaY, areaWidth, areaHeight);
    } else if (count > 1 && !maximised) {
        // The area is split evenly with rounding; e.g. an area 500 high with 4 plots gives each
        // 125, the third starting at areaY + 250.
        const int plotHeight = static_cast<int>(std::lround(static_cast<double>(areaHeight) / count));
        for (int i = 0; i < count; ++i) {
            // In the stack every plot hides its x labels, and the toolbar is hidden because
            // commands act only on a maximised plot.
            m_Plots[i]->ShowXLabels(false);
            m_Plots[i]->Move(areaX, areaY + i * plotHeight, areaWidth, plotHeight);
            m_Plots[i]->Show(true);
        }
        if (m_Toolbar)
            m_Toolbar->setVisible(false);
    } else if (maximised) {
        // The other plots are hidden, not destroyed, so restoring the stack only shows them again.
        for (int i = 0; i < count; ++i) {
            if (i != m_Maximised)
                m_Plots[i]->Show(false);
        }
        m_Plots[m_Maximised]->ShowXLabels(true);
        m_Plots[m_Maximised]->Move(areaX, areaY, areaWidth, areaHeight);
        m_Plots[m_Maximised]->Show(true);
        if (m_Toolbar)
            m_Toolbar->setVisible(true);
    }
    // Repaints so the margins and the freed area are redrawn.
    update();
}

void CViewIOC::PlaceControls()
{
    // The row starts at height minus the bottom margin; each group sits 10 pixels into its slot.
    const int rowTop = height() - m_MarginBottom;
    if (m_SelectionOne)
        m_SelectionOne->setGeometry(m_SlotSelectionOne + 10, rowTop + 10, 80,
                                    m_SelectionOne->sizeHint().height());
    if (m_SelectionTwo)
        m_SelectionTwo->setGeometry(m_SlotSelectionTwo + 10, rowTop + 10, 80,
                                    m_SelectionTwo->sizeHint().height());
    if (m_ScrollBar) {
        m_ScrollBar->setGeometry(m_SlotScroll + 10, rowTop + 10, 200, 20);
        // Minimum, position and maximum under the bar; wide enough for "1800 s".
        m_ScrollLabels[0]->setGeometry(m_SlotScroll + 10, rowTop + 30, 60, 20);
        m_ScrollLabels[1]->setGeometry(m_SlotScroll + 80, rowTop + 30, 60, 20);
        m_ScrollLabels[2]->setGeometry(m_SlotScroll + 150, rowTop + 30, 60, 20);
    }
    if (m_Toolbar)
        m_Toolbar->setGeometry(m_SlotToolbar + 10, rowTop + 5, 300, 40);
}

// ---- Control row --------------------------------------------------------------

int CViewIOC::TakeSlot(int width)
{
    // Slots are handed out left to right and never given back; each group is made once, so the
    // order of the Create calls fixes the row's order.
    const int x = m_NextX;
    m_NextX += width;
    return x;
}

void CViewIOC::FillSelection(QComboBox* list, const std::vector<std::string>& texts,
                             const std::string& current)
{
    if (!list)
        return;
    // Signals are blocked while refilling, so clearing and reselecting raise no index-change
    // signals.
    const QSignalBlocker block(list);
    list->clear();
    int selected = -1;
    for (size_t i = 0; i < texts.size(); ++i) {
        list->addItem(ToQString(texts[i]));
        // The first entry equal to current is selected, and with no match the index stays -1 so
        // nothing shows selected; e.g. texts {"A","B","A"} with current "A" selects 0.
        if (selected < 0 && texts[i] == current)
            selected = static_cast<int>(i);
    }
    list->setCurrentIndex(selected);
}

std::string CViewIOC::GetSelectedText(const QComboBox* list)
{
    // An empty list or no selection gives an empty string.
    if (!list || list->currentIndex() < 0)
        return std::string();
    return FromQString(list->currentText());
}

void CViewIOC::CreateSelection(QComboBox*& list, int id, int& slot, const std::vector<std::string>& texts,
                               const std::string& current)
{
    // The list, its slot and its connection are made only on the first call; later calls just
    // refill it.
    if (!list) {
        slot = TakeSlot(kSelectionSlot);
        list = new QComboBox(this);
        list->setObjectName(QStringLiteral("selection%1").arg(id));
        list->setMaxVisibleItems(10); // about 200 pixels of drop-down
        list->show();
        // Activation routes by id: selection one to OnSelectionOne, any other id to
        // OnSelectionTwo.
        connect(list, &QComboBox::activated, this, [this, id] {
            if (id == kSelectionOneId)
                OnSelectionOne();
            else
                OnSelectionTwo();
        });
    }
    FillSelection(list, texts, current);
    // Placed right away, so a list made after InitialUpdate appears in its slot without waiting
    // for a resize.
    PlaceControls();
}

void CViewIOC::CreateSelectionOne(const std::vector<std::string>& texts, const std::string& current)
{
    CreateSelection(m_SelectionOne, kSelectionOneId, m_SlotSelectionOne, texts, current);
}

void CViewIOC::CreateSelectionTwo(const std::vector<std::string>& texts, const std::string& current)
{
    CreateSelection(m_SelectionTwo, kSelectionTwoId, m_SlotSelectionTwo, texts, current);
}

void CViewIOC::CreateScrollGroup()
{
    // One scroll group per view; a second call is ignored.
    if (m_ScrollBar)
        return;
    m_SlotScroll = TakeSlot(kScrollSlot);
    m_ScrollBar = new QScrollBar(Qt::Horizontal, this);
    m_ScrollBar->setObjectName(QStringLiteral("scroll%1").arg(kScrollGroupId));
    // Labels 0, 1 and 2 align left, centre and right to sit under the bar's start, middle and end.
    const Qt::Alignment alignments[3] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    for (int i = 0; i < 3; ++i) {
        m_ScrollLabels[i] = new QLabel(this);
        m_ScrollLabels[i]->setAlignment(alignments[i] | Qt::AlignVCenter);
        m_ScrollLabels[i]->show();
    }
    m_ScrollBar->show();
    // A line or page step reports the position before the step; a view that
    // moves the bar itself sets its slider position.
    connect(m_ScrollBar, &QScrollBar::actionTriggered, this, [this](int action) {
        // Any other action, such as a jump to the minimum or maximum, reports ScrollOther with the
        // bar's value.
        int code = ScrollOther;
        int position = m_ScrollBar->value();
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            code = ScrollLineRight;
            break;
        case QAbstractSlider::SliderSingleStepSub:
            code = ScrollLineLeft;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            code = ScrollPageRight;
            break;
        case QAbstractSlider::SliderPageStepSub:
            code = ScrollPageLeft;
            break;
        // Only a drag reports sliderPosition, which already holds the thumb's new place when the
        // signal fires.
        case QAbstractSlider::SliderMove:
            code = ScrollThumbTrack;
            position = m_ScrollBar->sliderPosition();
            break;
        default:
            break;
        }
        OnScroll(code, position, m_ScrollBar);
    });
    // Releasing the thumb sends ScrollThumbPosition with its final place, after the
    // ScrollThumbTrack calls made during the drag.
    connect(m_ScrollBar, &QScrollBar::sliderReleased, this,
            [this] { OnScroll(ScrollThumbPosition, m_ScrollBar->sliderPosition(), m_ScrollBar); });
    PlaceControls();
}

QLabel* CViewIOC::GetScrollLabel(int which) const
{
    // Any index other than 0, 1 or 2 gives null, and before CreateScrollGroup all three are null.
    return which >= 0 && which < 3 ? m_ScrollLabels[which] : nullptr;
}

void CViewIOC::CreateToolbar(bool visible)
{
    // Made once; later calls neither rebuild it nor change its visibility.
    if (m_Toolbar)
        return;
    m_SlotToolbar = TakeSlot(kToolbarSlot);
    m_Toolbar = new QToolBar(this);
    m_Toolbar->setObjectName(QStringLiteral("plotToolbar"));
    m_Toolbar->setIconSize(QSize(20, 20));
    m_Toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    struct Button
    {
        int Command;
        const char* Text;
        const char* Tip;
    };
    // An entry without text becomes a separator; zoom box has no button and is reached only
    // through RunCommand.
    const Button buttons[] = {
        {kZoomToFit, "Fit", "Zoom to fit: show all data of the plot"},
        {kResetAxes, "Reset", "Reset axes: back to the standard ranges"},
        {0, nullptr, nullptr},
        {kExportAscii, "ASCII", "Export the plot's data as an ASCII table"},
        {kCapturePicture, "Picture", "Save the plot as a picture (SVG, BMP, JPEG, PNG)"},
        {kCopyToClipboard, "Copy", "Copy the plot's picture to the clipboard"},
    };
    for (const Button& button : buttons) {
        if (!button.Text) {
            m_Toolbar->addSeparator();
            continue;
        }
        QAction* action = m_Toolbar->addAction(QString::fromLatin1(button.Text));
        // The command number is stored on the action and captured in the lambda that passes it to
        // RunCommand.
        action->setData(button.Command);
        action->setToolTip(QString::fromLatin1(button.Tip));
        action->setStatusTip(QString::fromLatin1(button.Tip));
        action->setObjectName(QStringLiteral("command%1").arg(button.Command));
        const int command = button.Command;
        connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
    }
    // This sets only the starting visibility; Layout then shows the toolbar with a maximised plot
    // and hides it in the stack.
    m_Toolbar->setVisible(visible);
    PlaceControls();
}

// ---- Commands -----------------------------------------------------------------

void CViewIOC::RunCommand(int command)
{
    // Every command acts on the maximised plot; with none the command is dropped.
    CIOCompPlot* plot = GetPlot(m_Maximised);
    if (!plot)
        return;
    switch (command) {
    case kZoomToFit:
        plot->ZoomToFit();
        break;
    case kZoomBox:
        plot->ZoomBox();
        break;
    case kResetAxes:
        // Reset and export go to virtual hooks, so a derived view decides its standard ranges and
        // may replace the export.
        ResetAxes();
        break;
    case kExportAscii:
        ExportAscii();
        break;
    case kCapturePicture:
        CapturePicture(*plot);
        break;
    case kCopyToClipboard:
        plot->CopyToClipboard();
        break;
    default:
        break;
    }
}

void CViewIOC::AddAveragePoints(CIOCompPlot& plot, int channel, const CEvtNewAverage& average, double xScale,
                                double yScale)
{
    // Sample 0 is the sum's start value, not a measured point: drawing starts at 1.
    for (size_t j = 1; j < average.m_Average.size(); ++j) {
        // Sample j lies j ticks after the start minus the pre-peak time, putting the Na peak at x
        // = 0; e.g. tick 10 and pre-peak 50 place sample 1 at -40 and sample 5 at 0.
        const int64_t x = static_cast<int64_t>(j) * average.m_AverageTick - average.m_AveragePrePeakTime;
        plot.AddPoint(channel, static_cast<double>(x) * xScale, average.m_Average[j] * yScale);
    }
}

void CViewIOC::AppendPadded(std::string& out, const std::string& text, size_t width)
{
    // Text longer than the width is kept whole, so a wide cell pushes the next column right
    // instead of being cut.
    out += text;
    if (text.size() < width)
        out.append(width - text.size(), ' ');
}

std::string CViewIOC::FixedText(double value, int decimals)
{
    // NaN keeps its sign bit in the text; e.g. a negative NaN gives "-nan".
    if (std::isnan(value))
        return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    // The largest finite double has 309 digits before the point, so 400 characters leave room for
    // a sign and the default 6 decimals.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals);
    // result.ptr marks the end of what was written; no terminating zero is added, so the string is
    // built from the range.
    return std::string(buffer, result.ptr);
}

void CViewIOC::AppendFixed(std::string& out, double value, int decimals)
{
    AppendPadded(out, FixedText(value, decimals));
}

std::string CViewIOC::FormatExportHeader() const
{
    const CPropAnalyzerControl* control = GetAnalyzerControl();
    // Without a control record the fields of a default-constructed record are used, so the three
    // lines are always written.
    const CPropAnalyzerControl none;
    const CPropAnalyzerControl& state = control ? *control : none;
    return "Compound = " + state.m_CompoundName + "\nDate = " + state.m_RecordingDate +
           "\nTask = " + state.m_CurrentTask + "\n";
}

void CViewIOC::ApplyPlotColors(CIOCompPlot& plot, const CPropUI& settings)
{
    plot.SetBackgroundColor(ToQColor(settings.m_PlotBackground));
    plot.SetGridColor(ToQColor(settings.m_DataGrid));
    plot.SetDataAreaColor(ToQColor(settings.m_DataBackground));
    plot.SetAxesColor(ToQColor(settings.m_Axes));
}

std::string CViewIOC::FormatAscii(int index) const
{
    const CIOCompPlot* plot = GetPlot(index);
    if (!plot)
        return std::string();
    std::string out = FormatExportHeader();
    const CPropAnalyzerControl* control = GetAnalyzerControl();
    out += "Well = " +
           std::to_string(control ? control->m_SelectedWell : CPropAnalyzerControl().m_SelectedWell) + "\n";
    out += "Dose = " + plot->GetCaption() + "\n\n";
    AppendPadded(out, plot->GetXTitle());
    out += '\t';
    AppendPadded(out, plot->GetYTitle());
    out += '\n';
    // Only the plot's main channel is exported, one x tab y row per point, each number with 6
    // decimals in a 20-character cell; e.g. x 1.5 gives "1.500000" plus 12 spaces.
    const int channel = GetMainChannel(index);
    const int points = plot->GetPointCount(channel);
    for (int i = 0; i < points; ++i) {
        AppendFixed(out, plot->GetX(channel, i));
        out += '\t';
        AppendFixed(out, plot->GetY(channel, i));
        out += '\n';
    }
    return out;
}

void CViewIOC::ExportAscii()
{
    // Without a maximised plot the export silently does nothing.
    CIOCompPlot* plot = GetPlot(m_Maximised);
    if (plot)
        WriteAscii(m_Maximised);
}

// The table goes to a temporary file beside the target that replaces it only
// when it was written whole.
void CViewIOC::WriteAscii(int index)
{
    CUserInterface::SaveRequest request;
    request.Title = "ASCII Export";
    request.DefaultExtension = "txt";
    request.Filter = "ASCII Export (*.txt)|*.txt|All Files (*.*)|*.*||";
    const std::string path = m_UI.ChooseFileToSave(request);
    // An empty path ends the export with no file and no message.
    if (path.empty())
        return;
    QSaveFile file(ToQPath(path));
    if (!file.open(QIODevice::WriteOnly)) {
        m_UI.ShowMessage("Cannot open output file");
        return;
    }
    // The wait cursor stays up while the table is formatted and written, until the function
    // returns.
    CWaitCursor wait(m_UI);
    const std::string text = FormatAscii(index);
    // A short write and a failed commit both end in cancelWriting and one message, and the target
    // file is not replaced.
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.commit()) {
        file.cancelWriting();
        m_UI.ShowMessage("Cannot write output file");
    }
}

void CViewIOC::CapturePicture(CIOCompPlot& plot)
{
    CUserInterface::SaveRequest request;
    request.Title = "Save Picture";
    request.DefaultExtension = "svg";
    request.Filter = "Scalable Vector Graphics (*.svg)|*.svg|Bitmap (*.bmp)|*.bmp|JPEG (*.jpg)|*.jpg|"
                     "PNG (*.png)|*.png||";
    const std::string path = m_UI.ChooseFileToSave(request);
    if (path.empty())
        return;
    // The extension decides the format, exactly as typed.
    const std::string extension = ExtensionOf(path);
    bool saved = false;
    // Only lower case matches: "plot.PNG" gives "PNG", matches nothing, and shows the format
    // message without saving.
    if (extension == "svg")
        saved = plot.SaveAsMetafile(path);
    else if (extension == "bmp")
        saved = plot.SaveAsBitmap(path);
    else if (extension == "jpg")
        saved = plot.SaveAsJpeg(path);
    else if (extension == "png")
        saved = plot.SaveAsPng(path);
    else {
        m_UI.ShowMessage(kFormatMessage);
        return;
    }
    // Each save returns whether it wrote the file; false shows the one message.
    if (!saved)
        m_UI.ShowMessage("Cannot write output file");
}
