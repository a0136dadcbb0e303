#include "pages/NavigationItem.h"

QString rawValue(NavigationItem item)
{
    switch (item) {
    case NavigationItem::recordings:
        return QStringLiteral("Recordings");
    case NavigationItem::chatAI:
        return QStringLiteral("Chat AI");
    case NavigationItem::settings:
        return QStringLiteral("Settings");
    case NavigationItem::account:
        return QStringLiteral("Account");
    }
    return {};
}

std::optional<NavigationItem> navigationItemFromRawValue(const QString &raw)
{
    for (NavigationItem item : allNavigationItems())
        if (rawValue(item) == raw)
            return item;
    return std::nullopt;
}

const QList<NavigationItem> &allNavigationItems()
{
    static const QList<NavigationItem> items = {NavigationItem::recordings, NavigationItem::chatAI,
                                                NavigationItem::settings, NavigationItem::account};
    return items;
}
