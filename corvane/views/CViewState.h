#pragma once

#include <functional>
#include <map>
#include <string>

#include <QColor>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

// The self-drawn workflow column of the control panel: one row per item
// (Average, Detect, Analyze, Report), each drawn in one of its looks. Items
// are numbered; looks are numbered too and each has an image (with alpha), a
// text, a text colour and whether a click on it counts.
//
// A clickable item under the mouse is hot and drawn in its Highlight look; a
// click is reported through the callback with the item and the point on the
// screen. GUI thread only.
class CViewState : public QWidget
{
    Q_OBJECT

public:
    enum enLook { LookRunning = 1, LookHighlight = 2, LookRunningHot = 3, LookEnabled = 4, LookDisabled = 5 };
    static constexpr int kNoItem = 6;

    // item, click point in screen coordinates.
    using ClickCallback = std::function<void(int item, QPoint screen)>;

    struct CLook
    {
        QPixmap Bitmap;
        std::string Text; // Windows-1252
        QColor TextColor;
        bool Clickable = false;
    };

    explicit CViewState(QWidget* parent = nullptr);

    void SetBackground(const QColor& colour);
    void SetSizes(QSize cell, QSize icon, QPoint textOffset);
    // Creates the item in the next free row.
    void AddItem(int item, int column);
    // Ignored for an item number that has no item.
    void SetItemLook(int item, int look, const QPixmap& bitmap, const std::string& text, const QColor& colour,
                     bool clickable);
    // Sets the current look (only a registered one), optionally makes the item
    // the current item, and repaints its cell. Ignored for unknown items and 6.
    void SetItemState(int item, int look, bool makeCurrent);
    void SetClickCallback(ClickCallback callback) { m_Click = std::move(callback); }
    // Mouse input is accepted from construction.
    void AcceptMouseInput(bool accept) { m_AcceptMouse = accept; }

    // What is shown, for the panel and its tests; 0 / empty for unknown items.
    int GetCurrentLook(int item) const;
    // The look drawn now: the current one, or its hot variant.
    int GetDrawnLook(int item) const;
    const CLook* GetLook(int item, int look) const;
    QRect GetCellRect(int item) const;
    QRect GetIconRect(int item) const;
    int GetHotItem() const { return m_HotItem; }
    int GetCurrentItem() const { return m_CurrentItem; }
    // The first item, in number order, that a click at this point (widget
    // coordinates) reaches, or kNoItem.
    int ItemAt(QPoint point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct CItem
    {
        QRect Cell;
        QRect Icon;
        QPoint TextPos;
        int CurrentLook = 0;
        bool Hot = false;
        std::map<int, CLook> Looks;
    };
    bool IsClickable(const CItem& item) const;
    void ClearHot();

    std::map<int, CItem> m_Items;
    int m_Rows = 0;
    QSize m_CellSize{250, 40};
    QSize m_IconSize{52, 32};
    QPoint m_TextOffset{70, 10};
    int m_HotItem = kNoItem;
    int m_CurrentItem = kNoItem;
    bool m_AcceptMouse = true;
    QColor m_Background;
    ClickCallback m_Click;
};
