#include "CLayoutBuilder.h"

#include <algorithm>
#include <stdexcept>

#include <QDataStream>
#include <QIODevice>
#include <QSplitter>
#include <QTabWidget>

namespace {

// The index of a pane in its splitter: splitters here have one row or one column.
int PaneIndex(const CLayoutNode& node)
{
    return node.Column > 0 ? node.Column : node.Row;
}

} // namespace

bool CLayoutBuilder::HoldsSplitter(const CEntry& entry) const
{
    return entry.Node.Kind == CLayoutNode::Splitter ||
           (entry.Node.Kind == CLayoutNode::TabPage && entry.Node.ViewClass.empty());
}

CLayoutBuilder::CEntry& CLayoutBuilder::At(int id)
{
    auto found = m_Entries.find(id);
    if (found == m_Entries.end())
        throw std::logic_error("layout: no node " + std::to_string(id));
    return found->second;
}

void CLayoutBuilder::Add(const CLayoutNode& root)
{
    if (m_Root != 0)
        throw std::logic_error("layout: the root exists already");
    if (root.Kind != CLayoutNode::Splitter)
        throw std::logic_error("layout: the root must be a splitter");
    if (root.Id <= 0)
        throw std::logic_error("layout: node ids are positive");
    m_Entries[root.Id].Node = root;
    m_Order.push_back(root.Id);
    m_Root = root.Id;
}

void CLayoutBuilder::Add(int parent, const CLayoutNode& child)
{
    if (child.Id <= 0 || m_Entries.count(child.Id))
        throw std::logic_error("layout: node id " + std::to_string(child.Id) + " is taken or invalid");
    CEntry& up = At(parent);
    if (child.Kind == CLayoutNode::TabPage) {
        if (up.Node.Kind != CLayoutNode::TabWindow)
            throw std::logic_error("layout: a tab page belongs to a tab window");
    } else {
        if (!HoldsSplitter(up))
            throw std::logic_error("layout: node " + std::to_string(child.Id) + " needs a splitter pane");
        if (child.Row < 0 || child.Column < 0 || child.Row >= up.Node.Rows || child.Column >= up.Node.Columns)
            throw std::logic_error("layout: node " + std::to_string(child.Id) + " lies outside its splitter");
        for (int sibling : up.Children) {
            const CLayoutNode& other = m_Entries.at(sibling).Node;
            if (other.Row == child.Row && other.Column == child.Column)
                throw std::logic_error("layout: two nodes in one pane");
        }
    }
    CEntry& entry = m_Entries[child.Id];
    entry.Node = child;
    entry.Parent = parent;
    up.Children.push_back(child.Id);
    m_Order.push_back(child.Id);
}

QWidget* CLayoutBuilder::Create(QSize screen, const Factory& factory)
{
    if (m_Root == 0)
        throw std::logic_error("layout: no root");
    if (m_Entries.at(m_Root).Widget)
        throw std::logic_error("layout: created already");
    try {
        CreateWidgets(screen, factory);
    } catch (...) {
        // Every widget made so far hangs below the root.
        delete m_Entries.at(m_Root).Widget;
        for (auto& [id, entry] : m_Entries) {
            entry.Widget = nullptr;
            entry.Splitter = nullptr;
        }
        throw;
    }
    return m_Entries.at(m_Root).Widget;
}

void CLayoutBuilder::CreateWidgets(QSize screen, const Factory& factory)
{
    // Parents come before their children in the declaration order, so one pass
    // creates every widget with its container already there.
    for (int id : m_Order) {
        CEntry& entry = m_Entries.at(id);
        const CLayoutNode& node = entry.Node;
        if (HoldsSplitter(entry)) {
            entry.Splitter = new QSplitter(node.Columns > 1 ? Qt::Horizontal : Qt::Vertical);
            entry.Splitter->setChildrenCollapsible(false);
            entry.Widget = entry.Splitter;
        } else if (node.Kind == CLayoutNode::TabWindow) {
            entry.Widget = new QTabWidget;
        } else {
            entry.Widget = factory(node);
            if (!entry.Widget)
                throw std::logic_error("layout: no view of class " + node.ViewClass);
        }
        entry.Widget->setObjectName(QString::fromStdString("node" + std::to_string(id)));
        if (entry.Parent == 0)
            continue;
        CEntry& up = m_Entries.at(entry.Parent);
        if (up.Node.Kind == CLayoutNode::TabWindow) {
            static_cast<QTabWidget*>(up.Widget)->addTab(entry.Widget, QString::fromStdString(node.Title));
            continue;
        }
        // A pane: its place among the panes created so far.
        int index = 0;
        for (int sibling : up.Children) {
            if (sibling == id)
                break;
            if (PaneIndex(m_Entries.at(sibling).Node) < PaneIndex(node))
                ++index;
        }
        up.Splitter->insertWidget(index, entry.Widget);
        // Panes of a given size keep it when the window is resized (restored
        // positions too); the "rest" pane takes the difference.
        up.Splitter->setStretchFactor(index, node.SizeKind == CLayoutNode::Rest ? 1 : 0);
        const bool across = up.Splitter->orientation() == Qt::Horizontal;
        if (node.SizeKind == CLayoutNode::Pixels)
            entry.InitialSize = node.Size;
        else if (node.SizeKind == CLayoutNode::ScreenShare)
            entry.InitialSize = static_cast<int>(node.Share * (across ? screen.width() : screen.height()));
    }
}

QWidget* CLayoutBuilder::Get(int id) const
{
    auto found = m_Entries.find(id);
    return found == m_Entries.end() ? nullptr : found->second.Widget;
}

const CLayoutNode* CLayoutBuilder::GetNode(int id) const
{
    auto found = m_Entries.find(id);
    return found == m_Entries.end() ? nullptr : &found->second.Node;
}

int CLayoutBuilder::GetParent(int id) const
{
    auto found = m_Entries.find(id);
    return found == m_Entries.end() ? 0 : found->second.Parent;
}

int CLayoutBuilder::GetInitialSize(int id) const
{
    auto found = m_Entries.find(id);
    return found == m_Entries.end() ? -1 : found->second.InitialSize;
}

std::vector<int> CLayoutBuilder::GetSplitters() const
{
    std::vector<int> ids;
    for (int id : m_Order)
        if (m_Entries.at(id).Splitter)
            ids.push_back(id);
    return ids;
}

void CLayoutBuilder::ApplyInitialSizes()
{
    for (int id : GetSplitters()) {
        const CEntry& entry = m_Entries.at(id);
        QSplitter* splitter = entry.Splitter;
        const int count = splitter->count();
        if (count == 0)
            continue;
        const bool across = splitter->orientation() == Qt::Horizontal;
        const int extent = across ? splitter->width() : splitter->height();
        QList<int> sizes(count, 0);
        int fixed = 0;
        int rest = -1;
        for (int child : entry.Children) {
            const CEntry& pane = m_Entries.at(child);
            const int index = splitter->indexOf(pane.Widget);
            if (pane.InitialSize >= 0) {
                sizes[index] = pane.InitialSize;
                fixed += pane.InitialSize;
            } else {
                rest = index;
            }
        }
        if (rest >= 0)
            sizes[rest] = std::max(1, extent - fixed - splitter->handleWidth() * (count - 1));
        splitter->setSizes(sizes);
    }
}

QByteArray CLayoutBuilder::SaveState() const
{
    QByteArray state;
    QDataStream out(&state, QIODevice::WriteOnly);
    const std::vector<int> splitters = GetSplitters();
    out << static_cast<qint32>(splitters.size());
    for (int id : splitters)
        out << static_cast<qint32>(id) << m_Entries.at(id).Splitter->saveState();
    return state;
}

bool CLayoutBuilder::RestoreState(const QByteArray& state)
{
    QDataStream in(state);
    const std::vector<int> splitters = GetSplitters();
    qint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok || count != static_cast<qint32>(splitters.size()))
        return false;
    std::vector<QByteArray> states;
    for (int id : splitters) {
        qint32 stored = 0;
        QByteArray one;
        in >> stored >> one;
        if (in.status() != QDataStream::Ok || stored != id)
            return false;
        states.push_back(one);
    }
    for (size_t i = 0; i < splitters.size(); ++i)
        m_Entries.at(splitters[i]).Splitter->restoreState(states[i]);
    return true;
}
