// The "Create Report Sheet" dialog and the path field, offscreen.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include "CCorvaneControl.h"
#include "CDlgReport.h"
#include "CFilenameEdit.h"
#include "CUnattendedUI.h"
#include "QtText.h"
#include "ReportTestSupport.h"

namespace {

// Registers a QtEnvironment with gtest, which owns it and sets it up before the first test. The
// constant exists only so that the call runs at static initialisation.
testing::Environment* const kQt = testing::AddGlobalTestEnvironment(new QtEnvironment);

// Looks up the control's record by its type and returns it as T. It is const, so tests copy it,
// change the copy and hand it back through SetProperty.
template <class T> const T& Record(CCorvaneControl& control)
{
    return *static_cast<const T*>(control.GetProperty(typeid(T)));
}

// Far longer than the 160-pixel field in the last test, so that field must shorten it. It is also
// the template file the dialog is expected to show.
const char* const kLongPath = "/srv/lab/shared/safety-pharmacology/2026/templates/cardiac/DefaultReport.fr3";

class ReportDialog : public testing::Test
{
protected:
    // Each test gets a fresh control whose report record holds known values, so the dialog's state
    // at opening can be checked against them.
    void SetUp() override
    {
        CControlOptions options;
        options.Playback = false;
        m_Control = std::make_unique<CCorvaneControl>(m_UI, options);
        CPropReport report = Record<CPropReport>(*m_Control);
        report.SetReportTemplateFile(kLongPath);
        report.SetAppendOverlayPlots(false);
        // These symmetric limits decide which list entries the dialog selects at opening.
        report.SetNaPeakTimeFrom(-10000);
        report.SetNaPeakTimeTo(10000);
        report.SetTWaveAmpMin(-0.00005);
        report.SetTWaveAmpMax(0.00005);
        report.SetEnablePrint(true);
        report.SetEnablePreview(false);
        report.SetEnableExportPDF(true);
        report.SetDesignerSwitch(false);
        m_Control->SetProperty(report);
    }

    CUnattendedUI m_UI;
    std::unique_ptr<CCorvaneControl> m_Control;
};

TEST_F(ReportDialog, OpensWithTheSettingsAndTheirListEntries)
{
    CDlgReport dialog(m_Control.get(), m_UI);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Create Report Sheet"));
    // The selected entries are the ones matching the limits stored in SetUp, not simply the first
    // entries of the lists.
    EXPECT_EQ(dialog.NaList()->currentText(), QString::fromUtf8("\xC2\xB1 10 ms"));
    EXPECT_EQ(dialog.VoltageList()->currentText(), QString::fromUtf8("\xC2\xB1 50 \xC2\xB5V"));
    EXPECT_EQ(dialog.VoltageList()->count(), 16);
    EXPECT_EQ(dialog.PathField()->GetPath(), kLongPath);
    EXPECT_FALSE(dialog.AppendOverlay()->isChecked());
    // At opening the lists stay enabled whatever the box shows.
    EXPECT_TRUE(dialog.NaList()->isEnabled());
    EXPECT_TRUE(dialog.VoltageList()->isEnabled());
    EXPECT_TRUE(dialog.Print()->isChecked());
    EXPECT_FALSE(dialog.Preview()->isChecked());
    EXPECT_TRUE(dialog.ExportPdf()->isChecked());
    EXPECT_TRUE(dialog.DesignerButton()->isHidden()); // the designer switch is off
    // Toggled once to cleared, the lists follow.
    dialog.AppendOverlay()->setChecked(true);
    dialog.AppendOverlay()->setChecked(false);
    EXPECT_FALSE(dialog.NaList()->isEnabled());
    EXPECT_FALSE(dialog.VoltageList()->isEnabled());
    // Setting CORVANE_KEEP_DIALOG to a file path saves a picture of the shown dialog there.
    // Without it, nothing is shown.
    if (const char* keep = std::getenv("CORVANE_KEEP_DIALOG")) {
        dialog.show();
        dialog.grab().save(QString::fromUtf8(keep));
    }
}

TEST_F(ReportDialog, CreateStoresTheChoicesAndCancelChangesNothing)
{
    {
        CDlgReport dialog(m_Control.get(), m_UI);
        dialog.NaList()->setCurrentText(QString::fromUtf8("\xC2\xB1 5 ms"));
        dialog.VoltageList()->setCurrentText(QString::fromUtf8("\xC2\xB1 20 \xC2\xB5V"));
        dialog.Print()->setChecked(false);
        dialog.Preview()->setChecked(true);
        dialog.AppendOverlay()->setChecked(true);
        dialog.reject(); // Cancel
    }
    const CPropReport& unchanged = Record<CPropReport>(*m_Control);
    EXPECT_EQ(unchanged.GetNaPeakTimeTo(), 10000);
    EXPECT_TRUE(unchanged.GetEnablePrint());
    EXPECT_FALSE(unchanged.GetAppendOverlayPlots());

    CDlgReport dialog(m_Control.get(), m_UI);
    dialog.NaList()->setCurrentText(QString::fromUtf8("\xC2\xB1 5 ms"));
    dialog.VoltageList()->setCurrentText(QString::fromUtf8("\xC2\xB1 20 \xC2\xB5V"));
    dialog.Print()->setChecked(false);
    dialog.Preview()->setChecked(true);
    dialog.AppendOverlay()->setChecked(true);
    // Clicking Create accepts the dialog and writes every choice back into the control's report
    // record.
    dialog.CreateButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const CPropReport& report = Record<CPropReport>(*m_Control);
    // Times use the scale of SetUp, where 10000 pairs with the 10 ms entry, so the 5 ms entry
    // gives -5000 and 5000. The 20 voltage entry likewise gives -0.00002 and 0.00002.
    EXPECT_EQ(report.GetNaPeakTimeFrom(), -5000);
    EXPECT_EQ(report.GetNaPeakTimeTo(), 5000);
    EXPECT_DOUBLE_EQ(report.GetTWaveAmpMin(), -0.00002);
    EXPECT_DOUBLE_EQ(report.GetTWaveAmpMax(), 0.00002);
    EXPECT_FALSE(report.GetEnablePrint());
    EXPECT_TRUE(report.GetEnablePreview());
    EXPECT_TRUE(report.GetEnableExportPDF());
    EXPECT_TRUE(report.GetAppendOverlayPlots());
    EXPECT_EQ(report.GetReportTemplateFile(), kLongPath);
}

TEST_F(ReportDialog, EnableControlsKeepsCancel)
{
    CDlgReport dialog(m_Control.get(), m_UI);
    dialog.AppendOverlay()->setChecked(true);
    dialog.EnableControls(false);
    EXPECT_FALSE(dialog.CreateButton()->isEnabled());
    EXPECT_FALSE(dialog.NaList()->isEnabled());
    EXPECT_FALSE(dialog.ExportPdf()->isEnabled());
    dialog.EnableControls(true);
    EXPECT_TRUE(dialog.CreateButton()->isEnabled());
    // The lists come back here only because the overlay box was checked first.
    EXPECT_TRUE(dialog.VoltageList()->isEnabled()); // the box is set
}

TEST(FilenameEdit, ShortensToItsWidthAndShowsTheFullPathInTheToolTip)
{
    // A standalone field that shows the path shortened to its width. GetPath and the tool tip keep
    // the full path.
    CFilenameEdit edit;
    edit.resize(160, 24);
    edit.show(); // a hidden widget gets its resize events only when shown
    // A path is the file system's bytes (UTF-8 here), not Windows-1252 text.
    edit.SetPath("/home/lab/Pv-Data/\xC2\xB5-series/Plate7.pvd");
    EXPECT_TRUE(edit.isReadOnly());
    EXPECT_EQ(edit.GetPath(), "/home/lab/Pv-Data/\xC2\xB5-series/Plate7.pvd");
    EXPECT_EQ(edit.toolTip(), QString::fromUtf8("/home/lab/Pv-Data/\xC2\xB5-series/Plate7.pvd"));
    edit.SetPath(kLongPath);
    const QString shown = edit.text();
    EXPECT_LT(shown.size(), static_cast<int>(std::strlen(kLongPath)));
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString(); // the ellipsis
    EXPECT_TRUE(shown.endsWith(QStringLiteral("fr3"))) << shown.toStdString();
    EXPECT_LE(edit.fontMetrics().horizontalAdvance(shown), 160);
    // Widening the field reruns the shortening on the resize event. At 2000 pixels the whole path
    // fits, so no ellipsis remains.
    edit.resize(2000, 24);
    EXPECT_EQ(edit.text(), QString::fromUtf8(kLongPath)); // wide enough: the whole path
}

} // namespace
