#pragma once

// A chat page wired to real services: a test service server on 127.0.0.1, a network client pointed at it,
// a user session and settings in a temporary folder, and the local model service over a scripted engine
// (not loaded until a test loads it).

#include "../llm/ScriptedLlmEngine.h"
#include "chat/ChatAIController.h"
#include "chat/ChatAIView.h"
#include "chat/ChatBubbleText.h"
#include "chat/ChatBubbleView.h"
#include "fixtures/test_service_server/TestServiceServer.h"
#include "llm/LLMInferenceEngine.h"
#include "llm/LocalLLMService.h"
#include "service/NetworkService.h"
#include "service/UserSession.h"
#include "settings/SettingsManager.h"
#include "support/TestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class ChatPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        network = std::make_unique<NetworkService>(server.baseAddress());
        settings = std::make_unique<SettingsManager>(
            std::make_unique<QSettings>(dir.path() + "/settings.ini", QSettings::IniFormat));
        engine = std::make_unique<LLMInferenceEngine>(scripted::factory(script));
        scripted::writeModelFiles(dir.path() + "/model");
        localModel = std::make_unique<LocalLLMService>(
            *engine, parlivo::ModelLocations::fixed(dir.path() + "/model", dir.path() + "/downloads"));
    }

    void TearDown() override
    {
        view.reset();
        session.reset();
        localModel.reset();
    }

    void loadLocalModel()
    {
        localModel->loadModelIfNeeded();
        ASSERT_TRUE(testutil::waitUntil([&] { return localModel->isModelLoaded(); }));
    }

    // A session whose stored user id is `userId` (none when empty: it then asks open_app.php).
    void openSession(const QString &userId, bool loggedIn = false)
    {
        {
            QSettings store(dir.path() + "/session.ini", QSettings::IniFormat);
            store.clear();
            if (!userId.isEmpty())
                store.setValue("userId", userId);
            store.setValue("isLoggedIn", loggedIn);
        }
        session = std::make_unique<UserSession>(
            std::make_unique<QSettings>(dir.path() + "/session.ini", QSettings::IniFormat), *network);
    }

    // Builds the page (not shown yet).
    ChatAIView &buildView()
    {
        view = std::make_unique<ChatAIView>(*session, *settings, *network, llm());
        view->resize(700, 600);
        return *view;
    }
    ChatAIView &showView()
    {
        if (!view)
            buildView();
        view->show();
        return *view;
    }

    LocalLLMService &llm() { return *localModel; }

    ChatAIController &controller() { return view->controller(); }
    int historyRequests() const { return int(server.requestsTo("get_chat_ai_history.php").size()); }
    int chatRequests() const { return int(server.requestsTo("chat_qwen.php").size()); }
    bool waitForHistoryLoads(int count)
    {
        return testutil::waitUntil([&] { return historyRequests() >= count && !controller().isLoadingHistory(); });
    }
    bool waitForMessages(int count)
    {
        return testutil::waitUntil([&] { return controller().messages().size() == count; });
    }

    QStringList bubbleTexts() const
    {
        QStringList texts;
        for (const ChatBubbleView *bubble : view->bubbles())
            texts << bubble->bubble()->text();
        return texts;
    }

    // A history page body with the given messages (id, message, is_user, formatted_time).
    struct HistoryEntry
    {
        QString id;
        QString message;
        bool isUser;
        QString formattedTime;
    };
    static QByteArray historyBody(const QList<HistoryEntry> &entries)
    {
        QJsonArray messages;
        int record = 1;
        for (const HistoryEntry &e : entries) {
            messages.append(QJsonObject{{"id", e.id},
                                        {"record_id", record++},
                                        {"message", e.message},
                                        {"is_user", e.isUser},
                                        {"timestamp", "2024-03-05 15:07:00"},
                                        {"formatted_time", e.formattedTime}});
        }
        const QJsonObject data{{"messages", messages},
                               {"total_records", qint64(entries.size())},
                               {"limit", 50},
                               {"offset", 0},
                               {"has_more", false}};
        return QJsonDocument(QJsonObject{{"success", true}, {"data", data}}).toJson(QJsonDocument::Compact);
    }

    QTemporaryDir dir;
    testserver::TestServiceServer server;
    std::unique_ptr<NetworkService> network;
    std::unique_ptr<SettingsManager> settings;
    std::unique_ptr<UserSession> session;
    std::shared_ptr<scripted::Script> script = std::make_shared<scripted::Script>();
    std::unique_ptr<LLMInferenceEngine> engine;
    std::unique_ptr<LocalLLMService> localModel;
    testutil::LogCapture log;
    std::unique_ptr<ChatAIView> view;
};
