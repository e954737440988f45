/*
 * Holds the report sheet settings and moves them between the configuration files, the XML document
 * and the caller. ResetFromConfiguration sets the chart defaults and takes the template path from
 * the configuration. ReadDesignerSwitch reads the separate system configuration, and Save and Load
 * never touch that switch or the load message. After reading, Load checks the template path: when
 * no regular file exists there, it restores the path held before the load and leaves
 * MissingTemplateMessage for the caller.
 */
#include "CPropReport.h"

#include "CIniFile.h"
#include "XMLPersist.h"

#include <filesystem>
#include <system_error>

namespace {

const char* const kElement = "PropReport";

// The error_code overload keeps is_regular_file from throwing, so a path that cannot be queried
// counts as missing. An empty path is rejected before any filesystem query.
bool TemplateExists(const std::string& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

} // namespace

const char* const CPropReport::MissingTemplateMessage =
    "Discard Report template file name, because it does not exist.";

void CPropReport::ResetFromConfiguration(const CIniFile& config)
{
    m_AppendOverlayPlots = false;
    m_NaPeakTimeAuto = false;
    // The window runs from -10000 us to 10000 us, that is -10 ms to 10 ms.
    m_NaPeakTimeFrom = -10000;
    m_NaPeakTimeTo = 10000;
    m_NaPeakAmpAuto = true;
    m_NaPeakAmpMin = 0.0;
    m_NaPeakAmpMax = 0.0;
    m_TWaveTimeAuto = false;
    m_TWaveTimeFrom = 0;
    m_TWaveTimeTo = 0;
    m_TWaveAmpAuto = false;
    // The limits are -0.00005 V and 0.00005 V.
    m_TWaveAmpMin = -0.00005;
    m_TWaveAmpMax = 0.00005;
    m_EnablePrint = false;
    m_EnableExportPDF = false;
    m_EnablePreview = false;
    // The path is taken without checking that the file exists; only Load makes that check.
    m_ReportTemplateFile = config.GetValue("Files", "ReportTemplate", "");
}

void CPropReport::ReadDesignerSwitch(const CIniFile& systemConfig)
{
    // The switch is never saved, so only this call or SetDesignerSwitch sets it.
    m_DesignerSwitch = systemConfig.GetValue("Report", "Designer", "Off") == "On";
}

void CPropReport::Save(CXMLArchive& ar) const
{
    ar.BeginElement(kElement);
    XMLSaveValue(ar, "ReportTemplateFile", m_ReportTemplateFile);
    XMLSaveValue(ar, "ReportFileName", m_ReportFileName);
    XMLSaveValue(ar, "AppendOverlayPlots", m_AppendOverlayPlots);
    XMLSaveValue(ar, "NaPeakTimeAuto", m_NaPeakTimeAuto);
    XMLSaveValue(ar, "NaPeakTimeFrom", m_NaPeakTimeFrom);
    XMLSaveValue(ar, "NaPeakTimeTo", m_NaPeakTimeTo);
    XMLSaveValue(ar, "NaPeakAmpAuto", m_NaPeakAmpAuto);
    XMLSaveValue(ar, "NaPeakAmpMin", m_NaPeakAmpMin);
    XMLSaveValue(ar, "NaPeakAmpMax", m_NaPeakAmpMax);
    XMLSaveValue(ar, "TWaveTimeAuto", m_TWaveTimeAuto);
    XMLSaveValue(ar, "TWaveTimeFrom", m_TWaveTimeFrom);
    XMLSaveValue(ar, "TWaveTimeTo", m_TWaveTimeTo);
    XMLSaveValue(ar, "TWaveAmpAuto", m_TWaveAmpAuto);
    XMLSaveValue(ar, "TWaveAmpMin", m_TWaveAmpMin);
    XMLSaveValue(ar, "TWaveAmpMax", m_TWaveAmpMax);
    XMLSaveValue(ar, "EnablePrint", m_EnablePrint);
    XMLSaveValue(ar, "EnableExportPDF", m_EnableExportPDF);
    XMLSaveValue(ar, "EnablePreview", m_EnablePreview);
    ar.EndElement();
}

void CPropReport::Load(CXMLArchive& ar)
{
    // The path is kept before the loop so that a missing file can restore it. The message is
    // cleared first so that a load passing the check leaves it empty.
    const std::string previousTemplate = m_ReportTemplateFile;
    m_LoadMessage.clear();
    XMLLoadElement(ar, kElement, [&](const std::string& name) {
        if (name == "ReportTemplateFile") {
            ar.ReadValue(m_ReportTemplateFile);
        } else if (name == "ReportFileName") {
            ar.ReadValue(m_ReportFileName);
        } else if (name == "AppendOverlayPlots") {
            ar.ReadValue(m_AppendOverlayPlots);
        } else if (name == "NaPeakTimeAuto") {
            ar.ReadValue(m_NaPeakTimeAuto);
        } else if (name == "NaPeakTimeFrom") {
            ar.ReadValue(m_NaPeakTimeFrom);
        } else if (name == "NaPeakTimeTo") {
            ar.ReadValue(m_NaPeakTimeTo);
        } else if (name == "NaPeakAmpAuto") {
            ar.ReadValue(m_NaPeakAmpAuto);
        } else if (name == "NaPeakAmpMin") {
            ar.ReadValue(m_NaPeakAmpMin);
        } else if (name == "NaPeakAmpMax") {
            ar.ReadValue(m_NaPeakAmpMax);
        } else if (name == "TWaveTimeAuto") {
            ar.ReadValue(m_TWaveTimeAuto);
        } else if (name == "TWaveTimeFrom") {
            ar.ReadValue(m_TWaveTimeFrom);
        } else if (name == "TWaveTimeTo") {
            ar.ReadValue(m_TWaveTimeTo);
        } else if (name == "TWaveAmpAuto") {
            ar.ReadValue(m_TWaveAmpAuto);
        } else if (name == "TWaveAmpMin") {
            ar.ReadValue(m_TWaveAmpMin);
        } else if (name == "TWaveAmpMax") {
            ar.ReadValue(m_TWaveAmpMax);
        } else if (name == "EnablePrint") {
            ar.ReadValue(m_EnablePrint);
        } else if (name == "EnableExportPDF") {
            ar.ReadValue(m_EnableExportPDF);
        } else if (name == "EnablePreview") {
            ar.ReadValue(m_EnablePreview);
        }
    });
    // The check also runs when the element has no ReportTemplateFile child. In that case a path
    // that was already missing before the load stays unchanged, yet the message is still set.
    if (!TemplateExists(m_ReportTemplateFile)) {
        m_ReportTemplateFile = previousTemplate;
        m_LoadMessage = MissingTemplateMessage;
    }
}
