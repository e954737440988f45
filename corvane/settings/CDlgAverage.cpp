/*
 * Edits the analyzer's peak-detection, averaging-interval and QT-method settings, then asks the
 * controller to run the averaging step. Each box is filled from a list of the CPropDlgIni record,
 * with the stored analyzer value selected. A stored value missing from its list becomes a marked
 * extra entry, which OnAverage maps back to the exact stored number. The rise-time and interval
 * handlers keep minimum below maximum and pre-peak below average as the user picks. As an
 * observer, the dialog disables its controls when averaging starts and enables them again at the
 * recording state, always on its own thread.
 */
#include "CDlgAverage.h"

#include <cstdlib>
#include <vector>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QVBoxLayout>

#include "CCorvaneControl.h"
#include "CNotifyEvent.h"
#include "CPropAnalyzerControl.h"
#include "CPropDlgIni.h"
#include "CPvExceptions.h"
#include "PvGlobal.h"
#include "QtText.h"

namespace {

// Item data of the extra entry that holds a stored value outside the list.
constexpr int kStoredRole = Qt::UserRole + 1;

// OnIntervalChanged shows kTooLong when the pre-peak box breaks the order and kTooShort when the
// average box does.
const char* const kTooLong = "The selected interval is to long. \nPlease choose a valid interval.";
const char* const kTooShort = "The selected interval is to short. \nPlease choose a valid interval.";

// Fills the box with the list and selects the entry equal to stored; a stored
// text in none of the entries becomes an extra last entry.
void FillBox(QComboBox* box, const std::vector<std::string>& entries, const std::string& stored)
{
    // The box's signals are blocked while it is rebuilt, so filling never reaches the handlers
    // connected in Build.
    const QSignalBlocker block(box);
    box->clear();
    int selected = -1;
    for (const std::string& entry : entries) {
        box->addItem(ToQString(entry));
        // Only the first equal entry is selected. The match is on text, so the stored value must
        // be formatted the way the list writes it.
        if (selected < 0 && entry == stored)
            selected = box->count() - 1;
    }
    // An empty stored text with no match leaves index -1: no selection, and Text then gives an
    // empty string.
    if (selected < 0 && !stored.empty()) {
        box->addItem(ToQString(stored));
        // Only this last entry carries the mark that OnStoredEntry and ListCount test.
        box->setItemData(box->count() - 1, true, kStoredRole);
        selected = box->count() - 1;
    }
    box->setCurrentIndex(selected);
}

bool OnStoredEntry(const QComboBox* box)
{
    // With no selection there is no current entry, so the box does not count as being on the extra
    // entry.
    return box->currentIndex() >= 0 && box->currentData(kStoredRole).toBool();
}

// Entries of the list proper, without an extra entry.
int ListCount(const QComboBox* box)
{
    int count = box->count();
    // The extra entry is always added last, so only the last item needs testing.
    if (count > 0 && box->itemData(count - 1, kStoredRole).toBool())
        --count;
    return count;
}

std::string Text(const QComboBox* box)
{
    return FromQString(box->currentText());
}

// The integer of the factor box: "-10" gives -10.
long FactorOf(const std::string& text)
{
    // strtol skips leading blanks, stops at the first non-digit and gives 0 when no digits lead:
    // "3" gives 3, "x" gives 0.
    return std::strtol(text.c_str(), nullptr, 10);
}

// Integer part in decimal, as the factor list writes it.
std::string FactorToString(double factor)
{
    // The cast drops the fraction toward zero: 3.0 gives "3", 2.7 gives "2".
    return std::to_string(static_cast<long long>(factor));
}

template <class T> const T& Record(CCorvaneControl& control)
{
    // The result is a reference to what GetProperty returned; a caller that needs to keep the
    // values copies them, as Fill does with m_Stored.
    return *static_cast<const T*>(control.GetProperty(typeid(T)));
}

} // namespace

CDlgAverage::CDlgAverage(CCorvaneControl& control, CUserInterface& ui, QWidget* parent)
    : QDialog(parent), CPvDialog(&control), CPvObserver(&control), m_Control(control), m_UI(ui)
{
    // Build creates the widgets that Fill writes into, so it must run first.
    Build();
    Fill();
}

CDlgAverage::CDlgAverage(CCorvaneControl& control, CUserInterface& ui, int32_t x, int32_t y, QWidget* parent)
    : QDialog(parent), CPvDialog(&control, x, y), CPvObserver(&control), m_Control(control), m_UI(ui)
{
    Build();
    Fill();
    move(m_X, m_Y);
}

CDlgAverage::~CDlgAverage() = default;

void CDlgAverage::Build()
{
    setWindowTitle(QStringLiteral("Average"));
    auto combo = [this] {
        auto* box = new QComboBox(this);
        // Every text therefore comes from a list entry or the extra stored entry, in the form the
        // String-to functions convert.
        box->setEditable(false); // picked from the list, never typed
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        return box;
    };
    auto label = [this](const char* text) { return new QLabel(ToQString(text), this); };

    auto* detection = new QGroupBox(QStringLiteral("Na-Peak Detection"), this);
    auto* detectionGrid = new QGridLayout(detection);
    m_RiseMin = combo();
    m_RiseMax = combo();
    m_Fixed = new QRadioButton(QStringLiteral("Fixed"), detection);
    m_AutoAdjust = new QRadioButton(QStringLiteral("Auto Adjust"), detection);
    m_Amplitude = combo();
    m_Factor = combo();
    detectionGrid->addWidget(label("Rise Time"), 0, 0);
    auto* riseRow = new QHBoxLayout;
    riseRow->addWidget(label("Min"));
    riseRow->addWidget(m_RiseMin);
    riseRow->addSpacing(12);
    riseRow->addWidget(label("Max"));
    riseRow->addWidget(m_RiseMax);
    riseRow->addStretch(1);
    detectionGrid->addLayout(riseRow, 0, 1, 1, 2);
    detectionGrid->addWidget(m_Fixed, 1, 0);
    detectionGrid->addWidget(m_Amplitude, 1, 1);
    detectionGrid->addWidget(m_AutoAdjust, 2, 0);
    detectionGrid->addWidget(m_Factor, 2, 1);
    detectionGrid->addWidget(label("* StdDev"), 2, 2);
    detectionGrid->setColumnStretch(2, 1);

    auto* average = new QGroupBox(QStringLiteral("Average"), this);
    auto* averageGrid = new QGridLayout(average);
    m_PreFPfast = combo();
    m_AverageTime = combo();
    averageGrid->addWidget(label("Pre Na Peak Interval"), 0, 0);
    averageGrid->addWidget(m_PreFPfast, 0, 1);
    averageGrid->addWidget(label("Average Interval"), 1, 0);
    averageGrid->addWidget(m_AverageTime, 1, 1);
    averageGrid->setColumnStretch(2, 1);
    // A heart-rate defined interval is not offered: its controls stay hidden.
    m_FixedInterval = new QRadioButton(QStringLiteral(" Fixed Interval"), average);
    m_HRInterval = new QRadioButton(QStringLiteral("HR defined Interval"), average);
    m_HRFactor = combo();
    // The hidden buttons and factor box still exist, so Fill and EnableControls set them like the
    // visible ones.
    for (QWidget* hidden : {static_cast<QWidget*>(m_FixedInterval), static_cast<QWidget*>(m_HRInterval),
                            static_cast<QWidget*>(m_HRFactor)})
        hidden->hide();

    auto* qt = new QGroupBox(QStringLiteral("QT Interval"), this);
    auto* qtGrid = new QGridLayout(qt);
    m_QTMethod = combo();
    // Each method carries its enum value as item data. Fill selects by findData and OnAverage
    // reads currentData, so the shown text can change freely.
    m_QTMethod->addItem(QStringLiteral("Slope runs"), static_cast<int>(QTMethodSlopeRuns));
    m_QTMethod->addItem(QStringLiteral("Peak fit"), static_cast<int>(QTMethodPeakFit));
    m_QTMethod->setToolTip(QStringLiteral("How the T-wave extremum is found on the average: the slope-run "
                                          "search of earlier results, or a local peak fit that holds at "
                                          "higher noise levels."));
    qtGrid->addWidget(label("QT Method"), 0, 0);
    qtGrid->addWidget(m_QTMethod, 0, 1);
    qtGrid->setColumnStretch(2, 1);

    m_Average = new QPushButton(QStringLiteral("Average"), this);
    m_Average->setDefault(true);
    m_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_Average);
    buttons->addWidget(m_Cancel);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(detection);
    layout->addWidget(average);
    layout->addWidget(qt);
    layout->addStretch(1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Clicks go through OnDetectionMode, which also enables the amplitude or factor box of the
    // chosen mode.
    connect(m_Fixed, &QRadioButton::clicked, this, [this] { OnDetectionMode(false); });
    connect(m_AutoAdjust, &QRadioButton::clicked, this, [this] { OnDetectionMode(true); });
    connect(m_FixedInterval, &QRadioButton::clicked, this, [this] {
        m_FixedInterval->setChecked(true);
        m_HRInterval->setChecked(false);
        m_AverageTime->setEnabled(true);
        m_HRFactor->setEnabled(false);
    });
    // activated fires only when the user picks an entry, never on programmatic index changes. The
    // handlers' own corrections therefore do not call them again.
    connect(m_RiseMin, &QComboBox::activated, this, [this] { OnRiseTimeChanged(m_RiseMin); });
    connect(m_RiseMax, &QComboBox::activated, this, [this] { OnRiseTimeChanged(m_RiseMax); });
    connect(m_PreFPfast, &QComboBox::activated, this, [this] { OnIntervalChanged(m_PreFPfast); });
    connect(m_AverageTime, &QComboBox::activated, this, [this] { OnIntervalChanged(m_AverageTime); });
    connect(m_Average, &QPushButton::clicked, this, &CDlgAverage::OnAverage);
    connect(m_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CDlgAverage::Fill()
{
    const CPropDlgIni& lists = Record<CPropDlgIni>(m_Control);
    // m_Stored is a copy of the analyzer record. It holds the values that OnIntervalChanged
    // restores and that OnAverage keeps for boxes left on their extra entry.
    m_Stored = Record<CPropAnalyzer>(m_Control);

    const bool autoAdjust = m_Stored.GetFPfastAutoAdjust();
    m_AutoAdjust->setChecked(autoAdjust);
    m_Fixed->setChecked(!autoAdjust);
    m_Factor->setEnabled(autoAdjust);
    m_Amplitude->setEnabled(!autoAdjust);

    FillBox(m_Amplitude, lists.GetFPfastAmplitudeList(), VoltageToString(m_Stored.GetFPfastAmplitude()));
    FillBox(m_Factor, lists.GetAutoAdjustFactorList(), FactorToString(m_Stored.GetFPfastAutoAdjustFactor()));
    FillBox(m_RiseMin, lists.GetRiseTimeMinList(), TimeToString(m_Stored.GetFPfastRiseTimeMin()));
    FillBox(m_RiseMax, lists.GetRiseTimeMaxList(), TimeToString(m_Stored.GetFPfastRiseTimeMax()));
    FillBox(m_PreFPfast, lists.GetPreFPfastTimeList(), TimeToString(m_Stored.GetPreFPfastTime()));
    // From 1000 ms on TimeToString writes seconds; the list keeps milliseconds.
    FillBox(m_AverageTime, lists.GetFPAverageTimeList(),
            TimeToStringInUnit(m_Stored.GetFPAverageTime(), "ms"));

    // Any other interval type leaves both buttons unchecked.
    m_FixedInterval->setChecked(m_Stored.GetFPAveIntervalType() == FPAveIntervalUserDefined);
    m_HRInterval->setChecked(m_Stored.GetFPAveIntervalType() == FPAveIntervalHeartRateDefined);

    // findData gives -1 for a method that is not in the box, which leaves the box without a
    // selection.
    m_QTMethod->setCurrentIndex(m_QTMethod->findData(static_cast<int>(m_Stored.GetQTMethod())));
}

void CDlgAverage::EnableControls(bool enable)
{
    m_Fixed->setEnabled(enable);
    m_AutoAdjust->setEnabled(enable);
    // The factor and amplitude boxes follow the radio buttons, so enabling again restores the mode
    // shown before.
    m_Factor->setEnabled(enable && m_AutoAdjust->isChecked());
    m_Amplitude->setEnabled(enable && m_Fixed->isChecked());
    for (QWidget* control : {static_cast<QWidget*>(m_RiseMin), static_cast<QWidget*>(m_RiseMax),
                             static_cast<QWidget*>(m_FixedInterval), static_cast<QWidget*>(m_HRInterval),
                             static_cast<QWidget*>(m_PreFPfast), static_cast<QWidget*>(m_AverageTime),
                             static_cast<QWidget*>(m_HRFactor), static_cast<QWidget*>(m_QTMethod)})
        control->setEnabled(enable);
}

void CDlgAverage::OnNotify(const CNotifyEvent& event)
{
    const auto* taskSwitch = dynamic_cast<const CEvtTaskSwitch*>(&event);
    if (!taskSwitch)
        return;
    const int step = taskSwitch->m_Step;
    const int state = taskSwitch->m_State;
    // Events may arrive on another thread. Widgets are touched only on the dialog's own thread;
    // from elsewhere the call is queued to its event loop.
    if (QThread::currentThread() == thread())
        OnStepState(step, state);
    else
        QMetaObject::invokeMethod(
            this, [this, step, state] { OnStepState(step, state); }, Qt::QueuedConnection);
}

void CDlgAverage::OnStepState(int step, int state)
{
    // Only the averaging step counts, and any state other than these two leaves the controls as
    // they are.
    if (step != StepAverage)
        return;
    if (state == StateStart)
        EnableControls(false);
    else if (state == StateRecording)
        EnableControls(true);
}

void CDlgAverage::OnDetectionMode(bool autoAdjust)
{
    m_AutoAdjust->setChecked(autoAdjust);
    m_Fixed->setChecked(!autoAdjust);
    m_Factor->setEnabled(autoAdjust);
    m_Amplitude->setEnabled(!autoAdjust);
}

// The minimum must stay below the maximum. The maximum list starts one step
// above the minimum list, so the same position in the other box restores that.
void CDlgAverage::OnRiseTimeChanged(QComboBox* changed)
{
    QComboBox* other = changed == m_RiseMin ? m_RiseMax : m_RiseMin;
    int64_t minimum = 0;
    int64_t maximum = 0;
    try {
        minimum = StringToTime(Text(m_RiseMin));
        maximum = StringToTime(Text(m_RiseMax));
    } catch (const CExcConversion&) {
        return; // a box without a selection: nothing to compare
    }
    // Equal times count as a conflict as well.
    if (minimum < maximum)
        return;
    // Example: minimum list 1, 2, 3 ms, maximum list 2, 3, 4 ms, maximum at 2 ms. Picking 3 ms
    // (index 2) as the minimum moves the maximum to index 2, which is 4 ms.
    const int position = changed->currentIndex();
    // Both boxes must hold this position as a list entry; an extra entry lies past its list and
    // falls through to the search below.
    if (position < ListCount(other) && position < ListCount(changed)) {
        other->setCurrentIndex(position);
        return;
    }
    // The extra entry of a stored value has no partner position: take the
    // nearest entry of the other list that keeps the order.
    const int64_t chosen = changed == m_RiseMin ? minimum : maximum;
    const int count = ListCount(other);
    if (changed == m_RiseMin) {
        // The search goes upward for the first maximum above the chosen minimum; when none is
        // above it, both boxes stay as they are.
        for (int i = 0; i < count; ++i)
            if (StringToTime(FromQString(other->itemText(i))) > chosen) {
                other->setCurrentIndex(i);
                return;
            }
    } else {
        // The search goes downward for the largest minimum below the chosen maximum; when none is
        // below it, both boxes stay unchanged.
        for (int i = count - 1; i >= 0; --i)
            if (StringToTime(FromQString(other->itemText(i))) < chosen) {
                other->setCurrentIndex(i);
                return;
            }
    }
}

// The pre-peak interval must stay below the averaging interval; a selection
// that breaks that goes back to the stored value.
void CDlgAverage::OnIntervalChanged(QComboBox* changed)
{
    int64_t pre = 0;
    int64_t total = 0;
    try {
        pre = StringToTime(Text(m_PreFPfast));
        total = StringToTime(Text(m_AverageTime));
    } catch (const CExcConversion&) {
        return;
    }
    // Equal intervals also break the rule.
    if (pre < total)
        return;
    if (changed == m_PreFPfast) {
        // findText finds the stored text among the list entries or the extra entry; a text in
        // neither gives -1 and clears the selection.
        changed->setCurrentIndex(changed->findText(ToQString(TimeToString(m_Stored.GetPreFPfastTime()))));
        m_UI.ShowMessage(kTooLong);
    } else {
        changed->setCurrentIndex(
            changed->findText(ToQString(TimeToStringInUnit(m_Stored.GetFPAverageTime(), "ms"))));
        m_UI.ShowMessage(kTooShort);
    }
}

void CDlgAverage::OnAverage()
{
    // The copy starts from the controller's current analyzer, so settings this dialog does not
    // show keep their values.
    CPropAnalyzer analyzer = m_Control.CopyAnalyzer();
    try {
        // Every conversion runs before any SetProperty, so a failed one leaves the controller
        // unchanged.
        analyzer.SetFPfastAutoAdjust(m_AutoAdjust->isChecked());
        // A box left on the extra entry keeps the stored value exactly.
        analyzer.SetFPfastAmplitude(OnStoredEntry(m_Amplitude) ? m_Stored.GetFPfastAmplitude()
                                                               : StringToVoltage(Text(m_Amplitude)));
        analyzer.SetFPfastAutoAdjustFactor(OnStoredEntry(m_Factor)
                                               ? m_Stored.GetFPfastAutoAdjustFactor()
                                               : static_cast<double>(FactorOf(Text(m_Factor))));
        analyzer.SetFPfastRiseTimeMin(OnStoredEntry(m_RiseMin) ? m_Stored.GetFPfastRiseTimeMin()
                                                               : StringToTime(Text(m_RiseMin)));
        analyzer.SetFPfastRiseTimeMax(OnStoredEntry(m_RiseMax) ? m_Stored.GetFPfastRiseTimeMax()
                                                               : StringToTime(Text(m_RiseMax)));
        // In this order, so that FPmaxSearchEnd ends up at the end of the window.
        analyzer.SetPreFPfastTime(OnStoredEntry(m_PreFPfast) ? m_Stored.GetPreFPfastTime()
                                                             : StringToTime(Text(m_PreFPfast)));
        analyzer.SetFPAverageTime(OnStoredEntry(m_AverageTime) ? m_Stored.GetFPAverageTime()
                                                               : StringToTime(Text(m_AverageTime)));
    } catch (const CExcConversion& e) {
        // Only a box without any entry gets here; the user picks one and tries again.
        m_UI.ShowMessage(e.GetMsg());
        return;
    }
    analyzer.SetQTMethod(static_cast<enQTMethod>(m_QTMethod->currentData().toInt()));
    m_Control.SetProperty(analyzer);

    CPropAnalyzerControl request = m_Control.CopyAnalyzerControl();
    // The averaging step is opened through the step state of the analyzer-control record, after
    // the analyzer settings above are stored.
    request.SetStepState(StepAverage, StateOpen);
    m_Control.SetProperty(request);
    // The dialog closes as accepted only after both records are set; a conversion failure returns
    // earlier and leaves it open.
    accept();
}
