/*
 * Tests LLMInferenceEngine against a scripted backend, plus the two helpers it streams through:
 * Utf8PieceDecoder and LlmStreamBuffer. The BridgeTest fixture writes model files into a temporary
 * folder. It builds the bridge on a factory that shares one Script with the test, so the test can
 * make each step fail and later read what the engine received. That step can be creating the
 * engine, setting its config or loading it. The Script records config paths, generate calls,
 * resets and live engines, and it can hold a response open. Errors are checked by code: 1 for file
 * checks, 2 for load failures, 3 for generating without a model and 4 for exceptions thrown during
 * generation.
 */
#include "ScriptedLlmEngine.h"

#include "llm/LLMInferenceEngine.h"
#include "llm/LlmStreamBuffer.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>
#include <sstream>

using parlivo::LLMInferenceError;
using scripted::Reply;
using scripted::Script;

namespace {

class BridgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every later path sits inside tmp, so a failed temporary folder would make the rest of
        // the test meaningless.
        ASSERT_TRUE(tmp.isValid());
        modelDir = tmp.filePath("model");
        // Writes the full set of model files; tests that need a partial set write their own into
        // other subfolders.
        scripted::writeModelFiles(modelDir);
    }

    QTemporaryDir tmp;
    QString modelDir;
    // Declared before bridge because members are initialized in declaration order, and bridge's
    // initializer reads this pointer.
    std::shared_ptr<Script> script = std::make_shared<Script>();
    LLMInferenceEngine bridge{scripted::factory(script)};
};

// Pieces as the main thread receives them through the token callback.
struct Pieces
{
    // received and threads are appended together, so entry i of each belongs to the same piece.
    QStringList received;
    QList<QThread *> threads;
    LLMInferenceEngine::TokenCallback callback()
    {
        // The lambda keeps a pointer to this Pieces, so the object must stay alive until every
        // queued piece has been delivered.
        return [this](const QString &piece) {
            received << piece;
            threads << QThread::currentThread();
        };
    }
};

TEST(Utf8PieceDecoder, JoinsSplitCharactersAndDropsInvalidPieces)
{
    struct Case
    {
        const char *name;
        std::vector<std::string> pieces;
        QStringList expected;  // the text each piece completes, in order
    };
    // Case "emoji split in two": the first piece yields "a" and keeps F0 9F pending, and the
    // second supplies the last two bytes, giving "😀b". Case "unfinished lead byte": E4 waits,
    // "abc" cannot continue it, so E4 is dropped and "abc" comes out.
    const std::vector<Case> cases = {
        {"plain ASCII", {"Hel", "lo"}, {"Hel", "lo"}},
        {"whole multi-byte pieces", {"\xC3\xA4", "\xE4\xB8\xAD"}, {u"ä"_qs, u"中"_qs}},
        {"emoji split in two", {"a\xF0\x9F", "\x98\x80" "b"}, {"a", u"😀b"_qs}},
        {"emoji one byte at a time", {"\xF0", "\x9F", "\x98", "\x80"}, {u"😀"_qs}},
        {"invalid piece dropped", {"ok", "\xFF\xFE", "go"}, {"ok", "go"}},
        {"unfinished lead byte not continued", {"\xE4", "abc"}, {"abc"}},
        {"stray continuation byte dropped", {"\x80", "x"}, {"x"}},
    };
    for (const Case &c : cases) {
        parlivo::Utf8PieceDecoder decoder;
        QStringList got;
        for (const std::string &piece : c.pieces)
            if (auto text = decoder.decode(piece.data(), piece.size()))
                got << *text;
        EXPECT_EQ(got, c.expected) << c.name;
        // Every case ends on a complete character or a dropped byte, so nothing may be left
        // waiting.
        EXPECT_TRUE(decoder.pending().isEmpty()) << c.name;
    }
}

TEST(LlmStreamBuffer, HandsEveryWriteToTheHandler)
{
    std::string seen;
    int calls = 0;
    parlivo::LlmStreamBuffer buffer([&](const char *data, std::size_t n) {
        seen.append(data, n);
        ++calls;
    });
    std::ostream out(&buffer);
    out << "Hello" << ',' << std::string(" world");
    out.put('!');
    out.flush();
    EXPECT_EQ(seen, "Hello, world!");
    // Four handler calls: one for "Hello", one for ',', one for " world" and one for '!'. The
    // buffer hands each write through unbatched, and flush adds no call.
    EXPECT_EQ(calls, 4);
    EXPECT_TRUE(out.good());
}

TEST_F(BridgeTest, FileChecksFailWithCodeOneAndCreateNoEngine)
{
    struct Case
    {
        QStringList files;
        QString description;
        QString logged;  // empty: nothing logged
    };
    // The missing config.json is reported without a log line, while a missing listed file is also
    // logged. In the third case, llm_config.json and tokenizer.txt are missing too, but
    // llm.mnn.weight comes first in the check order.
    const std::vector<Case> cases = {
        {{"llm.mnn", "llm.mnn.weight", "llm_config.json", "tokenizer.txt"}, "config.json not found in model directory", {}},
        {{"config.json", "llm.mnn", "llm.mnn.weight", "llm_config.json"},
         "Missing required model file: tokenizer.txt",
         "[LLMInferenceEngine] Missing required file: tokenizer.txt"},
        // The first missing file in check order is the one reported.
        {{"config.json", "llm.mnn"}, "Missing required model file: llm.mnn.weight",
         "[LLMInferenceEngine] Missing required file: llm.mnn.weight"},
    };
    int i = 0;
    for (const Case &c : cases) {
        // Each case gets its own folder, so files written for an earlier case cannot fill another
        // case's gaps.
        const QString dir = tmp.filePath(QString("partial%1").arg(i++));
        scripted::writeModelFiles(dir, c.files);
        testutil::LogCapture log;
        LLMInferenceError error;
        EXPECT_FALSE(bridge.loadModelFromDirectory(dir, &error));
        EXPECT_EQ(error.domain(), "LLMInferenceEngine");
        EXPECT_EQ(error.code, 1);
        EXPECT_EQ(error.localizedDescription, c.description);
        EXPECT_EQ(log.lines(), c.logged.isEmpty() ? QStringList() : QStringList{c.logged});
    }
    // No config path was recorded, so the file checks ran before the factory was ever used.
    EXPECT_TRUE(script->configPaths().empty());
    EXPECT_FALSE(bridge.isModelLoaded());
    // No out-error: the result alone tells the failure.
    EXPECT_FALSE(bridge.loadModelFromDirectory(tmp.filePath("nowhere")));
}

TEST_F(BridgeTest, LoadsFromTheConfigWithTheTemporaryFolderSet)
{
    testutil::LogCapture log;
    LLMInferenceError error;
    ASSERT_TRUE(bridge.loadModelFromDirectory(modelDir, &error));
    EXPECT_TRUE(bridge.isModelLoaded());
    EXPECT_EQ(bridge.modelDirectory(), modelDir);
    const QString configPath = QDir(modelDir).filePath("config.json");
    EXPECT_EQ(script->configPaths(), std::vector<std::string>{configPath.toStdString()});
    // The engine is configured with a JSON object that points tmp_path at Qt's temporary
    // directory.
    EXPECT_EQ(script->configs(), std::vector<std::string>{"{\"tmp_path\":\"" + QDir::tempPath().toStdString() + "\"}"});
    EXPECT_EQ(log.lines(), QStringList({"[LLMInferenceEngine] Loading model from config: " + configPath,
                                        "[LLMInferenceEngine] Model loaded successfully from: " + modelDir}));

    // A failed file check keeps the loaded engine.
    EXPECT_FALSE(bridge.loadModelFromDirectory(tmp.filePath("nowhere"), &error));
    // One live engine shows that the failed check neither freed the loaded engine nor created a
    // second one.
    EXPECT_TRUE(bridge.isModelLoaded());
    EXPECT_EQ(script->liveEngines(), 1);
}

TEST_F(BridgeTest, LoadFailuresGiveCodeTwoAndLeaveNoEngine)
{
    struct Case
    {
        const char *name;
        Script::Failure create, setConfig, load;
        QString description;
        QString logged;
    };
    const std::vector<Case> cases = {
        {"load returns false", Script::Failure::None, Script::Failure::None, Script::Failure::ReturnFalse,
         "Model load returned failure", "[LLMInferenceEngine] load() returned false"},
        {"create throws", Script::Failure::ThrowStd, Script::Failure::None, Script::Failure::None, "engine failure",
         "[LLMInferenceEngine] Failed to load model: engine failure"},
        {"create yields nothing", Script::Failure::ReturnNull, Script::Failure::None, Script::Failure::None,
         "Failed to load model", "[LLMInferenceEngine] Failed to load model: no engine was created"},
        {"configure throws a non-standard exception", Script::Failure::None, Script::Failure::ThrowOther,
         Script::Failure::None, "Failed to load model", "[LLMInferenceEngine] Failed to load model: unknown error"},
        {"load throws", Script::Failure::None, Script::Failure::None, Script::Failure::ThrowStd, "engine failure",
         "[LLMInferenceEngine] Failed to load model: engine failure"},
    };
    for (const Case &c : cases) {
        // Failures are cleared before the preparing load, so the previous case's settings cannot
        // make that load fail.
        script->createFailure = Script::Failure::None;
        script->setConfigFailure = Script::Failure::None;
        script->loadFailure = Script::Failure::None;
        // Each case starts from a loaded engine, which shows that a failed reload also frees the
        // engine loaded before it.
        ASSERT_TRUE(bridge.loadModelFromDirectory(modelDir));  // an engine loaded before

        script->createFailure = c.create;
        script->setConfigFailure = c.setConfig;
        script->loadFailure = c.load;
        testutil::LogCapture log;
        LLMInferenceError error;
        EXPECT_FALSE(bridge.loadModelFromDirectory(modelDir, &error)) << c.name;
        EXPECT_EQ(error.code, 2) << c.name;
        EXPECT_EQ(error.localizedDescription, c.description) << c.name;
        EXPECT_TRUE(log.hasLine(c.logged)) << c.name << ": " << log.lines().join(" | ").toStdString();
        EXPECT_FALSE(bridge.isModelLoaded()) << c.name;
        EXPECT_EQ(script->liveEngines(), 0) << c.name;
        EXPECT_TRUE(bridge.modelDirectory().isEmpty()) << c.name;
    }
}

TEST(LLMInferenceEngineDefault, LoadingPlaceholderFilesFailsCleanlyAndNamesAMissingEngineOnlyWithoutOne)
{
    QTemporaryDir tmp;
    scripted::writeModelFiles(tmp.path());
    LLMInferenceEngine bridge;  // the build's default backend
    LLMInferenceError error;
    EXPECT_FALSE(bridge.loadModelFromDirectory(tmp.path(), &error));
    EXPECT_EQ(error.code, 2);
    const QString noEngine = "No language-model engine is available in this build";
    // With a real backend the placeholder files still fail with code 2, for some other reason.
    // Only a build without an engine names the missing engine.
    if (parlivo::buildHasLlmEngine())
        EXPECT_NE(error.localizedDescription, noEngine);
    else
        EXPECT_EQ(error.localizedDescription, noEngine);
    EXPECT_FALSE(bridge.isModelLoaded());
}

TEST_F(BridgeTest, GenerationWithoutAModelFailsWithCodeThree)
{
    Pieces pieces;
    LLMInferenceError error;
    EXPECT_EQ(bridge.generateWithPrompt("Hi", 10, pieces.callback(), &error), std::nullopt);
    EXPECT_EQ(error.code, 3);
    EXPECT_EQ(error.localizedDescription, "Model not loaded");
    // Gives any queued deliveries a chance to arrive, so an empty list means none were posted.
    testutil::spin(20);
    EXPECT_TRUE(pieces.received.isEmpty());
    EXPECT_TRUE(script->calls().empty());
}

TEST_F(BridgeTest, PassesPromptLimitAndEmptyEndMarker)
{
    ASSERT_TRUE(bridge.loadModelFromDirectory(modelDir));
    // Limits of 0 and -5 reach the engine as -1, and positive limits pass unchanged. The prompt
    // arrives as UTF-8 bytes with an empty end marker.
    for (int given : {0, -5, 1, 512})
        ASSERT_TRUE(bridge.generateWithPrompt(u"Grüße 😀"_qs, given).has_value());
    const std::vector<scripted::Call> calls = script->calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].maxNewTokens, -1);
    EXPECT_EQ(calls[1].maxNewTokens, -1);
    EXPECT_EQ(calls[2].maxNewTokens, 1);
    EXPECT_EQ(calls[3].maxNewTokens, 512);
    EXPECT_EQ(calls[0].prompt, "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80");
    EXPECT_EQ(calls[0].endWith, "");
}

TEST_F(BridgeTest, StreamsPiecesToTheMainThreadBeforeALaterPostedResult)
{
    ASSERT_TRUE(bridge.loadModelFromDirectory(modelDir));
    // " \xE2\x9C" yields " " and keeps two bytes pending, "\xA8" completes ✨, and "\xFF" is
    // invalid and dropped. That leaves five delivered pieces and the result "Bonjour ✨!".
    script->queue(Reply::text({"Bon", "jour", " \xE2\x9C", "\xA8", "\xFF", "!"}));
    Pieces pieces;
    QString order;
    std::optional<QString> result;
    std::thread worker([&] {
        result = bridge.generateWithPrompt("Say hello", 64, pieces.callback());
        // Posted only after generation returns, so it is queued behind every piece. The order
        // string then records how many pieces ran before it.
        QMetaObject::invokeMethod(qApp, [&] { order = QString("result after %1 pieces").arg(pieces.received.size()); },
                                  Qt::QueuedConnection);
    });
    // Joined before the event loop runs, so nothing queued can have been delivered yet; the empty
    // check below relies on this.
    worker.join();
    EXPECT_EQ(result, u"Bonjour ✨!"_qs);
    EXPECT_TRUE(pieces.received.isEmpty());  // nothing is delivered inside the generating thread
    ASSERT_TRUE(testutil::waitUntil([&] { return !order.isEmpty(); }));
    // The sparkle's bytes came in two pieces; the invalid piece is dropped.
    EXPECT_EQ(pieces.received, QStringList({"Bon", "jour", " ", u"✨"_qs, "!"}));
    EXPECT_EQ(order, "result after 5 pieces");
    // Every piece ran on the application's thread, even though generation ran on the worker
    // thread.
    for (QThread *t : pieces.threads)
        EXPECT_EQ(t, qApp->thread());
}

TEST_F(BridgeTest, ExceptionsDuringGenerationGiveCodeFourAndKeepTheEngine)
{
    ASSERT_TRUE(bridge.loadModelFromDirectory(modelDir));
    // The first reply writes "partial " and then throws a standard exception; the second throws
    // something that is not a std::exception.
    script->queue(Reply::throwing("out of memory", {"partial "}));
    script->queue(Reply::throwingOther());

    testutil::LogCapture log;
    Pieces pieces;
    LLMInferenceError error;
    EXPECT_EQ(bridge.generateWithPrompt("a", 8, pieces.callback(), &error), std::nullopt);
    EXPECT_EQ(error.code, 4);
    EXPECT_EQ(error.localizedDescription, "out of memory");
    // An empty callback is accepted and only means no pieces are streamed.
    EXPECT_EQ(bridge.generateWithPrompt("b", 8, {}, &error), std::nullopt);
    EXPECT_EQ(error.code, 4);
    EXPECT_EQ(error.localizedDescription, "Generation failed");
    EXPECT_EQ(log.lines(), QStringList({"[LLMInferenceEngine] Generation failed: out of memory",
                                        "[LLMInferenceEngine] Generation failed: unknown error"}));
    EXPECT_TRUE(bridge.isModelLoaded());
    // Pieces written before the failure still reached the callback.
    EXPECT_TRUE(testutil::waitUntil([&] { return pieces.received == QStringList{"partial "}; }));
    // The engine survived both failures. With the queue used up, the scripted reply is "ok".
    EXPECT_EQ(bridge.generateWithPrompt("c", 8), "ok");
}

TEST_F(BridgeTest, ResetAndUnloadLogging)
{
    testutil::LogCapture log;
    // Without a model, reset neither reaches the engine nor logs anything, while unload still
    // logs.
    bridge.resetConversation();
    bridge.unloadModel();
    EXPECT_EQ(log.lines(), QStringList{"[LLMInferenceEngine] Model unloaded"});
    EXPECT_EQ(script->resets(), 0);

    ASSERT_TRUE(bridge.loadModelFromDirectory(modelDir));
    log.clear();
    bridge.resetConversation();
    EXPECT_EQ(script->resets(), 1);
    bridge.unloadModel();
    EXPECT_EQ(log.lines(), QStringList({"[LLMInferenceEngine] Conversation reset", "[LLMInferenceEngine] Model unloaded"}));
    EXPECT_FALSE(bridge.isModelLoaded());
    EXPECT_TRUE(bridge.modelDirectory().isEmpty());
    EXPECT_EQ(script->liveEngines(), 0);
}

TEST_F(BridgeTest, UnloadDuringGenerationFreesTheEngineOnlyWhenItReturns)
{
    ASSERT_TRUE(bridge.loadModelFromDirectory(modelDir));
    // Makes the next scripted response block until release is called.
    script->hold();
    auto generation = std::async(std::launch::async, [&] { return bridge.generateWithPrompt("long", 8); });
    // Waits until generation is inside the engine before unloading, so the unload really overlaps
    // it.
    ASSERT_TRUE(testutil::waitUntil([&] { return script->responsesRunning() == 1; }));
    bridge.unloadModel();
    EXPECT_FALSE(bridge.isModelLoaded());
    // The running generation still holds the engine, so unloading only drops the bridge's hold on
    // it; the engine is freed when generation returns.
    EXPECT_EQ(script->liveEngines(), 1);  // still in use
    script->release();
    EXPECT_EQ(generation.get(), "ok");
    EXPECT_EQ(script->liveEngines(), 0);
}

}  // namespace
