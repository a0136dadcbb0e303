#pragma once

// Reaching controls the way a screen reader does: by walking the accessibility tree from an interface and
// running an interface's actions.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCoreApplication>
#include <QEvent>
#include <QString>
#include <QStringList>

namespace testutil {

// The first interface at or under `root` (depth first) named `name`, of `role` unless that is NoRole.
inline QAccessibleInterface *findAccessible(QAccessibleInterface *root, const QString &name,
                                            QAccessible::Role role = QAccessible::NoRole)
{
    if (!root)
        return nullptr;
    if (root->text(QAccessible::Name) == name && (role == QAccessible::NoRole || root->role() == role))
        return root;
    for (int i = 0; i < root->childCount(); ++i)
        if (QAccessibleInterface *found = findAccessible(root->child(i), name, role))
            return found;
    return nullptr;
}

inline QAccessibleInterface *findAccessible(QObject *root, const QString &name,
                                            QAccessible::Role role = QAccessible::NoRole)
{
    return findAccessible(QAccessible::queryAccessibleInterface(root), name, role);
}

// The names of the interface's children, in order.
inline QStringList childNames(QAccessibleInterface *iface)
{
    QStringList names;
    for (int i = 0; iface && i < iface->childCount(); ++i)
        names << (iface->child(i) ? iface->child(i)->text(QAccessible::Name) : QStringLiteral("<null>"));
    return names;
}

// Runs the interface's first action, the one a screen reader runs on activation. False when it has none.
inline bool doDefaultAction(QAccessibleInterface *iface)
{
    QAccessibleActionInterface *actions = iface ? iface->actionInterface() : nullptr;
    if (!actions || actions->actionNames().isEmpty())
        return false;
    actions->doAction(actions->actionNames().first());
    return true;
}

// Records the notifications that were shown while it lives (their names), which screen readers speak as they
// appear. (On the offscreen platform accessibility events are off: this watches the showing itself.)
class NotificationRecorder : public QObject
{
public:
    NotificationRecorder() { QCoreApplication::instance()->installEventFilter(this); }
    ~NotificationRecorder() override { QCoreApplication::instance()->removeEventFilter(this); }

    QStringList shown() const { return m_shown; }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(watched);
            if (iface && iface->role() == QAccessible::Notification)
                m_shown << iface->text(QAccessible::Name);
        }
        return false;
    }

private:
    QStringList m_shown;
};

}  // namespace testutil
