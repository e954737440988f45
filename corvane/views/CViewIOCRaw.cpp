#include "CViewIOCRaw.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QLabel>
#include <QScrollBar>

#include "CIOCompPlot.h"
#include "CNotifyEvent.h"
#include "CPropAnalyzer.h"
#include "CPropAnalyzerControl.h"
#include "CPropDlgIni.h"
#include "CPropRecording.h"
#include "CPropUI.h"
#include "CPvExceptions.h"
#include "CPvSubject.h"
#include "PvGlobal.h"
#include "QtText.h"

namespace {

// A stored time in whole displayed units (seconds), truncated toward zero. The
// scale 1e-6 is not exact in binary: a product a hair below a whole number
// counts as that number.
int WholeUnits(int64_t stored, double scale)
{
    const double value = static_cast<double>(stored) * scale;
    const double nearest = std::round(value);
    const double whole = std::abs(value - nearest) < 1e-9 ? nearest : std::trunc(value);
    return static_cast<int>(std::clamp(whole, static_cast<double>(std::numeric_limits<int>::min()),
                                       static_cast<double>(std::numeric_limits<int>::max())));
}

// Whole displayed units back to stored microseconds.
int64_t StoredUnits(int whole, double scale)
{
    return scale > 0.0 ? std::llround(static_cast<double>(whole) / scale) : 0;
}

} // namespace

CViewIOCRaw::CViewIOCRaw(CPvSubject* subject, CUserInterface& ui, QWidget* parent)
    : CViewIOC(subject, ui, parent)
{
}

CPropUIRaw CViewIOCRaw::GetSettings() const
{
    const auto* settings = FindProperty<CPropUIRaw>();
    return settings ? *settings : CPropUIRaw();
}

void CViewIOCRaw::Put(const CPropUIRaw& settings)
{
    if (CPvSubject* subject = GetSubject())
        subject->SetProperty(settings);
}

void CViewIOCRaw::BuildView()
{
    const CPropUIRaw settings = GetSettings();
    const auto* lists = FindProperty<CPropDlgIni>();
    CreateSelectionOne(lists ? lists->GetTimeWindowList() : CPropDlgIni::StringList(),
                       TimeToString(settings.m_XSpan));
    CreateScrollGroup();
    CreateToolbar(false);
    ShowScrollGroup(settings);
}

// ---- Events -------------------------------------------------------------------

void CViewIOCRaw::OnNotify(const CNotifyEvent& event)
{
    CViewIOC::OnNotify(event);
    if (const auto* segment = dynamic_cast<const CEvtNewRawDataWell*>(&event)) {
        AddSamples(*segment);
    } else if (const auto* taskSwitch = dynamic_cast<const CEvtTaskSwitch*>(&event)) {
        if (taskSwitch->m_Step == StepOpenFile && taskSwitch->m_State == StateRecording)
            Rebuild();
        else if (taskSwitch->m_Step == StepPlayback && taskSwitch->m_State == StateStart)
            m_StreamIndex = 0;
        else if (taskSwitch->m_Step == StepPlayback && taskSwitch->m_State == StateRecording)
            FitYRange();
    } else if (dynamic_cast<const CEvtNewWell*>(&event)) {
        NewWell();
    } else if (dynamic_cast<const CEvtPropAnalyzerChanged*>(&event)) {
        RefreshSelection();
    }
}

void CViewIOCRaw::Rebuild()
{
    DestroyAllPlots();
    const auto* recording = FindProperty<CPropRecording>();
    const CPropRecording record = recording ? *recording : CPropRecording();
    m_VoltPerADStep = record.GetVoltPerADStep();
    m_ADZero = record.GetADZero();
    m_StreamIndex = 0;
    const int64_t tick = record.GetTick();
    const int64_t points = tick > 0 ? record.GetRecordingTime() / tick : 0;

    CPropUIRaw settings = GetSettings();
    settings.m_RecordingLast = record.GetRecordingTime();
    // A window scrolled far into a longer file starts where this file still has data.
    const int64_t last = std::max(settings.m_RecordingFirst, settings.m_RecordingLast - settings.m_XSpan);
    settings.m_WindowPosition = std::clamp(settings.m_WindowPosition, settings.m_RecordingFirst, last);
    settings.m_XStart = settings.m_WindowPosition;
    Put(settings);

    const CPropAnalyzerControl* control = GetAnalyzerControl();
    const std::vector<int64_t> doses = control ? control->m_Doses : std::vector<int64_t>();
    for (int64_t dose : doses) {
        const int index = AddPlot(true);
        CIOCompPlot* plot = GetPlot(index);
        const int channel = plot->AddChannel("FP", false, true, false);
        SetMainChannel(index, channel);
        plot->SetChannelCapacity(channel, static_cast<int>(std::clamp<int64_t>(points, 0, 1 << 30)));
        plot->SetChannelColor(channel, ToQColor(CPropUI::GetChannelColor(0)));
        plot->SetCaption(DoseToString(static_cast<uint64_t>(dose)));
        ApplyPlotColors(*plot, settings);
        plot->CreateStatusIcons(true);
        plot->ShowXLabels(false);
        plot->SetXTitle(settings.m_XTitle);
        plot->ShowYLabels(true);
        plot->SetYTitle(settings.m_YTitle);
    }
    SetAxes(settings);
    ShowScrollGroup(settings);
    RefreshSelection();
    Layout();
}

void CViewIOCRaw::NewWell()
{
    ClearAll();
    m_StreamIndex = 0;
    RefreshSelection();
    CPropUIRaw settings = GetSettings();
    settings.ResetY();
    Put(settings);
    ShowScrollGroup(settings);
    SetAxes(settings);
    Layout();
}

// The plot that receives samples repaints as they come (the plot itself at most
// 25 times a second), so that a long recording shows its trace growing.
void CViewIOCRaw::AddSamples(const CEvtNewRawDataWell& segment)
{
    m_StreamIndex = segment.m_Recording;
    CIOCompPlot* plot = GetPlot(segment.m_Recording);
    if (!plot || segment.m_SampleInterval <= 0)
        return;
    const CPropUIRaw settings = GetSettings();
    const int channel = GetMainChannel(segment.m_Recording);
    const size_t count = std::min(segment.m_Samples.size(), static_cast<size_t>(segment.m_Count));
    plot->BeginBatch();
    int64_t t = segment.m_SegmentStart;
    for (size_t i = 0; i < count && t <= segment.m_SegmentEnd; ++i, t += segment.m_SampleInterval) {
        const double volts =
            static_cast<double>(static_cast<int>(segment.m_Samples[i]) - static_cast<int>(m_ADZero)) *
            m_VoltPerADStep;
        plot->AddPoint(channel, static_cast<double>(t) * settings.m_XScale, volts * settings.m_YScale);
    }
    plot->EndBatch();
}

void CViewIOCRaw::FitYRange()
{
    CPropUIRaw settings = GetSettings();
    double maximum = std::numeric_limits<double>::lowest();
    double minimum = std::numeric_limits<double>::max();
    for (int i = 0; i < GetPlotCount(); ++i) {
        double low = 0.0;
        double high = 0.0;
        if (!GetPlot(i)->GetDataYRange(GetMainChannel(i), low, high))
            continue;
        minimum = std::min(minimum, low / settings.m_YScale);
        maximum = std::max(maximum, high / settings.m_YScale);
    }
    // Without any samples the range stays as it is.
    if (minimum > maximum)
        return;
    // A flat trace gets the standard height around its level.
    if (minimum == maximum) {
        const CPropUIRaw standard;
        minimum += standard.m_YMin;
        maximum += standard.m_YMin + standard.m_YSpan;
    }
    settings.SetYRange(minimum, maximum);
    Put(settings);
    SetYRangeAll(settings.GetDisplayedYMin(), settings.GetDisplayedYSpan());
}

// ---- Axes and scrolling -------------------------------------------------------

void CViewIOCRaw::SetAxes(const CPropUIRaw& settings)
{
    SetXRangeAll(settings.GetDisplayedXMin(), settings.GetDisplayedXSpan());
    SetYRangeAll(settings.GetDisplayedYMin(), settings.GetDisplayedYSpan());
}

void CViewIOCRaw::UpdateScrollGroup()
{
    ShowScrollGroup(GetSettings());
}

// The bar's value is the window's left edge in whole seconds. The window's
// right edge cannot pass the end of the recording, so the bar ends at the
// end minus the window span.
void CViewIOCRaw::ShowScrollGroup(const CPropUIRaw& settings)
{
    QScrollBar* bar = GetScrollBar();
    if (!bar)
        return;
    m_ScrollMinimum = WholeUnits(settings.m_RecordingFirst, settings.m_XScale);
    m_ScrollMaximum = WholeUnits(settings.m_RecordingLast, settings.m_XScale);
    const int span = WholeUnits(settings.m_XSpan, settings.m_XScale);
    const int position = WholeUnits(settings.m_WindowPosition, settings.m_XScale);
    const QSignalBlocker block(bar);
    bar->setRange(m_ScrollMinimum, std::max(m_ScrollMinimum, m_ScrollMaximum - span));
    bar->setPageStep(std::max(span, 1));
    bar->setSingleStep(std::max(span, 1));
    bar->setSliderPosition(position);
    bar->setValue(position);
    GetScrollLabel(0)->setText(ToQString(TimeToString(settings.m_RecordingFirst)));
    GetScrollLabel(1)->setText(ToQString(TimeToStringInUnit(settings.m_WindowPosition, "s")));
    GetScrollLabel(2)->setText(ToQString(TimeToString(settings.m_RecordingLast)));
}

void CViewIOCRaw::OnScroll(int code, int position, QScrollBar* scrollBar)
{
    const CPropUIRaw settings = GetSettings();
    const int span = WholeUnits(settings.m_XSpan, settings.m_XScale);
    int p = position;
    switch (code) {
    case ScrollLineRight:
    case ScrollPageRight:
        p = m_ScrollMaximum > position + 2 * span ? position + span : m_ScrollMaximum - span;
        break;
    case ScrollLineLeft:
    case ScrollPageLeft:
        p = m_ScrollMinimum < position - span ? position - span : m_ScrollMinimum;
        break;
    case ScrollThumbPosition:
        p = position;
        break;
    case ScrollThumbTrack:
        // The wheel moves the thumb without holding it: that is a move of its own.
        if (!scrollBar || !scrollBar->isSliderDown()) {
            p = position;
            break;
        }
        {
            CPropUIRaw tracked = settings;
            tracked.m_WindowPosition = StoredUnits(position, settings.m_XScale);
            GetScrollLabel(1)->setText(ToQString(TimeToStringInUnit(tracked.m_WindowPosition, "s")));
        }
        return;
    default:
        // The bar stays where it was, as the window does.
        if (scrollBar)
            scrollBar->setSliderPosition(scrollBar->value());
        return;
    }
    // A recording shorter than the window shows from its start.
    p = std::max(p, m_ScrollMinimum);
    MoveWindow(p, span);
}

void CViewIOCRaw::MoveWindow(int position, int span)
{
    CPropUIRaw settings = GetSettings();
    // The window's start and its position move together, so that a reset of
    // the axes or a new window length keeps the part of the recording on show.
    settings.m_WindowPosition = StoredUnits(position, settings.m_XScale);
    settings.m_XStart = settings.m_WindowPosition;
    ShowScrollGroup(settings);
    SetXRangeAll(position, span);
    Put(settings);
}

void CViewIOCRaw::OnSelectionOne()
{
    int64_t length = 0;
    try {
        length = StringToTime(GetSelectedText(GetSelectionOne()));
    } catch (const CExcConversion&) {
        return; // not a length of the list
    }
    if (length <= 0)
        return;
    CPropUIRaw settings = GetSettings();
    // A longer window near the end starts earlier, so that it stays inside the
    // recording where the scroll bar can show it.
    const int64_t latest = std::max(settings.m_RecordingFirst, settings.m_RecordingLast - length);
    const int64_t start = std::max(settings.m_RecordingFirst, std::min(settings.m_XStart, latest));
    settings.SetXRange(start, start + length);
    settings.m_WindowPosition = start;
    ShowScrollGroup(settings);
    SetXRangeAll(settings.GetDisplayedXMin(), settings.GetDisplayedXSpan());
    Put(settings);
}

void CViewIOCRaw::ResetAxes()
{
    SetAxes(GetSettings());
}

void CViewIOCRaw::OnPlotActivated(int childId)
{
    ResetAxes();
    CViewIOC::OnPlotActivated(childId);
}

// ---- Included recordings ------------------------------------------------------

void CViewIOCRaw::RefreshSelection()
{
    ShowSelectionOf(std::nullopt); // a recording is in when it is analysed
}

void CViewIOCRaw::OnStatusIconClicked(int plotIndex)
{
    const CPropAnalyzerControl* control = GetAnalyzerControl();
    const auto* current = FindProperty<CPropAnalyzer>();
    if (!control || !current || plotIndex < 0 || plotIndex >= GetPlotCount())
        return;
    CPropAnalyzer analyzer = *current;
    const enTask task = StringToTask(control->m_CurrentTask);
    const int well = control->m_SelectedWell;
    const bool analyze = !analyzer.GetAnalyze(task, plotIndex, well);
    analyzer.SetAnalyze(task, plotIndex, well, analyze);
    // The first recording's icon acts on the whole well.
    if (plotIndex == 0) {
        for (int r = 1; r < GetPlotCount(); ++r)
            analyzer.SetAnalyze(task, r, well, analyze);
    }
    if (CPvSubject* subject = GetSubject())
        subject->SetProperty(analyzer);
}
