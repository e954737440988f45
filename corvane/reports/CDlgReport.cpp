/*
 * A dialog that edits the controller's report settings. The constructors build widgets at fixed
 * positions in dialog units, then fill them from the CPropReport and CPropDlgIni records.
 * ApplyControls writes the choices back as a changed copy of CPropReport, passed to SetProperty.
 * Create applies the choices and then accepts. Designer applies them first, so the generator it
 * starts sees the current choices. The axis lists hold range texts; on apply, these are parsed
 * back into a range symmetric around zero.
 */
#include "CDlgReport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "CCorvaneControl.h"
#include "CFilenameEdit.h"
#include "CPropDlgIni.h"
#include "CPropReport.h"
#include "CReportGenerator.h"
#include "PvGlobal.h"
#include "QtText.h"

namespace {

// Fetches a record by its type_info and casts it back to T, so GetProperty(typeid(T)) must hand
// back an object of type T.
template <class T> const T& Record(CCorvaneControl& control)
{
    return *static_cast<const T*>(control.GetProperty(typeid(T)));
}

// Removes every '\xB1' byte that Fill's entries begin with. The rest of the entry then goes to
// StringToTime or StringToVoltage.
std::string WithoutPlusMinus(std::string text)
{
    std::erase(text, '\xB1');
    return text;
}

} // namespace

CDlgReport::CDlgReport(CCorvaneControl* owner, CUserInterface& ui, QWidget* parent)
    : QDialog(parent), CPvDialog(owner), m_UI(ui)
{
    Build();
    Fill();
}

CDlgReport::CDlgReport(CCorvaneControl* owner, CUserInterface& ui, int32_t x, int32_t y, QWidget* parent)
    : QDialog(parent), CPvDialog(owner, x, y), m_UI(ui)
{
    Build();
    Fill();
    // The move comes after Build, so the fixed size set there is kept and only the position
    // changes.
    move(m_X, m_Y);
}

// Dialog units of the layout: a quarter of the average character width
// across, an eighth of the font height down.
void CDlgReport::Place(QWidget* widget, int x, int y, int width, int height)
{
    const QFontMetrics metrics(font());
    // Worked example: an average character width of 8 px and a font height of 16 px give dx = dy =
    // 2. Place(w, 163, 7, 50, 14) then gives x 326, y 14, width 100 and height 28.
    const double dx = metrics.averageCharWidth() / 4.0;
    const double dy = metrics.height() / 8.0;
    widget->setGeometry(qRound(x * dx), qRound(y * dy), qRound(width * dx), qRound(height * dy));
}

void CDlgReport::Build()
{
    setWindowTitle(QStringLiteral("Create Report Sheet"));
    auto label = [this](const char* text, int x, int y, int w, int h) {
        auto* l = new QLabel(ToQString(text), this);
        Place(l, x, y, w, h);
        return l;
    };
    auto group = [this](const char* text, int x, int y, int w, int h) {
        auto* g = new QGroupBox(ToQString(text), this);
        Place(g, x, y, w, h);
        // Lowered so the frame stays behind the sibling controls placed inside it.
        g->lower();
    };
    auto button = [this](const char* text, int x, int y, int w, int h) {
        auto* b = new QPushButton(ToQString(text), this);
        Place(b, x, y, w, h);
        return b;
    };
    auto check = [this](const char* text, int x, int y, int w, int h) {
        auto* c = new QCheckBox(ToQString(text), this);
        Place(c, x, y, w + 20, h + 2); // room for the box itself beyond the text's width
        return c;
    };
    label("Report Template", 8, 10, 54 + 40, 8); // the Qt font is wider than the dialog font
    m_Designer = button("Designer", 163, 7, 50, 14);
    m_Path = new CFilenameEdit(this);
    Place(m_Path, 7, 25, 147, 14);
    m_Browse = button("Browse", 163, 25, 50, 14);
    group("Plots", 7, 43, 206, 65);
    m_Append = check("Append Overlay Plots", 15, 57, 85, 10);
    label("Na Plot Time-Axis", 15, 74, 56 + 20, 8);
    m_NaList = new QComboBox(this);
    Place(m_NaList, 117, 70, 59, 14);
    label("QT Plot Voltage-Axis", 15, 89, 66 + 20, 8);
    m_VoltageList = new QComboBox(this);
    Place(m_VoltageList, 117, 88, 59, 14);
    group("Output", 7, 182, 206, 33);
    m_Preview = check("Preview", 15, 196, 41, 10);
    m_Print = check("Print", 86, 196, 31, 10);
    m_Export = check("Export (pdf)", 147, 196, 55, 10);
    m_Create = button("Create", 42, 229, 50, 14);
    m_Create->setDefault(true);
    m_Cancel = button("Cancel", 117, 229, 50, 14);
    const QFontMetrics metrics(font());
    // The dialog size is 220 by 250 dialog units, converted the same way as in Place.
    setFixedSize(qRound(220 * metrics.averageCharWidth() / 4.0), qRound(250 * metrics.height() / 8.0));

    // The append box switches both axis lists on and off. Fill blocks this signal while it sets
    // the box's first value.
    connect(m_Append, &QCheckBox::toggled, this, [this](bool on) {
        m_NaList->setEnabled(on);
        m_VoltageList->setEnabled(on);
    });
    connect(m_Browse, &QPushButton::clicked, this, &CDlgReport::OnBrowse);
    connect(m_Designer, &QPushButton::clicked, this, &CDlgReport::OnDesigner);
    connect(m_Create, &QPushButton::clicked, this, &CDlgReport::OnCreate);
    connect(m_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CDlgReport::Fill()
{
    const CPropReport& report = Record<CPropReport>(*m_Owner);
    const CPropDlgIni& lists = Record<CPropDlgIni>(*m_Owner);
    m_Designer->setVisible(report.GetDesignerSwitch());
    m_Path->SetPath(report.GetReportTemplateFile());
    // Set before the lists are connected to it: at opening the lists stay enabled.
    {
        const QSignalBlocker block(m_Append);
        m_Append->setChecked(report.GetAppendOverlayPlots());
    }
    // The first entry that begins with the window: "\xB1 10 ms" for 10000 \xB5s.
    const std::string na = "\xB1 " + TimeToString(report.GetNaPeakTimeTo());
    int naSelected = -1;
    for (const std::string& entry : lists.GetNaPlotTimeAxisList()) {
        m_NaList->addItem(ToQString(entry));
        // rfind(na, 0) == 0 is a prefix test, so an entry that goes on past the time still
        // matches. The first match wins. With no match the index stays -1, and the list shows no
        // selection.
        if (naSelected < 0 && entry.rfind(na, 0) == 0)
            naSelected = m_NaList->count() - 1;
    }
    m_NaList->setCurrentIndex(naSelected);
    const std::string voltage = "\xB1 " + VoltageToString(report.GetTWaveAmpMax());
    int selected = -1;
    for (const std::string& entry : lists.GetIntervalPlotVoltageAxisList()) {
        m_VoltageList->addItem(ToQString(entry));
        // Unlike the time list, the voltage list needs an exact match with the text built from the
        // stored maximum.
        if (selected < 0 && entry == voltage)
            selected = m_VoltageList->count() - 1;
    }
    m_VoltageList->setCurrentIndex(selected);
    m_Print->setChecked(report.GetEnablePrint());
    m_Preview->setChecked(report.GetEnablePreview());
    m_Export->setChecked(report.GetEnableExportPDF());
}

void CDlgReport::ApplyControls()
{
    // The code works on a copy of the record and writes all choices back with a single SetProperty
    // call.
    CPropReport report = Record<CPropReport>(*m_Owner);
    report.SetReportTemplateFile(m_Path->GetPath());
    report.SetAppendOverlayPlots(m_Append->isChecked());
    // A list without a selection leaves its range as it was.
    if (m_NaList->currentIndex() >= 0) {
        const int64_t t = StringToTime(WithoutPlusMinus(FromQString(m_NaList->currentText())));
        // The time window is made symmetric: an entry parsed to t sets From to -t and To to t. The
        // voltage range below follows the same rule.
        report.SetNaPeakTimeFrom(-t);
        report.SetNaPeakTimeTo(t);
    }
    if (m_VoltageList->currentIndex() >= 0) {
        const double v = StringToVoltage(WithoutPlusMinus(FromQString(m_VoltageList->currentText())));
        report.SetTWaveAmpMin(-v);
        report.SetTWaveAmpMax(v);
    }
    report.SetEnablePrint(m_Print->isChecked());
    report.SetEnableExportPDF(m_Export->isChecked());
    report.SetEnablePreview(m_Preview->isChecked());
    m_Owner->SetProperty(report);
}

void CDlgReport::EnableControls(bool enable)
{
    // Every control except Cancel follows `enable`.
    for (QWidget* widget : std::initializer_list<QWidget*>{m_Create, m_Designer, m_Path, m_Browse, m_Append,
                                                           m_Preview, m_Print, m_Export})
        widget->setEnabled(enable);
    // The lists stay disabled when overlays are not appended, matching the toggled handler.
    const bool lists = enable && m_Append->isChecked();
    m_NaList->setEnabled(lists);
    m_VoltageList->setEnabled(lists);
}

void CDlgReport::OnBrowse()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Select Report Template File"),
                                                      ToQPath(m_Path->GetPath()),
                                                      QStringLiteral("Report File Template (*.fr3)"));
    // A cancelled dialog returns an empty path, which keeps the old template path.
    if (!path.isEmpty())
        m_Path->SetPath(FromQPath(path));
}

void CDlgReport::OnDesigner()
{
    // The choices are applied first, so the generator reads the template path and ranges currently
    // shown in the dialog.
    ApplyControls();
    CReportGenerator generator(*m_Owner, m_UI, ".");
    generator.SetTask(TaskSeries, nullptr);
    generator.RunDesigner(this);
}

void CDlgReport::OnCreate()
{
    // The settings are stored before accept(), so a caller that sees Accepted reads the new
    // values.
    ApplyControls();
    accept();
}
