#pragma once

#include <string>

#include <QColor>
#include <QString>

#include "CPropUI.h"

// The Qt boundary of the program's texts: inside, every text is Windows-1252;
// Qt wants Unicode. Every view converts here and nowhere else.
QString ToQString(const std::string& win1252);
std::string FromQString(const QString& text);

// Paths are kept as the file system takes them (the bytes of the command line,
// the environment and the configuration files), not as Windows-1252 text: a
// folder named in any language must open.
QString ToQPath(const std::string& path);
std::string FromQPath(const QString& path);

inline QColor ToQColor(const CRgb& rgb)
{
    return QColor(rgb.r, rgb.g, rgb.b);
}
