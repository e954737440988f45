#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QDialog>

#include "CFrObject.h"

class CFrReport;
class QLabel;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

// The template designer: the objects of the report as a tree, the selected
// object's properties as an editable table, commands to add, delete and move
// objects, open and save the template, and a preview with the data sets and
// variables selected into the report. Edits change the report's template.
class CFrDesigner : public QDialog
{
    Q_OBJECT

public:
    CFrDesigner(CFrReport& report, const std::string& path, QWidget* parent = nullptr);

    // Opens the template at the path given (when there is one) and runs the
    // window modally.
    int Exec();
    const std::string& GetPath() const { return m_Path; }

    // The commands, for the buttons and for tests.
    bool OpenTemplate(const std::string& path);
    bool SaveTemplate(const std::string& path);
    CFrObject* AddObject(int kind);
    void DeleteSelected();
    void MoveSelected(int step);
    bool SetProperty(const std::string& key, const std::string& value);
    void Select(CFrObject* object);
    CFrObject* GetSelected() const;
    QTreeWidget* GetTree() const { return m_Tree; }
    QTableWidget* GetPropertyTable() const { return m_Properties; }

private:
    void Rebuild(CFrObject* select);
    void AddItems(QTreeWidgetItem* parent, CFrObject& object);
    void ShowProperties();
    void OnPropertyEdited(int row, int column);
    void OnAdd();
    void OnOpen();
    void OnSave();
    void OnSaveAs();
    void OnPreview();
    void Warn(const std::string& text);
    std::string NewName(int kind) const;

    CFrReport& m_Report;
    std::string m_Path;
    // The variables the program gave the report before the designer opened:
    // every template opened gets those it lacks, so that its preview works,
    // and they are not saved with it.
    std::vector<std::unique_ptr<CFrObject>> m_ProgramVariables;
    std::vector<std::string> m_Lent; // names of the variables lent to the open template
    QTreeWidget* m_Tree = nullptr;
    QTableWidget* m_Properties = nullptr;
    QLabel* m_Status = nullptr;
    bool m_Filling = false;
};
