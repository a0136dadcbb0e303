#include "chat/ChatMessage.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

TEST(ChatMessage, DisplayTime)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    struct Case
    {
        QDateTime time;
        std::optional<QString> formatted;
        QString expected;
    };
    const Case cases[] = {
        {QDateTime(QDate(2024, 3, 5), QTime(15, 7)), std::nullopt, "Tuesday, Mar 5 - 3:07 PM"},
        {QDateTime(QDate(2024, 12, 29), QTime(0, 5)), std::nullopt, "Sunday, Dec 29 - 12:05 AM"},
        {QDateTime(QDate(2024, 1, 1), QTime(12, 0)), std::nullopt, "Monday, Jan 1 - 12:00 PM"},
        // The server's text wins, even an empty one.
        {QDateTime(QDate(2024, 3, 5), QTime(15, 7)), QString("10:42 AM"), "10:42 AM"},
        {QDateTime(QDate(2024, 3, 5), QTime(15, 7)), QString(""), ""},
    };
    for (const Case &c : cases) {
        const ChatMessage message{"id", "text", false, c.time, c.formatted};
        EXPECT_EQ(message.displayTime(english), c.expected) << c.expected.toStdString();
    }

    // Shown in local time whatever zone the moment was recorded in.
    const QDateTime utc(QDate(2024, 3, 5), QTime(15, 7), QTimeZone::utc());
    EXPECT_EQ(formatChatTime(utc, english), formatChatTime(utc.toLocalTime(), english));
}

TEST(ChatMessage, LocalMessagesGetFreshIdsAndEqualityCoversEveryField)
{
    const ChatMessage a = ChatMessage::makeLocal("  hi  ", true);
    const ChatMessage b = ChatMessage::makeLocal("  hi  ", true);
    EXPECT_EQ(a.content, "  hi  ");
    EXPECT_TRUE(a.isFromUser);
    EXPECT_FALSE(a.formattedTimeString.has_value());
    EXPECT_LE(a.timestamp.secsTo(QDateTime::currentDateTime()), 1);
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(a.id)
                    .hasMatch())
        << a.id.toStdString();
    EXPECT_NE(a.id, b.id);

    ChatMessage copy = a;
    EXPECT_EQ(copy, a);
    copy.formattedTimeString = QString();
    EXPECT_NE(copy, a);  // absent and empty differ
    copy = a;
    copy.isFromUser = false;
    EXPECT_NE(copy, a);
    copy = a;
    copy.timestamp = a.timestamp.addMSecs(1);
    EXPECT_NE(copy, a);
}

}  // namespace
