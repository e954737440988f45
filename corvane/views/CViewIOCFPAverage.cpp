/*
 * Shows the averaged field potential of each recording of the current well in its own stacked
 * plot, each with one draggable QT marker. Opening a file rebuilds one plot per dose of the
 * analyzer control and resets m_Remembered to one zero per recording. A new well or a switch to
 * averaging clears the curves and restores the axes. CEvtNewAverage and CEvtAveFPmax events find
 * their plot by recording index, to fill it or place its marker. Releasing the marker sends its
 * position back as a CPropCursorMoved, and the status icons exclude or restore a recording's QT
 * selection, keeping the old one in m_Remembered.
 */
#include "CViewIOCFPAverage.h"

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

CViewIOCFPAverage::CViewIOCFPAverage(CPvSubject* subject, CUserInterface& ui, QWidget* parent)
    : CViewIOC(subject, ui, parent)
{
}

CPropUIFPAverage CViewIOCFPAverage::GetSettings() const
{
    // A missing property yields default-constructed settings, so callers always get a value to
    // read.
    const auto* settings = FindProperty<CPropUIFPAverage>();
    return settings ? *settings : CPropUIFPAverage();
}

int CViewIOCFPAverage::GetRememberedSelection(int recording) const
{
    // Indices outside m_Remembered read as 0, and that includes every recording before the first
    // Rebuild.
    return recording >= 0 && recording < static_cast<int>(m_Remembered.size()) ? m_Remembered[recording] : 0;
}

void CViewIOCFPAverage::BuildView()
{
    const CPropUIFPAverage settings = GetSettings();
    const auto* lists = FindProperty<CPropDlgIni>();
    const CPropDlgIni::StringList ranges = lists ? lists->GetVoltageRangeList() : CPropDlgIni::StringList();
    // The preselected entry is built from the top of the y range, m_YMin + m_YSpan. This matches
    // the symmetric ranges that OnSelectionTwo sets.
    CreateSelectionTwo(ranges, "\xB1 " + VoltageToString(settings.m_YMin + settings.m_YSpan));
    CreateToolbar(false);
}

void CViewIOCFPAverage::SetAxesFromSettings()
{
    const CPropUIFPAverage settings = GetSettings();
    SetXRangeAll(settings.GetDisplayedXMin(), settings.GetDisplayedXSpan());
    SetYRangeAll(settings.GetDisplayedYMin(), settings.GetDisplayedYSpan());
}

void CViewIOCFPAverage::Rebuild()
{
    // m_QTMarker is reset before the loop. If no dose is listed and no plot is built, it stays -1,
    // and PlaceQTMarker then does nothing.
    DestroyAllPlots();
    m_QTMarker = -1;
    const CPropAnalyzerControl* control = GetAnalyzerControl();
    // The dose list is copied, and plot i is made for dose i. That is how DrawAverage and
    // PlaceQTMarker find their plot by m_Recording.
    const std::vector<int64_t> doses = control ? control->m_Doses : std::vector<int64_t>();
    m_Remembered.assign(doses.size(), 0);
    const CPropUIFPAverage settings = GetSettings();
    for (int64_t dose : doses) {
        const int index = AddPlot(true);
        CIOCompPlot* plot = GetPlot(index);
        const int channel = plot->AddChannel("FP", false, true, false);
        SetMainChannel(index, channel);
        plot->SetChannelColor(channel, ToQColor(CPropUI::GetChannelColor(0)));
        plot->SetCaption(DoseToString(static_cast<uint64_t>(dose)));
        ApplyPlotColors(*plot, settings);
        plot->CreateStatusIcons(true);
        plot->ShowXLabels(false);
        plot->SetXTitle(settings.m_XTitle);
        plot->SetYTitle(settings.m_YTitle);
        plot->ShowYLabels(true);
        // Each plot gets one marker on its FP channel. The index kept is the one returned for the
        // last plot, and it is used on every plot.
        m_QTMarker = plot->AddMarker(channel);
    }
    // Axes and selection state are applied once, after all plots exist.
    SetAxesFromSettings();
    RefreshSelection();
    Layout();
}

void CViewIOCFPAverage::OnNotify(const CNotifyEvent& event)
{
    CViewIOC::OnNotify(event);
    if (const auto* taskSwitch = dynamic_cast<const CEvtTaskSwitch*>(&event)) {
        if (taskSwitch->m_Step == StepAverage && taskSwitch->m_State == StateOpen) {
            ClearAll();
            SetAxesFromSettings();
        } else if (taskSwitch->m_Step == StepOpenFile && taskSwitch->m_State == StateRecording) {
            Rebuild();
        }
    } else if (dynamic_cast<const CEvtNewWell*>(&event)) {
        // A new well zeroes every remembered selection. A recording restored by its status icon in
        // the new well therefore does not bring back a selection from the previous well.
        ClearAll();
        RefreshSelection();
        std::fill(m_Remembered.begin(), m_Remembered.end(), 0);
        SetAxesFromSettings();
        Layout();
    } else if (const auto* average = dynamic_cast<const CEvtNewAverage*>(&event)) {
        DrawAverage(*average);
    } else if (const auto* qt = dynamic_cast<const CEvtAveFPmax*>(&event)) {
        PlaceQTMarker(*qt);
    } else if (dynamic_cast<const CEvtPropAnalyzerChanged*>(&event)) {
        RefreshSelection();
    }
}

void CViewIOCFPAverage::DrawAverage(const CEvtNewAverage& average)
{
    // The recording index is also the plot index. An average for a recording without a plot is
    // dropped.
    CIOCompPlot* plot = GetPlot(average.m_Recording);
    if (!plot)
        return;
    const CPropUIFPAverage settings = GetSettings();
    const int channel = GetMainChannel(average.m_Recording);
    // BeginBatch/SuspendRepaint and ResumeRepaint/EndBatch are nested and closed in reverse order.
    // An early return between them would leave the plot suspended.
    plot->BeginBatch();
    plot->SuspendRepaint();
    plot->Clear();
    plot->SetInfoText("N = " + std::to_string(average.m_Count));
    AddAveragePoints(*plot, channel, average, settings.m_XScale, settings.m_YScale);
    plot->ResumeRepaint();
    plot->EndBatch();
}

void CViewIOCFPAverage::PlaceQTMarker(const CEvtAveFPmax& qt)
{
    CIOCompPlot* plot = GetPlot(qt.m_Recording);
    if (!plot || m_QTMarker < 0)
        return;
    const CPropUIFPAverage settings = GetSettings();
    plot->BeginBatch();
    plot->SuspendRepaint();
    // qt.m_QT is multiplied by m_XScale to place the marker on the axis. The label shows the
    // unscaled time.
    plot->SetMarker(m_QTMarker, static_cast<double>(qt.m_QT) * settings.m_XScale, TimeToString(qt.m_QT));
    // The colour tells a corrected value from a detected one, also after a new
    // analysis or in another well.
    plot->SetMarkerColor(m_QTMarker, qt.m_Selection == SelectionManually
                                         ? ToQColor(settings.m_ManualMarker)
                                         : plot->GetChannelColor(GetMainChannel(qt.m_Recording)));
    plot->ResumeRepaint();
    plot->EndBatch();
}

void CViewIOCFPAverage::OnMarkerDragged(int childId, int annotation)
{
    CIOCompPlot* plot = GetPlot(childId - kFirstPlotId);
    if (!plot)
        return;
    // Only the label follows the drag. x is divided back by m_XScale and truncated toward zero to
    // the integer time shown. This handler relabels any marker of the plot, not only the QT
    // marker.
    const double x = plot->GetMarkerX(annotation);
    const double scale = GetSettings().m_XScale;
    plot->SetMarker(annotation, x, TimeToString(static_cast<int64_t>(x / scale)));
}

void CViewIOCFPAverage::OnMarkerReleased(int childId, int annotation)
{
    const int recording = childId - kFirstPlotId;
    CIOCompPlot* plot = GetPlot(recording);
    // Only the QT marker reports back. It takes the manual colour at once, before any answer from
    // the controller.
    if (!plot || annotation != m_QTMarker)
        return;
    const CPropUIFPAverage settings = GetSettings();
    const double x = plot->GetMarkerX(annotation);
    plot->SetMarkerColor(annotation, ToQColor(settings.m_ManualMarker));
    CPropCursorMoved cursor;
    cursor.m_Kind = CPropCursorMoved::KindQT;
    cursor.m_Recording = recording;
    cursor.m_ResponseType = ResponseQTInterval;
    // The position is sent in unscaled units, the inverse of the m_XScale used when placing the
    // marker.
    cursor.m_Position = x / settings.m_XScale;
    SendCursorMoved(cursor);
}

void CViewIOCFPAverage::OnSelectionTwo()
{
    std::string text = GetSelectedText(GetSelectionTwo());
    // The prefix byte that BuildView puts before the entries is stripped before parsing.
    std::erase(text, '\xB1');
    double volts = 0.0;
    try {
        volts = StringToVoltage(text);
    } catch (const CExcConversion&) {
        return; // not a range of the list
    }
    CPropUIFPAverage settings = GetSettings();
    // Choosing v gives the symmetric range -v to v. It is applied to all plots and stored in the
    // subject, so later GetSettings calls return it.
    settings.SetYRange(-volts, volts);
    SetYRangeAll(settings.GetDisplayedYMin(), settings.GetDisplayedYSpan());
    if (CPvSubject* subject = GetSubject())
        subject->SetProperty(settings);
}

void CViewIOCFPAverage::ResetAxes()
{
    SetAxesFromSettings();
}

void CViewIOCFPAverage::OnPlotActivated(int childId)
{
    // Activating a plot first reapplies the settings' ranges to all plots, dropping any zoom, and
    // only then runs the base handler.
    SetAxesFromSettings();
    CViewIOC::OnPlotActivated(childId);
}

void CViewIOCFPAverage::RefreshSelection()
{
    ShowSelectionOf(ResponseQTInterval);
}

void CViewIOCFPAverage::OnStatusIconClicked(int plotIndex)
{
    // The lambda runs per recording. With out true, the current selection is remembered unless it
    // is already deselected, so excluding twice keeps the first value. With out false, the
    // remembered value is restored, and that is 0 if nothing was remembered since the last file
    // open or well.
    ToggleRecording(plotIndex, static_cast<int>(m_Remembered.size()), ResponseQTInterval,
                    [this](CPropAnalyzer& analyzer, enTask task, int well, int r, bool out) {
                        if (!out) {
                            analyzer.SetSelection(task, r, well, ResponseQTInterval,
                                                  static_cast<enSelection>(m_Remembered[r]));
                            return;
                        }
                        const enSelection selection =
                            analyzer.GetSelection(task, r, well, ResponseQTInterval);
                        if (selection != SelectionDeselected)
                            m_Remembered[r] = selection;
                        analyzer.SetSelection(task, r, well, ResponseQTInterval, SelectionDeselected);
                    });
}
