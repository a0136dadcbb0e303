#include "pages/RecordingsStyle.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

namespace recordings {

QColor windowBackground()
{
    return QApplication::palette().color(QPalette::Window);
}

QFont monospacedFont(int pixelSize, QFont::Weight weight)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

}  // namespace recordings

namespace {

// Shapes are drawn in a 24 by 24 box.
constexpr double kBox = 24.0;

QPainterPath polygonPath(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

}  // namespace

void drawRecordingSymbol(QPainter &painter, RecordingSymbol symbol, const QRectF &rect, const QColor &color)
{
    const double side = qMin(rect.width(), rect.height());
    if (side <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
    painter.scale(side / kBox, side / kBox);

    QPen stroke(color, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const auto fill = [&](const QPainterPath &path) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(path);
    };
    const auto outline = [&](const QPainterPath &path, double width = 2.2) {
        stroke.setWidthF(width);
        painter.setPen(stroke);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    };

    switch (symbol) {
    case RecordingSymbol::recordCircleFill: {
        QPainterPath ring;
        ring.addEllipse(QPointF(12, 12), 11, 11);
        ring.addEllipse(QPointF(12, 12), 8.5, 8.5);
        ring.addEllipse(QPointF(12, 12), 6.5, 6.5);
        ring.setFillRule(Qt::OddEvenFill);
        fill(ring);
        break;
    }
    case RecordingSymbol::waveform: {
        const double heights[] = {6, 12, 18, 10, 20, 14, 8, 16, 6};
        QPainterPath bars;
        for (int i = 0; i < 9; ++i)
            bars.addRoundedRect(QRectF(1.5 + i * 2.5, 12 - heights[i] / 2, 1.6, heights[i]), 0.8, 0.8);
        fill(bars);
        break;
    }
    case RecordingSymbol::chevronDown: {
        QPainterPath p;
        p.moveTo(5, 9);
        p.lineTo(12, 16);
        p.lineTo(19, 9);
        outline(p, 2.8);
        break;
    }
    case RecordingSymbol::chevronRight: {
        QPainterPath p;
        p.moveTo(9, 5);
        p.lineTo(16, 12);
        p.lineTo(9, 19);
        outline(p, 2.8);
        break;
    }
    case RecordingSymbol::pencil: {
        QPainterPath body = polygonPath({{16.5, 3.5}, {20.5, 7.5}, {8.5, 19.5}, {4.5, 15.5}});
        QPainterPath tip = polygonPath({{4.5, 15.5}, {8.5, 19.5}, {3, 21}});
        fill(body.united(tip));
        break;
    }
    case RecordingSymbol::squareAndArrowUp: {
        QPainterPath box;
        box.moveTo(8, 9);
        box.lineTo(5, 9);
        box.lineTo(5, 21);
        box.lineTo(19, 21);
        box.lineTo(19, 9);
        box.lineTo(16, 9);
        outline(box, 1.8);
        QPainterPath arrow;
        arrow.moveTo(12, 15);
        arrow.lineTo(12, 2.5);
        arrow.moveTo(8, 6.5);
        arrow.lineTo(12, 2.5);
        arrow.lineTo(16, 6.5);
        outline(arrow, 1.8);
        break;
    }
    case RecordingSymbol::trash: {
        QPainterPath lid;
        lid.moveTo(4, 6);
        lid.lineTo(20, 6);
        lid.moveTo(9, 6);
        lid.lineTo(9.5, 3);
        lid.lineTo(14.5, 3);
        lid.lineTo(15, 6);
        outline(lid, 1.8);
        QPainterPath can;
        can.moveTo(6, 6);
        can.lineTo(7, 21);
        can.lineTo(17, 21);
        can.lineTo(18, 6);
        can.moveTo(10, 10);
        can.lineTo(10.3, 17);
        can.moveTo(14, 10);
        can.lineTo(13.7, 17);
        outline(can, 1.8);
        break;
    }
    case RecordingSymbol::calendar: {
        QPainterPath frame;
        frame.addRoundedRect(QRectF(3, 4.5, 18, 16.5), 3, 3);
        outline(frame, 1.8);
        fill([] {
            QPainterPath top;
            top.addRect(QRectF(3, 4.5, 18, 4.5));
            QPainterPath dots;
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 3; ++c)
                    dots.addRect(QRectF(6.5 + c * 4, 11.5 + r * 4, 2.2, 2.2));
            return top.united(dots);
        }());
        break;
    }
    case RecordingSymbol::clock: {
        QPainterPath face;
        face.addEllipse(QPointF(12, 12), 9.5, 9.5);
        outline(face, 1.8);
        QPainterPath hands;
        hands.moveTo(12, 6.5);
        hands.lineTo(12, 12);
        hands.lineTo(16, 14.5);
        outline(hands, 1.8);
        break;
    }
    case RecordingSymbol::cloudFill: {
        QPainterPath cloud;
        cloud.addEllipse(QPointF(9, 14), 5.5, 5.5);
        cloud.addEllipse(QPointF(14, 10.5), 6.5, 6.5);
        cloud.addEllipse(QPointF(18.5, 15), 4.5, 4.5);
        cloud.addRoundedRect(QRectF(5, 14, 16, 5.5), 2.5, 2.5);
        cloud.setFillRule(Qt::WindingFill);
        fill(cloud.simplified());
        break;
    }
    case RecordingSymbol::playFill:
        fill(polygonPath({{6, 3.5}, {20, 12}, {6, 20.5}}));
        break;
    case RecordingSymbol::pauseFill: {
        QPainterPath bars;
        bars.addRoundedRect(QRectF(5.5, 3.5, 4.5, 17), 1.2, 1.2);
        bars.addRoundedRect(QRectF(14, 3.5, 4.5, 17), 1.2, 1.2);
        fill(bars);
        break;
    }
    case RecordingSymbol::stopFill: {
        QPainterPath square;
        square.addRoundedRect(QRectF(4.5, 4.5, 15, 15), 2.5, 2.5);
        fill(square);
        break;
    }
    case RecordingSymbol::backwardFill:
        fill(polygonPath({{12, 5.5}, {1.5, 12}, {12, 18.5}}).united(polygonPath({{22.5, 5.5}, {12, 12}, {22.5, 18.5}})));
        break;
    case RecordingSymbol::forwardFill:
        fill(polygonPath({{1.5, 5.5}, {12, 12}, {1.5, 18.5}}).united(polygonPath({{12, 5.5}, {22.5, 12}, {12, 18.5}})));
        break;
    case RecordingSymbol::checkmark: {
        QPainterPath p;
        p.moveTo(4, 12.5);
        p.lineTo(9.5, 18);
        p.lineTo(20, 6);
        outline(p, 2.8);
        break;
    }
    case RecordingSymbol::docOnDoc: {
        QPainterPath back;
        back.addRoundedRect(QRectF(8, 3, 12, 14), 2, 2);
        QPainterPath front;
        front.addRoundedRect(QRectF(4, 7, 12, 14), 2, 2);
        outline(back.subtracted(front), 1.8);
        outline(front, 1.8);
        break;
    }
    case RecordingSymbol::xmark: {
        QPainterPath p;
        p.moveTo(6, 6);
        p.lineTo(18, 18);
        p.moveTo(18, 6);
        p.lineTo(6, 18);
        outline(p, 2.4);
        break;
    }
    }
    painter.restore();
}

SymbolButton::SymbolButton(RecordingSymbol symbol, const QColor &color, int symbolSize, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_color(color), m_symbolSize(symbolSize)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void SymbolButton::setSymbol(RecordingSymbol symbol, const QColor &color)
{
    m_symbol = symbol;
    m_color = color;
    update();
}

QSize SymbolButton::sizeHint() const
{
    return QSize(m_symbolSize + 4, m_symbolSize + 4);
}

void SymbolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor color = m_color;
    if (isDown())
        color.setAlphaF(color.alphaF() * 0.5f);
    const QRectF box(QPointF(0, 0), QSizeF(m_symbolSize, m_symbolSize));
    drawRecordingSymbol(painter, m_symbol, box.translated(rect().center() - box.center()), color);
}

CircleSymbolButton::CircleSymbolButton(int diameter, const QColor &fill, RecordingSymbol symbol, int symbolSize,
                                       QWidget *parent)
    : QAbstractButton(parent), m_diameter(diameter), m_fill(fill), m_symbol(symbol), m_symbolSize(symbolSize)
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(diameter, diameter);
}

void CircleSymbolButton::setSymbol(RecordingSymbol symbol, double offsetX)
{
    m_symbol = symbol;
    m_offsetX = offsetX;
    update();
}

void CircleSymbolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_fill;
    if (isDown())
        fill = fill.darker(115);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(0, 0, m_diameter, m_diameter));
    const QRectF box(0, 0, m_symbolSize, m_symbolSize);
    drawRecordingSymbol(painter, m_symbol,
                        box.translated(QPointF(m_diameter / 2.0 + m_offsetX, m_diameter / 2.0) - box.center()),
                        Qt::white);
}

SymbolTextButton::SymbolTextButton(RecordingSymbol symbol, const QString &text, const Look &look, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_look(look)
{
    setText(text);
    setFont(look.font);
    setCursor(Qt::PointingHandCursor);
}

void SymbolTextButton::setDot(const QColor &color, int diameter)
{
    m_dotColor = color;
    m_dotDiameter = diameter;
    update();
}

QSize SymbolTextButton::sizeHint() const
{
    const QFontMetrics metrics(m_look.font);
    const int lead = m_dotColor ? m_dotDiameter : m_look.symbolSize;
    const int width = lead + m_look.spacing + metrics.horizontalAdvance(text());
    const int height = qMax(lead, metrics.height());
    return QSize(width + m_look.padding.left() + m_look.padding.right(),
                 height + m_look.padding.top() + m_look.padding.bottom());
}

void SymbolTextButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_look.background.alpha() > 0) {
        QColor background = m_look.background;
        if (isDown())
            background = background.darker(115);
        painter.setPen(Qt::NoPen);
        painter.setBrush(background);
        const double radius = qMin(m_look.cornerRadius, height() / 2.0);
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
    QColor foreground = m_look.foreground;
    if (isDown() && m_look.background.alpha() == 0)
        foreground.setAlphaF(foreground.alphaF() * 0.5f);
    const QFontMetrics metrics(m_look.font);
    const int lead = m_dotColor ? m_dotDiameter : m_look.symbolSize;
    const int contentWidth = lead + m_look.spacing + metrics.horizontalAdvance(text());
    const double x = (width() - contentWidth) / 2.0;
    const double midY = height() / 2.0;
    const QRectF leadBox(x, midY - lead / 2.0, lead, lead);
    if (m_dotColor) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*m_dotColor);
        painter.drawEllipse(leadBox);
    } else {
        drawRecordingSymbol(painter, m_symbol, leadBox, foreground);
    }
    painter.setFont(m_look.font);
    painter.setPen(foreground);
    painter.drawText(QRectF(x + lead + m_look.spacing, 0, metrics.horizontalAdvance(text()) + 1, height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
}
