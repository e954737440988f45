// The template designer, offscreen: opens the default template, edits it and
// saves a template the component reads back.
#include <unistd.h>

#include <filesystem>
#include <functional>

#include <QTableWidget>
#include <QTreeWidget>

#include "CFrDesigner.h"
#include "CFrReport.h"
#include "CFrTemplateFile.h"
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
