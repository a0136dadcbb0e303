#include "ChatTestSupport.h"

#include "chat/TypingIndicatorView.h"

using testserver::Reply;

namespace {

class ChatLocalModelTest : public ChatPageTest
{
protected:
    void SetUp() override
    {
        ChatPageTest::SetUp();
        openSession("42");
        showView();
        ASSERT_TRUE(waitForHistoryLoads(1));
    }

    void ask(const QString &text)
    {
        controller().setInputText(text);
        controller().sendMessage();
    }
};

TEST_F(ChatLocalModelTest, TheLoadedModelAnswersWithoutTheServer)
{
    loadLocalModel();
    script->hold();
    script->queue(scripted::Reply::text({"  Local ", "<b>answer</b>\n"}));
    ask(" Hi model ");
    EXPECT_TRUE(controller().isTyping());
    EXPECT_TRUE(view->typingIndicator()->isVisible());
    ASSERT_TRUE(testutil::waitUntil([&] { return script->responsesRunning() == 1; }));
    script->release();

    ASSERT_TRUE(waitForMessages(2));
    EXPECT_FALSE(controller().isTyping());
    const ChatMessage reply = controller().messages()[1];
    EXPECT_EQ(reply.content, "  Local <b>answer</b>\n");  // as the model wrote it
    EXPECT_FALSE(reply.isFromUser);
    EXPECT_EQ(reply.id.size(), 36);
    EXPECT_EQ(script->prompts(), std::vector<std::string>{" Hi model "});
    EXPECT_EQ(script->calls()[0].maxNewTokens, LocalLLMService::kChatMaxTokens);
    EXPECT_EQ(script->resets(), 0);  // the conversation continues
    EXPECT_EQ(chatRequests(), 0);
    EXPECT_TRUE(log.hasLine("📤 Sending message with user_id: 42"));
}

TEST_F(ChatLocalModelTest, ALocalFailureFallsBackToTheServerOnce)
{
    loadLocalModel();
    struct Case
    {
        const char *name;
        scripted::Reply local;
        Reply server;
        QString shown;
    };
    const Case cases[] = {
        {"engine throws", scripted::Reply::throwing("out of memory"),
         Reply::json(QByteArray(R"({"success":true,"reply":"from server","record_id":8})")), "from server"},
        {"empty output", scripted::Reply::text({}),
         Reply::json(QByteArray(R"({"success":true,"reply":"server again"})")), "server again"},
        // The server's failure after a local one is shown; nothing is tried a third time.
        {"both fail", scripted::Reply::throwing("boom"), Reply::raw("<html>Bad Gateway</html>", "text/html", 502),
         ChatAIController::failurePrefix()},
    };
    int expected = 0;
    for (const Case &c : cases) {
        script->queue(c.local);
        Reply slow = c.server;
        slow.delivery = Reply::Delivery::SlowBody;
        slow.chunkSize = 8;
        slow.chunkDelayMs = 30;
        server.setReply("chat_qwen.php", slow);
        const int before = chatRequests();
        ask("Question " + QString(c.name));
        expected += 2;
        // While the fallback request runs no typing bubble is shown.
        ASSERT_TRUE(testutil::waitUntil([&] { return chatRequests() == before + 1; })) << c.name;
        EXPECT_FALSE(controller().isTyping()) << c.name;
        ASSERT_TRUE(waitForMessages(expected)) << c.name;
        EXPECT_TRUE(controller().messages().last().content.startsWith(c.shown)) << c.name;
        EXPECT_EQ(server.requestsTo("chat_qwen.php").last().json(),
                  (QJsonObject{{"user_id", "42"}, {"prompt", "Question " + QString(c.name)}}))
            << c.name;
        testutil::spin(50);
        EXPECT_EQ(chatRequests(), before + 1) << c.name;
    }
    EXPECT_EQ(controller().messages()[1].id, "8_ai");
    EXPECT_EQ(script->calls().size(), 3u);
}

TEST_F(ChatLocalModelTest, TheServerIsUsedWhenChosenOrWithoutAModel)
{
    // No model loaded.
    ask("first");
    ASSERT_TRUE(waitForMessages(2));
    EXPECT_EQ(chatRequests(), 1);

    // Server-side AI chosen, although the model is loaded.
    loadLocalModel();
    settings->setUseCloudAI(true);
    ask("second");
    ASSERT_TRUE(waitForMessages(4));
    EXPECT_EQ(chatRequests(), 2);
    EXPECT_TRUE(script->calls().empty());

    // The choice is read at each send.
    settings->setUseCloudAI(false);
    ask("third");
    ASSERT_TRUE(waitForMessages(6));
    EXPECT_EQ(chatRequests(), 2);
    EXPECT_EQ(script->prompts(), std::vector<std::string>{"third"});

    // Released model: back to the server.
    localModel->releaseModel();
    ASSERT_TRUE(testutil::waitUntil([&] { return !localModel->isModelLoaded(); }));
    ask("fourth");
    ASSERT_TRUE(waitForMessages(8));
    EXPECT_EQ(chatRequests(), 3);
    EXPECT_EQ(bubbleTexts().last(), "You said: fourth");
}

TEST_F(ChatLocalModelTest, ALocalReplyArrivingAfterThePageIsGoneIsIgnored)
{
    loadLocalModel();
    script->hold();
    ask("q");
    ASSERT_TRUE(testutil::waitUntil([&] { return script->responsesRunning() == 1; }));
    view.reset();
    script->release();
    EXPECT_TRUE(testutil::waitUntil([&] { return script->responsesRunning() == 0; }));
    testutil::spin(100);
    EXPECT_EQ(chatRequests(), 0);
}

// The on-device model's reply belongs to the user id that asked: after a sign-in as someone else it is
// dropped, whether it would have been shown or handed to the server.
TEST_F(ChatLocalModelTest, ALocalReplyForAnEarlierUserIdIsDropped)
{
    loadLocalModel();
    for (const scripted::Reply &local : {scripted::Reply::text({"Meant for 42"}), scripted::Reply::throwing("boom")}) {
        const std::string name = local.ending == scripted::Reply::Ending::Normal ? "answer" : "failure";
        script->hold();
        script->queue(local);
        const QString asker = session->userId();
        ask("Question of " + asker);
        ASSERT_TRUE(testutil::waitUntil([&] { return script->responsesRunning() == 1; })) << name;
        const int loads = historyRequests();
        session->login(asker + "0", "Bea", "bea@example.com");
        EXPECT_FALSE(view->typingIndicator()->isVisible()) << name;
        ASSERT_TRUE(waitForHistoryLoads(loads + 1)) << name;
        script->release();
        ASSERT_TRUE(testutil::waitUntil([&] { return log.hasLine("⚠️ Dropped a chat reply meant for user_id " + asker); }))
            << name;
        testutil::spin(50);
        EXPECT_TRUE(controller().messages().isEmpty()) << name;
        EXPECT_EQ(chatRequests(), 0) << name;
    }
}

}  // namespace

namespace {

// The on-device model's conversation goes with the user id it was held for: after a sign-in as someone else
// the next question starts from a fresh one, while a sign-out and a sign-in under the same id go on with it.
TEST_F(ChatLocalModelTest, ASignInAsSomeoneElseStartsTheModelsConversationAfresh)
{
    loadLocalModel();
    ask("Ada's secret");
    ASSERT_TRUE(waitForMessages(2));
    EXPECT_EQ(script->resets(), 0);

    // Each sign-in reloads the page's history, which replaces the list: ask once it is in.
    auto signIn = [&](const QString &userId, const QString &name) {
        session->logout();
        const int loads = historyRequests();
        session->login(userId, name, name.toLower() + "@example.com");
        return waitForHistoryLoads(loads + 1);
    };
    ASSERT_TRUE(signIn("42", "Ada"));
    ask("Ada again");
    ASSERT_TRUE(testutil::waitUntil([&] { return script->prompts().size() == 2 && !controller().isTyping(); }));
    EXPECT_EQ(script->resets(), 0) << "the same user id goes on with its conversation";

    ASSERT_TRUE(signIn("43", "Bea"));
    ask("Bea's question");
    // The queue runs in order: the reset came before Bea's question.
    ASSERT_TRUE(testutil::waitUntil([&] { return script->prompts().size() == 3 && !controller().isTyping(); }));
    EXPECT_EQ(script->resets(), 1);
}

}  // namespace
