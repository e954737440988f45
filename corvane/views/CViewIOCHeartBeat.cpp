/*
 * Turns beat-interval notifications into points on one plot per recording, scaling each beat's
 * detection time and interval by the factors in the settings. The settings live in the subject's
 * CPropUIHeartBeat: each change reads a copy, edits it and writes it back, so the y range carries
 * over between intervals. Opening a file rebuilds the plots from the dose list. A new well, or the
 * start of an averaging step, clears the points and resets the y range.
 */
#include "CViewIOCHeartBeat.h"

#include <string>

#include "CIOCompPlot.h"
#include "CNotifyEvent.h"
#include "CPropAnalyzerControl.h"
#include "CPropUI.h"
#include "CPvSubject.h"
#include "PvGlobal.h"
#include "QtText.h"

CViewIOCHeartBeat::CViewIOCHeartBeat(CPvSubject* subject, CUserInterface& ui, QWidget* parent)
    : CViewIOC(subject, ui, parent)
{
}

// Returns a copy, or default settings when there is no subject or no such property; edits take
// effect only through Put.
CPropUIHeartBeat CViewIOCHeartBeat::GetSettings() const
{
    CPvSubject* subject = GetSubject();
    const auto* settings =
        subject ? dynamic_cast<const CPropUIHeartBeat*>(subject->GetProperty(typeid(CPropUIHeartBeat)))
                : nullptr;
    return settings ? *settings : CPropUIHeartBeat();
}

void CViewIOCHeartBeat::Put(const CPropUIHeartBeat& settings)
{
    if (CPvSubject* subject = GetSubject())
        subject->SetProperty(settings);
}

void CViewIOCHeartBeat::BuildView()
{
    CreateToolbar(false);
}

void CViewIOCHeartBeat::OnNotify(const CNotifyEvent& event)
{
    // The base class sees every event first; only the events below are handled here as well.
    CViewIOC::OnNotify(event);
    if (const auto* isi = dynamic_cast<const CEvtISI*>(&event)) {
        AddInterval(*isi);
    } else if (const auto* taskSwitch = dynamic_cast<const CEvtTaskSwitch*>(&event)) {
        if (taskSwitch->m_Step == StepOpenFile && taskSwitch->m_State == StateRecording) {
            Rebuild();
        } else if (taskSwitch->m_Step == StepAverage && taskSwitch->m_State == StateOpen) {
            // A new analysis reports every beat again.
            ClearAll();
            ResetY();
        }
    } else if (dynamic_cast<const CEvtNewWell*>(&event)) {
        ClearAll();
        ResetY();
        Layout();
    }
}

void CViewIOCHeartBeat::Rebuild()
{
    DestroyAllPlots();
    const CPropAnalyzerControl* control = GetAnalyzerControl();
    // Without an analyzer control the list is empty and no plots are made. A plot's index equals
    // its dose's position in the list, which AddInterval relies on through m_Recording.
    const std::vector<int64_t> doses = control ? control->m_Doses : std::vector<int64_t>();
    const CPropUIHeartBeat settings = GetSettings();
    for (int64_t dose : doses) {
        const int index = AddPlot(true);
        CIOCompPlot* plot = GetPlot(index);
        const int channel = plot->AddChannel("HB", true, true, false);
        SetMainChannel(index, channel);
        plot->SetChannelColor(channel, ToQColor(CPropUI::GetChannelColor(0)));
        plot->SetCaption(DoseToString(static_cast<uint64_t>(dose)));
        ApplyPlotColors(*plot, settings);
        plot->ShowXLabels(false);
        plot->SetXTitle(settings.m_XTitle);
        plot->ShowYLabels(true);
        plot->SetYTitle(settings.m_YTitle);
    }
    SetAxes(settings);
    Layout();
}

void CViewIOCHeartBeat::ResetY()
{
    CPropUIHeartBeat settings = GetSettings();
    settings.ResetY();
    // The reset is stored before the axes are applied, so that the next GetSettings reads the
    // reset range.
    Put(settings);
    SetAxes(settings);
}

// Until the first interval the settings hold an empty y range; the plots then
// show the first second instead of an axis without height.
void CViewIOCHeartBeat::SetAxes(const CPropUIHeartBeat& settings)
{
    SetXRangeAll(settings.GetDisplayedXMin(), settings.GetDisplayedXSpan());
    const double span = settings.GetDisplayedYSpan();
    SetYRangeAll(settings.GetDisplayedYMin(), span > 0.0 ? span : kEmptySpan);
}

void CViewIOCHeartBeat::AddInterval(const CEvtISI& isi)
{
    CIOCompPlot* plot = GetPlot(isi.m_Recording);
    // An interval for a recording without a plot is dropped.
    if (!plot)
        return;
    CPropUIHeartBeat settings = GetSettings();
    const double x = static_cast<double>(isi.m_DetectionTime) * settings.m_XScale;
    const double y = static_cast<double>(isi.m_ISI) * settings.m_YScale;
    const std::string info =
        "Mean = " + FixedText(static_cast<double>(isi.m_MeanISI) * settings.m_YScale, 3) + " s";

    plot->BeginBatch();
    plot->SuspendRepaint();
    plot->AddPoint(GetMainChannel(isi.m_Recording), x, y);
    plot->SetInfoText(info);
    // The axes grow with the intervals but never shrink on their own.
    const double top = 1.5 * static_cast<double>(isi.m_MeanISI);
    if (settings.m_YMin + settings.m_YSpan < top) {
        settings.SetYRange(settings.m_YMin, top);
        SetYRangeAll(settings.GetDisplayedYMin(), settings.GetDisplayedYSpan());
    }
    plot->ResumeRepaint();
    plot->EndBatch();
    // Stored after the point is added, so the grown range is the floor for the next interval.
    Put(settings);
}

void CViewIOCHeartBeat::ResetAxes()
{
    SetAxes(GetSettings());
}

void CViewIOCHeartBeat::OnPlotActivated(int childId)
{
    // The axes go back to the stored settings before the base class handles the activation.
    ResetAxes();
    CViewIOC::OnPlotActivated(childId);
}
