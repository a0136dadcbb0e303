#pragma once

// Shared by the tone bar tests: a scriptable local model, and a fixture with a manager talking to the test
// service server, with a recording clipboard.

#include "fixtures/test_service_server/TestServiceServer.h"
#include "platform/Clipboard.h"
#include "support/TestUtil.h"
#include "tonebar/KeyablePanel.h"
#include "tonebar/ToneBarLocalModel.h"
#include "tonebar/ToneBarManager.h"
#include "tonebar/ToneBarServerRequests.h"

#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

// A local model whose answers the test sets. Completions run on a later event-loop turn (as the real model's
// do), or before the call returns while not loaded.
class FakeLocalModel : public ToneBarLocalModel
{
public:
    bool loaded = true;
    std::optional<ToneTexts> toneResult;
    std::optional<QString> translationResult;
    QStringList rephraseTexts;
    QList<QPair<QString, QString>> translations;  // (text, language name)

    bool isModelLoaded() const override { return loaded; }
    void rephraseAllTones(const QString &text, std::function<void(std::optional<ToneTexts>)> completion) override
    {
        rephraseTexts << text;
        if (!loaded)
            return completion(std::nullopt);
        QTimer::singleShot(0, [completion, result = toneResult] { completion(result); });
    }
    void translateText(const QString &text, const QString &language,
                       std::function<void(std::optional<QString>)> completion) override
    {
        translations.append({text, language});
        if (!loaded)
            return completion(std::nullopt);
        QTimer::singleShot(0, [completion, result = translationResult] { completion(result); });
    }
};

class ToneBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        auto fake = std::make_unique<FakeLocalModel>();
        local = fake.get();
        ToneBarManager::Dependencies deps;
        deps.useCloudAI = [this] { return useCloudAI; };
        deps.localModel = std::move(fake);
        deps.userId = [this] { return userId; };
        deps.server = std::make_unique<ToneBarServerRequests>(server.baseAddress());
        if (systemClipboard)
            deps.copyToClipboard = [this](const QString &text) { systemClipboard->setText(text); };
        else
            deps.copyToClipboard = [this](const QString &text) { clipboard << text; };
        manager = std::make_unique<ToneBarManager>(std::move(deps));
    }

    // Shows the bar at a fixed point and waits for its panel.
    void showBar(const QString &text, QPointF at = QPointF(400, 300))
    {
        manager->showToneBar(text, at, false);
        ASSERT_TRUE(testutil::waitUntil([this] { return manager->toneBarWindow() != nullptr; }));
    }

    int panelHeight() const { return manager->toneBarWindow() ? manager->toneBarWindow()->frame().height() : -1; }

    testserver::TestServiceServer server;
    FakeLocalModel *local = nullptr;
    bool useCloudAI = false;
    QString userId = "42";
    QStringList clipboard;  // what was copied, unless systemClipboard is set before SetUp()
    std::unique_ptr<Clipboard> systemClipboard;
    std::unique_ptr<ToneBarManager> manager;
};
