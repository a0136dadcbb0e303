// The Chat AI page as the main window runs it: chosen in the sidebar, left for another page and chosen again,
// each time a new page on the shared services, talking to the test service server.
#include "MainWindowSession.h"

#include "chat/ChatBubbleText.h"
#include "chat/ChatBubbleView.h"
#include "chat/ChatRoundButton.h"
#include "chat/TypingIndicatorView.h"

#include <QLabel>

namespace {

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

QByteArray chatReply(const QString &reply, qint64 record)
{
    return QJsonDocument(QJsonObject{{"success", true}, {"reply", reply}, {"record_id", record}})
        .toJson(QJsonDocument::Compact);
}

bool runsInChild()
{
    return ::runsInChild(kChildVariable);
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
    ASSERT_TRUE(closePermissionPrompt(view));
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

// Signed in as one user, a question waits for its reply and a draft is typed; Sign Out, and someone else
// signs in. Their chat shows their history only, an empty field, no typing bubble; the first user's reply,
// when it comes, is dropped without ending the new user's wait for their own.
TEST(MainWindowChat, OneUsersReplyAndDraftNeverReachTheNext)
{
    if (runsInChild())
        return;
    SessionWindow w("4242");
    ASSERT_TRUE(w.listening);
    ASSERT_NE(w.sidebar, nullptr);
    w.histories["4242"] = {{1, "A's stored question", "A's stored answer"}};
    w.histories["5151"] = {{2, "B's stored question", "B's stored answer"}};

    ChatAIView *page = w.visitChat();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(w.ask(page, "A's question"));
    QTest::keyClicks(page->inputField(), "A's draft");
    EXPECT_TRUE(page->typingIndicator()->isVisible());

    w.sidebar->pageButton(NavigationItem::account)->click();
    auto *signOut = w.view->currentPage()->findChild<QAbstractButton *>("signOutButton");
    ASSERT_NE(signOut, nullptr);
    signOut->click();
    ASSERT_FALSE(UserSession::shared().isLoggedIn());
    EXPECT_EQ(UserSession::shared().userId(), "4242");
    // What the sign-in sheet does once the service accepts the login.
    UserSession::shared().login("5151", "Bea", "bea@example.com");

    page = w.visitChat();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(bubbleTexts(page), (QStringList{"B's stored question", "B's stored answer"}));
    EXPECT_EQ(page->inputField()->text(), "");
    EXPECT_FALSE(page->typingIndicator()->isVisible());
    EXPECT_FALSE(page->sendButton()->isEnabled());

    testutil::LogCapture log;
    ASSERT_TRUE(w.ask(page, "B's question"));
    ASSERT_TRUE(w.server.releaseHeld("chat_qwen.php", Reply::json(chatReply("Reply to 4242: A's question", 3))));
    ASSERT_TRUE(testutil::waitUntil([&] { return log.hasLine("⚠️ Dropped a chat reply meant for user_id 4242"); }));
    EXPECT_EQ(bubbleTexts(page), (QStringList{"B's stored question", "B's stored answer", "B's question"}));
    EXPECT_TRUE(page->typingIndicator()->isVisible()) << "B's own reply is still awaited";

    ASSERT_TRUE(w.server.releaseHeld("chat_qwen.php", Reply::json(chatReply("Reply to 5151: B's question", 4))));
    ASSERT_TRUE(testutil::waitUntil([&] { return page->bubbles().size() == 4; }));
    EXPECT_EQ(bubbleTexts(page).last(), "Reply to 5151: B's question");
    EXPECT_FALSE(page->typingIndicator()->isVisible());
}

// A question still waiting for its reply stays through a visit to Settings, after the reloaded history, and
// its reply follows it when it comes. Once the server holds the exchange, it shows once.
TEST(MainWindowChat, APendingQuestionStaysThroughPageVisits)
{
    if (runsInChild())
        return;
    SessionWindow w("42");
    ASSERT_TRUE(w.listening);
    ASSERT_NE(w.sidebar, nullptr);
    w.histories["42"] = {{1, "Earlier question", "Earlier answer"}};

    ChatAIView *page = w.visitChat();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(w.ask(page, "Pending question"));
    page = w.visitChat();
    ASSERT_NE(page, nullptr);
    const QStringList asked{"Earlier question", "Earlier answer", "Pending question"};
    EXPECT_EQ(bubbleTexts(page), asked);
    EXPECT_TRUE(page->typingIndicator()->isVisible());

    ASSERT_TRUE(w.server.releaseHeld("chat_qwen.php", Reply::json(chatReply("Pending answer", 2))));
    ASSERT_TRUE(testutil::waitUntil([&] { return page->bubbles().size() == 4; }));
    const QStringList answered = asked + QStringList{"Pending answer"};
    EXPECT_EQ(bubbleTexts(page), answered);
    EXPECT_FALSE(page->typingIndicator()->isVisible());

    // The server has stored the exchange: the next visit shows it once, from the history.
    w.histories["42"].append({2, "Pending question", "Pending answer"});
    page = w.visitChat();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(bubbleTexts(page), answered);

    // The history can hold an exchange whose reply is still on its way: when the reply lands, the question's
    // own copy goes and the exchange shows once.
    ASSERT_TRUE(w.ask(page, "Second question"));
    w.histories["42"].append({3, "Second question", "Second answer"});
    page = w.visitChat();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(w.server.releaseHeld("chat_qwen.php", Reply::json(chatReply("Second answer", 3))));
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->typingIndicator()->isVisible(); }));
    const QStringList both = answered + QStringList{"Second question", "Second answer"};
    EXPECT_TRUE(testutil::waitUntil([&] { return bubbleTexts(page) == both; })) << bubbleTexts(page).join(" | ").toStdString();
}

// Signed in as Ada, a question waits for its slow reply and a draft is typed; Sign Out, and Bea signs in
// through the sheet from the keyboard. Her chat shows her history only, an empty field and no typing bubble;
// Ada's reply, when it comes, changes nothing.
TEST(MainWindowChat, AfterSignOutTheNextUserSignsInToTheirOwnChat)
{
    if (runsInChild())
        return;
    SessionWindow w("4242", "Ada");
    ASSERT_TRUE(w.listening);
    ASSERT_NE(w.sidebar, nullptr);
    w.histories["4242"] = {{1, "A's stored question", "A's stored answer"}};
    w.histories["5151"] = {{2, "B's stored question", "B's stored answer"}};

    ChatAIView *page = w.visitChat();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(w.ask(page, "A's question"));
    // A draft in Hebrew, typed from the right.
    const QString draft = QString::fromUtf8("טיוטה של עדה, 2 שורות");
    typeText(page->inputField(), draft);
    ASSERT_EQ(page->inputField()->text(), draft);

    ASSERT_TRUE(w.signOut());
    EXPECT_EQ(UserSession::shared().userId(), "4242");
    ASSERT_TRUE(w.signInAs("bea@example.com", "5151"));
    EXPECT_EQ(w.sidebar->nameLabel()->text(), "Bea");

    page = w.visitChat();
    ASSERT_NE(page, nullptr);
    const QStringList bees{"B's stored question", "B's stored answer"};
    EXPECT_EQ(bubbleTexts(page), bees);
    EXPECT_EQ(page->inputField()->text(), "");
    EXPECT_FALSE(page->typingIndicator()->isVisible());
    EXPECT_FALSE(page->sendButton()->isEnabled());

    testutil::LogCapture log;
    ASSERT_TRUE(w.server.releaseHeld("chat_qwen.php", Reply::json(chatReply("Reply to A's question", 3))));
    ASSERT_TRUE(testutil::waitUntil([&] { return log.hasLine("⚠️ Dropped a chat reply meant for user_id 4242"); }));
    EXPECT_EQ(bubbleTexts(page), bees);
    EXPECT_FALSE(page->typingIndicator()->isVisible());
}

// A guest signs in as Ada, the service takes its time and she cancels; Bea signs in and is answered at once.
// Ada's answer, when it comes, changes nothing: the app stays Bea's, in the sidebar, the account page, the
// stored session and the chat.
TEST(MainWindowChat, ACancelledSlowSignInNeverTakesOverFromTheNextOne)
{
    if (runsInChild())
        return;
    SessionWindow w("100001", {}, false);
    ASSERT_TRUE(w.listening);
    ASSERT_NE(w.sidebar, nullptr);
    w.histories["4242"] = {{1, "A's stored question", "A's stored answer"}};
    w.histories["5151"] = {{2, "B's stored question", "B's stored answer"}};

    w.heldLogins << "ada@example.com";
    QPointer<AuthSheet> sheet = w.signIn("ada@example.com", "secret");
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(testutil::waitUntil([&] { return w.server.heldCount("email_login.php") == 1; }));
    QTest::mouseClick(sheet->findChild<QAbstractButton *>("cancel"), Qt::LeftButton);
    ASSERT_TRUE(testutil::waitUntil([&] { return sheet.isNull(); }));
    EXPECT_FALSE(UserSession::shared().isLoggedIn());

    ASSERT_TRUE(w.signInAs("bea@example.com", "5151"));
    ChatAIView *page = w.visitChat();
    ASSERT_NE(page, nullptr);
    const QStringList bees{"B's stored question", "B's stored answer"};
    EXPECT_EQ(bubbleTexts(page), bees);

    testutil::LogCapture log;
    const int historyLoads = w.historyRequests();
    w.server.releaseHeld();
    // Handled once it is dropped, or once it has taken over.
    ASSERT_TRUE(testutil::waitUntil([&] {
        return log.contains("Dropped the answer to an earlier sign-in request") ||
               UserSession::shared().userId() != "5151";
    }));
    testutil::spin(50);  // anything the answer set off has had its turn
    EXPECT_EQ(UserSession::shared().userId(), "5151");
    EXPECT_EQ(UserSession::shared().userName(), "Bea");
    EXPECT_EQ(QSettings("Parlivo", "Parlivo").value("userId").toString(), "5151");
    EXPECT_EQ(w.sidebar->nameLabel()->text(), "Bea");
    EXPECT_EQ(bubbleTexts(page), bees);
    EXPECT_EQ(w.historyRequests(), historyLoads);
    AccountView *account = w.visitAccount();
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->findChild<QLabel *>("name")->text(), "Bea");
}

// Ada asks and, before the reply comes, Bea signs in and out, and Ada signs in again. The question went with
// Ada's first conversation: its reply, when it comes, is not shown in her new one, nor taken for the answer
// to the question she asks now.
TEST(MainWindowChat, AReplyToAQuestionFromAnEarlierSignInIsNotShown)
{
    if (runsInChild())
        return;
    SessionWindow w("4242", "Ada");
    ASSERT_TRUE(w.listening);
    ASSERT_NE(w.sidebar, nullptr);
    w.histories["4242"] = {{1, "A's stored question", "A's stored answer"}};
    w.histories["5151"] = {{2, "B's stored question", "B's stored answer"}};

    ChatAIView *page = w.visitChat();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(w.ask(page, "A's first question"));
    ASSERT_TRUE(w.signOut());
    ASSERT_TRUE(w.signInAs("bea@example.com", "5151"));
    ASSERT_NE(w.visitChat(), nullptr);
    ASSERT_TRUE(w.signOut());
    ASSERT_TRUE(w.signInAs("ada@example.com", "4242"));

    page = w.visitChat();
    ASSERT_NE(page, nullptr);
    const QStringList stored{"A's stored question", "A's stored answer"};
    EXPECT_EQ(bubbleTexts(page), stored);
    EXPECT_FALSE(page->typingIndicator()->isVisible());
    const QString second = QString::fromUtf8("השאלה השנייה של עדה?");
    ASSERT_TRUE(w.ask(page, second));

    testutil::LogCapture log;
    ASSERT_TRUE(w.server.releaseHeld("chat_qwen.php", Reply::json(chatReply("Answer to the first", 3))));
    ASSERT_TRUE(testutil::waitUntil([&] { return log.contains("Dropped a chat reply"); }));
    const QStringList asked = stored + QStringList{second};
    EXPECT_EQ(bubbleTexts(page), asked);
    EXPECT_TRUE(page->typingIndicator()->isVisible()) << "the second question is still awaiting its reply";

    ASSERT_TRUE(w.server.releaseHeld("chat_qwen.php", Reply::json(chatReply("Answer to the second", 4))));
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->typingIndicator()->isVisible(); }));
    const QStringList answered = stored + QStringList{second, "Answer to the second"};
    EXPECT_EQ(bubbleTexts(page), answered);
}

// A first launch asks the service for a user id; Ada signs in from the keyboard before that answer (or its
// time-out) comes. The late outcome changes nothing: the stored id, the account page, the draft and the next
// question stay Ada's. The shared services live as long as the process: one first launch per test.
void signInBeforeTheFirstLaunchsIdAnswer(bool timesOut)
{
    const QByteArray deviceId = R"({"success":true,"data":{"user_id":"1001"}})";
    SessionWindow w("", "", false, timesOut ? Reply::stall() : Reply::held(Reply::json(deviceId)));
    ASSERT_TRUE(w.listening);
    ASSERT_NE(w.sidebar, nullptr);
    w.histories["4242"] = {{1, "A's stored question", "A's stored answer"}};
    w.histories["1001"] = {{2, "The device's question", "The device's answer"}};
    ASSERT_TRUE(testutil::waitUntil([&] { return w.server.requestsTo("open_app.php").size() == 1; }));
    ASSERT_TRUE(UserSession::shared().userId().isEmpty());

    ASSERT_TRUE(w.signInAs("ada@example.com", "4242"));
    ChatAIView *page = w.visitChat();
    ASSERT_NE(page, nullptr);
    typeText(page->inputField(), "A's draft");

    testutil::LogCapture log;
    if (timesOut) {
        ASSERT_TRUE(testutil::waitUntil([&] { return log.contains("⏭ Dropped the failed user_id request ("); },
                                        2 * NetworkService::kOpenAppTimeoutMs));
    } else {
        w.server.releaseHeld();
        ASSERT_TRUE(testutil::waitUntil([&] { return log.contains("⏭ Dropped the user_id from the server (1001)"); }));
    }
    testutil::spin(100);
    EXPECT_TRUE(UserSession::shared().isLoggedIn());
    EXPECT_EQ(UserSession::shared().userId(), "4242");
    EXPECT_FALSE(UserSession::shared().isLocalUserId());
    {
        QSettings store("Parlivo", "Parlivo");
        EXPECT_EQ(store.value("userId").toString(), "4242");
        EXPECT_TRUE(store.value("isLoggedIn").toBool());
        EXPECT_EQ(store.value("userName").toString(), "Ada");
        EXPECT_FALSE(store.value("isLocalUserId").toBool());
    }
    EXPECT_EQ(bubbleTexts(page), (QStringList{"A's stored question", "A's stored answer"}));
    EXPECT_EQ(page->inputField()->text(), "A's draft");

    page->inputField()->clear();
    ASSERT_TRUE(w.ask(page, "A's next question"));
    const auto asked = w.server.requestsTo("chat_qwen.php");
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.last().json().value("user_id").toString(), "4242");
}

TEST(MainWindowChat, ASignInBeforeTheFirstLaunchsLateIdKeepsTheAccount)
{
    if (!runsInChild())
        signInBeforeTheFirstLaunchsIdAnswer(false);
}

TEST(MainWindowChat, ASignInBeforeTheFirstLaunchsIdTimeOutKeepsTheAccount)
{
    if (!runsInChild())
        signInBeforeTheFirstLaunchsIdAnswer(true);
}

}  // namespace
