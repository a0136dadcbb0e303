#include "pages/ViewStyle.h"

#include "platform/widgets/PlainToolTip.h"

#include <QApplication>
#include <QChildEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace parlivo::style {

namespace {

int pixelSize(TextStyle style)
{
    switch (style) {
    case TextStyle::largeTitle:
        return 26;
    case TextStyle::title:
        return 22;
    case TextStyle::title2:
        return 17;
    case TextStyle::headline:
    case TextStyle::body:
        return 13;
    case TextStyle::subheadline:
        return 11;
    case TextStyle::caption:
    case TextStyle::caption2:
        return 10;
    }
    return 13;
}

}  // namespace

QFont font(TextStyle style)
{
    return font(style, style == TextStyle::headline ? QFont::DemiBold : QFont::Normal);
}

QFont font(TextStyle style, QFont::Weight weight)
{
    return systemFont(pixelSize(style), weight);
}

QFont systemFont(int pixelSize, QFont::Weight weight)
{
    QFont f = QApplication::font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

QColor primaryLabel()
{
    return QApplication::palette().color(QPalette::WindowText);
}

QColor secondaryLabel()
{
    return withOpacity(primaryLabel(), 0.55);
}

QColor controlBackground()
{
    return QApplication::palette().color(QPalette::Base);
}

QColor textBackground()
{
    return QApplication::palette().color(QPalette::Base);
}

QColor red()
{
    return QColor(255, 59, 48);
}

QColor orange()
{
    return QColor(255, 149, 0);
}

QColor green()
{
    return QColor(40, 167, 69);
}

QColor blue()
{
    return QColor(0, 122, 255);
}

QColor gray()
{
    return QColor(142, 142, 147);
}

QColor purple()
{
    return QColor(175, 82, 222);
}

QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QString css(const QColor &color)
{
    return QString("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    pal.setColor(QPalette::ButtonText, color);
    widget->setPalette(pal);
}

QLabel *label(const QString &text, TextStyle style, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setFont(font(style));
    // Leading edge of this left-to-right interface, also for right-to-left text (an Arabic name).
    l->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
    setTextColor(l, color);
    return l;
}

void makeProminent(QPushButton *button, const QColor &fill, int radius)
{
    button->setAutoDefault(false);
    button->setStyleSheet(QString("QPushButton { background: %1; color: white; border: none; border-radius: %3px;"
                                  " padding: 5px 14px; }"
                                  "QPushButton:pressed { background: %2; }"
                                  "QPushButton:disabled { background: %4; color: rgba(255, 255, 255, 200); }")
                              .arg(css(fill), css(fill.darker(120)))
                              .arg(radius)
                              .arg(css(withOpacity(fill, 0.45))));
}

void makeBordered(QPushButton *button)
{
    button->setAutoDefault(false);
}

}  // namespace parlivo::style

ChromelessButton::ChromelessButton(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void ChromelessButton::setFill(const QColor &fill, qreal radius)
{
    m_fill = fill;
    m_radius = radius;
    update();
}

void ChromelessButton::passClicksThroughChildren()
{
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize ChromelessButton::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint();
}

QSize ChromelessButton::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QAbstractButton::minimumSizeHint();
}

void ChromelessButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_fill.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill);
        p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }
    if (isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 18));
        p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }
    if (hasFocus() && m_keyboardFocus) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), m_radius, m_radius);
    }
}

void ChromelessButton::focusInEvent(QFocusEvent *event)
{
    // The focus ring is for keyboard users; a sheet's first button gets focus without being aimed at.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void ChromelessButton::childEvent(QChildEvent *event)
{
    QAbstractButton::childEvent(event);
    if (event->added())
        if (auto *w = qobject_cast<QWidget *>(event->child()))
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
}

ElidingLabel::ElidingLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidingLabel::setFullText(const QString &text)
{
    m_fullText = text;
    setToolTip(plainToolTip(text));
    setAccessibleName(text);  // read whole, however it is cut on screen
    elide();
    updateGeometry();
}

QSize ElidingLabel::minimumSizeHint() const
{
    return {0, fontMetrics().height()};
}

QSize ElidingLabel::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(m_fullText), fontMetrics().height()};
}

void ElidingLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidingLabel::elide()
{
    setText(fontMetrics().elidedText(m_fullText, Qt::ElideRight, qMax(0, width())));
}
