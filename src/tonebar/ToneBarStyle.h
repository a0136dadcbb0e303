#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QRegion>
#include <QString>

class QPainter;
class QWidget;

// Colours and fonts of the tone bar's views (its symbols are platform/SymbolImages.h).
namespace tonebarstyle {

QColor blue();
QColor gray();
QColor green();
QColor white();
QColor withAlpha(QColor color, qreal alpha);
QColor primaryText(const QWidget *widget);
QColor secondaryText(const QWidget *widget);
QColor windowBackground(const QWidget *widget);

// The UI font at `pixelSize` pixels.
QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);

QPainterPath roundedRect(const QRectF &rect, qreal radius);
QRegion roundedRegion(const QRect &rect, int radius);
// The shadow of a rounded rectangle of `size`: the rectangle filled with `color` and blurred over `blur`
// pixels, in an image `blur` pixels larger on every side.
QImage roundedShadow(const QSize &size, qreal radius, int blur, const QColor &color);
// Fills `rect` with a rounded rectangle (and strokes it with `stroke` when valid).
void fillRounded(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill,
                 const QColor &stroke = QColor(), qreal strokeWidth = 1);

}  // namespace tonebarstyle
