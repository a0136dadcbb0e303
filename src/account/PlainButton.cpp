#include "account/PlainButton.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionFocusRect>

PlainButton::PlainButton(QWidget *parent) : QAbstractButton(parent), m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(0, 0, 0, 0);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void PlainButton::addToRow(QWidget *widget, Qt::Alignment alignment)
{
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_row->addWidget(widget, 0, alignment);
}

void PlainButton::setBackground(const QColor &color, qreal cornerRadius)
{
    m_background = color;
    m_radius = cornerRadius;
    update();
}

void PlainButton::setFadesWhenDisabled(bool fades)
{
    m_fadesWhenDisabled = fades;
    updateFade();
}

void PlainButton::updateFade()
{
    // Fades the children with the background.
    const bool faded = m_fadesWhenDisabled && !isEnabled();
    if (faded == (graphicsEffect() != nullptr))
        return;
    if (faded) {
        auto *fade = new QGraphicsOpacityEffect(this);
        fade->setOpacity(0.5);
        setGraphicsEffect(fade);
    } else {
        setGraphicsEffect(nullptr);
    }
}

void PlainButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        updateFade();
    QAbstractButton::changeEvent(event);
}

void PlainButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_background.isValid()) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        painter.fillPath(shape, isDown() ? m_background.darker(115) : m_background);
    } else if (isDown()) {
        painter.setOpacity(0.3);
        painter.fillRect(rect(), palette().color(QPalette::Midlight));
    }
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}
