#include "account/SymbolImage.h"

#include <QPainter>
#include <QPainterPath>

#include <functional>
#include <map>

namespace parlivo {
namespace {

// Each symbol is drawn into a 24 by 24 unit square.
using Draw = std::function<void(QPainter &, const QColor &)>;

QPen stroke(const QColor &color, qreal width)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Paints `path` in transparent, cutting it out of what was drawn before.
void cut(QPainter &p, const QPainterPath &path, qreal width)
{
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.strokePath(path, stroke(Qt::black, width));
    p.restore();
}

void personBadgePlus(QPainter &p, const QColor &c)
{
    p.setPen(stroke(c, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(1.5, 2.5, 18, 18));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(7.3, 6.3, 6.4, 6.4));
    QPainterPath shoulders;
    shoulders.moveTo(4.6, 17.4);
    shoulders.cubicTo(6.2, 14.2, 8.2, 13.6, 10.5, 13.6);
    shoulders.cubicTo(12.8, 13.6, 14.8, 14.2, 16.4, 17.4);
    shoulders.cubicTo(14.8, 19.0, 12.8, 19.7, 10.5, 19.7);
    shoulders.cubicTo(8.2, 19.7, 6.2, 19.0, 4.6, 17.4);
    p.drawPath(shoulders);
    // The badge: a filled disc with a plus cut out, on a ring cut out of the circle.
    QPainterPath ring;
    ring.addEllipse(QPointF(18.5, 18.0), 5.4, 5.4);
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillPath(ring, Qt::black);
    p.restore();
    p.drawEllipse(QPointF(18.5, 18.0), 4.4, 4.4);
    QPainterPath plus;
    plus.moveTo(18.5, 15.6);
    plus.lineTo(18.5, 20.4);
    plus.moveTo(16.1, 18.0);
    plus.lineTo(20.9, 18.0);
    cut(p, plus, 1.5);
}

void textWordSpacing(QPainter &p, const QColor &c)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(stroke(c, 2.0));
    // Two words on a line, then a double arrow for the space between them.
    p.drawLine(QPointF(2.5, 7), QPointF(8.5, 7));
    p.drawLine(QPointF(15.5, 7), QPointF(21.5, 7));
    p.drawLine(QPointF(11.0, 3.5), QPointF(11.0, 10.5));
    p.drawLine(QPointF(13.0, 3.5), QPointF(13.0, 10.5));
    p.setPen(stroke(c, 1.8));
    p.drawLine(QPointF(4, 17), QPointF(20, 17));
    QPainterPath heads;
    heads.moveTo(7.5, 13.5);
    heads.lineTo(4, 17);
    heads.lineTo(7.5, 20.5);
    heads.moveTo(16.5, 13.5);
    heads.lineTo(20, 17);
    heads.lineTo(16.5, 20.5);
    p.drawPath(heads);
}

void checkmarkShield(QPainter &p, const QColor &c)
{
    QPainterPath shield;
    shield.moveTo(12, 1.5);
    shield.cubicTo(15, 3.3, 18, 4.2, 21, 4.4);
    shield.cubicTo(21, 14, 18.5, 19.5, 12, 22.5);
    shield.cubicTo(5.5, 19.5, 3, 14, 3, 4.4);
    shield.cubicTo(6, 4.2, 9, 3.3, 12, 1.5);
    p.setPen(Qt::NoPen);
    p.fillPath(shield, c);
    QPainterPath check;
    check.moveTo(7.8, 12.2);
    check.lineTo(10.8, 15.2);
    check.lineTo(16.4, 8.6);
    cut(p, check, 2.2);
}

void docText(QPainter &p, const QColor &c)
{
    QPainterPath page;
    page.moveTo(4.5, 3.5);
    page.quadTo(4.5, 1.5, 6.5, 1.5);
    page.lineTo(14, 1.5);
    page.lineTo(19.5, 7);
    page.lineTo(19.5, 20.5);
    page.quadTo(19.5, 22.5, 17.5, 22.5);
    page.lineTo(6.5, 22.5);
    page.quadTo(4.5, 22.5, 4.5, 20.5);
    page.closeSubpath();
    p.setPen(Qt::NoPen);
    p.fillPath(page, c);
    QPainterPath fold;
    fold.moveTo(13.6, 1.8);
    fold.lineTo(13.6, 7.4);
    fold.lineTo(19.2, 7.4);
    cut(p, fold, 1.2);
    QPainterPath lines;
    for (qreal y : {11.5, 14.8, 18.1}) {
        lines.moveTo(8, y);
        lines.lineTo(y > 18 ? 13 : 16, y);
    }
    cut(p, lines, 1.6);
}

void trash(QPainter &p, const QColor &c)
{
    p.setPen(Qt::NoPen);
    QPainterPath lid;
    lid.addRoundedRect(QRectF(2.5, 4.5, 19, 2.6), 1.3, 1.3);
    lid.addRoundedRect(QRectF(8.5, 1.5, 7, 4), 1.5, 1.5);
    p.fillPath(lid, c);
    QPainterPath can;
    can.moveTo(4.6, 8.6);
    can.lineTo(19.4, 8.6);
    can.lineTo(18.1, 20.6);
    can.quadTo(17.9, 22.5, 16, 22.5);
    can.lineTo(8, 22.5);
    can.quadTo(6.1, 22.5, 5.9, 20.6);
    can.closeSubpath();
    p.fillPath(can, c);
    QPainterPath grooves;
    for (qreal x : {9.3, 12.0, 14.7}) {
        grooves.moveTo(x, 11.5);
        grooves.lineTo(x, 19.5);
    }
    cut(p, grooves, 1.3);
}

const std::map<QString, Draw> &symbols()
{
    static const std::map<QString, Draw> table = {
        {"person.crop.circle.badge.plus", personBadgePlus},
        {"text.word.spacing", textWordSpacing},
        {"checkmark.shield.fill", checkmarkShield},
        {"doc.text.fill", docText},
        {"trash.fill", trash},
    };
    return table;
}

}  // namespace

bool isKnownAccountSymbol(const QString &name)
{
    return symbols().count(name) > 0;
}

QPixmap symbolImage(const QString &name, int size, const QColor &color, qreal devicePixelRatio)
{
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    QPixmap pixmap(qMax(1, qRound(size * ratio)), qMax(1, qRound(size * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    const auto it = symbols().find(name);
    if (it == symbols().end())
        return pixmap;
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 24.0, size / 24.0);
    it->second(painter, color);
    return pixmap;
}

}  // namespace parlivo

AccountSymbolView::AccountSymbolView(const QString &name, int size, const QColor &color, int frameWidth, QWidget *parent)
    : QWidget(parent), m_name(name), m_size(size), m_color(color), m_frameWidth(frameWidth)
{
    setFixedSize(sizeHint());
}

void AccountSymbolView::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QSize AccountSymbolView::sizeHint() const
{
    return {qMax(m_size, m_frameWidth), m_size};
}

void AccountSymbolView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPixmap image = parlivo::symbolImage(m_name, m_size, m_color, devicePixelRatioF());
    painter.drawPixmap(QPointF((width() - m_size) / 2.0, (height() - m_size) / 2.0), image);
}
