#pragma once

#include <QList>
#include <QString>

#include <optional>

// The pages of the main window, in sidebar order.
enum class NavigationItem { recordings, chatAI, settings, account };

// "Recordings", "Chat AI", "Settings", "Account".
QString rawValue(NavigationItem item);
// Exactly one of the four raw values (case-sensitive), else nothing.
std::optional<NavigationItem> navigationItemFromRawValue(const QString &raw);
const QList<NavigationItem> &allNavigationItems();
