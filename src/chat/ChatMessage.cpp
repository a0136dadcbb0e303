#include "chat/ChatMessage.h"

#include <QUuid>

QString formatChatTime(const QDateTime &time, const QLocale &locale)
{
    // "Ap": the AM/PM text as the locale spells it.
    return locale.toString(time.toLocalTime(), QStringLiteral("dddd, MMM d - h:mm Ap"));
}

QString ChatMessage::displayTime(const QLocale &locale) const
{
    return formattedTimeString ? *formattedTimeString : formatChatTime(timestamp, locale);
}

ChatMessage ChatMessage::makeLocal(const QString &content, bool isFromUser)
{
    return ChatMessage{QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), content, isFromUser,
                       QDateTime::currentDateTime(), std::nullopt};
}
