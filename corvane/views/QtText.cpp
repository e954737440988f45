/*
 * Converts the program's Windows-1252 strings to and from Qt's Unicode via UTF-8, and passes paths
 * through QFile's file-name encoding.
 */
#include "QtText.h"

#include <QFile>

#include "CodePage.h"

QString ToQString(const std::string& win1252)
{
    return QString::fromStdString(Win1252ToUtf8(win1252));
}

std::string FromQString(const QString& text)
{
    return Utf8ToWin1252(text.toStdString());
}

QString ToQPath(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string FromQPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}
