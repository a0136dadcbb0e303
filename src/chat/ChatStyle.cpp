#include "chat/ChatStyle.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace chatstyle {

QFont font(TextStyle style, const QFont &base)
{
    QFont f = base;
    const qreal size = base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;
    switch (style) {
    case TextStyle::Body:
        break;
    case TextStyle::Headline:
        f.setBold(true);
        break;
    case TextStyle::Subheadline:
        f.setPointSizeF(size * 0.85);
        break;
    case TextStyle::Caption:
    case TextStyle::Caption2:
        f.setPointSizeF(size * 0.78);
        break;
    }
    return f;
}

static QColor blend(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

QColor secondaryText(const QPalette &palette)
{
    return blend(palette.color(QPalette::Window), palette.color(QPalette::WindowText), 0.55);
}

QColor controlBackground(const QPalette &palette)
{
    // The base colour is the window's own in some themes; keep the bubbles visible on the page.
    const QColor base = palette.color(QPalette::Base);
    const QColor window = palette.color(QPalette::Window);
    if (std::abs(base.lightnessF() - window.lightnessF()) < 0.03)
        return blend(window, palette.color(QPalette::WindowText), 0.07);
    return base;
}

// A four-pointed star with concave sides, centred at c, reaching r from its centre.
static QPainterPath star(QPointF c, qreal r)
{
    const qreal k = r * 0.18;  // how far the sides bend in
    QPainterPath p(QPointF(c.x(), c.y() - r));
    p.quadTo(QPointF(c.x() + k, c.y() - k), QPointF(c.x() + r, c.y()));
    p.quadTo(QPointF(c.x() + k, c.y() + k), QPointF(c.x(), c.y() + r));
    p.quadTo(QPointF(c.x() - k, c.y() + k), QPointF(c.x() - r, c.y()));
    p.quadTo(QPointF(c.x() - k, c.y() - k), QPointF(c.x(), c.y() - r));
    return p;
}

// A rounded speech bubble filling `r`, with its tail at the lower left or right.
static QPainterPath speechBubble(const QRectF &r, bool tailLeft)
{
    QPainterPath body;
    body.addRoundedRect(r, r.height() * 0.42, r.height() * 0.42);
    QPainterPath tail;
    const qreal w = r.width(), h = r.height();
    if (tailLeft) {
        tail.moveTo(r.left() + w * 0.18, r.bottom() - h * 0.2);
        tail.lineTo(r.left() + w * 0.06, r.bottom() + h * 0.22);
        tail.lineTo(r.left() + w * 0.42, r.bottom() - h * 0.05);
    } else {
        tail.moveTo(r.right() - w * 0.18, r.bottom() - h * 0.2);
        tail.lineTo(r.right() - w * 0.06, r.bottom() + h * 0.22);
        tail.lineTo(r.right() - w * 0.42, r.bottom() - h * 0.05);
    }
    tail.closeSubpath();
    return body.united(tail);
}

void paintSymbol(QPainter &painter, Symbol symbol, const QRectF &box, const QColor &color)
{
    const qreal s = std::min(box.width(), box.height());
    const QRectF sq(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    auto at = [&](qreal x, qreal y) { return QPointF(sq.left() + x * s, sq.top() + y * s); };

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    switch (symbol) {
    case Symbol::Sparkles: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(star(at(0.42, 0.56), s * 0.40));
        painter.drawPath(star(at(0.80, 0.20), s * 0.17));
        painter.drawPath(star(at(0.82, 0.80), s * 0.12));
        break;
    }
    case Symbol::FaceSmiling: {
        const qreal stroke = s * 0.08;
        painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(sq.adjusted(stroke / 2 + s * 0.02, stroke / 2 + s * 0.02, -stroke / 2 - s * 0.02,
                                        -stroke / 2 - s * 0.02));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(at(0.36, 0.38), s * 0.055, s * 0.085);
        painter.drawEllipse(at(0.64, 0.38), s * 0.055, s * 0.085);
        painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        QPainterPath smile(at(0.30, 0.60));
        smile.quadTo(at(0.50, 0.80), at(0.70, 0.60));
        painter.drawPath(smile);
        break;
    }
    case Symbol::PaperplaneFill: {
        // Pointing up and to the right, with the fold line left open.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        QPainterPath upper;
        upper.moveTo(at(0.95, 0.05));
        upper.lineTo(at(0.05, 0.45));
        upper.lineTo(at(0.40, 0.56));
        upper.closeSubpath();
        QPainterPath lower;
        lower.moveTo(at(0.95, 0.05));
        lower.lineTo(at(0.46, 0.62));
        lower.lineTo(at(0.56, 0.95));
        lower.closeSubpath();
        painter.drawPath(upper);
        painter.drawPath(lower);
        break;
    }
    case Symbol::TwoBubbles: {
        const qreal stroke = s * 0.06;
        const QPainterPath back = speechBubble(QRectF(at(0.36, 0.10), at(0.96, 0.52)), false);
        const QPainterPath front = speechBubble(QRectF(at(0.04, 0.34), at(0.64, 0.76)), true);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The back bubble is hidden where the front one covers it.
        QPainterPath visibleBack;
        QPainterPathStroker stroker;
        stroker.setWidth(stroke);
        visibleBack = stroker.createStroke(back).subtracted(front);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(visibleBack);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(front);
        break;
    }
    }
    painter.restore();
}

}  // namespace chatstyle
