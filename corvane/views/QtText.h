#pragma once

#include <string>

#include <QColor>
#include <QString>

#include "CPropUI.h"

// The Qt boundary of the program's texts: inside, every text is Windows-1252;
// Qt wants Unicode. Every view converts here and nowhere else.
QString ToQString(const std::string& win1252);
std::string FromQString(const QString& text);

inline QColor ToQColor(const CRgb& rgb)
{
    return QColor(rgb.r, rgb.g, rgb.b);
}
