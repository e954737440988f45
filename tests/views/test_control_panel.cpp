// The control panel on a real controller: the experiment shown after opening a
// plate, the well choosers at their ends and across files of different size,
// the workflow column's looks, hot tracking and click rules, and the report
// dialog's two endings.
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include "CCorvaneControl.h"
#include "CDlgReport.h"
#include "CFilenameEdit.h"
#include "CGuiEventSink.h"
#include "CNotifyEvent.h"
#include "CPropAnalyzerControl.h"
#include "CReportSheets.h"
#include "CSynthFiles.h"
#include "CSynthOptions.h"
#include "CUnattendedUI.h"
#include "CViewControl.h"
#include "CViewState.h"
#include "FrameTestMain.h"

namespace {

QString Tmp()
{
    const QByteArray dir = qgetenv("CORVANE_TEST_TMP");
    return dir.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(dir);
}

// Counts the reports the controller asks for.
struct CountingSheets : CReportSheets
{
    void CreateReport(enTask, const CResults&) override { ++Reports; }
    int Reports = 0;
};

struct Panel
{
    Panel()
        : sink([this](const CNotifyEvent& event) { control.DeliverToObservers(event); }),
          control(ui, Options()), panel(&control, ui)
    {
        control.SetEventSink(&sink);
        control.SetReportSheets(&sheets);
        panel.resize(250, 800);
        panel.InitialUpdate();
    }
    static CControlOptions Options()
    {
        CControlOptions options;
        options.ProgramVersion = "0.1.0.0";
        options.Playback = false;
        return options;
    }
    // A plate of one compound with the given wells (A1, A2 ...).
    std::string Write(const QString& folder, const char* name, const char* compound, int wells)
    {
        CSynthOptions options;
        options.outDir = folder.toStdString();
        options.name = name;
        options.compound = compound;
        options.wells = wells;
        options.doses = "0pM 10nM";
        options.recordingTimeUs = 2'000'000;
        options.seed = 3;
        CSynthFiles files(options);
        files.Write();
        return files.RawDataPath();
    }
    bool Open(const std::string& path)
    {
        const bool opened = control.OpenRawDataFile(path);
        sink.Flush();
        QCoreApplication::processEvents(); // the panel's deferred well choice
        sink.Flush();
        return opened;
    }
    void Switch(int step, int state)
    {
        CEvtTaskSwitch event;
        event.m_Step = step;
        event.m_State = state;
        panel.OnNotify(event);
    }
    int SelectedWell() const { return control.GetRecord<CPropAnalyzerControl>()->m_SelectedWell; }
    int WellAt(int index) const { return control.GetRecord<CPropAnalyzerControl>()->m_Wells.at(index); }

    CUnattendedUI ui;
    CountingSheets sheets;
    CGuiEventSink sink;
    CCorvaneControl control;
    CViewControl panel;
};

QStringList Entries(const QComboBox* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}

// Pixels of the cell's text area that are (nearly) pure white.
int WhitePixels(CViewState* column, int item)
{
    const QImage image = column->grab().toImage();
    const QRect cell = column->GetCellRect(item);
    const QRect text(cell.left() + 70, cell.top() + 8, cell.width() - 72, cell.height() - 10);
    int white = 0;
    for (int y = text.top(); y <= text.bottom(); ++y)
        for (int x = text.left(); x <= text.right(); ++x) {
            const QColor c =
                image.pixelColor(x * image.width() / column->width(), y * image.height() / column->height());
            if (c.red() > 240 && c.green() > 240 && c.blue() > 240)
                ++white;
        }
    return white;
}

} // namespace

class TestControlPanel : public QObject
{
    Q_OBJECT

private slots:
    void showsTheOpenedExperimentAndItsWells()
    {
        QTemporaryDir folder(Tmp() + "/panel-XXXXXX");
        Panel p;
        // Before a file is open.
        QCOMPARE(p.panel.CompoundLabel()->text(), QString("Compound"));
        QCOMPARE(p.panel.PathField()->GetPath(), std::string("FileName"));
        QCOMPARE(p.panel.DateLabel()->text(), QString("Date"));
        QCOMPARE(p.panel.TaskList()->count(), 0);
        QCOMPARE(p.panel.WellList()->count(), 0);
        CViewState* column = p.panel.Workflow();
        for (int item : {1, 2, 3, 5})
            QCOMPARE(column->GetCurrentLook(item), int(CViewState::LookEnabled));
        QCOMPARE(column->GetCurrentItem(), 5);
        // Rows 40 pixels apart, icons 4 pixels below their cell's top.
        QCOMPARE(column->GetCellRect(1), QRect(0, 0, 250, 40));
        QCOMPARE(column->GetCellRect(5), QRect(0, 120, 250, 40));
        QCOMPARE(column->GetIconRect(3), QRect(0, 84, 52, 32));
        QCOMPARE(column->geometry(), QRect(QPoint(0, 300), QPoint(250, 800)));

        const std::string path = p.Write(folder.path(), "first", "Dofetilide \xB5M", 4);
        QVERIFY(p.Open(path));
        QCOMPARE(p.panel.CompoundLabel()->text(), QString::fromUtf8("Dofetilide \xC2\xB5M"));
        QCOMPARE(p.panel.PathField()->GetPath(), path);
        QVERIFY(p.panel.DateLabel()->text().contains(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d")));
        QCOMPARE(Entries(p.panel.TaskList()), QStringList({"Series"}));
        QCOMPARE(p.panel.TaskList()->currentIndex(), 0);
        QCOMPARE(Entries(p.panel.WellList()), QStringList({"A1", "A2", "A3", "A4"}));
        QCOMPARE(p.panel.WellList()->currentIndex(), 0);
        // The analysis steps are ready once the file is open.
        for (int item : {1, 2, 3, 5})
            QCOMPARE(column->GetCurrentLook(item), int(CViewState::LookEnabled));
        QVERIFY(p.ui.Messages.empty());
    }

    void arrowsStopAtTheEndsAndAShorterFileShowsNoWell()
    {
        QTemporaryDir folder(Tmp() + "/panel-XXXXXX");
        Panel p;
        QVERIFY(p.Open(p.Write(folder.path(), "four", "Compound 1", 4)));
        const int first = p.WellAt(0);
        QCOMPARE(p.SelectedWell(), first);

        QTest::mouseClick(p.panel.PreviousWell(), Qt::LeftButton); // at the first well
        QCOMPARE(p.panel.GetWellIndex(), 0);
        QCOMPARE(p.SelectedWell(), first);
        for (int index = 1; index < 4; ++index) {
            QTest::mouseClick(p.panel.NextWell(), Qt::LeftButton);
            QCOMPARE(p.panel.GetWellIndex(), index);
            QCOMPARE(p.panel.WellList()->currentIndex(), index);
            QCOMPARE(p.SelectedWell(), p.WellAt(index));
        }
        QTest::mouseClick(p.panel.NextWell(), Qt::LeftButton); // at the last well
        QCOMPARE(p.panel.GetWellIndex(), 3);
        QCOMPARE(p.SelectedWell(), p.WellAt(3));
        QTest::mouseClick(p.panel.PreviousWell(), Qt::LeftButton);
        QCOMPARE(p.SelectedWell(), p.WellAt(2));

        // A file of two wells: the remembered third place is not in its list.
        QVERIFY(p.Open(p.Write(folder.path(), "two", "Compound 2", 2)));
        QCOMPARE(Entries(p.panel.WellList()), QStringList({"A1", "A2"}));
        QCOMPARE(p.panel.WellList()->currentIndex(), -1);
        QCOMPARE(p.SelectedWell(), p.WellAt(0)); // the controller's first well
        QTest::mouseClick(p.panel.NextWell(), Qt::LeftButton);
        QCOMPARE(p.panel.WellList()->currentIndex(), -1);
        // The user picks a well: the list and the controller agree again.
        p.panel.WellList()->setCurrentIndex(1);
        emit p.panel.WellList()->activated(1);
        QCOMPARE(p.panel.GetWellIndex(), 1);
        QCOMPARE(p.SelectedWell(), p.WellAt(1));

        // Back to the four wells: the second place is shown, and the views
        // follow it rather than the controller's first well.
        QVERIFY(p.Open(p.Write(folder.path(), "four", "Compound 1", 4)));
        QCOMPARE(p.panel.WellList()->currentIndex(), 1);
        QTRY_COMPARE(p.SelectedWell(), p.WellAt(1));
        QVERIFY(p.ui.Messages.empty());
    }

    void workflowLooksFollowTheStepsAndTakeOnlyTheirClicks()
    {
        Panel p;
        p.panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p.panel));
        CViewState* column = p.panel.Workflow();
        QSignalSpy average(&p.panel, &CViewControl::averageRequested);
        QSignalSpy report(&p.panel, &CViewControl::reportRequested);
        // Alone, the panel only signals; the window connects the report dialog.

        // Detect and Analyze take no click, even while they look Enabled, but
        // hovering them still highlights them.
        for (int item : {2, 3}) {
            const QPoint centre = column->GetIconRect(item).center();
            QCOMPARE(column->GetCurrentLook(item), int(CViewState::LookEnabled));
            QTest::mouseMove(column, centre);
            QTRY_COMPARE(column->GetHotItem(), item);
            QCOMPARE(column->GetDrawnLook(item), int(CViewState::LookHighlight));
            QTest::mouseClick(column, Qt::LeftButton, {}, centre);
            QTest::mouseMove(column, QPoint(200, 450)); // off every icon
            QTRY_COMPARE(column->GetHotItem(), CViewState::kNoItem);
            QCOMPARE(column->GetDrawnLook(item), int(CViewState::LookEnabled));
        }
        QCOMPARE(average.count(), 0);
        QCOMPARE(report.count(), 0);
        // The text beside an icon is no target either.
        QTest::mouseClick(column, Qt::LeftButton, {}, QPoint(120, 20));
        QCOMPARE(average.count(), 0);
        QTest::mouseClick(column, Qt::LeftButton, {}, column->GetIconRect(1).center());
        QCOMPARE(average.count(), 1);
        QCOMPARE(p.panel.GetClickPoint(), column->mapToGlobal(column->GetIconRect(1).center()));
        QTest::mouseClick(column, Qt::LeftButton, {}, column->GetIconRect(5).center());
        QCOMPARE(report.count(), 1);

        // Averaging runs: white running text, no click, the choosers locked.
        QTest::mouseMove(column, QPoint(200, 450));
        QCOMPARE(WhitePixels(column, 1), 0);
        p.Switch(StepAverage, StateStart);
        QCOMPARE(column->GetCurrentLook(1), int(CViewState::LookRunning));
        const CViewState::CLook* running = column->GetLook(1, CViewState::LookRunning);
        QCOMPARE(running->Text, std::string("Averaging"));
        QCOMPARE(running->TextColor, QColor(Qt::white));
        QVERIFY2(WhitePixels(column, 1) > 20, "the running text is drawn in white");
        for (QWidget* chooser : std::initializer_list<QWidget*>{p.panel.TaskList(), p.panel.WellList(),
                                                                p.panel.PreviousWell(), p.panel.NextWell()})
            QVERIFY(!chooser->isEnabled());
        QTest::mouseMove(column, column->GetIconRect(1).center());
        QCOMPARE(column->GetHotItem(), CViewState::kNoItem);
        QTest::mouseClick(column, Qt::LeftButton, {}, column->GetIconRect(1).center());
        QCOMPARE(average.count(), 1);

        // The step has finished: the choosers come back, the look stays
        // until the chain sets the steps Enabled again.
        p.Switch(StepAverage, StateRecording);
        QVERIFY(p.panel.WellList()->isEnabled() && p.panel.NextWell()->isEnabled());
        QCOMPARE(column->GetCurrentLook(1), int(CViewState::LookRunning));
        p.Switch(StepAverage, StateEnabled);
        QCOMPARE(column->GetCurrentLook(1), int(CViewState::LookEnabled));

        // Every step's running text, and the steps that have no item.
        const std::tuple<int, int, const char*> steps[] = {
            {StepDetect, 2, "Detecting"}, {StepAnalyze, 3, "Analyzing"}, {StepReport, 5, "Creating Report"}};
        for (const auto& [step, item, text] : steps) {
            p.Switch(step, StateStart);
            QCOMPARE(column->GetLook(item, column->GetDrawnLook(item))->Text, std::string(text));
            QVERIFY(WhitePixels(column, item) > 20);
            p.Switch(step, StateDisabled);
            QCOMPARE(column->GetCurrentLook(item), int(CViewState::LookDisabled));
            QCOMPARE(column->ItemAt(column->GetIconRect(item).center()), CViewState::kNoItem);
        }
        p.Switch(StepPlayback, StateStart);
        p.Switch(7, StateStart);
        p.Switch(StepReport, StateOpen); // no look for "Open"
        for (int item : {1, 2, 3, 5})
            QVERIFY(column->GetCurrentLook(item) != CViewState::LookRunning);
        QVERIFY(p.panel.grab().save(Tmp() + "/control_panel.png"));
    }

    void reportDialogCreatesOnlyWhenConfirmed()
    {
        Panel p;
        p.panel.show();
        // Cancel: no report.
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<CDlgReport*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->reject();
        });
        p.panel.RunReportDialog();
        QCOMPARE(p.sheets.Reports, 0);
        // "Create": one report.
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<CDlgReport*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QTest::mouseClick(dialog->CreateButton(), Qt::LeftButton);
        });
        p.panel.RunReportDialog();
        QCOMPARE(p.sheets.Reports, 1);
        QVERIFY(p.ui.Messages.empty());
    }
};

CORVANE_FRAME_TEST_MAIN(TestControlPanel)
#include "test_control_panel.moc"
