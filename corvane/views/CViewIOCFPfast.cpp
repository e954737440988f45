/*
 * Shows the fast part of each recording's averaged field potential around its peak, one stacked
 * plot per dose, each with a slope line and two draggable amplitude markers. Rebuild runs on each
 * file open and creates the plots together with one PlotState per recording. That state holds the
 * slope channel, both marker indices, the first drawn sample and a remembered selection.
 * DrawAverage keeps only the samples within m_MaxWindow of the peak, grows the y range to fit
 * them, and stores the tick and pre-peak time that GetSampleUnder uses to snap a marker onto a
 * drawn sample. Releasing a marker sends its sample as a CPropCursorMoved, and the status icons
 * exclude or restore the amplitude and slope selections together.
 */
#include "CViewIOCFPfast.h"

#include <algorithm>
#include <cmath>

#include "CIOCompPlot.h"
#include "CNotifyEvent.h"
#include "CPropAnalyzer.h"
#include "CPropAnalyzerControl.h"
#include "CPropCursorMoved.h"
#include "CPropDlgIni.h"
#include "CPropUI.h"
#include "CPvExceptions.h"
#include "CPvSubject.h"
#include "PvGlobal.h"
#include "QtText.h"

namespace {

// Integer division that rounds toward minus infinity instead of toward zero. For -7 / 2 the
// quotient -3 leaves remainder -1 and the signs differ, so -4 is returned, while 7 / 2 stays 3. b
// must not be 0.
int64_t FloorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The FP channel is created first on every plot.
constexpr int kFPChannel = 0;

} // namespace

CViewIOCFPfast::CViewIOCFPfast(CPvSubject* subject, CUserInterface& ui, QWidget* parent)
    : CViewIOC(subject, ui, parent)
{
}

CPropUIFPfast CViewIOCFPfast::GetSettings() const
{
    const auto* settings = FindProperty<CPropUIFPfast>();
    return settings ? *settings : CPropUIFPfast();
}

int CViewIOCFPfast::GetMarker(int plot, int which) const
{
    if (plot < 0 || plot >= static_cast<int>(m_State.size()))
        return -1;
    // which must be 1 or 2. Any other value, or a plot without state, gives -1.
    return which == 1 ? m_State[plot].Marker1 : which == 2 ? m_State[plot].Marker2 : -1;
}

int CViewIOCFPfast::GetSlopeChannel(int plot) const
{
    return plot >= 0 && plot < static_cast<int>(m_State.size()) ? m_State[plot].Slope : -1;
}

int CViewIOCFPfast::GetRememberedSelection(int recording) const
{
    return recording >= 0 && recording < static_cast<int>(m_State.size()) ? m_State[recording].Remembered : 0;
}

bool CViewIOCFPfast::IsMarkerOf(int plot, int annotation) const
{
    // Any plot index outside m_State gives false. This makes it the bounds check for
    // GetSampleUnder and OnMarkerReleased.
    return plot >= 0 && plot < static_cast<int>(m_State.size()) &&
           (annotation == m_State[plot].Marker1 || annotation == m_State[plot].Marker2);
}

void CViewIOCFPfast::BuildView()
{
    const CPropUIFPfast settings = GetSettings();
    const auto* lists = FindProperty<CPropDlgIni>();
    const CPropDlgIni::StringList windows =
        lists ? lists->GetNaPlotTimeAxisList() : CPropDlgIni::StringList();
    // The default entry is built from m_XStart + m_XSpan, the upper end of the current symmetric
    // window.
    CreateSelectionOne(windows, "\xB1 " + TimeToString(settings.m_XStart + settings.m_XSpan));
    // The widest window of the list bounds what is drawn at all.
    if (!windows.empty()) {
        // Only the last entry is read, and it sets m_MaxWindow, which limits what DrawAverage
        // keeps. If it does not parse, m_MaxWindow stays as it was.
        std::string widest = windows.back();
        std::erase(widest, '\xB1');
        try {
            m_MaxWindow = StringToTime(widest);
        } catch (const CExcConversion&) {
            // keep the standard 50 ms
        }
    }
    CreateToolbar(false);
}

void CViewIOCFPfast::SetAxesFromSettings()
{
    const CPropUIFPfast settings = GetSettings();
    SetXRangeAll(settings.GetDisplayedXMin(), settings.GetDisplayedXSpan());
    SetYRangeAll(settings.GetDisplayedYMin(), settings.GetDisplayedYSpan());
}

// The y range grows with the spikes shown; a new well or analysis starts from
// the standard range again.
void CViewIOCFPfast::ResetYOfSettings()
{
    CPropUIFPfast settings = GetSettings();
    settings.ResetY();
    // The reset is stored so that SetAxesFromSettings, which reads the subject again, picks up the
    // standard range. Without a subject the reset is lost.
    if (CPvSubject* subject = GetSubject())
        subject->SetProperty(settings);
}

void CViewIOCFPfast::Rebuild()
{
    DestroyAllPlots();
    const CPropAnalyzerControl* control = GetAnalyzerControl();
    const std::vector<int64_t> doses = control ? control->m_Doses : std::vector<int64_t>();
    // m_State gets one default PlotState per dose, which keeps m_State[i] aligned with plot i.
    // Every handler indexes m_State by the plot index.
    m_State.assign(doses.size(), PlotState());
    const CPropUIFPfast settings = GetSettings();
    for (size_t i = 0; i < doses.size(); ++i) {
        const int index = AddPlot(true);
        CIOCompPlot* plot = GetPlot(index);
        const int fp = plot->AddChannel("FP", false, true, false);
        SetMainChannel(index, fp);
        plot->SetChannelColor(fp, ToQColor(CPropUI::GetChannelColor(0)));
        // The slope channel's index is kept in PlotState, while the FP channel relies on
        // kFPChannel.
        const int slope = plot->AddChannel("Slope", false, true, false);
        plot->SetChannelColor(slope, ToQColor(settings.m_SlopeLine));
        plot->SetChannelLineWidth(slope, 2);
        plot->SetCaption(DoseToString(static_cast<uint64_t>(doses[i])));
        ApplyPlotColors(*plot, settings);
        plot->CreateStatusIcons(true);
        plot->ShowXLabels(false);
        plot->SetXTitle(settings.m_XTitle);
        plot->SetYTitle(settings.m_YTitle);
        plot->ShowYLabels(true);
        m_State[i].Slope = slope;
        // Both markers are attached to the FP channel.
        m_State[i].Marker1 = plot->AddMarker(fp);
        m_State[i].Marker2 = plot->AddMarker(fp);
    }
    SetAxesFromSettings();
    RefreshSelection();
    Layout();
}

void CViewIOCFPfast::OnNotify(const CNotifyEvent& event)
{
    CViewIOC::OnNotify(event);
    if (const auto* taskSwitch = dynamic_cast<const CEvtTaskSwitch*>(&event)) {
        if (taskSwitch->m_Step == StepAverage && taskSwitch->m_State == StateOpen) {
            // The y range is reset and stored before the clear, so the next averages grow it again
            // from the standard range.
            ResetYOfSettings();
            ClearAll();
            SetAxesFromSettings();
        } else if (taskSwitch->m_Step == StepOpenFile && taskSwitch->m_State == StateRecording) {
            Rebuild();
        }
    } else if (dynamic_cast<const CEvtNewWell*>(&event)) {
        // Unlike a file open, a new well keeps the plots and markers. The curves are cleared and
        // the y range starts again from standard.
        ClearAll();
        RefreshSelection();
        ResetYOfSettings();
        SetAxesFromSettings();
        Layout();
    } else if (const auto* average = dynamic_cast<const CEvtNewAverage*>(&event)) {
        DrawAverage(*average);
    } else if (const auto* fast = dynamic_cast<const CEvtAveFPfast*>(&event)) {
        PlaceMarkers(*fast);
    } else if (dynamic_cast<const CEvtPropAnalyzerChanged*>(&event)) {
        RefreshSelection();
    }
}

void CViewIOCFPfast::DrawAverage(const CEvtNewAverage& average)
{
    const int r = average.m_Recording;
    CIOCompPlot* plot = GetPlot(r);
    // A non-positive tick is rejected here, which keeps m_Tick positive for the divisions in
    // GetSampleUnder.
    if (!plot || average.m_AverageTick <= 0)
        return;
    // m_Tick and m_Pre are shared by the whole view and overwritten by each recording's average.
    // GetSampleUnder uses the latest values for every plot.
    m_Tick = average.m_AverageTick;
    m_Pre = average.m_AveragePrePeakTime;
    CPropUIFPfast settings = GetSettings();
    bool grown = false;
    plot->BeginBatch();
    plot->SuspendRepaint();
    plot->Clear();
    plot->SetInfoText("N = " + std::to_string(average.m_Count));
    // Sample 0 is the sum's start value, not a measured point: drawing starts at 1.
    m_State[r].FirstSample = 1;
    bool first = true;
    for (size_t j = 1; j < average.m_Average.size(); ++j) {
        // Sample j lies at j * tick - pre. With tick 100, pre 1000 and m_MaxWindow 500, j = 1 is
        // at -900. Because both ends of the window are open, samples 6 to 14 are drawn (x from
        // -400 to 400), and FirstSample becomes 6.
        const int64_t x = static_cast<int64_t>(j) * m_Tick - m_Pre;
        if (x <= -m_MaxWindow || x >= m_MaxWindow)
            continue;
        // The window is a single interval, so the drawn points are the samples from FirstSample
        // onward with no gaps. GetSampleUnder relies on this to turn a sample number into a point
        // index.
        if (first) {
            m_State[r].FirstSample = static_cast<int64_t>(j);
            first = false;
        }
        const double v = average.m_Average[j];
        const double top = settings.m_YMin + settings.m_YSpan;
        // The range is compared with the unscaled value v, while the point is drawn as v *
        // m_YScale. Each growth moves only the end that was exceeded, out to v.
        if (v > top) {
            settings.SetYRange(settings.m_YMin, v);
            grown = true;
        } else if (v < settings.m_YMin) {
            settings.SetYRange(v, top);
            grown = true;
        }
        plot->AddPoint(kFPChannel, static_cast<double>(x) * settings.m_XScale, v * settings.m_YScale);
    }
    // The grown range is applied to all plots, not just this one.
    if (grown)
        SetYRangeAll(settings.GetDisplayedYMin(), settings.GetDisplayedYSpan());
    plot->ResumeRepaint();
    plot->EndBatch();
    // Settings are stored even when nothing grew. The grown range therefore carries over, and the
    // next recording's DrawAverage starts from it.
    if (CPvSubject* subject = GetSubject())
        subject->SetProperty(settings);
}

void CViewIOCFPfast::PlaceMarkers(const CEvtAveFPfast& fast)
{
    const int r = fast.m_Recording;
    CIOCompPlot* plot = GetPlot(r);
    if (!plot)
        return;
    const CPropUIFPfast settings = GetSettings();
    // Plot r and m_State[r] are created together by Rebuild, so a plot found here has its state.
    const PlotState& state = m_State[r];
    plot->BeginBatch();
    plot->SuspendRepaint();
    // The line's ends are in microvolts already.
    plot->AddPoint(state.Slope, fast.m_SlopeX0 * settings.m_XScale, fast.m_SlopeY0);
    plot->AddPoint(state.Slope, fast.m_SlopeX1 * settings.m_XScale, fast.m_SlopeY1);
    // Marker times are multiplied by m_XScale to reach the axis. The labels show the amplitudes
    // exactly as the event carries them.
    plot->SetMarker(state.Marker1, static_cast<double>(fast.m_MinTime) * settings.m_XScale,
                    VoltageToStringInUnit(fast.m_MinAmplitude, "\xB5V"));
    plot->SetMarker(state.Marker2, static_cast<double>(fast.m_MaxTime) * settings.m_XScale,
                    VoltageToStringInUnit(fast.m_MaxAmplitude, "\xB5V"));
    // The colour tells a corrected value from a detected one, also after a new
    // analysis or in another well.
    const QColor color = fast.m_Selection == SelectionManually ? ToQColor(settings.m_ManualMarker)
                                                               : plot->GetChannelColor(kFPChannel);
    plot->SetMarkerColor(state.Marker1, color);
    plot->SetMarkerColor(state.Marker2, color);
    plot->ResumeRepaint();
    plot->EndBatch();
}

bool CViewIOCFPfast::GetSampleUnder(int index, int marker, Sample& sample) const
{
    const CIOCompPlot* plot = GetPlot(index);
    if (!plot || m_Tick <= 0 || !IsMarkerOf(index, marker))
        return false;
    const int points = plot->GetPointCount(kFPChannel);
    if (points == 0)
        return false;
    const CPropUIFPfast settings = GetSettings();
    // The marker's axis position is turned back into unscaled time, truncated toward zero, before
    // it is snapped.
    const auto t = static_cast<int64_t>(plot->GetMarkerX(marker) / settings.m_XScale);
    // The nearest sample on the average's grid (sample j lies at j * tick - pre),
    // kept within the samples drawn, so that the value handed on is one the
    // user can see.
    const int64_t first = m_State[index].FirstSample;
    // Adding half a tick before flooring rounds to the nearest sample. With tick 100, pre 1000 and
    // t = -260, FloorDiv(790, 100) = 7, which is the sample at -300. A marker dragged past the
    // drawn ends is clamped to the first or last drawn sample.
    const int64_t j = std::clamp(FloorDiv(t + m_Pre + m_Tick / 2, m_Tick), first, first + points - 1);
    sample.Point = static_cast<int>(j - first);
    sample.Time = j * m_Tick - m_Pre;
    // The amplitude is read from the drawn point and divided by m_YScale, undoing the scaling
    // applied in DrawAverage.
    sample.Amplitude = plot->GetY(kFPChannel, sample.Point) / settings.m_YScale;
    return true;
}

void CViewIOCFPfast::OnMarkerDragged(int childId, int annotation)
{
    const int index = childId - kFirstPlotId;
    Sample sample;
    if (!GetSampleUnder(index, annotation, sample))
        return;
    CIOCompPlot* plot = GetPlot(index);
    // While dragging, the marker is not moved onto the sample; only its label shows the amplitude
    // of the sample it would snap to.
    plot->SetMarker(annotation, plot->GetMarkerX(annotation),
                    VoltageToStringInUnit(sample.Amplitude, "\xB5V"));
}

void CViewIOCFPfast::OnMarkerReleased(int childId, int annotation)
{
    const int r = childId - kFirstPlotId;
    Sample s1;
    Sample s2;
    // Both markers must resolve to samples, not only the released one, because the kind depends on
    // comparing their amplitudes. If either fails, nothing changes.
    if (!GetSampleUnder(r, GetMarker(r, 1), s1) || !GetSampleUnder(r, GetMarker(r, 2), s2) ||
        !IsMarkerOf(r, annotation))
        return;
    const CPropUIFPfast settings = GetSettings();
    CIOCompPlot* plot = GetPlot(r);
    plot->SetMarkerColor(m_State[r].Marker1, ToQColor(settings.m_ManualMarker));
    plot->SetMarkerColor(m_State[r].Marker2, ToQColor(settings.m_ManualMarker));
    // The lower of the two is the minimum, whichever marker it is.
    const bool released1 = annotation == m_State[r].Marker1;
    const Sample& released = released1 ? s1 : s2;
    // Releasing marker 1 at 20 while marker 2 reads 80 reports a minimum. At equal amplitudes,
    // marker 1 counts as the maximum and marker 2 as the minimum.
    int kind = 0;
    if (released1)
        kind = s2.Amplitude > s1.Amplitude ? CPropCursorMoved::KindMinAmplitude
                                           : CPropCursorMoved::KindMaxAmplitude;
    else
        kind = s2.Amplitude > s1.Amplitude ? CPropCursorMoved::KindMaxAmplitude
                                           : CPropCursorMoved::KindMinAmplitude;
    // The marker stands on the sample whose value is stored.
    plot->SetMarker(annotation, static_cast<double>(released.Time) * settings.m_XScale,
                    VoltageToStringInUnit(released.Amplitude, "\xB5V"));
    CPropCursorMoved cursor;
    cursor.m_Kind = kind;
    cursor.m_Recording = r;
    cursor.m_ResponseType = ResponseNaAmplitude;
    // Position and amplitude are both sent unscaled, taken from the snapped sample rather than
    // from the raw marker position.
    cursor.m_Position = static_cast<double>(released.Time);
    cursor.m_Amplitude = released.Amplitude;
    SendCursorMoved(cursor);
}

void CViewIOCFPfast::OnSelectionOne()
{
    std::string text = GetSelectedText(GetSelectionOne());
    std::erase(text, '\xB1');
    int64_t window = 0;
    try {
        window = StringToTime(text);
    } catch (const CExcConversion&) {
        return; // not a window of the list
    }
    CPropUIFPfast settings = GetSettings();
    // A chosen window w sets the x range -w to w on every plot and is stored. m_MaxWindow is not
    // changed, so samples beyond w are still drawn, only outside the visible range.
    settings.SetXRange(-window, window);
    SetXRangeAll(settings.GetDisplayedXMin(), settings.GetDisplayedXSpan());
    if (CPvSubject* subject = GetSubject())
        subject->SetProperty(settings);
}

void CViewIOCFPfast::ResetAxes()
{
    SetAxesFromSettings();
}

void CViewIOCFPfast::OnPlotActivated(int childId)
{
    SetAxesFromSettings();
    CViewIOC::OnPlotActivated(childId);
}

void CViewIOCFPfast::RefreshSelection()
{
    ShowSelectionOf(ResponseNaAmplitude);
}

void CViewIOCFPfast::OnStatusIconClicked(int plotIndex)
{
    ToggleRecording(
        plotIndex, static_cast<int>(m_State.size()), ResponseNaAmplitude,
        [this](CPropAnalyzer& analyzer, enTask task, int well, int r, bool out) {
            // Amplitude and slope are measured on the same spike: both go out
            // and come back together.
            auto set = [&](enSelection selection) {
                analyzer.SetSelection(task, r, well, ResponseNaAmplitude, selection);
                analyzer.SetSelection(task, r, well, ResponseNaSlope, selection);
            };
            // Only the amplitude selection is read. Each toggle overwrites the slope selection to
            // match it.
            const enSelection selection = analyzer.GetSelection(task, r, well, ResponseNaAmplitude);
            if (out) {
                if (selection != SelectionDeselected)
                    m_State[r].Remembered = selection;
                set(SelectionDeselected);
                return;
            }
            // Only an excluded recording comes back; one that is in keeps what
            // it has (a correction included). One excluded before this view saw
            // it comes back as detected.
            if (selection != SelectionDeselected)
                return;
            // The restored value goes to both amplitude and slope through set, so the slope comes
            // back with the amplitude's remembered selection.
            const int remembered = m_State[r].Remembered;
            set(remembered != SelectionUndefined ? static_cast<enSelection>(remembered) : SelectionAutomatic);
        });
}
