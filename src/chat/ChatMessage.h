#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

// One message of the chat page.
struct ChatMessage
{
    // A new UUID for messages made here; the server's id for history messages; "<record_id>_ai" for server
    // replies that carry a record number.
    QString id;
    QString content;           // shown verbatim
    bool isFromUser = false;   // false for replies and notices
    QDateTime timestamp;       // when the message was made (history: when it was loaded)
    std::optional<QString> formattedTimeString;  // the server's time text of a history message

    bool operator==(const ChatMessage &other) const = default;

    // formattedTimeString when present (also when empty), otherwise the local time of timestamp as
    // "Tuesday, Mar 5 - 3:07 PM" in `locale`.
    QString displayTime(const QLocale &locale = QLocale()) const;

    // A message made on this machine now, with a new UUID.
    static ChatMessage makeLocal(const QString &content, bool isFromUser);
};

// "Tuesday, Mar 5 - 3:07 PM": full weekday, short month, day, hour 1-12, minutes, AM/PM, in local time.
QString formatChatTime(const QDateTime &time, const QLocale &locale = QLocale());
