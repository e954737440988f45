#pragma once

#include "CPvProperty.h"

#include <cstdint>
#include <string>

class CIniFile;

// Settings of the report sheets. Times in microseconds, voltages in volts.
// Several fields are only carried and saved ("kept" below).
class CPropReport : public CPvProperty
{
public:
    // Text of the message Load leaves when it drops a template path.
    static const char* const MissingTemplateMessage;

    // Chart ranges of the report defaults, the outputs off, and the
    // template path from "ReportTemplate" in section "Files" of the
    // configuration file. The designer switch and ReportFileName stay.
    void ResetFromConfiguration(const CIniFile& config);
    // The designer switch is on only when "Designer" in section "Report" of
    // the system configuration reads exactly "On".
    void ReadDesignerSwitch(const CIniFile& systemConfig);

    bool GetAppendOverlayPlots() const { return m_AppendOverlayPlots; }
    void SetAppendOverlayPlots(bool on) { m_AppendOverlayPlots = on; }
    bool GetNaPeakTimeAuto() const { return m_NaPeakTimeAuto; } // kept
    void SetNaPeakTimeAuto(bool on) { m_NaPeakTimeAuto = on; }
    int64_t GetNaPeakTimeFrom() const { return m_NaPeakTimeFrom; }
    void SetNaPeakTimeFrom(int64_t us) { m_NaPeakTimeFrom = us; }
    int64_t GetNaPeakTimeTo() const { return m_NaPeakTimeTo; }
    void SetNaPeakTimeTo(int64_t us) { m_NaPeakTimeTo = us; }
    bool GetNaPeakAmpAuto() const { return m_NaPeakAmpAuto; } // kept
    void SetNaPeakAmpAuto(bool on) { m_NaPeakAmpAuto = on; }
    double GetNaPeakAmpMin() const { return m_NaPeakAmpMin; } // kept
    void SetNaPeakAmpMin(double volts) { m_NaPeakAmpMin = volts; }
    double GetNaPeakAmpMax() const { return m_NaPeakAmpMax; } // kept
    void SetNaPeakAmpMax(double volts) { m_NaPeakAmpMax = volts; }
    bool GetTWaveTimeAuto() const { return m_TWaveTimeAuto; } // kept
    void SetTWaveTimeAuto(bool on) { m_TWaveTimeAuto = on; }
    int64_t GetTWaveTimeFrom() const { return m_TWaveTimeFrom; } // kept
    void SetTWaveTimeFrom(int64_t us) { m_TWaveTimeFrom = us; }
    int64_t GetTWaveTimeTo() const { return m_TWaveTimeTo; } // kept
    void SetTWaveTimeTo(int64_t us) { m_TWaveTimeTo = us; }
    bool GetTWaveAmpAuto() const { return m_TWaveAmpAuto; } // kept
    void SetTWaveAmpAuto(bool on) { m_TWaveAmpAuto = on; }
    double GetTWaveAmpMin() const { return m_TWaveAmpMin; }
    void SetTWaveAmpMin(double volts) { m_TWaveAmpMin = volts; }
    double GetTWaveAmpMax() const { return m_TWaveAmpMax; }
    void SetTWaveAmpMax(double volts) { m_TWaveAmpMax = volts; }
    bool GetEnablePrint() const { return m_EnablePrint; }
    void SetEnablePrint(bool on) { m_EnablePrint = on; }
    bool GetEnableExportPDF() const { return m_EnableExportPDF; }
    void SetEnableExportPDF(bool on) { m_EnableExportPDF = on; }
    bool GetEnablePreview() const { return m_EnablePreview; }
    void SetEnablePreview(bool on) { m_EnablePreview = on; }
    bool GetDesignerSwitch() const { return m_DesignerSwitch; }
    void SetDesignerSwitch(bool on) { m_DesignerSwitch = on; }
    const std::string& GetReportTemplateFile() const { return m_ReportTemplateFile; }
    void SetReportTemplateFile(const std::string& path) { m_ReportTemplateFile = path; }
    const std::string& GetReportFileName() const { return m_ReportFileName; } // kept
    void SetReportFileName(const std::string& name) { m_ReportFileName = name; }

    // Writes the element "PropReport" (the designer switch is not saved).
    void Save(CXMLArchive& ar) const override;
    // Reads "PropReport". When no file exists at the loaded template path,
    // the path reverts to its value before the load and GetLoadMessage()
    // holds MissingTemplateMessage for the caller to show; otherwise the
    // message is empty. The library shows nothing itself.
    void Load(CXMLArchive& ar) override;
    const std::string& GetLoadMessage() const { return m_LoadMessage; }

private:
    bool m_AppendOverlayPlots = false;
    bool m_NaPeakTimeAuto = false;
    int64_t m_NaPeakTimeFrom = 0;
    int64_t m_NaPeakTimeTo = 0;
    bool m_NaPeakAmpAuto = true;
    double m_NaPeakAmpMin = 0.0;
    double m_NaPeakAmpMax = 0.0;
    bool m_TWaveTimeAuto = false;
    int64_t m_TWaveTimeFrom = 0;
    int64_t m_TWaveTimeTo = 0;
    bool m_TWaveAmpAuto = true;
    double m_TWaveAmpMin = 0.0;
    double m_TWaveAmpMax = 0.0;
    bool m_EnablePrint = false;
    bool m_EnableExportPDF = true;
    bool m_EnablePreview = false;
    bool m_DesignerSwitch = false;
    std::string m_ReportTemplateFile;
    std::string m_ReportFileName;
    std::string m_LoadMessage;
};
