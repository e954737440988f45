/*
 * Answers the start-up prompts with Qt's standard message boxes and folder dialog, using no parent
 * window.
 */
#include "CStartupPrompts.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

#include "QtText.h"

void CQtStartupPrompts::ShowMessage(const std::string& text, bool fatal)
{
    // Both box kinds carry the application's display name as their title.
    const QString title = QApplication::applicationDisplayName();
    if (fatal)
        QMessageBox::critical(nullptr, title, ToQString(text));
    else
        QMessageBox::information(nullptr, title, ToQString(text));
}

std::string CQtStartupPrompts::ChooseFolder(const std::string& title, const std::string& preselected)
{
    // The dialog lets the user create the folder too.
    const QString folder =
        QFileDialog::getExistingDirectory(nullptr, ToQString(title), QFile::decodeName(preselected.c_str()),
                                          QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // A cancelled dialog returns an empty QString, which becomes an empty path. Otherwise
    // encodeName turns the chosen folder back into file-system bytes, mirroring decodeName on the
    // way in.
    return folder.isEmpty() ? std::string() : QFile::encodeName(folder).toStdString();
}
