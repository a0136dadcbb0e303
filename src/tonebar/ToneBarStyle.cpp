#include "tonebar/ToneBarStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QWidget>

#include <cmath>

namespace tonebarstyle {

QColor blue() { return QColor(0, 122, 255); }
QColor gray() { return QColor(142, 142, 147); }
QColor green() { return QColor(52, 199, 89); }
QColor white() { return QColor(255, 255, 255); }

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

QColor primaryText(const QWidget *widget)
{
    return widget->palette().color(QPalette::WindowText);
}

QColor secondaryText(const QWidget *widget)
{
    return withAlpha(primaryText(widget), 0.55);
}

QColor windowBackground(const QWidget *widget)
{
    return widget->palette().color(QPalette::Window);
}

QFont font(int pixelSize, QFont::Weight weight)
{
    QFont f = QApplication::font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

QPainterPath roundedRect(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QRegion roundedRegion(const QRect &rect, int radius)
{
    return QRegion(roundedRect(rect, radius).toFillPolygon().toPolygon());
}

void fillRounded(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill, const QColor &stroke,
                 qreal strokeWidth)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = stroke.isValid() ? rect.adjusted(strokeWidth / 2, strokeWidth / 2, -strokeWidth / 2,
                                                      -strokeWidth / 2)
                                      : rect;
    painter.setPen(stroke.isValid() ? QPen(stroke, strokeWidth) : QPen(Qt::NoPen));
    painter.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
    painter.drawPath(roundedRect(r, radius));
    painter.restore();
}

}  // namespace tonebarstyle
