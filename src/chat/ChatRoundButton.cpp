#include "chat/ChatRoundButton.h"

#include "platform/SymbolImages.h"

#include <QPainter>

ChatRoundButton::ChatRoundButton(const QString &symbol, int diameter, int symbolSize, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_diameter(diameter), m_symbolSize(symbolSize)
{
    setFixedSize(diameter, diameter);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void ChatRoundButton::setColors(const QColor &symbol, const QColor &background, const QColor &disabledBackground)
{
    m_symbolColor = symbol;
    m_background = background;
    m_disabledBackground = disabledBackground;
    update();
}

void ChatRoundButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor circle = currentBackground();
    if (isDown())
        circle = circle.darker(115);
    painter.setPen(Qt::NoPen);
    painter.setBrush(circle);
    painter.drawEllipse(QRectF(rect()));
    const QRectF box((width() - m_symbolSize) / 2.0, (height() - m_symbolSize) / 2.0, m_symbolSize, m_symbolSize);
    parlivo::paintSymbol(painter, m_symbol, box, m_symbolColor);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}
