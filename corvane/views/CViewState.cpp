/*
 * Keeps items in a map keyed by item number, each with cell and icon rectangles fixed when it is
 * added and a map of numbered looks. paintEvent draws each item in the look GetDrawnLook picks.
 * Mouse moves make at most one clickable item hot, and a left-button release on a clickable icon
 * calls the callback. SetSizes must precede AddItem, and SetItemState can only select looks
 * already registered with SetItemLook.
 */
#include "CViewState.h"

#include <QMouseEvent>
#include <QPainter>

#include "QtText.h"

CViewState::CViewState(QWidget* parent) : QWidget(parent), m_Background(palette().color(QPalette::Window))
{
    // Without tracking, Qt sends moves only while a button is held, and hovering would never make
    // an item hot.
    setMouseTracking(true);
}

void CViewState::SetBackground(const QColor& colour)
{
    m_Background = colour;
    update();
}

void CViewState::SetSizes(QSize cell, QSize icon, QPoint textOffset)
{
    // Rectangles are computed in AddItem, so these sizes apply only to items added afterwards.
    m_CellSize = cell;
    m_IconSize = icon;
    m_TextOffset = textOffset;
}

void CViewState::AddItem(int item, int column)
{
    // A duplicate number reuses its entry, keeping its looks but moving it to a new row.
    CItem& added = m_Items[item];
    // Rows stack by count: with the 40-pixel default height, the third item added (m_Rows 2) gets
    // top 80, icon top 84 and text top 90.
    added.Cell = QRect(QPoint(column * m_CellSize.height(), m_Rows * m_CellSize.height()), m_CellSize);
    // The icon at the cell's left edge, centred in its height.
    added.Icon =
        QRect(QPoint(added.Cell.left(), added.Cell.top() + (m_CellSize.height() - m_IconSize.height()) / 2),
              m_IconSize);
    added.TextPos = added.Cell.topLeft() + m_TextOffset;
    ++m_Rows;
    update(added.Cell);
}

void CViewState::SetItemLook(int item, int look, const QPixmap& bitmap, const std::string& text,
                             const QColor& colour, bool clickable)
{
    auto found = m_Items.find(item);
    if (found == m_Items.end())
        return;
    // Replaces any look of that number without repainting.
    found->second.Looks[look] = CLook{bitmap, text, colour, clickable};
}

void CViewState::SetItemState(int item, int look, bool makeCurrent)
{
    if (item == kNoItem)
        return;
    auto found = m_Items.find(item);
    if (found == m_Items.end())
        return;
    CItem& target = found->second;
    // An unregistered look leaves the current look unchanged, yet the item may still become
    // current and is repainted.
    if (target.Looks.count(look))
        target.CurrentLook = look;
    // A hot item that turns unclickable (it starts running) is hot no more.
    if (target.Hot && !IsClickable(target)) {
        target.Hot = false;
        m_HotItem = kNoItem;
    }
    if (makeCurrent)
        m_CurrentItem = item;
    update(target.Cell);
}

bool CViewState::IsClickable(const CItem& item) const
{
    auto look = item.Looks.find(item.CurrentLook);
    return look != item.Looks.end() && look->second.Clickable;
}

int CViewState::GetCurrentLook(int item) const
{
    auto found = m_Items.find(item);
    return found == m_Items.end() ? 0 : found->second.CurrentLook;
}

int CViewState::GetDrawnLook(int item) const
{
    auto found = m_Items.find(item);
    if (found == m_Items.end())
        return 0;
    const CItem& shown = found->second;
    const int current = shown.CurrentLook;
    if (!shown.Hot)
        return current;
    // Hot Running becomes RunningHot, hot Enabled or Disabled becomes Highlight, each only if
    // registered.
    if (current == LookRunning)
        return shown.Looks.count(LookRunningHot) ? LookRunningHot : LookRunning;
    if (current == LookEnabled || current == LookDisabled)
        return shown.Looks.count(LookHighlight) ? LookHighlight : current;
    return current;
}

const CViewState::CLook* CViewState::GetLook(int item, int look) const
{
    auto found = m_Items.find(item);
    if (found == m_Items.end())
        return nullptr;
    auto registered = found->second.Looks.find(look);
    return registered == found->second.Looks.end() ? nullptr : &registered->second;
}

QRect CViewState::GetCellRect(int item) const
{
    auto found = m_Items.find(item);
    return found == m_Items.end() ? QRect() : found->second.Cell;
}

QRect CViewState::GetIconRect(int item) const
{
    auto found = m_Items.find(item);
    return found == m_Items.end() ? QRect() : found->second.Icon;
}

int CViewState::ItemAt(QPoint point) const
{
    // The map iterates in ascending item number, so overlapping icons resolve to the lowest.
    for (const auto& [number, item] : m_Items)
        if (IsClickable(item) && item.Icon.contains(point))
            return number;
    return kNoItem;
}

void CViewState::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_Background);
    for (const auto& [number, item] : m_Items) {
        const CLook* look = GetLook(number, GetDrawnLook(number));
        // Skipped when the drawn look is unregistered, as for a new item still at look 0.
        if (!look)
            continue;
        if (!look->Bitmap.isNull())
            painter.drawPixmap(item.Icon, look->Bitmap);
        painter.setPen(look->TextColor);
        const QRect text(item.TextPos, QPoint(item.Cell.right(), item.Cell.bottom()));
        painter.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, ToQString(look->Text));
    }
}

void CViewState::ClearHot()
{
    auto found = m_Items.find(m_HotItem);
    // Cleared before the lookup, so a stale hot number still leaves no hot item.
    m_HotItem = kNoItem;
    if (found == m_Items.end())
        return;
    found->second.Hot = false;
    update(found->second.Cell);
}

void CViewState::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_AcceptMouse)
        return;
    const QPoint point = event->position().toPoint();
    // Moving straight from one icon to another clears the first on one move and makes the second
    // hot on the next.
    if (m_HotItem == kNoItem) {
        for (auto& [number, item] : m_Items) {
            // An item whose current look takes no click never becomes hot.
            if (IsClickable(item) && item.Icon.contains(point)) {
                item.Hot = true;
                m_HotItem = number;
                update(item.Cell);
                break;
            }
        }
    } else if (!GetIconRect(m_HotItem).contains(point)) {
        ClearHot();
    }
}

void CViewState::leaveEvent(QEvent* event)
{
    // No move arrives once the pointer has left the column.
    if (m_HotItem != kNoItem)
        ClearHot();
    QWidget::leaveEvent(event);
}

void CViewState::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_AcceptMouse || event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    // Clickability is checked again at release, so an icon whose look turned unclickable takes no
    // click.
    const int item = ItemAt(point);
    if (item != kNoItem && m_Click)
        m_Click(item, mapToGlobal(point));
}
