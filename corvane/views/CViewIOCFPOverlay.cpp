/*
 * Draws the averages of all recordings of the current well over each other in one plot, which
 * BuildView creates once. Each file open rebuilds the channels, one per dose, so channel i holds
 * recording i; each CEvtNewAverage then replaces only its own channel. A new well or a switch to
 * averaging clears the channels without removing them. Settings are read from the subject on every
 * call and are written back only when the channels are rebuilt, with the y range reset.
 */
#include "CViewIOCFPOverlay.h"

#include <cmath>
#include <cstdio>

#include "CIOCompPlot.h"
#include "CNotifyEvent.h"
#include "CPropAnalyzerControl.h"
#include "CPropUI.h"
#include "CPvSubject.h"
#include "PvGlobal.h"
#include "QtText.h"

CViewIOCFPOverlay::CViewIOCFPOverlay(CPvSubject* subject, CUserInterface& ui, QWidget* parent)
    : CViewIOC(subject, ui, parent)
{
}

CPropUIFPOverlay CViewIOCFPOverlay::GetSettings() const
{
    CPvSubject* subject = GetSubject();
    // A null subject and a missing property both fall back to default settings.
    const auto* settings =
        subject ? dynamic_cast<const CPropUIFPOverlay*>(subject->GetProperty(typeid(CPropUIFPOverlay)))
                : nullptr;
    return settings ? *settings : CPropUIFPOverlay();
}

void CViewIOCFPOverlay::BuildView()
{
    const CPropUIFPOverlay settings = GetSettings();
    const int index = AddPlot(true);
    CIOCompPlot* plot = GetPlot(index);
    // The caption stays empty until the first CEvtNewWell sets the well's label.
    plot->SetCaption(std::string());
    plot->ShowLegend(true);
    ApplyPlotColors(*plot, settings);
    plot->ShowXLabels(true);
    plot->SetXTitle(settings.m_XTitle);
    plot->SetYTitle(settings.m_YTitle);
    plot->ShowYLabels(true);
    SetAxesFromSettings();
    CreateToolbar(true);
    Layout();
    SetMaximised(0);
}

void CViewIOCFPOverlay::SetAxesFromSettings()
{
    const CPropUIFPOverlay settings = GetSettings();
    SetXRangeAll(settings.GetDisplayedXMin(), settings.GetDisplayedXSpan());
    SetYRangeAll(settings.GetDisplayedYMin(), settings.GetDisplayedYSpan());
}

void CViewIOCFPOverlay::RebuildChannels()
{
    CIOCompPlot* plot = GetPlot(0);
    if (!plot)
        return;
    plot->RemoveAllChannels();
    // The y range returns to standard and is stored before the axes are set, so the next
    // GetSettings call sees the reset range.
    CPropUIFPOverlay settings = GetSettings();
    settings.ResetY();
    if (CPvSubject* subject = GetSubject())
        subject->SetProperty(settings);
    SetXRangeAll(settings.GetDisplayedXMin(), settings.GetDisplayedXSpan());
    SetYRangeAll(settings.GetDisplayedYMin(), settings.GetDisplayedYSpan());
    const CPropAnalyzerControl* control = GetAnalyzerControl();
    // Channels follow the order of m_Doses, so a channel's index equals the recording index
    // DrawAverage receives. Colours are taken from the palette by that same index.
    const std::vector<int64_t> doses = control ? control->m_Doses : std::vector<int64_t>();
    for (size_t i = 0; i < doses.size(); ++i) {
        const int channel =
            plot->AddChannel(DoseToString(static_cast<uint64_t>(doses[i])), false, true, false);
        plot->SetChannelColor(channel, ToQColor(CPropUI::GetChannelColor(static_cast<int>(i))));
    }
}

void CViewIOCFPOverlay::OnNotify(const CNotifyEvent& event)
{
    CViewIOC::OnNotify(event);
    CIOCompPlot* plot = GetPlot(0);
    if (!plot)
        return; // not built yet
    if (const auto* taskSwitch = dynamic_cast<const CEvtTaskSwitch*>(&event)) {
        if (taskSwitch->m_Step == StepAverage && taskSwitch->m_State == StateOpen) {
            ClearAll();
            // The averaging window may have changed since the file was opened.
            SetAxesFromSettings();
        } else if (taskSwitch->m_Step == StepOpenFile && taskSwitch->m_State == StateRecording)
            RebuildChannels();
    } else if (const auto* well = dynamic_cast<const CEvtNewWell*>(&event)) {
        ClearAll();
        // Channels are cleared but kept; only a file open rebuilds them.
        plot->SetCaption(well->m_Label);
        Layout();
    } else if (const auto* average = dynamic_cast<const CEvtNewAverage*>(&event)) {
        DrawAverage(*average);
    } else if (dynamic_cast<const CEvtPropAnalyzerChanged*>(&event)) {
        // The controller has set the time range to the averaging window.
        const CPropUIFPOverlay settings = GetSettings();
        SetXRangeAll(settings.GetDisplayedXMin(), settings.GetDisplayedXSpan());
    }
}

void CViewIOCFPOverlay::DrawAverage(const CEvtNewAverage& average)
{
    CIOCompPlot* plot = GetPlot(0);
    const int channel = average.m_Recording;
    // Comparing with GetChannelCount also rejects an average that arrives before RebuildChannels
    // has made any channel.
    if (!plot || channel < 0 || channel >= plot->GetChannelCount())
        return; // a recording the opened file does not have
    const CPropUIFPOverlay settings = GetSettings();
    plot->BeginBatch();
    plot->SuspendRepaint();
    // Only this recording's channel is replaced; the other channels keep their curves.
    plot->ClearChannel(channel);
    AddAveragePoints(*plot, channel, average, settings.m_XScale, settings.m_YScale);
    plot->ResumeRepaint();
    plot->EndBatch();
}

void CViewIOCFPOverlay::ResetAxes()
{
    SetAxesFromSettings();
}

std::string CViewIOCFPOverlay::FormatAscii(int index) const
{
    const CIOCompPlot* plot = GetPlot(index);
    if (!plot)
        return std::string();
    std::string out = FormatExportHeader();
    out += "Well = " + plot->GetCaption() + "\n\n";
    const int channels = plot->GetChannelCount();
    AppendPadded(out, plot->GetXTitle(), 20);
    out += '\t';
    for (int c = 0; c < channels; ++c) {
        out += "FP[\xB5V] ";
        AppendPadded(out, plot->GetChannelName(c), 13);
        out += '\t';
    }
    out += '\n';
    // The rows follow the longest channel; its times stand for all of them.
    int rows = 0;
    int longest = -1;
    for (int c = 0; c < channels; ++c) {
        if (plot->GetPointCount(c) > rows) {
            rows = plot->GetPointCount(c);
            longest = c;
        }
    }
    for (int k = 0; k < rows; ++k) {
        AppendFixed(out, plot->GetX(longest, k));
        out += '\t';
        for (int c = 0; c < channels; ++c) {
            // With channels of 5 and 3 points there are 5 rows, and in rows 3 and 4 the second
            // channel writes NaN padded to width 20.
            if (k < plot->GetPointCount(c))
                AppendFixed(out, plot->GetY(c, k));
            else
                AppendPadded(out, "NaN", 20);
            out += '\t';
        }
        out += '\n';
    }
    return out;
}
