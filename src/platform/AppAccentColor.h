#pragma once

#include <QColor>

// The application's accent colour (sRGB 0.5, 0.4, 0.8).
inline QColor appAccentColor()
{
    return QColor::fromRgbF(0.5f, 0.4f, 0.8f, 1.0f);
}
