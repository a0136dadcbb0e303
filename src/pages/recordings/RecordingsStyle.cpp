/*
 * Shared look helpers for the recordings pages, and three buttons without chrome that paint a
 * named symbol themselves. Each button keeps its symbol, colours and sizes in fields, and a setter
 * stores new values and calls update(). paintEvent draws from those fields alone and shows the
 * pressed state by dimming or darkening rather than through the style.
 */
#include "pages/recordings/RecordingsStyle.h"

#include "platform/SymbolImages.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>

namespace recordings {

QColor windowBackground()
{
    // Read from the application palette at each call, so a later palette change affects later
    // calls, not colours already applied.
    return QApplication::palette().color(QPalette::Window);
}

QFont monospacedFont(int pixelSize, QFont::Weight weight)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Setting a pixel size replaces the size the system font came with.
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Plain text, so a title holding '<' or '&' is shown as typed and not read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

void fillBackground(QWidget *widget, const QColor &color)
{
    // Without auto-fill, a child widget does not paint its palette's Window colour and the parent
    // shows through.
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

}  // namespace recordings

SymbolButton::SymbolButton(const QString &symbol, const QColor &color, int symbolSize, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_color(color), m_symbolSize(symbolSize)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void SymbolButton::setSymbol(const QString &symbol, const QColor &color)
{
    m_symbol = symbol;
    m_color = color;
    update();
}

QSize SymbolButton::sizeHint() const
{
    // Two pixels of room on each side: a 24-pixel symbol asks for 28 by 28.
    return QSize(m_symbolSize + 4, m_symbolSize + 4);
}

void SymbolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor color = m_color;
    if (isDown())
        color.setAlphaF(color.alphaF() * 0.5f);
    // The symbol box is centred on the widget, so a button stretched by its layout keeps the
    // symbol in the middle.
    const QRectF box(QPointF(0, 0), QSizeF(m_symbolSize, m_symbolSize));
    parlivo::paintSymbol(painter, m_symbol, box.translated(rect().center() - box.center()), color);
}

CircleSymbolButton::CircleSymbolButton(int diameter, const QColor &fill, const QString &symbol, int symbolSize,
                                       QWidget *parent)
    : QAbstractButton(parent), m_diameter(diameter), m_fill(fill), m_symbol(symbol), m_symbolSize(symbolSize)
{
    setCursor(Qt::PointingHandCursor);
    // Fixed size, because the circle is painted from m_diameter and not from the widget's size.
    setFixedSize(diameter, diameter);
}

void CircleSymbolButton::setSymbol(const QString &symbol, double offsetX)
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
    // Example: diameter 40, symbol size 16 and offset 2 put the box's centre at (22, 20) and its
    // corner at (14, 12).
    parlivo::paintSymbol(painter, m_symbol,
                         box.translated(QPointF(m_diameter / 2.0 + m_offsetX, m_diameter / 2.0) - box.center()),
                         Qt::white);
}

SymbolTextButton::SymbolTextButton(const QString &symbol, const QString &text, const Look &look, QWidget *parent)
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
    // Once set, a dot takes the symbol's place in the measure as well, so the size hint and the
    // painting agree.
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
        // Capped at half the height, so a large radius gives a pill shape.
        const double radius = qMin(m_look.cornerRadius, height() / 2.0);
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
    QColor foreground = m_look.foreground;
    // With a background, the pressed state shows by darkening it; without one, the label fades to
    // half opacity.
    if (isDown() && m_look.background.alpha() == 0)
        foreground.setAlphaF(foreground.alphaF() * 0.5f);
    const QFontMetrics metrics(m_look.font);
    const int lead = m_dotColor ? m_dotDiameter : m_look.symbolSize;
    const int contentWidth = lead + m_look.spacing + metrics.horizontalAdvance(text());
    // The symbol-and-text block is centred in the whole widget, and the padding only enlarges the
    // size hint. Example: width 100, symbol 14, spacing 6 and text 50 give x = 15.
    const double x = (width() - contentWidth) / 2.0;
    const double midY = height() / 2.0;
    const QRectF leadBox(x, midY - lead / 2.0, lead, lead);
    if (m_dotColor) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*m_dotColor);
        painter.drawEllipse(leadBox);
    } else {
        parlivo::paintSymbol(painter, m_symbol, leadBox, foreground);
    }
    painter.setFont(m_look.font);
    painter.setPen(foreground);
    painter.drawText(QRectF(x + lead + m_look.spacing, 0, metrics.horizontalAdvance(text()) + 1, height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
}
