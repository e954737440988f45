#pragma once

#include <string>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "CUserInterface.h"

// The program's user interface for the controller and the views: Qt's file
// dialogs, message boxes and the wait cursor. The last folder a dialog was
// left in is where the next one starts. A message raised on another thread is
// shown on the GUI thread, without waiting for it.
class CQtUserInterface : public CUserInterface
{
public:
    explicit CQtUserInterface(QWidget* parent = nullptr);

    std::string ChooseFileToOpen(const std::string& filter) override;
    std::string ChooseFileToSave(const SaveRequest& request) override;
    void ShowMessage(const std::string& text) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;

    void SetParent(QWidget* parent) { m_Parent = parent; }

    // "Name (*.a)|*.a|All Files (*.*)|*.*||" as Qt writes it: "Name (*.a);;All Files (*.*)".
    static QString ToQtFilter(const std::string& filter);
    // The extension of a Qt filter's first pattern ("png" for "PNG (*.png)"), or "".
    static QString FilterExtension(const QString& filter);

private:
    QPointer<QWidget> m_Parent;
    QString m_LastFolder;
};
