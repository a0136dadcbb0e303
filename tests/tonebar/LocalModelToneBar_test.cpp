// The tone bar over the real local model service (with a scripted engine): rewrites and translations come
// from the model while it is loaded, and go to the test server once when it fails.
#include "fixtures/test_service_server/TestServiceServer.h"
#include "llm/LocalLLMService.h"
#include "llm/ScriptedLlmEngine.h"
#include "support/TestUtil.h"
#include "tonebar/LocalLLMToneModel.h"
#include "tonebar/ToneBarManager.h"
#include "tonebar/ToneBarServerRequests.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using scripted::Reply;

namespace {

class LocalModelToneBar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        ASSERT_TRUE(tmp.isValid());
        scripted::writeModelFiles(tmp.filePath("model"));
        service = std::make_unique<LocalLLMService>(
            bridge, parlivo::ModelLocations::fixed(tmp.filePath("model"), tmp.filePath("none")));
        ToneBarManager::Dependencies deps;
        deps.useCloudAI = [] { return false; };
        deps.localModel = std::make_unique<LocalLLMToneModel>(*service);
        deps.userId = [] { return QString("7"); };
        deps.server = std::make_unique<ToneBarServerRequests>(server.baseAddress());
        deps.copyToClipboard = [this](const QString &text) { copied << text; };
        manager = std::make_unique<ToneBarManager>(std::move(deps));
        manager->showToneBar("i has a apple", QPointF(300, 300), false);
    }

    void load()
    {
        service->loadModelIfNeeded();
        ASSERT_TRUE(testutil::waitUntil([&] { return service->isModelLoaded(); }));
    }

    testserver::TestServiceServer server;
    QTemporaryDir tmp;
    std::shared_ptr<scripted::Script> script = std::make_shared<scripted::Script>();
    LLMInferenceEngine bridge{scripted::factory(script)};
    std::unique_ptr<LocalLLMService> service;
    std::unique_ptr<ToneBarManager> manager;
    QStringList copied;
};

TEST_F(LocalModelToneBar, RewritesComeFromTheModelWhileItIsLoaded)
{
    load();
    // Run order: grammar, funny, formal, casual, social, polite; casual cleans to nothing.
    for (const char *reply : {"I have an apple.", "Apple!", "I possess an apple.", "<|im_end|>", "Apple #fruit",
                              "Kindly, I have an apple."})
        script->queue(Reply::text({reply}));
    manager->toggleRephrase();
    manager->selectTone(ToneOption::formal);
    ASSERT_TRUE(testutil::waitUntil([&] { return !manager->loadingTone(); }, 10000));
    EXPECT_EQ(manager->expandedTone(), ToneOption::formal);
    EXPECT_EQ(manager->toneText(ToneOption::formal), "I possess an apple.");
    EXPECT_EQ(manager->toneText(ToneOption::casual), "");
    EXPECT_TRUE(server.requests().isEmpty());
    manager->selectTone(ToneOption::formal);
    EXPECT_EQ(copied, QStringList{"I possess an apple."});
}

TEST_F(LocalModelToneBar, AFailingModelHandsTheWorkToTheServerOnce)
{
    load();
    script->queue(Reply::throwing("KV cache exhausted"));
    manager->toggleRephrase();
    manager->selectTone(ToneOption::grammar);
    ASSERT_TRUE(testutil::waitUntil([&] { return manager->expandedTone() == ToneOption::grammar; }, 10000));
    EXPECT_EQ(manager->toneText(ToneOption::grammar), "[grammar] i has a apple");
    EXPECT_EQ(server.requestsTo("get_mobile_answer.php").size(), 1);

    manager->toggleTranslate();
    script->queue(Reply::text({}));  // nothing generated
    manager->translate();
    ASSERT_TRUE(testutil::waitUntil([&] { return !manager->translatedText().isEmpty(); }, 10000));
    EXPECT_EQ(manager->translatedText(), "[en] i has a apple");
    EXPECT_EQ(server.requestsTo("translate.php").size(), 1);

    script->queue(Reply::text({"Translation: ", "Ich habe einen Apfel."}));
    manager->translate();
    ASSERT_TRUE(testutil::waitUntil([&] { return manager->translatedText().startsWith("Ich"); }, 10000));
    EXPECT_EQ(manager->translatedText(), "Ich habe einen Apfel.");
    EXPECT_EQ(server.requestsTo("translate.php").size(), 1);
}

TEST_F(LocalModelToneBar, WithoutAModelTheServerAnswers)
{
    manager->toggleRephrase();
    manager->selectTone(ToneOption::polite);
    ASSERT_TRUE(testutil::waitUntil([&] { return manager->expandedTone() == ToneOption::polite; }));
    EXPECT_TRUE(script->calls().empty());
    EXPECT_EQ(server.requestsTo("get_mobile_answer.php").size(), 1);
}

}  // namespace
