// The template designer, offscreen: opens the default template, edits it and
// saves a template the component reads back.
#include <unistd.h>

#include <filesystem>
#include <functional>

#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

#include "CCorvaneControl.h"
#include "CFrDesigner.h"
#include "CFrReport.h"
#include "CFrTemplateFile.h"
#include "CReportGenerator.h"
#include "CUnattendedUI.h"
#include "ReportTestSupport.h"

namespace fs = std::filesystem;

namespace {

testing::Environment* const kQt = testing::AddGlobalTestEnvironment(new QtEnvironment);

TEST(ReportDesigner, EditsAndSavesTheDefaultTemplate)
{
    CFrReport report;
    CFrDesigner designer(report, "");
    ASSERT_TRUE(designer.OpenTemplate(CORVANE_DEFAULT_TEMPLATE));
    const auto original = report.GetRoot().Clone();
    // Every object is in the tree.
    int items = 0;
    for (QTreeWidgetItemIterator it(designer.GetTree()); *it; ++it)
        ++items;
    int objects = 0;
    std::function<void(const CFrObject&)> count = [&](const CFrObject& o) {
        ++objects;
        for (const auto& c : o.GetChildren())
            count(*c);
    };
    count(report.GetRoot());
    EXPECT_EQ(items, objects);

    // Add a memo to the header, move it up, edit it; a bad value is refused.
    designer.Select(report.GetRoot().Find("HeaderBand"));
    CFrObject* memo = designer.AddObject(CFrObject::Memo);
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->GetParent()->GetName(), "HeaderBand");
    EXPECT_TRUE(designer.SetProperty("Text", "Batch: [Experiment]"));
    EXPECT_TRUE(designer.SetProperty("Top", "58.5"));
    EXPECT_FALSE(designer.SetProperty("FontSize", "900"));
    EXPECT_FALSE(memo->Has("FontSize"));
    EXPECT_TRUE(designer.SetProperty("Name", "BatchMemo"));
    designer.MoveSelected(-1);
    const int index = memo->GetParent()->IndexOf(memo);
    EXPECT_EQ(index, static_cast<int>(memo->GetParent()->GetChildren().size()) - 2);
    // The property table shows the selection.
    EXPECT_EQ(designer.GetPropertyTable()->item(0, 1)->text(), QStringLiteral("BatchMemo"));

    const fs::path saved =
        fs::temp_directory_path() / ("corvane-designer-" + std::to_string(getpid()) + ".fr3");
    ASSERT_TRUE(designer.SaveTemplate(saved.string()));
    const auto reread = CFrTemplateFile::Load(saved.string());
    EXPECT_TRUE(*reread == report.GetRoot());
    ASSERT_NE(reread->Find("BatchMemo"), nullptr);
    EXPECT_EQ(reread->Find("BatchMemo")->Get("Text"), "Batch: [Experiment]");

    // Deleting the memo gives the original template back.
    designer.Select(report.GetRoot().Find("BatchMemo"));
    designer.DeleteSelected();
    EXPECT_TRUE(report.GetRoot() == *original);
    if (const char* keep = std::getenv("CORVANE_KEEP_DESIGNER")) {
        designer.show();
        designer.grab().save(QString::fromUtf8(keep));
    }
    fs::remove(saved);
}

} // namespace

namespace {

template <class T> const T& Record(CCorvaneControl& control)
{
    return *static_cast<const T*>(control.GetProperty(typeid(T)));
}

// Drives the designer window the generator runs modally: presses its Preview
// button once, closes the preview when it shows its pages and then the
// designer; message boxes are read and closed. A guard closes whatever is
// left open, so that the test can never hang.
class DesignerDriver
{
public:
    DesignerDriver()
    {
        QObject::connect(&m_Poll, &QTimer::timeout, [this] { Poll(); });
        m_Poll.start(100);
        QObject::connect(&m_Guard, &QTimer::timeout, [] {
            ADD_FAILURE() << "a window was still open after 60 s";
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QDialog*>(widget))
                    dialog->reject();
        });
        m_Guard.setSingleShot(true);
        m_Guard.start(60000);
    }

    std::vector<std::string> Messages;
    int PreviewPages = -1;
    QImage PreviewShot;
    QImage DesignerShot;
    std::string DesignerPath;
    std::string SaveTo; // where the designer saves the template before it closes
    bool Saved = false;

private:
    void Poll()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible())
                continue;
            if (auto* box = qobject_cast<QMessageBox*>(widget)) {
                Messages.push_back(box->text().toStdString());
                box->reject();
                return;
            }
            if (auto* preview = qobject_cast<QPrintPreviewDialog*>(widget)) {
                if (++m_PreviewSeen < 5)
                    return;
                if (auto* pages = preview->findChild<QPrintPreviewWidget*>())
                    PreviewPages = pages->pageCount();
                PreviewShot = preview->grab().toImage();
                preview->reject();
                m_PreviewDone = true;
                return;
            }
        }
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* designer = qobject_cast<CFrDesigner*>(widget);
            if (!designer || !designer->isVisible())
                continue;
            if (!m_Pressed) {
                m_Pressed = true;
                DesignerShot = designer->grab().toImage();
                DesignerPath = designer->GetPath();
                for (QPushButton* button : designer->findChildren<QPushButton*>())
                    if (button->text() == QStringLiteral("Preview"))
                        QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
            } else if (m_PreviewDone || !Messages.empty()) {
                m_Poll.stop();
                if (!SaveTo.empty())
                    Saved = designer->SaveTemplate(SaveTo);
                designer->accept();
            }
            return;
        }
    }

    QTimer m_Poll;
    QTimer m_Guard;
    int m_PreviewSeen = 0;
    bool m_Pressed = false;
    bool m_PreviewDone = false;
};

TEST(ReportDesigner, RunsOnTheTemplateOfTheSettingsAndPreviewsTheSampleResults)
{
    CUnattendedUI ui;
    CControlOptions options;
    options.Playback = false;
    CCorvaneControl control(ui, options);
    CPropReport settings = Record<CPropReport>(control);
    settings.SetReportTemplateFile(CORVANE_DEFAULT_TEMPLATE);
    control.SetProperty(settings);

    DesignerDriver driver;
    const fs::path saved =
        fs::temp_directory_path() / ("corvane-designer-run-" + std::to_string(getpid()) + ".fr3");
    driver.SaveTo = saved.string();
    CReportGenerator generator(control, ui, ".");
    generator.SetTask(TaskSeries, nullptr);
    generator.RunDesigner();

    EXPECT_EQ(ui.Messages, std::vector<std::string>());
    EXPECT_EQ(driver.Messages, std::vector<std::string>());
    EXPECT_EQ(driver.DesignerPath, CORVANE_DEFAULT_TEMPLATE);
    EXPECT_FALSE(driver.DesignerShot.isNull());
    // The default template with the designer's sample results: the tables and
    // charts take a few pages.
    EXPECT_GE(driver.PreviewPages, 3);
    ASSERT_FALSE(driver.PreviewShot.isNull());
    if (const char* keep = std::getenv("CORVANE_KEEP_DESIGNER_PREVIEW"))
        driver.PreviewShot.save(QString::fromUtf8(keep));
    // Saved unchanged, the template reads back as it was: the variables the
    // program lent the designer for its preview are not written into it.
    ASSERT_TRUE(driver.Saved);
    const auto original = CFrTemplateFile::Load(CORVANE_DEFAULT_TEMPLATE);
    const auto reread = CFrTemplateFile::Load(saved.string());
    EXPECT_TRUE(*reread == *original);
    EXPECT_EQ(reread->FindVariable("Compound"), nullptr);
    fs::remove(saved);
}

} // namespace
