#include "ChatTestSupport.h"

#include "chat/ChatRoundButton.h"
#include "chat/TypingIndicatorView.h"
#include "platform/AppAccentColor.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QTest>

using testserver::Reply;

namespace {

class ChatAIViewTest : public ChatPageTest
{
protected:
    // Types into the field as the user would.
    void type(const QString &text)
    {
        view->inputField()->setFocus();
        QTest::keyClicks(view->inputField(), text);
    }
    void pressReturn() { QTest::keyClick(view->inputField(), Qt::Key_Return); }
    void clickSend() { QTest::mouseClick(view->sendButton(), Qt::LeftButton); }
};

TEST_F(ChatAIViewTest, ShowingThePageLoadsTheHistory)
{
    openSession("42");
    server.setReply("get_chat_ai_history.php",
                    Reply::slow(historyBody({{"5-u", "What is <b>HTML</b>?", true, "3:01 PM"},
                                             {"5-a", "A markup language.", false, "3:02 PM"},
                                             {"6-a", "Second reply", false, ""}}),
                                64, 30));
    buildView();
    testutil::spin(50);
    EXPECT_EQ(historyRequests(), 0);  // nothing before the page is shown

    showView();
    EXPECT_TRUE(controller().isLoadingHistory());
    EXPECT_TRUE(view->loadingIndicator()->isVisible());
    EXPECT_FALSE(view->emptyState()->isVisible());
    ASSERT_TRUE(waitForHistoryLoads(1));

    const auto request = server.requestsTo("get_chat_ai_history.php").first();
    EXPECT_EQ(request.target, "/Brindlecove/php/get_chat_ai_history.php?user_id=42&limit=50&offset=0");
    EXPECT_FALSE(view->loadingIndicator()->isVisible());
    EXPECT_TRUE(log.hasLine("📥 Loading chat history for user_id: 42"));
    EXPECT_TRUE(log.hasLine("✅ Loaded 3 messages from history"));

    const QList<ChatMessage> &messages = controller().messages();
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[0].id, "5-u");
    EXPECT_TRUE(messages[0].isFromUser);
    EXPECT_EQ(messages[1].id, "5-a");
    EXPECT_FALSE(messages[1].isFromUser);
    EXPECT_LE(messages[1].timestamp.secsTo(QDateTime::currentDateTime()), 5);  // the load time, not the stored one
    EXPECT_EQ(bubbleTexts(), (QStringList{"What is <b>HTML</b>?", "A markup language.", "Second reply"}));

    // Replies show the server's time above them (an empty one stays empty); the user's messages show none.
    const auto bubbles = view->bubbles();
    EXPECT_EQ(bubbles[0]->timeLabel(), nullptr);
    EXPECT_EQ(bubbles[0]->avatar(), nullptr);
    ASSERT_NE(bubbles[1]->timeLabel(), nullptr);
    EXPECT_EQ(bubbles[1]->timeLabel()->text(), "3:02 PM");
    EXPECT_EQ(bubbles[1]->timeLabel()->textFormat(), Qt::PlainText);
    EXPECT_NE(bubbles[1]->avatar(), nullptr);
    EXPECT_EQ(bubbles[2]->timeLabel()->text(), "");
    EXPECT_FALSE(view->emptyState()->isVisible());

    // The user's bubble is on the right in the accent colour, replies on the left.
    EXPECT_GT(bubbles[0]->bubble()->mapTo(view.get(), QPoint()).x(), view->width() / 2);
    EXPECT_LT(bubbles[1]->bubble()->mapTo(view.get(), QPoint()).x(), view->width() / 2);
    EXPECT_EQ(bubbles[0]->bubble()->foreground(), QColor(Qt::white));

    // Each visit loads again.
    view->hide();
    view->show();
    ASSERT_TRUE(waitForHistoryLoads(2));
}

TEST_F(ChatAIViewTest, VisitsThroughAStackOfPagesLoadEachTime)
{
    openSession("42");
    QStackedWidget stack;
    auto *other = new QWidget;
    stack.addWidget(other);
    auto *page = new ChatAIView(*session, *settings, *network, llm());
    stack.addWidget(page);
    stack.show();
    testutil::spin(50);
    EXPECT_EQ(historyRequests(), 0);
    stack.setCurrentWidget(page);
    EXPECT_TRUE(testutil::waitUntil([&] { return historyRequests() == 1; }));
    stack.setCurrentWidget(other);
    stack.setCurrentWidget(page);
    EXPECT_TRUE(testutil::waitUntil([&] { return historyRequests() == 2; }));
}

TEST_F(ChatAIViewTest, EmptyAndFailedHistory)
{
    openSession("42");
    showView();
    ASSERT_TRUE(waitForHistoryLoads(1));
    EXPECT_TRUE(log.hasLine("✅ Loaded 0 messages from history"));
    EXPECT_TRUE(view->emptyState()->isVisible());
    EXPECT_TRUE(view->bubbles().isEmpty());
    EXPECT_FALSE(view->historyErrorLabel()->isVisible());

    // A reload that fails keeps the conversation on screen and says so; an empty stored history empties it.
    struct Case
    {
        const char *name;
        Reply reply;
        bool fails;
        QString error;  // part of the text shown
    };
    const Case cases[] = {
        {"server failure", Reply::json(QByteArray(R"({"success":false,"error":"db down"})")), true, "db down"},
        {"server error page", Reply::raw("<html>500 Internal Server Error</html>", "text/html", 500), true,
         "The server answered HTTP 500"},
        {"server error status", Reply::json(QByteArray(R"({"success":false})"), 500), true,
         "The server answered HTTP 500"},
        {"unreadable page", Reply::json(QByteArray("{oops")), true, "The server's reply could not be read: "},
        {"connection dropped", Reply::drop(), true, ""},
        {"empty page", Reply::json(historyBody({})), false, ""},
        {"huge error text", Reply::json(R"({"success":false,"error":")" + QByteArray(100'000, 'e') + R"("})"), true,
         "eeeeeeeeee…"},
    };
    for (const Case &c : cases) {
        // Start each case from a shown conversation.
        server.setReply("get_chat_ai_history.php", Reply::json(historyBody({{"1-a", "Kept?", false, "1:00 PM"}})));
        controller().loadChatHistory();
        ASSERT_TRUE(waitForMessages(1)) << c.name;
        ASSERT_TRUE(testutil::waitUntil([&] { return !controller().isLoadingHistory(); })) << c.name;
        EXPECT_FALSE(view->historyErrorLabel()->isVisible()) << c.name;

        log.clear();
        server.setReply("get_chat_ai_history.php", c.reply);
        const int before = historyRequests();
        controller().loadChatHistory();
        ASSERT_TRUE(waitForHistoryLoads(before + 1)) << c.name;
        EXPECT_FALSE(view->loadingIndicator()->isVisible()) << c.name;
        if (c.fails) {
            EXPECT_EQ(bubbleTexts(), QStringList{"Kept?"}) << c.name;
            EXPECT_FALSE(view->emptyState()->isVisible()) << c.name;
            EXPECT_TRUE(view->historyErrorLabel()->isVisible()) << c.name;
            const QString shown = view->historyErrorLabel()->text();
            EXPECT_TRUE(shown.startsWith("The chat history could not be loaded: ")) << shown.toStdString();
            EXPECT_TRUE(shown.contains(c.error)) << shown.toStdString();
            EXPECT_LT(shown.size(), 400) << c.name;
            EXPECT_TRUE(log.contains("❌ Failed to load chat history: ")) << c.name;
        } else {
            EXPECT_TRUE(bubbleTexts().isEmpty()) << c.name;
            EXPECT_TRUE(view->emptyState()->isVisible()) << c.name;
            EXPECT_FALSE(view->historyErrorLabel()->isVisible()) << c.name;
            EXPECT_TRUE(log.hasLine("✅ Loaded 0 messages from history")) << c.name;
        }
    }
}

// As in the main window: each visit builds a new page on the one controller, which keeps the conversation.
TEST_F(ChatAIViewTest, ComingBackWhileTheHistoryFailsKeepsTheConversation)
{
    openSession("42");
    ChatAIController chat(*session, *settings, *network, llm());
    auto visit = [&] {
        view = std::make_unique<ChatAIView>(chat);
        view->resize(700, 600);
        view->show();
    };
    visit();
    ASSERT_TRUE(waitForHistoryLoads(1));
    // The reply comes while the user is on another page.
    server.setReply("chat_qwen.php", Reply::slow(R"({"success":true,"reply":"Hello back"})", 8, 30));
    view->inputField()->setText("Hello");
    view->sendButton()->click();
    view.reset();
    ASSERT_TRUE(testutil::waitUntil([&] { return chat.messages().size() == 2; }));
    chat.setInputText("draft");

    // Come back while the server answers the history with an error.
    server.setReply("get_chat_ai_history.php", Reply::html("<h1>Internal Server Error</h1>", 500));
    visit();
    EXPECT_EQ(bubbleTexts(), (QStringList{"Hello", "Hello back"})) << "shown at once";
    ASSERT_TRUE(waitForHistoryLoads(2));
    EXPECT_EQ(bubbleTexts(), (QStringList{"Hello", "Hello back"}));
    EXPECT_FALSE(view->emptyState()->isVisible());
    EXPECT_TRUE(view->historyErrorLabel()->isVisible());
    EXPECT_EQ(view->historyErrorLabel()->text(), "The chat history could not be loaded: The server answered HTTP 500");
    EXPECT_EQ(view->inputField()->text(), "draft");

    // The next visit that loads replaces the list and clears the message.
    server.setReply("get_chat_ai_history.php", Reply::json(historyBody({{"1-u", "Hello", true, "1:00 PM"},
                                                                        {"1-a", "Hello back", false, "1:00 PM"}})));
    visit();
    ASSERT_TRUE(waitForHistoryLoads(3));
    EXPECT_EQ(chat.messages().first().id, "1-u");
    EXPECT_EQ(bubbleTexts(), (QStringList{"Hello", "Hello back"}));
    EXPECT_FALSE(view->historyErrorLabel()->isVisible());

    // Another account's login away from the page drops the conversation: it is not theirs to see, even
    // while their history fails.
    view.reset();
    server.setReply("get_chat_ai_history.php", Reply::html("<h1>Internal Server Error</h1>", 500));
    session->login("778", "Bo", "bo@example.com");
    EXPECT_TRUE(chat.messages().isEmpty());
    visit();
    ASSERT_TRUE(waitForHistoryLoads(4));
    EXPECT_TRUE(bubbleTexts().isEmpty());
    EXPECT_TRUE(view->emptyState()->isVisible());
    EXPECT_TRUE(view->historyErrorLabel()->isVisible());
    view.reset();
}

TEST_F(ChatAIViewTest, AnOversizedHistoryPageIsCutToWhatWasAsked)
{
    openSession("42");
    // Far more messages than asked for, one of them huge, with a huge time text.
    QList<HistoryEntry> entries;
    for (int i = 0; i < 3000; ++i)
        entries.append({QString::number(i), QString("Message %1").arg(i), i % 2 == 0, "t"});
    entries[1].message = QString("Long stored reply. ").repeated(10'000);
    entries[1].formattedTime = QString(100'000, '9');
    server.setReply("get_chat_ai_history.php", Reply::json(historyBody(entries)));
    showView();
    ASSERT_TRUE(waitForHistoryLoads(1));
    ASSERT_EQ(controller().messages().size(), ChatAIController::kHistoryPageSize);
    EXPECT_EQ(view->bubbles().size(), ChatAIController::kHistoryPageSize);
    EXPECT_EQ(controller().messages().first().content, "Message 0");
    EXPECT_EQ(controller().messages().last().content, "Message 49");

    const ChatBubbleView *huge = view->bubbles()[1];
    EXPECT_TRUE(huge->bubble()->isCut());
    ASSERT_NE(huge->cutNote(), nullptr);
    EXPECT_FALSE(huge->cutNote()->isHidden());
    EXPECT_LE(huge->timeLabel()->text().size(), 201);
    EXPECT_TRUE(huge->timeLabel()->text().startsWith("999"));
    EXPECT_EQ(view->bubbles()[2]->cutNote(), nullptr);
}

TEST_F(ChatAIViewTest, APageOfLongMessagesIsAddedAFewBubblesATimeInOrder)
{
    openSession("42");
    showView();
    ASSERT_TRUE(waitForHistoryLoads(1));
    auto page = [](int count, int characters, const QString &tag) {
        parlivo::ChatHistoryData data;
        for (int i = 0; i < count; ++i) {
            data.messages.append({tag + QString::number(i), i, QString("%1 %2 ").arg(tag).arg(i).leftJustified(characters, 'w'),
                                  i % 2 == 0, "2024-03-05 15:07:00", "3:07 PM"});
        }
        return data;
    };
    // Every bubble shows the controller's message at its place.
    auto inStep = [&] {
        const QList<ChatMessage> &messages = controller().messages();
        if (view->bubbles().size() > messages.size())
            return false;
        for (qsizetype i = 0; i < view->bubbles().size(); ++i) {
            if (!(view->bubbles()[i]->message() == messages[i]))
                return false;
        }
        return true;
    };
    auto lastBottomInView = [&] {
        const QWidget *last = view->bubbles().last();
        const int bottom = last->mapTo(view->messageList()->viewport(), QPoint(0, last->height())).y();
        return bottom > 0 && bottom <= view->messageList()->viewport()->height();
    };

    // Some of the page at once, the rest in later turns; a reply that comes meanwhile goes after it.
    controller().handleHistoryResponse(page(50, 30'000, "long"));
    EXPECT_GT(view->bubbles().size(), 0);
    EXPECT_LT(view->bubbles().size(), 50);
    EXPECT_TRUE(inStep());
    controller().handleServerReply(parlivo::ChatResponse{true, "Fresh reply", std::nullopt, std::nullopt});
    ASSERT_TRUE(testutil::waitUntil([&] { return view->bubbles().size() == 51; }));
    EXPECT_TRUE(inStep());
    EXPECT_EQ(view->bubbles().last()->bubble()->text(), "Fresh reply");
    EXPECT_TRUE(testutil::waitUntil(lastBottomInView));

    // A page that comes while another is being added replaces it whole.
    controller().handleHistoryResponse(page(50, 30'000, "first"));
    ASSERT_LT(view->bubbles().size(), 50);
    controller().handleHistoryResponse(page(3, 10, "second"));
    EXPECT_EQ(view->bubbles().size(), 3);
    testutil::spin(200);
    EXPECT_EQ(view->bubbles().size(), 3);
    EXPECT_TRUE(inStep());

    // A page of short messages is added at once.
    controller().handleHistoryResponse(page(50, 200, "short"));
    EXPECT_EQ(view->bubbles().size(), 50);
    EXPECT_TRUE(inStep());

    // Timers (animations, the typing dots) get their turn between every two slices, and between the
    // measurements of long bubbles that follow.
    auto measured = [&] {
        return int(std::count_if(view->bubbles().cbegin(), view->bubbles().cend(),
                                 [](const ChatBubbleView *b) { return b->bubble()->isMeasured(); }));
    };
    QSet<qsizetype> sizesSeen;
    QSet<int> measuredSeen;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        sizesSeen.insert(view->bubbles().size());
        if (view->bubbles().size() == 50)
            measuredSeen.insert(measured());
    });
    timer.start();
    controller().handleHistoryResponse(page(50, 30'000, "timed"));
    const qsizetype first = view->bubbles().size();
    // About the order and the turns timers get, not the speed: 1.5 MB of text is laid out slowly beside a
    // full suite and busy loops.
    ASSERT_TRUE(testutil::waitUntil([&] { return view->bubbles().size() == 50 && measured() == 50; }, 15000));
    for (qsizetype size = first; size < 50; size += first)
        EXPECT_TRUE(sizesSeen.contains(size)) << size;
    EXPECT_GE(measuredSeen.size(), 40);
}

TEST_F(ChatAIViewTest, SendingThroughTheServer)
{
    openSession("42");
    showView();
    ASSERT_TRUE(waitForHistoryLoads(1));
    server.setReply("chat_qwen.php", Reply::slow(R"({"success":true,"reply":"Hi <i>there</i>","record_id":17})", 16, 30));

    // Spaces around the words are sent and shown as typed.
    type("  Hello there  ");
    EXPECT_TRUE(view->sendButton()->isEnabled());
    EXPECT_EQ(view->sendButton()->currentBackground(), appAccentColor());
    clickSend();

    EXPECT_EQ(view->inputField()->text(), "");
    EXPECT_TRUE(controller().isTyping());
    EXPECT_TRUE(view->typingIndicator()->isVisible());
    EXPECT_FALSE(view->sendButton()->isEnabled());
    EXPECT_EQ(bubbleTexts(), QStringList{"  Hello there  "});
    EXPECT_TRUE(view->bubbles()[0]->message().isFromUser);
    EXPECT_TRUE(log.hasLine("📤 Sending message with user_id: 42"));

    // While the reply is awaited the button stays disabled with text in the field.
    type("next");
    EXPECT_FALSE(view->sendButton()->isEnabled());
    EXPECT_EQ(view->sendButton()->currentBackground(), QColor(Qt::gray));

    ASSERT_TRUE(waitForMessages(2));
    const auto chat = server.requestsTo("chat_qwen.php");
    ASSERT_EQ(chat.size(), 1);
    EXPECT_EQ(chat[0].json(), (QJsonObject{{"user_id", "42"}, {"prompt", "  Hello there  "}}));

    const ChatMessage reply = controller().messages()[1];
    EXPECT_EQ(reply.id, "17_ai");
    EXPECT_EQ(reply.content, "Hi <i>there</i>");
    EXPECT_FALSE(reply.isFromUser);
    EXPECT_FALSE(reply.formattedTimeString.has_value());
    EXPECT_FALSE(controller().isTyping());
    EXPECT_FALSE(view->typingIndicator()->isVisible());
    EXPECT_TRUE(view->sendButton()->isEnabled());
    EXPECT_EQ(view->inputField()->text(), "next");
    EXPECT_EQ(view->bubbles()[1]->timeLabel()->text(), formatChatTime(reply.timestamp));
    EXPECT_EQ(view->bubbles()[1]->bubble()->text(), "Hi <i>there</i>");
}

// Send from the keyboard goes grey under the focus: the focus returns to the message field, not to the
// next control of the window (the sidebar, before the page).
TEST_F(ChatAIViewTest, AfterSendTheFocusIsInTheMessageField)
{
    openSession("42");
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *sidebarRow = new QPushButton("Recordings", &window);
    layout->addWidget(sidebarRow);
    buildView();
    layout->addWidget(view.get());
    // The fixture owns the page: the window lets go of it first.
    struct LetGo
    {
        std::unique_ptr<ChatAIView> &page;
        ~LetGo() { page->setParent(nullptr); }
    } letGo{view};
    window.resize(900, 600);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(waitForHistoryLoads(1));
    server.setReply("chat_qwen.php", Reply::stall());

    type("Hello");
    QTest::keyClick(view->inputField(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), view->sendButton());
    QTest::keyClick(view->sendButton(), Qt::Key_Space);
    EXPECT_EQ(bubbleTexts(), QStringList{"Hello"});
    EXPECT_FALSE(view->sendButton()->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), view->inputField());
}

TEST_F(ChatAIViewTest, ServerReplies)
{
    openSession("42");
    showView();
    ASSERT_TRUE(waitForHistoryLoads(1));
    struct Case
    {
        const char *name;
        Reply reply;
        QString content;
        QString id;  // empty: a fresh UUID
    };
    const QString failed = ChatAIController::failurePrefix();
    const Case cases[] = {
        {"failure with an error", Reply::json(QByteArray(R"({"success":false,"error":"Model busy"})")),
         "Sorry, I couldn't generate a response.", ""},
        {"empty reply", Reply::json(QByteArray(R"({"success":true,"reply":""})")), "", ""},
        {"reply despite failure", Reply::json(QByteArray(R"({"success":false,"reply":"ok","record_id":3})")), "ok",
         "3_ai"},
        {"record 17", Reply::json(QByteArray(R"({"success":true,"reply":"a","record_id":17})")), "a", "17_ai"},
        {"record 17 again", Reply::json(QByteArray(R"({"success":true,"reply":"b","record_id":17})")), "b", "17_ai"},
        {"error page", Reply::raw("<html>Bad Gateway</html>", "text/html", 502),
         failed + "The server answered HTTP 502", ""},
        {"unreadable body", Reply::raw("<html>Hello</html>", "text/html"),
         failed + "The server's reply could not be read: ", ""},
        {"connection dropped", Reply::drop(), failed, ""},
    };
    int expected = 0;
    for (const Case &c : cases) {
        server.setReply("chat_qwen.php", c.reply);
        controller().setInputText("q");
        controller().sendMessage();
        expected += 2;
        ASSERT_TRUE(waitForMessages(expected)) << c.name;
        const ChatMessage &m = controller().messages().last();
        if (QString(c.name) == "unreadable body" || QString(c.name) == "connection dropped") {
            EXPECT_TRUE(m.content.startsWith(c.content)) << c.name << ": " << m.content.toStdString();
            EXPECT_GT(m.content.size(), failed.size()) << c.name;
        } else {
            EXPECT_EQ(m.content, c.content) << c.name;
        }
        if (c.id.isEmpty())
            EXPECT_EQ(m.id.size(), 36) << c.name;
        else
            EXPECT_EQ(m.id, c.id) << c.name;
        EXPECT_FALSE(controller().isTyping()) << c.name;
    }
    // Both replies numbered 17 are shown.
    EXPECT_EQ(bubbleTexts().count("a") + bubbleTexts().count("b"), 2);
    EXPECT_EQ(view->bubbles().size(), expected);
}

TEST_F(ChatAIViewTest, InputRules)
{
    openSession("42");
    showView();
    ASSERT_TRUE(waitForHistoryLoads(1));
    EXPECT_FALSE(view->sendButton()->isEnabled());  // empty field

    // Only spaces: the button is enabled but nothing is sent.
    type("   ");
    EXPECT_TRUE(view->sendButton()->isEnabled());
    clickSend();
    pressReturn();
    controller().setInputText(" \t\n ");
    controller().sendMessage();
    testutil::spin(100);
    EXPECT_EQ(chatRequests(), 0);
    EXPECT_TRUE(controller().messages().isEmpty());
    EXPECT_EQ(view->inputField()->text(), " \t\n ");

    // Return sends, also while a reply is awaited (the button is disabled then).
    server.setReply("chat_qwen.php", Reply::slow(R"({"success":true,"reply":"first"})", 8, 40));
    view->inputField()->clear();
    type("one");
    pressReturn();
    EXPECT_TRUE(controller().isTyping());
    type("two");
    EXPECT_FALSE(view->sendButton()->isEnabled());
    clickSend();
    EXPECT_EQ(controller().messages().size(), 1);  // the disabled button does nothing
    pressReturn();
    EXPECT_EQ(bubbleTexts(), (QStringList{"one", "two"}));
    ASSERT_TRUE(testutil::waitUntil([&] { return chatRequests() == 2 && controller().messages().size() == 4; }));
    EXPECT_FALSE(controller().isTyping());

    // The smiley button does nothing.
    const int count = int(controller().messages().size());
    QTest::mouseClick(view->emojiButton(), Qt::LeftButton);
    testutil::spin(50);
    EXPECT_EQ(controller().messages().size(), count);
}

TEST_F(ChatAIViewTest, WithoutAUserIdTheMessageWaits)
{
    server.setReply("open_app.php", Reply::stall());
    openSession("");
    showView();
    testutil::spin(100);
    EXPECT_EQ(historyRequests(), 0);
    EXPECT_TRUE(log.hasLine("⚠️ No user_id available yet for loading chat history"));
    EXPECT_FALSE(controller().isLoadingHistory());

    type("  hello ");
    clickSend();
    EXPECT_TRUE(log.hasLine("⚠️ No user_id available - cannot send message"));
    ASSERT_EQ(controller().messages().size(), 1);
    const ChatMessage notice = controller().messages()[0];
    EXPECT_EQ(notice.content, "Please wait while we set up your session...");
    EXPECT_FALSE(notice.isFromUser);
    EXPECT_EQ(view->bubbles()[0]->timeLabel()->text(), formatChatTime(notice.timestamp));
    EXPECT_EQ(view->inputField()->text(), "  hello ");
    EXPECT_FALSE(controller().isTyping());
    EXPECT_FALSE(view->typingIndicator()->isVisible());
    testutil::spin(50);
    EXPECT_EQ(chatRequests(), 0);
}

TEST_F(ChatAIViewTest, AFirstUserIdLoadsTheHistoryOfAnEmptyPage)
{
    // open_app.php answers slowly: the page is shown before the session has its id.
    server.setReply("open_app.php", Reply::slow(R"({"success":true,"data":{"user_id":"555"}})", 8, 30));
    server.setReply("get_chat_ai_history.php", Reply::json(historyBody({{"1-a", "Welcome back", false, "9:00 AM"}})));
    openSession("");
    showView();
    EXPECT_TRUE(session->userId().isEmpty());
    ASSERT_TRUE(testutil::waitUntil([&] { return controller().messages().size() == 1; }));
    EXPECT_EQ(session->userId(), "555");
    EXPECT_EQ(historyRequests(), 1);
    EXPECT_EQ(server.requestsTo("get_chat_ai_history.php")[0].queryItems().queryItemValue("user_id"), "555");
}

TEST_F(ChatAIViewTest, LoggingInReloadsTheHistory)
{
    openSession("42");
    showView();
    ASSERT_TRUE(waitForHistoryLoads(1));
    EXPECT_TRUE(view->signInHint()->isVisible());
    server.setReply("chat_qwen.php", Reply::json(QByteArray(R"({"success":true,"reply":"r"})")));
    controller().setInputText("local question");
    controller().sendMessage();
    ASSERT_TRUE(waitForMessages(2));

    server.setReply("get_chat_ai_history.php",
                    Reply::json(historyBody({{"9-u", "Stored question", true, "1:00 PM"},
                                             {"9-a", "Stored answer", false, "1:01 PM"},
                                             {"10-u", "Another", true, "1:02 PM"}})));
    session->login("777", "Ann", "ann@example.com");
    ASSERT_TRUE(waitForHistoryLoads(2));
    ASSERT_TRUE(waitForMessages(3));
    EXPECT_EQ(historyRequests(), 2);  // one load although the state and the id changed
    EXPECT_EQ(server.requestsTo("get_chat_ai_history.php").last().queryItems().queryItemValue("user_id"), "777");
    EXPECT_EQ(bubbleTexts(), (QStringList{"Stored question", "Stored answer", "Another"}));

    // Publishing the same state again is no change; logging out keeps the id and loads nothing.
    session->setIsLoggedIn(true);
    session->logout();
    testutil::spin(100);
    EXPECT_EQ(historyRequests(), 2);
    ASSERT_TRUE(testutil::waitUntil([&] { return !view->emptyState()->isVisible(); }));

    // While the page is not shown, a login loads nothing; the next visit does.
    view->hide();
    session->login("778", "Bo", "bo@example.com");
    testutil::spin(100);
    EXPECT_EQ(historyRequests(), 2);
    view->show();
    EXPECT_TRUE(testutil::waitUntil([&] { return historyRequests() == 3; }));
}

TEST_F(ChatAIViewTest, LateHistoryGoesBeforeTheNewMessagesButNotAnotherUsersOneIsShown)
{
    openSession("42");
    showView();
    ASSERT_TRUE(waitForHistoryLoads(1));

    // A slow history reply that arrives after a question goes before it; the question and its answer stay.
    server.setReply("get_chat_ai_history.php",
                    Reply::slow(historyBody({{"1-u", "Old question", true, "8:00 AM"},
                                             {"1-a", "Old answer", false, "8:01 AM"}}), 16, 40));
    controller().loadChatHistory();
    controller().setInputText("new question");
    controller().sendMessage();
    ASSERT_TRUE(waitForMessages(2));
    EXPECT_EQ(bubbleTexts(), (QStringList{"new question", "You said: new question"}));
    ASSERT_TRUE(waitForHistoryLoads(2));
    EXPECT_EQ(bubbleTexts(), (QStringList{"Old question", "Old answer", "new question", "You said: new question"}));
    EXPECT_TRUE(view->emptyState()->isHidden());

    // The next load replaces the list: what was said before it was asked for is in the stored history.
    server.setReply("get_chat_ai_history.php", Reply::json(historyBody({{"1-u", "Old question", true, "8:00 AM"}})));
    controller().loadChatHistory();
    ASSERT_TRUE(waitForHistoryLoads(3));
    EXPECT_EQ(bubbleTexts(), QStringList{"Old question"});

    // A reply to a load made for the user id before a login is dropped: it is not this user's history.
    server.queueReplies("get_chat_ai_history.php",
                        {Reply::slow(historyBody({{"2-u", "Guest's question", true, "8:00 AM"}}), 16, 60),
                         Reply::json(historyBody({{"3-u", "Ann's question", true, "8:00 AM"}}))});
    controller().loadChatHistory();
    testutil::waitUntil([&] { return historyRequests() == 4; });
    session->login("777", "Ann", "ann@example.com");
    ASSERT_TRUE(testutil::waitUntil([&] { return historyRequests() == 5; }));
    ASSERT_TRUE(testutil::waitUntil([&] { return !controller().isLoadingHistory(); }, 8000));
    EXPECT_EQ(bubbleTexts(), QStringList{"Ann's question"});
    EXPECT_FALSE(view->loadingIndicator()->isVisible());
}

// A question asked before a history load and answered while the page was on its way stays with its answer
// (here the failure text) after the stored conversation.
TEST_F(ChatAIViewTest, AQuestionAnsweredWhileTheHistoryLoadsStaysWithItsAnswer)
{
    openSession("42");
    showView();
    ASSERT_TRUE(waitForHistoryLoads(1));
    server.setReply("chat_qwen.php", Reply::hold());
    server.setReply("get_chat_ai_history.php", Reply::hold());
    type("Asked first");
    pressReturn();
    ASSERT_TRUE(testutil::waitUntil([&] { return server.heldCount("chat_qwen.php") == 1; }));
    controller().loadChatHistory();
    ASSERT_TRUE(testutil::waitUntil([&] { return server.heldCount("get_chat_ai_history.php") == 1; }));

    ASSERT_TRUE(server.releaseHeld("chat_qwen.php", Reply::html("<html>Bad Gateway</html>", 502)));
    ASSERT_TRUE(waitForMessages(2));
    ASSERT_TRUE(server.releaseHeld("get_chat_ai_history.php",
                                   Reply::json(historyBody({{"1-u", "Old question", true, "8:00 AM"},
                                                            {"1-a", "Old answer", false, "8:01 AM"}}))));
    ASSERT_TRUE(waitForHistoryLoads(2));
    const QStringList texts = bubbleTexts();
    ASSERT_EQ(texts.size(), 4) << texts.join(" | ").toStdString();
    EXPECT_EQ(texts.mid(0, 3), (QStringList{"Old question", "Old answer", "Asked first"}));
    EXPECT_TRUE(texts[3].startsWith(ChatAIController::failurePrefix()));
}

TEST_F(ChatAIViewTest, InputBarControlsHaveAccessibleNames)
{
    openSession("42");
    showView();
    auto name = [](QWidget *widget) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        return accessible ? accessible->text(QAccessible::Name) : QString("<none>");
    };
    EXPECT_EQ(name(view->emojiButton()), "Emoji");
    EXPECT_EQ(name(view->inputField()), "Message");
    EXPECT_EQ(name(view->sendButton()), "Send");
}

TEST_F(ChatAIViewTest, EmptyStateAndSignInHint)
{
    openSession("42", true);
    showView();
    ASSERT_TRUE(waitForHistoryLoads(1));
    EXPECT_TRUE(view->emptyState()->isVisible());
    EXPECT_FALSE(view->signInHint()->isVisible());
    const QStringList texts = [&] {
        QStringList t;
        for (const QLabel *label : view->emptyState()->findChildren<QLabel *>())
            t << label->text();
        return t;
    }();
    EXPECT_EQ(texts, (QStringList{"Start a conversation!",
                                  "Ask me anything about transcription, writing, or general questions.",
                                  "Sign in to save your chat history."}));
    session->logout();
    EXPECT_TRUE(view->signInHint()->isVisible());
    EXPECT_EQ(view->inputField()->placeholderText(), "Ask a question...");

    controller().setInputText("hi");
    controller().sendMessage();
    EXPECT_FALSE(view->emptyState()->isVisible());
}

TEST_F(ChatAIViewTest, TypingIndicatorBobsWhileShown)
{
    EXPECT_DOUBLE_EQ(TypingIndicatorView::dotOffset(0, -5), -5);
    EXPECT_NEAR(TypingIndicatorView::dotOffset(1, -5), -4.455, 0.001);
    EXPECT_NEAR(TypingIndicatorView::dotOffset(2, -5), -2.939, 0.001);

    openSession("42");
    showView();
    ASSERT_TRUE(waitForHistoryLoads(1));
    TypingIndicatorView *typing = view->typingIndicator();
    EXPECT_FALSE(typing->isAnimating());
    server.setReply("chat_qwen.php", Reply::stall());
    controller().setInputText("hi");
    controller().sendMessage();
    EXPECT_TRUE(typing->isAnimating());
    // Up to near the full lift and back down, never beyond the lift.
    qreal lowest = 0;
    EXPECT_TRUE(testutil::waitUntil([&] {
        const qreal offset = typing->animationOffset();
        lowest = std::min(lowest, offset);
        return lowest < -4.0 && offset > lowest + 1.0;
    }, 2000));
    EXPECT_GE(lowest, TypingIndicatorView::kLift);
    // Below the last message, which stays the scroll target.
    EXPECT_GT(typing->mapTo(view.get(), QPoint()).y(), view->bubbles().last()->mapTo(view.get(), QPoint()).y());
}

TEST_F(ChatAIViewTest, LongConversationsScrollToTheLastMessage)
{
    openSession("42");
    QList<HistoryEntry> entries;
    for (int i = 0; i < 50; ++i)
        entries.append({QString::number(i), QString("Message %1 ").arg(i).repeated(i % 7 + 1), i % 2 == 0, "t"});
    server.setReply("get_chat_ai_history.php", Reply::json(historyBody(entries)));
    showView();
    ASSERT_TRUE(waitForMessages(50));

    auto lastBottomInView = [&] {
        const QWidget *last = view->bubbles().last();
        const int bottom = last->mapTo(view->messageList()->viewport(), QPoint(0, last->height())).y();
        return bottom > 0 && bottom <= view->messageList()->viewport()->height();
    };
    QScrollBar *bar = view->messageList()->verticalScrollBar();
    ASSERT_TRUE(testutil::waitUntil([&] { return bar->maximum() > 0 && lastBottomInView(); }));

    bar->setValue(0);
    EXPECT_FALSE(lastBottomInView());
    controller().setInputText("one more");
    controller().sendMessage();
    EXPECT_TRUE(testutil::waitUntil(lastBottomInView));
    EXPECT_TRUE(testutil::waitUntil([&] { return controller().messages().size() == 52 && lastBottomInView(); }));

    // A very long word wraps inside the page instead of widening it.
    server.setReply("chat_qwen.php",
                    Reply::json(QByteArray(R"({"success":true,"reply":")") + QByteArray("https://x.test/").append(
                                    QByteArray(2000, 'a')) + R"("})"));
    controller().setInputText("long");
    controller().sendMessage();
    ASSERT_TRUE(waitForMessages(54));
    ASSERT_TRUE(testutil::waitUntil(lastBottomInView));
    const ChatBubbleText *longBubble = view->bubbles().last()->bubble();
    EXPECT_LE(longBubble->mapTo(view.get(), QPoint(longBubble->width(), 0)).x(), view->width());
    EXPECT_GT(longBubble->height(), 5 * longBubble->fontMetrics().height());
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(view->messageList()->horizontalScrollBar()->maximum(), 0);
}

TEST_F(ChatAIViewTest, AHugeReplyShowsItsBeginningWithANoteAndCopiesWhole)
{
    openSession("42");
    showView();
    ASSERT_TRUE(waitForHistoryLoads(1));
    const QByteArray huge(1'000'000, 'x');  // one unbroken run
    server.setReply("chat_qwen.php", Reply::json(R"({"success":true,"reply":")" + huge + R"("})"));
    controller().setInputText("everything");
    controller().sendMessage();
    ASSERT_TRUE(waitForMessages(2));

    ChatBubbleView *reply = view->bubbles().last();
    ChatBubbleText *text = reply->bubble();
    EXPECT_EQ(text->text().size(), huge.size());
    EXPECT_TRUE(text->isCut());
    EXPECT_EQ(text->shownLength(), ChatBubbleText::kMaxShownCharacters);
    ASSERT_NE(reply->cutNote(), nullptr);
    ASSERT_TRUE(testutil::waitUntil([&] { return reply->cutNote()->isVisible() && text->isMeasured(); }));
    EXPECT_TRUE(reply->cutNote()->text().contains(QLocale().toString(qlonglong(ChatBubbleText::kMaxShownCharacters))));
    EXPECT_TRUE(reply->cutNote()->text().contains(QLocale().toString(qlonglong(huge.size()))));
    // Under the bubble, inside the page.
    EXPECT_GE(reply->cutNote()->mapTo(reply, QPoint()).y(), text->mapTo(reply, QPoint(0, text->height())).y());
    EXPECT_LE(text->mapTo(view.get(), QPoint(text->width(), 0)).x(), view->width());
    // As tall as the shown part, and the list still ends with it in view.
    const int perLine = text->width() / text->fontMetrics().horizontalAdvance('x');
    EXPECT_LT(text->height(), 2 * (ChatBubbleText::kMaxShownCharacters / perLine + 2) * text->fontMetrics().lineSpacing());
    QScrollBar *bar = view->messageList()->verticalScrollBar();
    EXPECT_TRUE(testutil::waitUntil([&] { return bar->value() == bar->maximum(); }));

    // Select All and Copy give the whole reply; a short reply has no note.
    text->setFocus();
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().size(), huge.size());
    EXPECT_EQ(view->bubbles().first()->cutNote(), nullptr);
}

TEST_F(ChatAIViewTest, BubbleTextCanBeSelectedAndCopied)
{
    openSession("42");
    server.setReply("get_chat_ai_history.php", Reply::json(historyBody({{"1-a", "Copy me please", false, "t"}})));
    showView();
    ASSERT_TRUE(waitForMessages(1));
    ChatBubbleText *text = view->bubbles()[0]->bubble();
    ASSERT_TRUE(testutil::waitUntil([&] { return text->width() > 0; }));

    const int y = text->height() / 2;
    QTest::mousePress(text, Qt::LeftButton, {}, QPoint(ChatBubbleText::kPaddingX, y));
    QTest::mouseMove(text, QPoint(text->width() - 2, y));
    QTest::mouseRelease(text, Qt::LeftButton, {}, QPoint(text->width() - 2, y));
    EXPECT_EQ(text->selectedText(), "Copy me please");
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "Copy me please");

    QTest::mouseDClick(text, Qt::LeftButton, {}, QPoint(ChatBubbleText::kPaddingX + 2, y));
    EXPECT_EQ(text->selectedText(), "Copy");
}

TEST_F(ChatAIViewTest, RepliesArrivingAfterThePageIsGoneAreIgnored)
{
    openSession("42");
    showView();
    ASSERT_TRUE(waitForHistoryLoads(1));
    server.setReply("chat_qwen.php", Reply::slow(R"({"success":true,"reply":"late"})", 4, 20));
    server.setReply("get_chat_ai_history.php", Reply::slow(historyBody({}), 16, 20));
    controller().loadChatHistory();
    controller().setInputText("q");
    controller().sendMessage();
    view.reset();
    EXPECT_TRUE(testutil::waitUntil([&] { return log.contains("📥 Chat response: "); }));
    testutil::spin(300);
}

}  // namespace
