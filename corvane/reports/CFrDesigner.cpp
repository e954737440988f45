/*
 * A modal editor over the object tree of a CFrReport. Rebuild mirrors the tree into a QTreeWidget
 * whose items store raw pointers to their CFrObjects. The current item fills a two-column property
 * table. Edits in that table go through SetProperty, which validates each change and undoes a
 * failing one. Variables the report holds when the designer is built are lent to each opened
 * template that lacks them, and they are left out of the copy that SaveTemplate writes. Every
 * change to the structure ends in Rebuild, so the items' pointers always match the current tree.
 */
#include "CFrDesigner.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "CExcReport.h"
#include "CFrReport.h"
#include "CFrTemplateFile.h"
#include "QtText.h"

namespace {

// The role under which each tree item stores its CFrObject pointer as void*, in column 0.
constexpr int kObjectRole = Qt::UserRole + 1;

CFrObject* ObjectOf(QTreeWidgetItem* item)
{
    // A null item, such as when the tree has no current item, gives a null object.
    return item ? static_cast<CFrObject*>(item->data(0, kObjectRole).value<void*>()) : nullptr;
}

} // namespace

CFrDesigner::CFrDesigner(CFrReport& report, const std::string& path, QWidget* parent)
    : QDialog(parent), m_Report(report), m_Path(path)
{
    setWindowTitle(QStringLiteral("Report Designer"));
    resize(900, 600);
    m_Tree = new QTreeWidget(this);
    m_Tree->setHeaderLabels({QStringLiteral("Object"), QStringLiteral("Kind")});
    m_Properties = new QTableWidget(0, 2, this);
    m_Properties->setHorizontalHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
    m_Properties->horizontalHeader()->setStretchLastSection(true);
    m_Properties->verticalHeader()->setVisible(false);
    auto* splitter = new QSplitter(this);
    splitter->addWidget(m_Tree);
    splitter->addWidget(m_Properties);
    splitter->setSizes({350, 550});

    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* text, auto slot) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    };
    button("Open...", [this] { OnOpen(); });
    button("Save", [this] { OnSave(); });
    button("Save As...", [this] { OnSaveAs(); });
    button("Add...", [this] { OnAdd(); });
    button("Delete", [this] { DeleteSelected(); });
    button("Up", [this] { MoveSelected(-1); });
    button("Down", [this] { MoveSelected(1); });
    button("Preview", [this] { OnPreview(); });
    buttons->addStretch();
    button("Close", [this] { accept(); });

    m_Status = new QLabel(this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(splitter, 1);
    layout->addWidget(m_Status);

    // Only direct children of the root whose kind is Variable are kept, as clones taken before any
    // template is opened.
    for (const auto& child : m_Report.GetRoot().GetChildren())
        if (child->GetKind() == CFrObject::Variable)
            m_ProgramVariables.push_back(child->Clone());

    connect(m_Tree, &QTreeWidget::currentItemChanged, this, [this] { ShowProperties(); });
    connect(m_Properties, &QTableWidget::cellChanged, this, &CFrDesigner::OnPropertyEdited);
    // A null selection makes Rebuild select the root.
    Rebuild(nullptr);
}

int CFrDesigner::Exec()
{
    // With an empty path nothing is loaded, and the designer starts on the report as it stands.
    if (!m_Path.empty())
        OpenTemplate(m_Path);
    return exec();
}

void CFrDesigner::Warn(const std::string& text)
{
    m_Status->setText(ToQString(text));
    // Before the window is visible, only the status line gets the text. A template that fails to
    // open in Exec therefore shows no message box before the window appears.
    if (isVisible())
        QMessageBox::warning(this, windowTitle(), ToQString(text));
}

bool CFrDesigner::OpenTemplate(const std::string& path)
{
    try {
        m_Report.LoadFromFile(path);
        // The lent list starts over for each template. A program variable is added only when the
        // loaded template has no variable of that name, so the template's own variables win.
        m_Lent.clear();
        for (const auto& variable : m_ProgramVariables)
            if (!m_Report.GetVariable(variable->GetName())) {
                m_Report.AddVariable(variable->Get("Category"), variable->GetName(), variable->Get("Value"));
                m_Lent.push_back(variable->GetName());
            }
        m_Path = path;
        Rebuild(nullptr);
        m_Status->setText(ToQPath(path));
        return true;
    } catch (const CExcReport& e) {
        // On failure m_Path keeps its old value and the tree is not rebuilt.
        Warn(e.GetDescription());
        return false;
    }
}

bool CFrDesigner::SaveTemplate(const std::string& path)
{
    try {
        // Validate throws CExcReport for a faulty tree, and then nothing is written and m_Path
        // stays.
        m_Report.GetRoot().Validate();
        // Without the program's variables the template did not bring.
        const auto saved = m_Report.GetRoot().Clone();
        // The lent variables are taken only out of the clone, so the live report keeps them for
        // previews.
        for (const std::string& name : m_Lent)
            if (const CFrObject* variable = saved->FindVariable(name))
                saved->TakeChild(variable);
        CFrTemplateFile::Save(*saved, path);
        m_Path = path;
        m_Status->setText(QStringLiteral("Saved ") + ToQPath(path));
        return true;
    } catch (const CExcReport& e) {
        Warn(e.GetDescription());
        return false;
    }
}

void CFrDesigner::Rebuild(CFrObject* select)
{
    // Clearing drops every item. The selection is then found again by object pointer: a null
    // `select` picks the root, and a pointer that is no longer in the tree leaves nothing
    // selected.
    m_Tree->clear();
    AddItems(nullptr, m_Report.GetRoot());
    m_Tree->expandAll();
    m_Tree->resizeColumnToContents(0);
    Select(select ? select : &m_Report.GetRoot());
}

void CFrDesigner::AddItems(QTreeWidgetItem* parent, CFrObject& object)
{
    // The tree is built depth first, each parent before its children, so the tree's order equals
    // the template's order.
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_Tree);
    item->setText(0, ToQString(object.GetName()));
    item->setText(1, ToQString(CFrObject::KindToString(object.GetKind())));
    item->setData(0, kObjectRole, QVariant::fromValue(static_cast<void*>(&object)));
    for (const auto& child : object.GetChildren())
        AddItems(item, *child);
}

void CFrDesigner::Select(CFrObject* object)
{
    // A linear walk that compares the stored pointers. ShowProperties runs even when nothing
    // matched, and with no current item it leaves the table empty.
    QTreeWidgetItemIterator it(m_Tree);
    for (; *it; ++it)
        if (ObjectOf(*it) == object) {
            m_Tree->setCurrentItem(*it);
            break;
        }
    ShowProperties();
}

CFrObject* CFrDesigner::GetSelected() const
{
    return ObjectOf(m_Tree->currentItem());
}

void CFrDesigner::ShowProperties()
{
    // m_Filling makes OnPropertyEdited ignore the cellChanged signals that setItem raises here.
    m_Filling = true;
    m_Properties->setRowCount(0);
    if (CFrObject* object = GetSelected()) {
        const auto& names = CFrObject::PropertyNames(object->GetKind());
        m_Properties->setRowCount(static_cast<int>(names.size()));
        for (size_t i = 0; i < names.size(); ++i) {
            auto* key = new QTableWidgetItem(ToQString(names[i]));
            key->setFlags(key->flags() & ~Qt::ItemIsEditable);
            m_Properties->setItem(static_cast<int>(i), 0, key);
            // Row 0 shows GetName() in place of Get(names[0]).
            const std::string value = i == 0 ? object->GetName() : object->Get(names[i]);
            m_Properties->setItem(static_cast<int>(i), 1, new QTableWidgetItem(ToQString(value)));
        }
    }
    m_Filling = false;
}

bool CFrDesigner::SetProperty(const std::string& key, const std::string& value)
{
    CFrObject* object = GetSelected();
    if (!object)
        return false;
    if (key == "Name") {
        const bool variable = object->GetKind() == CFrObject::Variable;
        // Variable names must be unique among variables, and other names among the objects under
        // the root. Re-entering the current name counts as free, so renaming Memo1 to Memo1
        // succeeds.
        const bool taken =
            variable ? m_Report.GetVariable(value) != nullptr : m_Report.GetRoot().Find(value) != nullptr;
        if (value.empty() || (value != object->GetName() && taken)) {
            Warn("The name \"" + value + "\" is empty or used already");
            ShowProperties();
            return false;
        }
        object->SetName(value);
        // Only the item's text changes; there is no Rebuild, so the selection and the table stay
        // as they are.
        if (QTreeWidgetItem* item = m_Tree->currentItem())
            item->setText(0, ToQString(value));
        return true;
    }
    // The old value, and whether there was one, are kept so that a failing Validate restores the
    // exact earlier state, absence included.
    const bool had = object->Has(key);
    const std::string before = object->Get(key);
    // An empty cell removes the property instead of storing an empty string.
    if (value.empty())
        object->Remove(key);
    else
        object->Set(key, value);
    try {
        object->Validate();
        return true;
    } catch (const CExcReport& e) {
        // Keep the template readable: the faulty value is not taken.
        if (had)
            object->Set(key, before);
        else
            object->Remove(key);
        Warn(e.GetDescription());
        ShowProperties();
        return false;
    }
}

void CFrDesigner::OnPropertyEdited(int row, int column)
{
    // Column 0 is read-only, and cells set during ShowProperties are ignored.
    if (m_Filling || column != 1)
        return;
    const std::string key = FromQString(m_Properties->item(row, 0)->text());
    const std::string value = FromQString(m_Properties->item(row, 1)->text());
    SetProperty(key, value);
}

std::string CFrDesigner::NewName(int kind) const
{
    // A name is the kind's text plus the lowest free number from 1, checked against both the
    // objects and the variables. With Memo1 and Memo2 taken, the next name is Memo3.
    const std::string base = CFrObject::KindToString(static_cast<CFrObject::enKind>(kind));
    for (int n = 1;; ++n) {
        const std::string name = base + std::to_string(n);
        if (!m_Report.GetRoot().Find(name) && !m_Report.GetVariable(name))
            return name;
    }
}

CFrObject* CFrDesigner::AddObject(int kind)
{
    CFrObject* parent = GetSelected();
    const auto k = static_cast<CFrObject::enKind>(kind);
    // Added beside the selection when the selection cannot hold it.
    while (parent && !CFrObject::CanHold(parent->GetKind(), k))
        parent = parent->GetParent();
    if (!parent) {
        Warn("No selected object can hold a " + CFrObject::KindToString(k));
        return nullptr;
    }
    CFrObject* object = nullptr;
    // A variable is added through AddVariable with an empty category and value, and then found
    // again by its name. The parent found above only has to exist; it is not used.
    if (k == CFrObject::Variable) {
        const std::string name = NewName(kind);
        m_Report.AddVariable("", name, "");
        object = m_Report.GetRoot().FindVariable(name);
    } else {
        object = m_Report.CreateObject(k, NewName(kind), parent);
    }
    // Default sizes: a Memo is 50 by 6 and a Chart is 90 by 60.
    if (k == CFrObject::Memo || k == CFrObject::Chart) {
        object->SetNumber("Width", k == CFrObject::Memo ? 50 : 90);
        object->SetNumber("Height", k == CFrObject::Memo ? 6 : 60);
    }
    if (k == CFrObject::Memo)
        object->Set("Text", "Text");
    if (k == CFrObject::Axis)
        object->Set("Which", "X");
    // Rebuild selects the new object, so its properties show at once.
    Rebuild(object);
    return object;
}

void CFrDesigner::DeleteSelected()
{
    CFrObject* object = GetSelected();
    // The root has no parent, so it is never deleted or moved.
    if (!object || !object->GetParent())
        return;
    CFrObject* parent = object->GetParent();
    // The parent is read before the release, and Rebuild selects it because the object's own item
    // is gone.
    m_Report.ReleaseObject(object);
    Rebuild(parent);
}

void CFrDesigner::MoveSelected(int step)
{
    CFrObject* object = GetSelected();
    if (!object || !object->GetParent())
        return;
    CFrObject* parent = object->GetParent();
    // A step of -1 moves the object up and +1 moves it down; a move past either end does nothing.
    const int index = parent->IndexOf(object) + step;
    if (index < 0 || index >= static_cast<int>(parent->GetChildren().size()))
        return;
    // The object is taken out and put back at the new index. The pointer AddChild returns is the
    // one selected.
    CFrObject* moved = parent->AddChild(parent->TakeChild(object), index);
    Rebuild(moved);
}

void CFrDesigner::OnAdd()
{
    QStringList kinds;
    // The list holds every enum value from Page through Variable inclusive, in enum order.
    for (int k = CFrObject::Page; k <= CFrObject::Variable; ++k)
        kinds << ToQString(CFrObject::KindToString(static_cast<CFrObject::enKind>(k)));
    bool ok = false;
    const QString chosen = QInputDialog::getItem(this, QStringLiteral("Add Object"), QStringLiteral("Kind:"),
                                                 kinds, 0, false, &ok);
    CFrObject::enKind kind;
    // A cancelled dialog leaves ok false. Otherwise StringToKind maps the chosen text back to its
    // kind.
    if (ok && CFrObject::StringToKind(FromQString(chosen), kind))
        AddObject(kind);
}

void CFrDesigner::OnOpen()
{
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Select Report Template File"), ToQPath(m_Path),
                                     QStringLiteral("Report File Template (*.fr3)"));
    if (!path.isEmpty())
        OpenTemplate(FromQPath(path));
}

void CFrDesigner::OnSave()
{
    // Without a path, Save falls back to Save As.
    if (m_Path.empty())
        OnSaveAs();
    else
        SaveTemplate(m_Path);
}

void CFrDesigner::OnSaveAs()
{
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Save Report Template"), ToQPath(m_Path),
                                     QStringLiteral("Report File Template (*.fr3)"));
    if (!path.isEmpty())
        SaveTemplate(FromQPath(path));
}

void CFrDesigner::OnPreview()
{
    try {
        // A failure while preparing or while showing the preview ends in Warn.
        m_Report.PrepareReport();
        m_Report.ShowPreparedReport(this);
    } catch (const CExcReport& e) {
        Warn(e.GetDescription());
    }
}
