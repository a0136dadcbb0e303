#include "account/PlainButton.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace {

// What Qt's own button interface says and does, with the busy state.
class PlainButtonAccessible : public QAccessibleWidget
{
public:
    explicit PlainButtonAccessible(PlainButton *button) : QAccessibleWidget(button, QAccessible::Button) {}

    PlainButton *button() const { return static_cast<PlainButton *>(widget()); }
    bool pressable() const { return button()->isEnabled() && !button()->isBusy(); }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.pressed = button()->isDown();
        if (button()->isBusy()) {
            s.busy = true;
            s.disabled = true;
        }
        return s;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (pressable())
            names << pressAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        if (action != pressAction())
            QAccessibleWidget::doAction(action);
        else if (pressable())
            button()->click();
    }

    QStringList keyBindingsForAction(const QString &action) const override
    {
        return action == pressAction() ? QStringList() : QAccessibleWidget::keyBindingsForAction(action);
    }
};

QAccessibleInterface *plainButtonFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("PlainButton"))
        return new PlainButtonAccessible(static_cast<PlainButton *>(object));
    return nullptr;
}

}  // namespace

PlainButton::PlainButton(QWidget *parent) : QAbstractButton(parent), m_row(new QHBoxLayout(this))
{
    // Before anything asks for this button's interface (setAccessibleName does).
    static const bool installed = [] {
        QAccessible::installFactory(plainButtonFactory);
        return true;
    }();
    Q_UNUSED(installed);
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

void PlainButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    setDown(false);
    QAccessible::State changed;
    changed.busy = true;
    changed.disabled = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

bool PlainButton::hitButton(const QPoint &pos) const
{
    return !m_busy && QAbstractButton::hitButton(pos);
}

void PlainButton::keyPressEvent(QKeyEvent *event)
{
    if (m_busy && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Select)) {
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void PlainButton::keyReleaseEvent(QKeyEvent *event)
{
    if (m_busy && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Select)) {
        event->accept();
        return;
    }
    QAbstractButton::keyReleaseEvent(event);
}

void PlainButton::updateFade()
{
    // Fades the children with the background.
    const bool faded = !isEnabled();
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
