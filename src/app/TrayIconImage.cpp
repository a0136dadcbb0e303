#include "app/TrayIconImage.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QPixmap drawMicrophone(int size, const QColor &color)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // Capsule.
    p.drawRoundedRect(QRectF(s * 0.34, s * 0.06, s * 0.32, s * 0.52), s * 0.16, s * 0.16);
    // Cradle, stem and foot.
    QPen pen(color, qMax(1.0, s * 0.08), Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath cradle;
    cradle.moveTo(s * 0.22, s * 0.40);
    cradle.cubicTo(s * 0.22, s * 0.78, s * 0.78, s * 0.78, s * 0.78, s * 0.40);
    p.drawPath(cradle);
    p.drawLine(QPointF(s * 0.5, s * 0.72), QPointF(s * 0.5, s * 0.88));
    p.drawLine(QPointF(s * 0.34, s * 0.90), QPointF(s * 0.66, s * 0.90));
    return pm;
}

}  // namespace

QIcon microphoneIcon()
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(drawMicrophone(size, QColor(0x30, 0x30, 0x30)));
    return icon;
}
