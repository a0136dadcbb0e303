/*
 * Tests LocalLLMService against a scripted inference engine: model folder lookup, loading on a
 * worker, prompt text, reply cleaning, request ordering, release and teardown. The fixture's two
 * temporary paths serve as the bundled and downloaded model folders. Its shared Script queues the
 * engine's replies and records every generate call, conversation reset, config path and live
 * engine the engine sees. Results come back through completion callbacks. The Result helper
 * captures the value, the number of deliveries and the delivering thread, so tests can tell that
 * completions land on the application thread while engine calls run on another.
 */
#include "ScriptedLlmEngine.h"

#include "llm/LocalLLMService.h"
#include "support/TestUtil.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using scripted::Reply;
using scripted::Script;

namespace {

// Records what a completion callback delivered. value holds the last argument, calls counts
// deliveries so a test can require exactly one, and thread is where the callback ran.
template<class T>
struct Result
{
    std::optional<T> value;
    int calls = 0;
    QThread *thread = nullptr;
    // The returned lambda captures this, so the Result must stay alive until the service has
    // called it; the tests keep it on the stack until wait() returns or the count has been
    // checked.
    std::function<void(const T &)> completion()
    {
        return [this](const T &v) {
            value = v;
            ++calls;
            thread = QThread::currentThread();
        };
    }
    // Passes on whatever testutil::waitUntil reports, so false means no completion arrived before
    // the helper gave up.
    bool wait() { return testutil::waitUntil([this] { return calls > 0; }); }
};

class LocalLLMServiceTest : public ::testing::Test
{
protected:
    // Neither folder is created here. Tests write model files only where they need them, so a
    // fresh fixture has no model in either place.
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        bundled = tmp.filePath("resources/models/qwen3-0.6b");
        downloaded = tmp.filePath("data/Talvorenne/models/qwen3-0.6b");
    }

    // ModelLocations::fixed pins both lookup folders to the fixture paths. bridge is a fixture
    // member, so every service a test makes drives the same scripted engine and Script.
    std::unique_ptr<LocalLLMService> makeService()
    {
        return std::make_unique<LocalLLMService>(bridge, parlivo::ModelLocations::fixed(bundled, downloaded));
    }

    // A service with the model loaded from the download folder.
    std::unique_ptr<LocalLLMService> loadedService()
    {
        // Only the downloaded folder gets files; bundled stays absent, so the load resolves to the
        // download folder.
        scripted::writeModelFiles(downloaded);
        auto service = makeService();
        service->loadModelIfNeeded();
        // EXPECT rather than ASSERT because gtest's ASSERT macros cannot be used in a function
        // that returns a value; a load that times out is reported, and the service is still
        // returned.
        EXPECT_TRUE(testutil::waitUntil([&] { return service->isModelLoaded(); }));
        return service;
    }

    QTemporaryDir tmp;
    QString bundled;
    QString downloaded;
    // Shared between the test body and the engine factory: tests queue replies on it and read back
    // calls, resets, config paths and live engine counts.
    std::shared_ptr<Script> script = std::make_shared<Script>();
    // Declared after script because members initialise in declaration order, so the factory
    // receives an already built Script.
    LLMInferenceEngine bridge{scripted::factory(script)};
};

// Lookup order is bundled first, then downloaded. With no config.json anywhere the result is
// nullopt; with one only in downloaded, that folder wins; once bundled has one too, bundled takes
// over.
TEST_F(LocalLLMServiceTest, ResolvesTheFirstFolderHoldingConfigJson)
{
    auto service = makeService();
    EXPECT_EQ(service->resolveModelPath(), std::nullopt);

    // The list names the only file to write, so the folder counts as a model folder with nothing
    // but config.json in it.
    scripted::writeModelFiles(downloaded, {"config.json"});  // only config.json decides
    EXPECT_EQ(service->resolveModelPath(), downloaded);

    scripted::writeModelFiles(bundled, {"config.json"});
    EXPECT_EQ(service->resolveModelPath(), bundled);
}

// No folder resolves, so loading only logs one warning: no loading or loaded signal is emitted,
// and the engine never receives a config path.
TEST_F(LocalLLMServiceTest, WithNoModelFolderLoadingOnlyWarns)
{
    auto service = makeService();
    QSignalSpy loading(service.get(), &LocalLLMService::isLoadingChanged);
    QSignalSpy loaded(service.get(), &LocalLLMService::isModelLoadedChanged);
    testutil::LogCapture log;
    service->loadModelIfNeeded();
    // Gives any queued or cross-thread work a chance to run before the spies and log are read.
    testutil::spin(20);
    EXPECT_EQ(log.lines(), QStringList{"⚠️ LLM model not available for loading"});
    EXPECT_EQ(loading.count(), 0);
    EXPECT_EQ(loaded.count(), 0);
    EXPECT_TRUE(script->configPaths().empty());
}

// Both folders hold a model, and bundled is expected to win. The 50 ms load delay keeps the load
// running long enough to observe isLoading and to make a second call during it.
TEST_F(LocalLLMServiceTest, LoadsOnceFromTheBundledFolderOnTheWorker)
{
    scripted::writeModelFiles(bundled);
    scripted::writeModelFiles(downloaded);
    script->loadDelay = std::chrono::milliseconds(50);
    auto service = makeService();
    testutil::LogCapture log;

    service->loadModelIfNeeded();
    // Checked straight after the call returns, so isLoading must already be true before the worker
    // finishes.
    EXPECT_TRUE(service->isLoading());  // set at once
    EXPECT_FALSE(service->isModelLoaded());
    service->loadModelIfNeeded();  // ignored while loading
    ASSERT_TRUE(testutil::waitUntil([&] { return service->isModelLoaded(); }));
    EXPECT_FALSE(service->isLoading());
    EXPECT_TRUE(log.hasLine("✅ Local LLM model loaded successfully from: " + bundled));
    service->loadModelIfNeeded();  // ignored once loaded
    testutil::spin(20);
    // Exactly one config path means neither the second nor the third call started another load.
    EXPECT_EQ(script->configPaths(), std::vector<std::string>{QDir(bundled).filePath("config.json").toStdString()});
}

// ReturnFalse makes the scripted load report failure. Two isLoadingChanged emissions, on then off,
// mark the end of the attempt.
TEST_F(LocalLLMServiceTest, AFailedLoadIsLoggedAndALaterCallTriesAgain)
{
    scripted::writeModelFiles(downloaded);
    script->loadFailure = Script::Failure::ReturnFalse;
    auto service = makeService();
    QSignalSpy loading(service.get(), &LocalLLMService::isLoadingChanged);
    testutil::LogCapture log;
    service->loadModelIfNeeded();
    ASSERT_TRUE(testutil::waitUntil([&] { return loading.count() == 2; }));
    EXPECT_FALSE(service->isLoading());
    EXPECT_FALSE(service->isModelLoaded());
    EXPECT_TRUE(log.hasLine("❌ Failed to load LLM model: Model load returned failure"));

    // The failure is not remembered: clearing it and calling again loads normally.
    script->loadFailure = Script::Failure::None;
    service->loadModelIfNeeded();
    EXPECT_TRUE(testutil::waitUntil([&] { return service->isModelLoaded(); }));
}

// With no model loaded, each completion runs inside the call itself, which is why the counts are
// checked without waiting and why the engine records no call.
TEST_F(LocalLLMServiceTest, WithoutAModelEveryOperationAnswersBeforeReturning)
{
    auto service = makeService();
    // value is an optional around an optional: the outer one says the completion ran, and the
    // inner nullopt is the service's "no result".
    Result<std::optional<LocalLLMService::ToneResults>> tones;
    Result<std::optional<QString>> translation;
    Result<parlivo::ChatResponse> chat;
    service->rephraseAllTones("hi", tones.completion());
    service->translateText("hi", "German", translation.completion());
    service->generateChatReply("hi", {}, chat.completion());
    ASSERT_EQ(tones.calls, 1);
    EXPECT_FALSE(tones.value->has_value());
    ASSERT_EQ(translation.calls, 1);
    EXPECT_FALSE(translation.value->has_value());
    ASSERT_EQ(chat.calls, 1);
    EXPECT_FALSE(chat.value->success);
    EXPECT_FALSE(chat.value->reply.has_value());
    EXPECT_TRUE(script->calls().empty());
}

// Both prompt builders are static. The tone list comes in a fixed order: grammar, funny, formal,
// casual, social, polite. The grammar prompt alone ends with "Corrected:" instead of "Rewritten:".
TEST_F(LocalLLMServiceTest, TonePromptsAreTheFixedInstructionsInRunOrder)
{
    const QList<QPair<ToneOption, QString>> prompts = LocalLLMService::buildTonePrompts("i has a apple");
    // keep is the common tail of the five rewrite prompts: the language rule, the output rule,
    // then the text and the "Rewritten:" label.
    const QString keep = " Keep the same language. Output ONLY the rewritten text, nothing else.\nText: i has a apple"
                         "\nRewritten:";
    const QList<QPair<ToneOption, QString>> expected = {
        {ToneOption::grammar,
         "Fix all grammar, spelling, and punctuation errors in the text below. Keep the same language. Output ONLY "
         "the corrected text, nothing else.\nText: i has a apple\nCorrected:"},
        {ToneOption::funny, "Rewrite the text below in a humorous and witty way." + keep},
        {ToneOption::formal, "Rewrite the text below in a professional and formal tone." + keep},
        {ToneOption::casual, "Rewrite the text below in a relaxed and friendly casual tone." + keep},
        {ToneOption::social, "Rewrite the text below as an engaging social media post with emojis." + keep},
        {ToneOption::polite, "Rewrite the text below in a very polite and courteous tone." + keep},
    };
    EXPECT_EQ(prompts, expected);
    EXPECT_EQ(LocalLLMService::translationPrompt("Hallo\nWelt", "Japanese"),
              "Translate the text below to Japanese. Output ONLY the translated text, nothing else.\nText: Hallo\nWelt"
              "\nTranslation:");
}

// One reply is queued per tone, in run order, and the expected map shows the cleaning. The "Sure!
// How about this: " lead-in is dropped. Surrounding quotes and the end marker are stripped. The
// think block leaves nothing, so casual is absent from the results rather than mapped to an empty
// string. The social reply's newline becomes a space.
TEST_F(LocalLLMServiceTest, RephrasesAllSixTonesFromResetConversations)
{
    auto service = loadedService();
    script->queue(Reply::text({"I have an apple."}));
    script->queue(Reply::text({"Sure! How about this: ", "Apple! 🍎"}));
    script->queue(Reply::text({"\"I possess an apple.\"<|im_end|>"}));
    script->queue(Reply::text({"<think>hmm</think>\n\n"}));  // casual cleans to nothing
    script->queue(Reply::text({"Got an apple 🍏\n#fruit"}));
    script->queue(Reply::text({"Kindly note, I have an apple."}));
    const int resetsBefore = script->resets();

    Result<std::optional<LocalLLMService::ToneResults>> tones;
    service->rephraseAllTones("i has a apple", tones.completion());
    ASSERT_TRUE(tones.wait());
    // The completion is delivered on the application thread, even though each engine call below
    // runs off it.
    EXPECT_EQ(tones.thread, qApp->thread());
    ASSERT_TRUE(tones.value && *tones.value);
    const LocalLLMService::ToneResults expected = {
        {ToneOption::grammar, "I have an apple."},
        {ToneOption::funny, u"Apple! 🍎"_qs},
        {ToneOption::formal, "I possess an apple."},
        {ToneOption::social, u"Got an apple 🍏 #fruit"_qs},
        {ToneOption::polite, "Kindly note, I have an apple."},
    };
    EXPECT_EQ(**tones.value, expected);
    // Six resets for six tones: each tone starts from a fresh conversation, so earlier rewrites
    // cannot leak into later prompts.
    EXPECT_EQ(script->resets() - resetsBefore, 6);
    const std::vector<scripted::Call> calls = script->calls();
    ASSERT_EQ(calls.size(), 6u);
    const auto prompts = LocalLLMService::buildTonePrompts("i has a apple");
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(calls[i].prompt, prompts[int(i)].second.toStdString());
        EXPECT_EQ(calls[i].maxNewTokens, 512);
        EXPECT_NE(calls[i].thread, qApp->thread());
    }
}

// The third tone (formal) throws. The whole result becomes nullopt even though grammar and funny
// succeeded, and the run stops there. The log names the failing tone in title case.
TEST_F(LocalLLMServiceTest, AFailedToneDiscardsTheOthersAndStopsTheRun)
{
    auto service = loadedService();
    script->queue(Reply::text({"Fixed."}));
    script->queue(Reply::text({"Funny."}));
    script->queue(Reply::throwing("KV cache exhausted"));
    testutil::LogCapture log;
    Result<std::optional<LocalLLMService::ToneResults>> tones;
    service->rephraseAllTones("text", tones.completion());
    ASSERT_TRUE(tones.wait());
    EXPECT_EQ(*tones.value, std::nullopt);
    EXPECT_EQ(script->calls().size(), 3u);  // casual, social and polite never run
    EXPECT_TRUE(log.hasLine("❌ Tone rephrase failed for Formal: KV cache exhausted"));

    // All six empty after cleaning: none either.
    for (int i = 0; i < 6; ++i)
        script->queue(Reply::text({"<|im_end|>"}));
    // Each tone cleans to empty, and the expected outcome is nullopt rather than an empty map.
    Result<std::optional<LocalLLMService::ToneResults>> empty;
    service->rephraseAllTones("text", empty.completion());
    ASSERT_TRUE(empty.wait());
    EXPECT_EQ(*empty.value, std::nullopt);
}

// Each case queues one reply, then checks the result, exactly one reset per translation, the exact
// prompt and the 512-token cap.
TEST_F(LocalLLMServiceTest, TranslatesAndCleans)
{
    auto service = loadedService();
    struct Case
    {
        const char *name;
        Reply reply;
        std::optional<QString> expected;
        QString logged;
    };
    // A "Translation: " lead-in is cleaned away. A reply that is only an end marker cleans to
    // nullopt with no error line. A reply with no pieces logs an empty-result error, and a thrown
    // error is logged with its message.
    const std::vector<Case> cases = {
        {"cleaned reply", Reply::text({"Translation: ", "こんにちは"}), u"こんにちは"_qs, {}},
        {"only an end marker", Reply::text({"<|im_end|>"}), std::nullopt, {}},
        {"nothing generated", Reply::text({}), std::nullopt, "❌ Translation returned empty result"},
        {"engine failure", Reply::throwing("decode error"), std::nullopt, "❌ Translation failed: decode error"},
    };
    for (const Case &c : cases) {
        script->queue(c.reply);
        testutil::LogCapture log;
        const int resetsBefore = script->resets();
        Result<std::optional<QString>> translation;
        service->translateText("Hello", "Japanese", translation.completion());
        ASSERT_TRUE(translation.wait()) << c.name;
        EXPECT_EQ(*translation.value, c.expected) << c.name;
        EXPECT_EQ(script->resets() - resetsBefore, 1) << c.name;
        // An empty logged string only skips the log check; it does not assert that nothing was
        // logged.
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(log.hasLine(c.logged)) << c.name;
        }
        EXPECT_EQ(script->calls().back().prompt,
                  LocalLLMService::translationPrompt("Hello", "Japanese").toStdString());
        EXPECT_EQ(script->calls().back().maxNewTokens, 512);
    }
}

// Chat passes each generated piece to the streaming callback in order before the completion runs.
// The final reply is the pieces joined unchanged, keeping the think tags and outer spaces. There
// is no reset, the prompt goes to the engine as given, and the token cap is 2048.
TEST_F(LocalLLMServiceTest, ChatRepliesStreamPiecesThenCompleteUncleaned)
{
    auto service = loadedService();
    const int resetsBefore = script->resets();
    script->queue(Reply::text({"<think>x</think>", " Hi", " there "}));
    QStringList events;
    Result<parlivo::ChatResponse> chat;
    service->generateChatReply(
        "Hello?", [&](const QString &piece) { events << "piece:" + piece; },
        [&](const parlivo::ChatResponse &r) {
            events << "done";
            chat.completion()(r);
        });
    ASSERT_TRUE(chat.wait());
    EXPECT_EQ(events, QStringList({"piece:<think>x</think>", "piece: Hi", "piece: there ", "done"}));
    EXPECT_TRUE(chat.value->success);
    EXPECT_EQ(chat.value->reply, "<think>x</think> Hi there ");
    EXPECT_FALSE(chat.value->error.has_value());
    EXPECT_FALSE(chat.value->record_id.has_value());
    EXPECT_EQ(script->resets(), resetsBefore);  // the conversation continues
    EXPECT_EQ(script->calls().back().prompt, "Hello?");
    EXPECT_EQ(script->calls().back().maxNewTokens, 2048);

    struct Case
    {
        Reply reply;
        bool success;
        std::optional<QString> reply_;
        std::optional<QString> error;
    };
    // Whitespace alone still counts as a successful reply. No pieces at all gives failure with
    // "Empty response", and a thrown message becomes the error text.
    const std::vector<Case> cases = {
        {Reply::text({" \n "}), true, " \n ", std::nullopt},  // white space counts as a reply
        {Reply::text({}), false, std::nullopt, "Empty response"},
        {Reply::throwing("context overflow"), false, std::nullopt, "context overflow"},
    };
    for (const Case &c : cases) {
        script->queue(c.reply);
        Result<parlivo::ChatResponse> r;
        service->generateChatReply("again", {}, r.completion());
        ASSERT_TRUE(r.wait());
        EXPECT_EQ(r.value->success, c.success);
        EXPECT_EQ(r.value->reply, c.reply_);
        EXPECT_EQ(r.value->error, c.error);
    }
}

// hold() keeps the scripted generation blocked until release(). The first chat sits in the engine
// while tones, a translation and a second chat are queued. They are expected to run one at a time
// in request order: 1 + 6 + 1 + 1 = 9 engine calls, all on one thread.
TEST_F(LocalLLMServiceTest, RequestsRunOneAtATimeInTheOrderAsked)
{
    auto service = loadedService();
    script->hold();
    QStringList completions;
    service->generateChatReply("first chat", {}, [&](const parlivo::ChatResponse &) { completions << "chat 1"; });
    // Waiting until the first request is inside the engine makes the later requests queue behind
    // it instead of racing it to start.
    ASSERT_TRUE(testutil::waitUntil([&] { return script->responsesRunning() == 1; }));
    service->rephraseAllTones("tones", [&](const auto &) { completions << "tones"; });
    service->translateText("translate", "French", [&](const auto &) { completions << "translation"; });
    service->generateChatReply("second chat", {}, [&](const parlivo::ChatResponse &) { completions << "chat 2"; });
    // This pause gives a wrongly started request time to show up in responsesRunning before the
    // count is checked.
    testutil::spin(30);
    EXPECT_EQ(script->responsesRunning(), 1);  // the others wait
    EXPECT_TRUE(completions.isEmpty());
    script->release();

    ASSERT_TRUE(testutil::waitUntil([&] { return completions.size() == 4; }));
    EXPECT_EQ(completions, QStringList({"chat 1", "tones", "translation", "chat 2"}));
    const std::vector<scripted::Call> calls = script->calls();
    ASSERT_EQ(calls.size(), 9u);
    EXPECT_EQ(calls[0].prompt, "first chat");
    for (size_t i = 1; i <= 6; ++i)
        EXPECT_NE(calls[i].prompt.find("Text: tones"), std::string::npos);
    EXPECT_NE(calls[7].prompt.find("Text: translate"), std::string::npos);
    EXPECT_EQ(calls[8].prompt, "second chat");
    for (const scripted::Call &c : calls)
        EXPECT_EQ(c.thread, calls[0].thread);  // one dedicated thread
}

// After releaseModel the service and the engine bridge both report unloaded, and no scripted
// engine instance is left alive.
TEST_F(LocalLLMServiceTest, ReleaseUnloadsAndUndoesALoadInFlight)
{
    auto service = loadedService();
    QSignalSpy loaded(service.get(), &LocalLLMService::isModelLoadedChanged);
    service->releaseModel();
    EXPECT_FALSE(service->isModelLoaded());
    EXPECT_FALSE(bridge.isModelLoaded());
    EXPECT_EQ(script->liveEngines(), 0);

    // Released while a load is still running: the model ends up unloaded, and is never announced as loaded.
    script->loadDelay = std::chrono::milliseconds(80);
    testutil::LogCapture log;
    QList<bool> published;
    // Recording isModelLoaded at each emission catches a transient true, even one that flips back
    // before the final checks.
    QObject::connect(service.get(), &LocalLLMService::isModelLoadedChanged,
                     [&] { published << service->isModelLoaded(); });
    service->loadModelIfNeeded();
    ASSERT_TRUE(service->isLoading());
    service->releaseModel();
    ASSERT_TRUE(testutil::waitUntil([&] { return !service->isLoading(); }));
    // The extra spin lets a late load completion arrive, which the checks below would then catch.
    testutil::spin(50);
    EXPECT_FALSE(published.contains(true));
    EXPECT_FALSE(log.contains("✅ Local LLM model loaded successfully"));
    EXPECT_FALSE(service->isModelLoaded());
    EXPECT_FALSE(bridge.isModelLoaded());
    EXPECT_EQ(script->liveEngines(), 0);

    // A later load works again.
    script->loadDelay = std::chrono::milliseconds(0);
    service->loadModelIfNeeded();
    EXPECT_TRUE(testutil::waitUntil([&] { return service->isModelLoaded(); }));
}

// Destroying the service blocks until the running chat finishes. That chat succeeds, while the
// queued translation completes with nullopt and never reaches the engine, since only one call is
// recorded.
TEST_F(LocalLLMServiceTest, WorkStillQueuedWhenTheServiceGoesCompletesEmpty)
{
    auto service = loadedService();
    script->hold();
    Result<parlivo::ChatResponse> running;
    Result<std::optional<QString>> queued;
    service->generateChatReply("running", {}, running.completion());
    ASSERT_TRUE(testutil::waitUntil([&] { return script->responsesRunning() == 1; }));
    service->translateText("queued", "German", queued.completion());
    // The release has to come from another thread because service.reset() blocks the test thread
    // until the held request ends.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        script->release();
    });
    service.reset();  // waits for the running request
    releaser.join();
    // Completions may be delivered after the service is gone, so both are awaited here rather than
    // assumed.
    ASSERT_TRUE(running.wait() && queued.wait());
    EXPECT_TRUE(running.value->success);
    EXPECT_EQ(*queued.value, std::nullopt);
    EXPECT_EQ(script->calls().size(), 1u);
}

}  // namespace
