// The Chat AI page as the main window runs it: chosen in the sidebar, left for another page and chosen again,
// each time a new page on the shared services, talking to the test service server.
#include "app/MainView.h"
#include "chat/ChatAIController.h"
#include "chat/ChatAIView.h"
#include "chat/ChatBubbleText.h"
#include "chat/ChatBubbleView.h"
#include "chat/ChatRoundButton.h"
#include "fixtures/test_service_server/TestServiceServer.h"
#include "pages/NavigationItem.h"
#include "pages/sidebar/SidebarView.h"
#include "support/TestUtil.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

using testserver::Reply;

constexpr const char *kChildVariable = "PARLIVO_TEST_MAIN_WINDOW_CHAT";

QByteArray historyBody(const QStringList &texts)
{
    QJsonArray messages;
    for (int i = 0; i < texts.size(); ++i)
        messages.append(QJsonObject{{"id", QString("h%1").arg(i)}, {"record_id", i + 1}, {"message", texts[i]},
                                    {"is_user", i % 2 == 0}, {"timestamp", "2024-03-05 15:07:00"},
                                    {"formatted_time", "3:07 PM"}});
    const QJsonObject data{{"messages", messages}, {"total_records", qint64(texts.size())}, {"limit", 50},
                           {"offset", 0}, {"has_more", false}};
    return QJsonDocument(QJsonObject{{"success", true}, {"data", data}}).toJson(QJsonDocument::Compact);
}

QStringList bubbleTexts(const ChatAIView *page)
{
    QStringList texts;
    for (const ChatBubbleView *bubble : page->bubbles())
        texts << bubble->bubble()->text();
    return texts;
}

// The shared services are made once per process, on first use: the steps run in a child of their own,
// where the service address can still be chosen.
TEST(MainWindowChat, TheConversationOutlivesThePageWhileTheHistoryFails)
{
    if (qEnvironmentVariableIsEmpty(kChildVariable)) {
        QString output;
        EXPECT_TRUE(testutil::passesInChild({{kChildVariable, "1"}}, &output)) << output.toStdString();
        return;
    }

    testserver::TestServiceServer server;
    ASSERT_TRUE(server.listen());
    qputenv("PARLIVO_SERVICE_URL", server.baseAddress().toUtf8());
    {
        QSettings store("Parlivo", "Parlivo");
        store.setValue("userId", "42");
        store.setValue("isLoggedIn", true);
    }
    server.setReply("get_chat_ai_history.php", Reply::json(historyBody({})));
    server.setReply("chat_qwen.php", Reply::json(QByteArray(R"({"success":true,"reply":"Hello back"})")));

    MainView view;
    view.resize(1200, 750);
    view.show();
    auto *sidebar = qobject_cast<SidebarView *>(view.sidebar());
    ASSERT_NE(sidebar, nullptr);
    const auto historyRequests = [&] { return int(server.requestsTo("get_chat_ai_history.php").size()); };
    // Chooses Chat AI in the sidebar and waits for the new page's history load to end.
    const auto visitChat = [&]() -> ChatAIView * {
        const int before = historyRequests();
        sidebar->pageButton(NavigationItem::settings)->click();
        sidebar->pageButton(NavigationItem::chatAI)->click();
        auto *page = qobject_cast<ChatAIView *>(view.currentPage());
        if (!page || !testutil::waitUntil([&] {
                return historyRequests() > before && !page->controller().isLoadingHistory();
            }))
            return nullptr;
        return page;
    };

    ChatAIView *page = visitChat();
    ASSERT_NE(page, nullptr);
    for (const char *question : {"Hello", "And again"}) {
        const qsizetype before = page->bubbles().size();
        page->inputField()->setText(question);
        page->sendButton()->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return page->bubbles().size() == before + 2; }));
    }
    const QStringList conversation{"Hello", "Hello back", "And again", "Hello back"};
    ASSERT_EQ(bubbleTexts(page), conversation);

    // Settings, then Chat AI again, while the history answers HTTP 500.
    server.setReply("get_chat_ai_history.php", Reply::html("<html><h1>Internal Server Error</h1></html>", 500));
    ChatAIView *again = visitChat();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, page) << "a new page";
    EXPECT_EQ(bubbleTexts(again), conversation);
    EXPECT_FALSE(again->emptyState()->isVisible());
    EXPECT_TRUE(again->historyErrorLabel()->isVisible());
    EXPECT_EQ(again->historyErrorLabel()->text(),
              "The chat history could not be loaded: The server answered HTTP 500");

    // A history that loads replaces the conversation.
    server.setReply("get_chat_ai_history.php", Reply::json(historyBody({"Stored question", "Stored answer"})));
    ChatAIView *third = visitChat();
    ASSERT_NE(third, nullptr);
    ASSERT_TRUE(testutil::waitUntil([&] { return third->bubbles().size() == 2; }));
    EXPECT_EQ(bubbleTexts(third), (QStringList{"Stored question", "Stored answer"}));
    EXPECT_FALSE(third->historyErrorLabel()->isVisible());
}

}  // namespace
