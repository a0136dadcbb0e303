#include "platform/widgets/AccessibleCheckable.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QHash>

namespace {

QHash<QString, QAccessible::Role> &registeredClasses()
{
    static QHash<QString, QAccessible::Role> classes;
    return classes;
}

class ClickingCheckable : public QAccessibleWidget
{
public:
    ClickingCheckable(QAbstractButton *button, QAccessible::Role role) : QAccessibleWidget(button, role) {}

    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty()) {
            text = button()->text();
            text.remove(QLatin1Char('&'));
        }
        return text;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = button()->isChecked();
        s.pressed = button()->isDown();
        return s;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (button()->isEnabled())
            names << toggleAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        if (action == toggleAction() || action == pressAction())
            button()->click();  // does nothing while disabled
        else
            QAccessibleWidget::doAction(action);
    }

    QStringList keyBindingsForAction(const QString &action) const override
    {
        if (action == toggleAction() || action == pressAction())
            return {};
        return QAccessibleWidget::keyBindingsForAction(action);
    }
};

QAccessibleInterface *clickingCheckableFactory(const QString &className, QObject *object)
{
    const auto role = registeredClasses().constFind(className);
    if (role == registeredClasses().constEnd())
        return nullptr;
    auto *button = qobject_cast<QAbstractButton *>(object);
    return button ? new ClickingCheckable(button, *role) : nullptr;
}

}  // namespace

namespace parlivo {

void clickOnAccessibleToggle(QAbstractButton *button, const QMetaObject &buttonClass, QAccessible::Role role)
{
    static const bool installed = [] {
        QAccessible::installFactory(clickingCheckableFactory);
        return true;
    }();
    Q_UNUSED(installed);
    registeredClasses().insert(QString::fromLatin1(buttonClass.className()), role);
    // Interfaces are made once per object and kept: one made before the class was known here would answer
    // Toggle with toggle() for the button's whole life.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(button);
    if (iface && !dynamic_cast<ClickingCheckable *>(iface))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

}  // namespace parlivo
