/*
 * Builds the modal About box: the application icon beside a column of name, version and shortened
 * legal notice, with one OK button below. The caller runs it with exec.
 */
#include "CAboutDlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "QtText.h"

CAboutDlg::CAboutDlg(const std::string& version, const std::string& legalNotice, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Corvane"));
    auto* icon = new QLabel(this);
    const QIcon appIcon = QApplication::windowIcon();
    // Without an application icon the label stays empty but still holds its place beside the
    // texts.
    if (!appIcon.isNull())
        icon->setPixmap(appIcon.pixmap(48, 48));
    auto* name = new QLabel(QStringLiteral("Corvane"), this);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    m_Version = new QLabel(ToQString("Version: " + version), this);
    // With no full stop, find gives npos and the whole notice is shown; "A. B." shows "A".
    m_Legal = new QLabel(ToQString(legalNotice.substr(0, legalNotice.find('.'))), this);
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(ok, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->addWidget(name);
    texts->addWidget(m_Version);
    texts->addWidget(m_Legal);
    auto* row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addSpacing(12);
    row->addLayout(texts, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(ok);
    // The dialog takes its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
