/*
 * A read-only line edit that keeps the full path in m_Path and shows only a copy shortened in the
 * middle. SetPath and every resize recompute the shown text from m_Path. The visible text is never
 * read back.
 */
#include "CFilenameEdit.h"

#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionFrame>

#include "QtText.h"

CFilenameEdit::CFilenameEdit(QWidget* parent) : QLineEdit(parent)
{
    setReadOnly(true);
}

void CFilenameEdit::SetPath(const std::string& path)
{
    m_Path = path;
    setToolTip(ToQPath(path));
    ShowShortened();
}

void CFilenameEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    ShowShortened();
}

void CFilenameEdit::ShowShortened()
{
    // The width the text may take: the field less its frame and margins.
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const QMargins margins = textMargins();
    // Four more pixels are kept free beyond the margins. The width is clamped at 0 for a very
    // narrow field.
    const int width = std::max(0, area.width() - margins.left() - margins.right() - 4);
    setText(fontMetrics().elidedText(ToQPath(m_Path), Qt::ElideMiddle, width));
    // Puts the cursor at 0 so the field shows the beginning of the shortened text.
    setCursorPosition(0);
}
