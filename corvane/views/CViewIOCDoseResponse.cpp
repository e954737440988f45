/*
 * Shows one dose-response curve for the response type given to SetResponseType, which builds the
 * single plot once; later calls do nothing. OnNotify then replaces the curve from each
 * CEvtResponseDose of a matching type, skips dose 0, and widens the y window to fit every error
 * bar; a task switch to averaging clears the curve. GetSettings is read again on each call and
 * supplies the titles and standard axis windows used by SetResponseType, OnNotify and ResetAxes.
 * FormatAscii writes the drawn points back out as a tab-separated table.
 */
#include "CViewIOCDoseResponse.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "CIOCompPlot.h"
#include "CNotifyEvent.h"
#include "CPropAnalyzerControl.h"
#include "CPropUI.h"
#include "CPvSubject.h"
#include "PvGlobal.h"
#include "QtText.h"

CViewIOCDoseResponse::CViewIOCDoseResponse(CPvSubject* subject, CUserInterface& ui, QWidget* parent)
    : CViewIOC(subject, ui, parent)
{
}

CPropUI CViewIOCDoseResponse::GetSettings() const
{
    // The controller's CPropUIResults is asked first. If the subject, the property or the entry
    // for m_ResponseType is missing, the entry of a default-constructed CPropUIResults is used,
    // and failing that a default CPropUI.
    if (CPvSubject* subject = GetSubject()) {
        const auto* results =
            dynamic_cast<const CPropUIResults*>(subject->GetProperty(typeid(CPropUIResults)));
        if (results) {
            if (const CPropUI* ui = results->FindUI(m_ResponseType))
                return *ui;
        }
    }
    const CPropUIResults defaults;
    const CPropUI* ui = defaults.FindUI(m_ResponseType);
    return ui ? *ui : CPropUI();
}

void CViewIOCDoseResponse::SetResponseType(int responseType)
{
    // A second call, even with another type, leaves both the plot and m_ResponseType as they are.
    // m_ResponseType is assigned before GetSettings is read because that lookup depends on it.
    if (GetPlotCount() > 0)
        return; // the plot is built once and never rebuilt
    m_ResponseType = responseType;
    const CPropUI settings = GetSettings();

    const int index = AddPlot(true);
    CIOCompPlot* plot = GetPlot(index);
    const int channel = plot->AddChannel("norm Mean", true, true, true);
    SetMainChannel(index, channel);
    const QColor color = ToQColor(CPropUI::GetChannelColor(0));
    plot->SetChannelColor(channel, color); // the error bars too

    ApplyPlotColors(*plot, settings);
    plot->CreateStatusIcons(false);
    plot->ShowXLabels(true);
    plot->SetLogDoseAxis(true);
    plot->ShowYLabels(true);
    plot->SetXTitle(settings.m_XTitle);
    plot->SetYTitle(settings.m_YTitle);
    plot->SetXRange(settings.GetDisplayedXMin(), settings.GetDisplayedXSpan());
    plot->SetYRange(settings.GetDisplayedYMin(), settings.GetDisplayedYSpan());

    Layout();
    CreateToolbar(true);
    SetMaximised(0);
    Layout();
}

void CViewIOCDoseResponse::OnNotify(const CNotifyEvent& event)
{
    CViewIOC::OnNotify(event);
    CIOCompPlot* plot = GetPlot(0);
    if (!plot)
        return;
    if (const auto* taskSwitch = dynamic_cast<const CEvtTaskSwitch*>(&event)) {
        // An analysis was asked for: the curve shown no longer belongs to it.
        if (taskSwitch->m_Step == StepAverage && taskSwitch->m_State == StateOpen) {
            plot->Clear();
            plot->SetInfoText(std::string());
        }
        return;
    }
    const auto* response = dynamic_cast<const CEvtResponseDose*>(&event);
    // Events of another response type leave this curve as it is, and so do events that are neither
    // a task switch nor a dose response.
    if (!response || response->m_ResponseType != m_ResponseType)
        return;
    const CPropUI settings = GetSettings();
    const double scale = settings.m_XScale;
    const int channel = GetMainChannel(0);
    // The lists are index-aligned; a short list ends the curve rather than
    // reading past it.
    const size_t count =
        std::min({response->m_Doses.size(), response->m_Means.size(), response->m_SDs.size()});
    // low and high start at opposite infinities, so the first finite point sets both. If no point
    // is finite, they stay there, neither comparison below fires, and the standard window is kept.
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    plot->BeginBatch();
    plot->Clear();
    for (size_t i = 0; i < count; ++i) {
        if (response->m_Doses[i] == 0)
            continue; // the control: 100 % by definition, and no place on a log axis
        // The integer dose is multiplied by m_XScale to reach the axis unit. The x range set in
        // SetResponseType is not changed here.
        const double x = static_cast<double>(response->m_Doses[i]) * scale;
        plot->AddPointWithError(channel, x, response->m_Means[i], response->m_SDs[i]);
        if (std::isfinite(response->m_Means[i]) && std::isfinite(response->m_SDs[i])) {
            low = std::min(low, response->m_Means[i] - std::abs(response->m_SDs[i]));
            high = std::max(high, response->m_Means[i] + std::abs(response->m_SDs[i]));
        }
    }
    // The standard window, widened in steps of 10 % to every point and its
    // error bar: a strong effect must not fall silently off the plot.
    const double bottom = settings.GetDisplayedYMin();
    const double top = bottom + settings.GetDisplayedYSpan();
    // Take a standard window of 0 with span 120 (top 120). A lowest bar end of -23 gives
    // floor(-2.3) * 10 = -30, and a highest of 134 gives ceil(13.4) * 10 = 140, so the range
    // becomes -30 with span 170. Ends that lie inside the window keep its own bounds.
    const double from = low < bottom ? std::floor(low / 10.0) * 10.0 : bottom;
    const double to = high > top ? std::ceil(high / 10.0) * 10.0 : top;
    plot->SetYRange(from, to - from);
    plot->EndBatch();
}

void CViewIOCDoseResponse::ResetAxes()
{
    CIOCompPlot* plot = GetPlot(0);
    if (!plot)
        return;
    const CPropUI settings = GetSettings();
    plot->SetXRange(settings.GetDisplayedXMin(), settings.GetDisplayedXSpan());
    plot->SetYRange(settings.GetDisplayedYMin(), settings.GetDisplayedYSpan());
}

std::string CViewIOCDoseResponse::FormatAscii(int index) const
{
    const CIOCompPlot* plot = GetPlot(index);
    if (!plot)
        return std::string();
    // The column names come from the plot's current axis titles, followed by a fixed deviation
    // column.
    std::string out = FormatExportHeader();
    AppendPadded(out, plot->GetXTitle());
    out += '\t';
    AppendPadded(out, plot->GetYTitle());
    out += '\t';
    AppendPadded(out, "StdDev");
    out += '\n';
    const int channel = GetMainChannel(index);
    const int partner = plot->GetPartner(channel);
    const int points = plot->GetPointCount(channel);
    for (int i = 0; i < points; ++i) {
        const double y = plot->GetY(channel, i);
        // The dose gets twelve decimals so that very small doses do not print as zero. Mean and
        // deviation get three.
        AppendFixed(out, plot->GetX(channel, i), 12);
        out += '\t';
        AppendFixed(out, y, 3);
        out += "\t\xB1";
        // The deviation is the upper error bound held by the partner channel minus the mean. It is
        // read at the same index i as the main channel's point.
        AppendFixed(out, plot->GetErrorUpper(partner, i) - y, 3);
        out += '\n';
    }
    return out;
}
