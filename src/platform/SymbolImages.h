#pragma once

// The named symbol images the views show ("gearshape.fill", "xmark.circle.fill", ...), drawn with QPainter so
// nothing depends on the desktop's icon theme or an image plugin. Cut-outs of filled symbols are transparent.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

namespace parlivo {

bool isKnownSymbol(const QString &name);

// Draws the symbol into the largest square centred in `box`, in `color`. An unknown name draws nothing.
void paintSymbol(QPainter &painter, const QString &name, const QRectF &box, const QColor &color);

// The symbol in a square of pixelSize (device-independent pixels); transparent when the name is unknown.
QPixmap symbolPixmap(const QString &name, int pixelSize, const QColor &color, qreal devicePixelRatio = 1.0);

// The symbol as an icon for buttons and menus: drawn afresh at whatever size and pixel ratio it is shown,
// so it is sharp at fractional scales as well.
QIcon symbolIcon(const QString &name, const QColor &color);

}  // namespace parlivo
