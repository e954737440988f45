#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QByteArray>
#include <QSize>

class QSplitter;
class QTabWidget;
class QWidget;

// One node of a window layout: a splitter, a tab page, a tab window or a view.
struct CLayoutNode
{
    enum enKind {
        Splitter,  // rows x columns panes (one of them 1)
        TabPage,   // a titled page of a tab window: a splitter (rows x columns) or one view
        TabWindow, // a tab window in a splitter pane
        View,      // a view of a class in a splitter pane
    };
    // How the initial size of a pane is given.
    enum enSize {
        Rest,        // whatever space the fixed panes leave
        Pixels,      // Size pixels
        ScreenShare, // Share x the screen's width (panes side by side) or height (stacked), truncated
    };

    int Id = 0;
    enKind Kind = Splitter;
    std::string Title; // tab pages
    int Row = 0;       // pane in the parent splitter
    int Column = 0;
    int Rows = 1; // splitters and tab pages holding one
    int Columns = 1;
    std::string ViewClass; // views and tab pages holding one view
    enSize SizeKind = Rest;
    int Size = 0;
    double Share = 0.0;
};

// The program's small tab and splitter framework: a tree of nodes, declared
// root first and every parent before its children, from which Create builds
// the widgets once: QSplitter for splitters, QTabWidget for tab windows, and
// the views through the factory. Panes with an initial size keep it when the
// window grows or shrinks; the "rest" pane takes the difference.
class CLayoutBuilder
{
public:
    // Makes the widget of a view class; null when the class is unknown.
    using Factory = std::function<QWidget*(const CLayoutNode& node)>;

    // The root. Throws std::logic_error when a root already exists.
    void Add(const CLayoutNode& root);
    // A child of an added node. Throws std::logic_error when the parent is
    // unknown, the id is taken, or the node does not fit its parent.
    void Add(int parent, const CLayoutNode& child);

    // Builds every widget; screen is the display's resolution that the screen
    // shares refer to. Returns the root widget (the caller owns it). Throws
    // std::logic_error (and keeps no widget) when the factory makes no widget
    // for a view.
    QWidget* Create(QSize screen, const Factory& factory);

    // The created widget of a node (the splitter of a tab page that holds one),
    // or null.
    QWidget* Get(int id) const;
    // The node ids in the order they were declared.
    const std::vector<int>& GetOrder() const { return m_Order; }
    const CLayoutNode* GetNode(int id) const;
    int GetParent(int id) const; // 0 for the root and unknown ids
    // The initial size of a pane in pixels, computed when the layout was
    // created; -1 for a "rest" pane or a node that is no pane.
    int GetInitialSize(int id) const;

    // Sets every splitter to the initial sizes.
    void ApplyInitialSizes();
    // The splitters' positions, to remember between runs; Restore returns false
    // (and changes nothing) when the state does not fit this layout.
    QByteArray SaveState() const;
    bool RestoreState(const QByteArray& state);

    // The splitter ids in declaration order.
    std::vector<int> GetSplitters() const;

private:
    struct CEntry
    {
        CLayoutNode Node;
        int Parent = 0;
        std::vector<int> Children;
        QWidget* Widget = nullptr;
        QSplitter* Splitter = nullptr; // the node's own splitter, if it has one
        int InitialSize = -1;
    };
    bool HoldsSplitter(const CEntry& entry) const;
    void CreateWidgets(QSize screen, const Factory& factory);
    CEntry& At(int id);

    std::map<int, CEntry> m_Entries;
    std::vector<int> m_Order;
    int m_Root = 0;
};
