#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QRegion>
#include <QString>

class QPainter;
class QWidget;

// Colours, fonts and symbols of the tone bar's views.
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
// Fills `rect` with a rounded rectangle (and strokes it with `stroke` when valid).
void fillRounded(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill,
                 const QColor &stroke = QColor(), qreal strokeWidth = 1);

// The symbols the views show, by name: "wand.and.stars", "globe", "xmark.circle.fill", "checkmark.circle",
// "briefcase", "bubble.left.and.bubble.right", "face.smiling", "theatermasks", "hand.wave", "doc.on.doc",
// "chevron.up", "chevron.down". `background` is what the symbol is drawn on (cut-outs of filled symbols).
bool isKnownSymbol(const QString &name);
void paintSymbol(QPainter &painter, const QString &name, const QRectF &box, const QColor &color,
                 const QColor &background);

// An indeterminate circular spinner at `angle` degrees.
void paintSpinner(QPainter &painter, const QRectF &box, int angle, const QColor &color);

}  // namespace tonebarstyle
