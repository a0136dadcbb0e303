#include "platform/widgets/SymbolView.h"

#include "platform/SymbolImages.h"

#include <QPainter>

SymbolView::SymbolView(const QString &symbol, int symbolSize, const QColor &color, QWidget *parent)
    : SymbolView(symbol, symbolSize, color, QSize(symbolSize, symbolSize), parent)
{
}

SymbolView::SymbolView(const QString &symbol, int symbolSize, const QColor &color, QSize box, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_symbolSize(symbolSize), m_color(color),
      m_box(box.expandedTo(QSize(symbolSize, symbolSize)))
{
    setFixedSize(m_box);
}

void SymbolView::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void SymbolView::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void SymbolView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPixmap pm = parlivo::symbolPixmap(m_symbol, m_symbolSize, m_color, devicePixelRatioF());
    const QPointF origin((width() - m_symbolSize) / 2.0, (height() - m_symbolSize) / 2.0);
    p.drawPixmap(origin, pm);
}
