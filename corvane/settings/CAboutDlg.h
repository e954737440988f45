#pragma once

#include <string>

#include <QDialog>

class QLabel;

// "About Corvane": the program's icon and name, its version and the legal
// notice up to its first full stop. Texts are Windows-1252.
class CAboutDlg : public QDialog
{
    Q_OBJECT

public:
    enum { IDD = 100 };

    CAboutDlg(const std::string& version, const std::string& legalNotice, QWidget* parent = nullptr);

    QLabel* VersionText() const { return m_Version; }
    QLabel* LegalText() const { return m_Legal; }

private:
    QLabel* m_Version = nullptr;
    QLabel* m_Legal = nullptr;
};
