#pragma once

// Reaching controls the way a screen reader does: by walking the accessibility tree from an interface and
// running an interface's actions.

#include <QAccessible>
#include <QAccessibleActionInterface>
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

}  // namespace testutil
