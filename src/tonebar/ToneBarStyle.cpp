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

namespace {

const QStringList &symbolNames()
{
    static const QStringList names = {"wand.and.stars", "globe",        "xmark.circle.fill",
                                      "checkmark.circle", "briefcase",  "bubble.left.and.bubble.right",
                                      "face.smiling",   "theatermasks", "hand.wave",
                                      "doc.on.doc",     "chevron.up",   "chevron.down"};
    return names;
}

void star(QPainterPath &path, QPointF c, qreal r)
{
    path.moveTo(c.x(), c.y() - r);
    path.quadTo(c, QPointF(c.x() + r, c.y()));
    path.quadTo(c, QPointF(c.x(), c.y() + r));
    path.quadTo(c, QPointF(c.x() - r, c.y()));
    path.quadTo(c, QPointF(c.x(), c.y() - r));
}

// One face of the masks: an egg shape with eyes and a mouth (smiling or not).
void maskFace(QPainter &p, QPointF origin, bool smiling, const QColor &color, const QColor &background)
{
    QPainterPath face;
    face.moveTo(origin + QPointF(0, 0));
    face.cubicTo(origin + QPointF(3, -1), origin + QPointF(6, -1), origin + QPointF(9, 0));
    face.cubicTo(origin + QPointF(9.5, 5), origin + QPointF(7, 9), origin + QPointF(4.5, 9.5));
    face.cubicTo(origin + QPointF(2, 9), origin + QPointF(-0.5, 5), origin + QPointF(0, 0));
    p.setBrush(background);
    p.drawPath(face);
    p.setBrush(color);
    p.drawEllipse(origin + QPointF(2.8, 3), 0.9, 0.9);
    p.drawEllipse(origin + QPointF(6.2, 3), 0.9, 0.9);
    p.setBrush(Qt::NoBrush);
    QPainterPath mouth;
    if (smiling) {
        mouth.moveTo(origin + QPointF(2.5, 5.6));
        mouth.quadTo(origin + QPointF(4.5, 7.8), origin + QPointF(6.5, 5.6));
    } else {
        mouth.moveTo(origin + QPointF(2.7, 7.2));
        mouth.quadTo(origin + QPointF(4.5, 5.4), origin + QPointF(6.3, 7.2));
    }
    p.drawPath(mouth);
}

}  // namespace

bool isKnownSymbol(const QString &name)
{
    return symbolNames().contains(name);
}

void paintSymbol(QPainter &painter, const QString &name, const QRectF &box, const QColor &color,
                 const QColor &background)
{
    // Symbols are drawn on a 16 x 16 grid scaled into the box's centred square.
    const qreal side = std::min(box.width(), box.height());
    QPainter &p = painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    p.scale(side / 16.0, side / 16.0);
    QPen pen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);

    if (name == "wand.and.stars") {
        p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(2.5, 13.5), QPointF(10, 6));
        QPainterPath stars;
        star(stars, QPointF(12, 3.2), 2.6);
        star(stars, QPointF(13.6, 9.5), 1.7);
        star(stars, QPointF(6.2, 2.8), 1.5);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(stars);
    } else if (name == "globe") {
        p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
        p.drawEllipse(QPointF(8, 8), 2.8, 6.5);
        p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
        p.drawLine(QPointF(2.6, 4.6), QPointF(13.4, 4.6));
        p.drawLine(QPointF(2.6, 11.4), QPointF(13.4, 11.4));
    } else if (name == "xmark.circle.fill") {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(8, 8), 7.2, 7.2);
        p.setPen(QPen(background, 1.7, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5.4, 5.4), QPointF(10.6, 10.6));
        p.drawLine(QPointF(10.6, 5.4), QPointF(5.4, 10.6));
    } else if (name == "checkmark.circle") {
        p.drawEllipse(QPointF(8, 8), 6.6, 6.6);
        QPainterPath check;
        check.moveTo(5, 8.3);
        check.lineTo(7.2, 10.5);
        check.lineTo(11.2, 5.8);
        p.drawPath(check);
    } else if (name == "briefcase") {
        p.drawRoundedRect(QRectF(1.5, 5, 13, 9), 1.8, 1.8);
        p.drawRoundedRect(QRectF(5.5, 2.2, 5, 2.8), 1, 1);
        p.drawLine(QPointF(1.5, 9), QPointF(14.5, 9));
    } else if (name == "bubble.left.and.bubble.right") {
        QPainterPath left;
        left.addRoundedRect(QRectF(1, 2, 9, 6.5), 2.5, 2.5);
        left.moveTo(3, 8.5);
        left.lineTo(2.2, 10.8);
        left.lineTo(5.2, 8.5);
        p.drawPath(left);
        QPainterPath right;
        right.addRoundedRect(QRectF(6.5, 6.5, 8.5, 6), 2.5, 2.5);
        right.moveTo(13, 12.5);
        right.lineTo(13.8, 14.6);
        right.lineTo(11, 12.5);
        p.setBrush(background);
        p.drawPath(right);
    } else if (name == "face.smiling") {
        p.drawEllipse(QPointF(8, 8), 6.6, 6.6);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(5.8, 6.3), 0.95, 1.2);
        p.drawEllipse(QPointF(10.2, 6.3), 0.95, 1.2);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        QPainterPath smile;
        smile.moveTo(4.8, 9.3);
        smile.quadTo(8, 12.8, 11.2, 9.3);
        p.drawPath(smile);
    } else if (name == "theatermasks") {
        p.setPen(QPen(color, 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        maskFace(p, QPointF(6, 5.5), false, color, background);
        maskFace(p, QPointF(1, 2), true, color, background);
    } else if (name == "hand.wave") {
        QPainterPath hand;
        hand.moveTo(4.5, 14.5);
        hand.cubicTo(3, 12, 2.5, 10, 3.2, 8.2);
        hand.lineTo(4.2, 6.5);
        hand.lineTo(5.2, 8.5);
        hand.lineTo(5.2, 3.6);
        hand.quadTo(6.1, 2.6, 7, 3.6);
        hand.lineTo(7, 7.5);
        hand.lineTo(7, 2.6);
        hand.quadTo(7.9, 1.6, 8.8, 2.6);
        hand.lineTo(8.8, 7.5);
        hand.lineTo(8.8, 3.4);
        hand.quadTo(9.7, 2.4, 10.6, 3.4);
        hand.lineTo(10.6, 8);
        hand.lineTo(10.6, 5.2);
        hand.quadTo(11.5, 4.3, 12.3, 5.2);
        hand.lineTo(12.3, 10.5);
        hand.cubicTo(12.3, 13, 10.5, 14.5, 8.5, 14.5);
        hand.closeSubpath();
        p.setPen(QPen(color, 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(hand);
        p.drawArc(QRectF(12, 0.8, 3.5, 3.5), 0, 90 * 16);
    } else if (name == "doc.on.doc") {
        p.drawRoundedRect(QRectF(1.8, 1.5, 8.5, 10.5), 1.6, 1.6);
        p.setBrush(background);
        p.drawRoundedRect(QRectF(5.7, 4.5, 8.5, 10.5), 1.6, 1.6);
    } else if (name == "chevron.up" || name == "chevron.down") {
        p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath chevron;
        if (name == "chevron.up") {
            chevron.moveTo(3, 10.5);
            chevron.lineTo(8, 5.5);
            chevron.lineTo(13, 10.5);
        } else {
            chevron.moveTo(3, 5.5);
            chevron.lineTo(8, 10.5);
            chevron.lineTo(13, 5.5);
        }
        p.drawPath(chevron);
    }
    p.restore();
}

void paintSpinner(QPainter &painter, const QRectF &box, int angle, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(box.width(), box.height());
    const qreal width = std::max<qreal>(1.5, side / 8);
    const QRectF r(box.center().x() - side / 2 + width / 2, box.center().y() - side / 2 + width / 2, side - width,
                   side - width);
    painter.setPen(QPen(withAlpha(color, 0.25), width));
    painter.drawEllipse(r);
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(r, -angle * 16, 100 * 16);
    painter.restore();
}

}  // namespace tonebarstyle
