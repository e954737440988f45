/*
 * Implements the program's user interface with Qt. Filter strings with "|" separators are turned
 * into Qt's ";;" form for the open and save dialogs, and both dialogs record the folder of the
 * file chosen so the next one can start there. Messages appear as warning boxes titled with the
 * application's display name, and the wait cursor is Qt's override cursor. Paths cross between
 * std::string and QString through FromQPath and ToQPath, and texts through ToQString.
 */
#include "CQtUserInterface.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>

#include "QtText.h"

CQtUserInterface::CQtUserInterface(QWidget* parent) : m_Parent(parent) {}

QString CQtUserInterface::ToQtFilter(const std::string& filter)
{
    const QStringList parts = ToQString(filter).split(QLatin1Char('|'));
    QStringList filters;
    // Walks the parts as name and pattern pairs. For the header's example the parts are "Name
    // (*.a)", "*.a", "All Files (*.*)", "*.*", "" and "", so the empty name at index 4 ends the
    // loop.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString name = parts[i].trimmed();
        QString patterns = parts[i + 1].trimmed();
        if (name.isEmpty())
            break;
        // "*.a;*.b" becomes "*.a *.b", because Qt separates the patterns of one filter with
        // spaces.
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt takes the patterns from the parentheses of the name.
        filters << (name.contains(QLatin1Char('('))
                        ? name
                        : name + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return filters.join(QStringLiteral(";;"));
}

QString CQtUserInterface::FilterExtension(const QString& filter)
{
    // Needs at least one letter or digit after "(*.". "PNG (*.png *.jpg)" gives "png", while "All
    // Files (*.*)" gives no match and so leaves the default suffix as it is.
    static const QRegularExpression pattern(QStringLiteral("\\(\\*\\.([A-Za-z0-9]+)"));
    const QRegularExpressionMatch match = pattern.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

std::string CQtUserInterface::ChooseFileToOpen(const std::string& filter)
{
    const QString path = QFileDialog::getOpenFileName(m_Parent, QString(), m_LastFolder, ToQtFilter(filter));
    // A cancelled dialog returns "" and keeps the last folder.
    if (path.isEmpty())
        return std::string();
    m_LastFolder = QFileInfo(path).absolutePath();
    return FromQPath(path);
}

std::string CQtUserInterface::ChooseFileToSave(const SaveRequest& request)
{
    QFileDialog dialog(m_Parent, ToQString(request.Title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // With DontConfirmOverwrite off, Qt asks before replacing an existing file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.setNameFilter(ToQtFilter(request.Filter));
    dialog.setDirectory(request.Folder.empty() ? m_LastFolder : ToQPath(request.Folder));
    dialog.setDefaultSuffix(ToQString(request.DefaultExtension));
    // A name typed without extension takes the one of the chosen format.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        const QString extension = FilterExtension(filter);
        if (!extension.isEmpty())
            dialog.setDefaultSuffix(extension);
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::string();
    const QString path = dialog.selectedFiles().constFirst();
    m_LastFolder = QFileInfo(path).absolutePath();
    return FromQPath(path);
}

void CQtUserInterface::ShowMessage(const std::string& text)
{
    const QString message = ToQString(text);
    // The QPointer becomes null if the parent widget is destroyed before a queued box is shown,
    // and the box then appears without a parent.
    QPointer<QWidget> parent = m_Parent;
    auto show = [parent, message] {
        QMessageBox::warning(parent, QApplication::applicationDisplayName(), message);
    };
    // On the GUI thread the modal box blocks here until it is closed. Otherwise the functor is
    // queued to qApp's event loop.
    if (QThread::currentThread() == qApp->thread())
        show();
    else
        QMetaObject::invokeMethod(qApp, show, Qt::QueuedConnection);
}

void CQtUserInterface::BeginWaitCursor()
{
    // Override cursors stack, so each BeginWaitCursor needs its own EndWaitCursor before the
    // normal cursor returns.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void CQtUserInterface::EndWaitCursor()
{
    QApplication::restoreOverrideCursor();
}
