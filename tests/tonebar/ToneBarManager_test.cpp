// The tone bar controller: showing and hiding, the panels' state machine, rewriting and translation on the
// local model or the test server (with the one fallback), copying, and the failures.
#include "ToneBarTestSupport.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

using testserver::Reply;

namespace {

const QJsonObject kRewrites{{"success", true}, {"grammar", "G text"}, {"formal", "F text"}, {"social post", "S text"},
                            {"casual", "C text"}, {"funny", "U text"},  {"polite", "P text"}};

TEST_F(ToneBarTest, ShowResetsTheBarAndCreatesThePanelOneTurnLater)
{
    manager->selectTargetLanguage({"de", "de", "German"});
    manager->setShowLanguageDropdown(true);
    showBar("first");
    manager->toggleTranslate();
    manager->setEditableSourceText("edited");

    manager->showToneBar("second text", QPointF(300, 200), false);
    EXPECT_EQ(manager->toneBarWindow(), nullptr) << "the first panel is gone at once";
    EXPECT_FALSE(manager->isVisible());
    EXPECT_EQ(manager->originalText(), "second text");
    EXPECT_EQ(manager->editableSourceText(), "second text");
    EXPECT_EQ(manager->expansionMode(), ExpansionMode::none);
    EXPECT_FALSE(manager->expandedTone() || manager->loadingTone());
    EXPECT_TRUE(manager->toneTexts().isEmpty());
    EXPECT_EQ(manager->translatedText(), "");
    EXPECT_EQ(manager->currentPosition(), QPointF(300, 200));
    // The chosen language and the grid's state survive.
    EXPECT_EQ(manager->selectedTargetLanguage().code, "de");
    EXPECT_TRUE(manager->showLanguageDropdown());

    ASSERT_TRUE(testutil::waitUntil([&] { return manager->toneBarWindow() != nullptr; }));
    EXPECT_TRUE(manager->isVisible());
    EXPECT_TRUE(manager->toneBarWindow()->isVisible());
    EXPECT_EQ(manager->toneBarWindow()->size(), QSize(480, 60));
}

TEST_F(ToneBarTest, TwoShowsInOneTurnLeaveOnePanel)
{
    manager->showToneBar("a", QPointF(300, 300), false);
    manager->showToneBar("b", QPointF(300, 300), false);
    testutil::spin(50);
    int panels = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        panels += qobject_cast<KeyablePanel *>(w) && w->isVisible();
    EXPECT_EQ(panels, 1);
    EXPECT_EQ(manager->originalText(), "b");
}

TEST_F(ToneBarTest, ShowsFiftyPixelsAboveThePointer)
{
    QCursor::setPos(400, 350);
    manager->showToneBar("x", QPointF(1, 1), true);
    EXPECT_EQ(manager->currentPosition(), QPointF(400, 300));
}

// Two screens, one above the other: a pointer in the top 50 px of the lower one opens the bar there.
TEST_F(ToneBarTest, OpensOnTheScreenUnderThePointer)
{
    if (QGuiApplication::screens().size() < 2) {
        // Run again on an offscreen display of two stacked screens.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QFile config(dir.filePath("screens.json"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(R"({"screens": [
            {"name": "upper", "x": 0, "y": 0, "width": 1600, "height": 1000, "logicalDpi": 96, "dpr": 1},
            {"name": "lower", "x": 0, "y": 1000, "width": 1600, "height": 1000, "logicalDpi": 96, "dpr": 1}]})");
        config.close();
        QString output;
        EXPECT_TRUE(testutil::passesInChild({{"QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName()}},
                                            &output))
            << output.toStdString();
        return;
    }
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    QCursor::setPos(800, 1020);
    ASSERT_EQ(QCursor::pos(), QPoint(800, 1020));
    manager->showToneBar("below", QPointF(), true);
    ASSERT_TRUE(testutil::waitUntil([&] { return manager->toneBarWindow() != nullptr; }));
    const QRect frame = manager->toneBarWindow()->frame();
    EXPECT_EQ(frame, QRect(560, 1020, 480, 60)) << "on the lower screen, 20 px below its top";
    EXPECT_EQ(QGuiApplication::screenAt(frame.center())->name(), "lower");

    QCursor::setPos(800, 500);
    manager->showToneBar("above", QPointF(), true);
    ASSERT_TRUE(testutil::waitUntil([&] { return manager->toneBarWindow() != nullptr; }));
    EXPECT_EQ(manager->toneBarWindow()->frame(), QRect(560, 390, 480, 60));
}

TEST_F(ToneBarTest, CloseHidesOneTurnLaterAndResizeAfterwardsDoesNothing)
{
    showBar("text");
    manager->closeToneBar();
    EXPECT_TRUE(manager->isVisible());
    ASSERT_TRUE(testutil::waitUntil([&] { return !manager->isVisible(); }));
    EXPECT_EQ(manager->toneBarWindow(), nullptr);
    EXPECT_EQ(manager->hostingView(), nullptr);
    manager->resizePanel(true, true, false, true, false);
    manager->toggleRephrase();
    EXPECT_EQ(manager->expansionMode(), ExpansionMode::rephrase);
}

TEST_F(ToneBarTest, ModeTransitionsAndPanelHeights)
{
    enum Action { Rephrase, Translate, Collapse };
    struct Case
    {
        ExpansionMode from;
        Action action;
        ExpansionMode to;
        int height;
    };
    const Case cases[] = {
        {ExpansionMode::none, Rephrase, ExpansionMode::rephrase, 220},
        {ExpansionMode::none, Translate, ExpansionMode::translate, 280},
        {ExpansionMode::none, Collapse, ExpansionMode::none, 60},
        {ExpansionMode::rephrase, Rephrase, ExpansionMode::none, 60},
        {ExpansionMode::rephrase, Translate, ExpansionMode::translate, 280},
        {ExpansionMode::rephrase, Collapse, ExpansionMode::rephrase, 220},
        {ExpansionMode::translate, Rephrase, ExpansionMode::rephrase, 220},
        {ExpansionMode::translate, Translate, ExpansionMode::none, 60},
        {ExpansionMode::translate, Collapse, ExpansionMode::none, 60},
    };
    showBar("text");
    for (const Case &c : cases) {
        // Reach the starting mode.
        if (manager->expansionMode() != ExpansionMode::none)
            (manager->expansionMode() == ExpansionMode::rephrase) ? manager->toggleRephrase() : manager->toggleTranslate();
        if (c.from == ExpansionMode::rephrase)
            manager->toggleRephrase();
        if (c.from == ExpansionMode::translate)
            manager->toggleTranslate();
        (c.action == Rephrase) ? manager->toggleRephrase()
                               : (c.action == Translate ? manager->toggleTranslate() : manager->collapseExpansion());
        EXPECT_EQ(manager->expansionMode(), c.to) << int(c.from) << " action " << int(c.action);
        EXPECT_EQ(panelHeight(), c.height) << int(c.from) << " action " << int(c.action);
        EXPECT_FALSE(manager->expandedTone().has_value());
    }
}

TEST_F(ToneBarTest, SwitchingPanelsResetsTheSourceAndRephraseEmptiesTheCache)
{
    useCloudAI = true;
    showBar("original");
    manager->toggleRephrase();
    server.setReply("get_mobile_answer.php", Reply::json(kRewrites));
    manager->selectTone(ToneOption::grammar);
    ASSERT_TRUE(testutil::waitUntil([&] { return manager->expandedTone().has_value(); }));

    manager->toggleTranslate();  // keeps the rewrites of the unchanged source
    EXPECT_EQ(manager->editableSourceText(), "original");
    EXPECT_EQ(manager->toneText(ToneOption::grammar), "G text");
    EXPECT_FALSE(manager->expandedTone().has_value());

    manager->setEditableSourceText("edited for translate");
    manager->toggleRephrase();  // discards both
    EXPECT_EQ(manager->editableSourceText(), "original");
    EXPECT_TRUE(manager->toneTexts().isEmpty());

    // Rewrites of an edited source belong to that text: resetting the source drops them.
    manager->setEditableSourceText("edited for rephrase");
    manager->selectTone(ToneOption::grammar);
    ASSERT_TRUE(testutil::waitUntil([&] { return manager->expandedTone().has_value(); }));
    manager->toggleTranslate();
    EXPECT_EQ(manager->editableSourceText(), "original");
    EXPECT_TRUE(manager->toneTexts().isEmpty());
}

TEST_F(ToneBarTest, EditingTheSourceDropsResultsOfTheOldText)
{
    useCloudAI = true;
    showBar("i has a apple");
    manager->toggleRephrase();
    manager->selectTone(ToneOption::formal);
    ASSERT_TRUE(testutil::waitUntil([&] { return manager->expandedTone() == ToneOption::formal; }));
    EXPECT_EQ(manager->toneText(ToneOption::formal), "[formal] i has a apple");

    // The user corrects the text: the old rewrites go, and the next tone click rewrites the new text.
    manager->setEditableSourceText("I have an apple");
    EXPECT_TRUE(manager->toneTexts().isEmpty());
    EXPECT_FALSE(manager->expandedTone().has_value());
    EXPECT_EQ(panelHeight(), 220);
    manager->selectTone(ToneOption::grammar);
    ASSERT_TRUE(testutil::waitUntil([&] { return manager->expandedTone() == ToneOption::grammar; }));
    EXPECT_EQ(manager->toneText(ToneOption::grammar), "[grammar] I have an apple");
    manager->selectTone(ToneOption::grammar);
    EXPECT_EQ(clipboard, QStringList{"[grammar] I have an apple"});

    // Same for a translation, and for a translation still on its way.
    manager->toggleTranslate();
    manager->translate();
    ASSERT_TRUE(testutil::waitUntil([&] { return !manager->translatedText().isEmpty(); }));
    manager->setEditableSourceText("i has a apple!");
    EXPECT_EQ(manager->translatedText(), "");
    server.setReply("translate.php", Reply::slow(R"({"success":true,"translated_text":"old"})", 4, 20));
    manager->translate();
    manager->setEditableSourceText("i has two apples");
    EXPECT_FALSE(manager->isTranslating()) << "the running translation is for the old text";
    testutil::spin(500);
    EXPECT_EQ(manager->translatedText(), "");
}

TEST_F(ToneBarTest, ServerRewriteThenExpandCopyAndRefetch)
{
    useCloudAI = true;
    testutil::LogCapture log;
    showBar("hello");
    manager->toggleRephrase();
    manager->setEditableSourceText("  hello, edited  ");
    server.setReply("get_mobile_answer.php", Reply::json(kRewrites));

    manager->selectTone(ToneOption::formal);
    EXPECT_EQ(manager->loadingTone(), ToneOption::formal);
    ASSERT_TRUE(testutil::waitUntil([&] { return !manager->loadingTone(); }));
    EXPECT_TRUE(log.hasLine("🎨 ToneBar: Fetching tone options from server for:   hello, edited  ..."));
    EXPECT_TRUE(log.hasLine("✅ ToneBar: Received all tone options"));
    EXPECT_EQ(manager->expandedTone(), ToneOption::formal);
    EXPECT_EQ(manager->toneText(ToneOption::social), "S text");
    EXPECT_EQ(panelHeight(), 360);
    ASSERT_EQ(server.requestsTo("get_mobile_answer.php").size(), 1);
    EXPECT_EQ(server.requestsTo("get_mobile_answer.php")[0].json(),
              (QJsonObject{{"user_id", "42"}, {"prompt", "  hello, edited  "}}));
    EXPECT_TRUE(local->rephraseTexts.isEmpty()) << "the server was chosen";

    // A second click on the expanded tone copies; a click on another cached tone expands it.
    manager->selectTone(ToneOption::formal);
    EXPECT_EQ(clipboard, QStringList{"F text"});
    EXPECT_TRUE(log.hasLine("📋 ToneBar: Copied Formal text to clipboard"));
    EXPECT_EQ(manager->expandedTone(), ToneOption::formal);
    manager->selectTone(ToneOption::casual);
    EXPECT_EQ(manager->expandedTone(), ToneOption::casual);
    manager->collapseExpansion();
    EXPECT_EQ(panelHeight(), 220);
    manager->selectTone(ToneOption::casual);
    EXPECT_EQ(panelHeight(), 360);
    testutil::spin(50);
    EXPECT_EQ(server.requestsTo("get_mobile_answer.php").size(), 1) << "cached tones fetch nothing";

    // A tone whose cached text is empty fetches again, and the expanded tone is closed meanwhile.
    QJsonObject withoutPolite = kRewrites;
    withoutPolite.remove("polite");
    server.setReply("get_mobile_answer.php", Reply::json(withoutPolite));
    manager->toggleRephrase();
    manager->toggleRephrase();
    manager->selectTone(ToneOption::grammar);
    ASSERT_TRUE(testutil::waitUntil([&] { return manager->expandedTone() == ToneOption::grammar; }));
    EXPECT_EQ(manager->toneText(ToneOption::polite), "");
    manager->selectTone(ToneOption::polite);
    EXPECT_EQ(manager->loadingTone(), ToneOption::polite);
    EXPECT_FALSE(manager->expandedTone().has_value());
    ASSERT_TRUE(testutil::waitUntil([&] { return !manager->loadingTone(); }));
    EXPECT_EQ(server.requestsTo("get_mobile_answer.php").size(), 3);
    EXPECT_EQ(manager->expandedTone(), ToneOption::polite);
    EXPECT_EQ(manager->rewriteFailure(), "Rephrase failed: Empty response") << "the card says why it is empty";
}

TEST_F(ToneBarTest, ServerRewriteFailuresAreShownAndAClickRetries)
{
    useCloudAI = true;
    testutil::LogCapture log;
    showBar("hello");
    manager->toggleRephrase();
    server.setReply("get_mobile_answer.php", Reply::json(kRewrites));
    manager->selectTone(ToneOption::grammar);
    ASSERT_TRUE(testutil::waitUntil([&] { return manager->expandedTone().has_value(); }));
    manager->collapseExpansion();

    server.queueReplies("get_mobile_answer.php",
                        {Reply::json(QJsonObject{{"success", false}}), Reply::raw("oops", "text/html", 500),
                         Reply::json(QJsonObject{{"success", true}}), Reply::json(kRewrites)});
    manager->toggleRephrase();
    manager->toggleRephrase();  // empties the cache
    manager->selectTone(ToneOption::funny);
    ASSERT_TRUE(testutil::waitUntil([&] { return !manager->loadingTone(); }));
    EXPECT_TRUE(log.hasLine("❌ ToneBar API error: Unknown error"));
    EXPECT_EQ(manager->failedTone(), ToneOption::funny);
    EXPECT_EQ(manager->rewriteFailure(), "Rephrase failed: Unknown error");
    EXPECT_EQ(manager->expandedTone(), ToneOption::funny) << "the failure shows in the tone's card";
    EXPECT_EQ(panelHeight(), 360);

    // A click on the failed tone tries again.
    manager->selectTone(ToneOption::funny);
    EXPECT_EQ(manager->loadingTone(), ToneOption::funny);
    EXPECT_EQ(manager->rewriteFailure(), "");
    ASSERT_TRUE(testutil::waitUntil([&] { return !manager->loadingTone(); }));
    EXPECT_TRUE(log.contains("❌ ToneBar: JSON parsing error: "));
    EXPECT_EQ(manager->rewriteFailure(), "Rephrase failed: Invalid response");
    EXPECT_TRUE(manager->toneTexts().isEmpty());

    // A success without text for the tone says so rather than opening an empty card.
    manager->selectTone(ToneOption::funny);
    ASSERT_TRUE(testutil::waitUntil([&] { return !manager->loadingTone(); }));
    EXPECT_EQ(manager->toneText(ToneOption::funny), "");
    EXPECT_EQ(manager->failedTone(), ToneOption::funny);
    EXPECT_EQ(manager->rewriteFailure(), "Rephrase failed: Empty response");
    EXPECT_EQ(manager->expandedTone(), ToneOption::funny);
    EXPECT_TRUE(log.hasLine("⚠️ ToneBar: No Funny text in the reply"));

    manager->selectTone(ToneOption::funny);
    ASSERT_TRUE(testutil::waitUntil([&] { return !manager->loadingTone(); }));
    EXPECT_EQ(manager->toneText(ToneOption::funny), "U text");
    EXPECT_FALSE(manager->failedTone().has_value());
    EXPECT_EQ(server.requestsTo("get_mobile_answer.php").size(), 5);
}

TEST_F(ToneBarTest, AFailureWithTheServiceDownIsShown)
{
    useCloudAI = true;
    server.setReply("get_mobile_answer.php", Reply::drop());
    showBar("hello");
    manager->toggleRephrase();
    manager->selectTone(ToneOption::polite);
    ASSERT_TRUE(testutil::waitUntil([&] { return !manager->loadingTone(); }));
    EXPECT_TRUE(manager->rewriteFailure().startsWith("Rephrase failed: ")) << manager->rewriteFailure().toStdString();
    EXPECT_GT(manager->rewriteFailure().size(), QString("Rephrase failed: ").size());
    EXPECT_EQ(manager->expandedTone(), ToneOption::polite);
}

TEST_F(ToneBarTest, ARedirectLoopSaysTooManyRedirects)
{
    useCloudAI = true;
    for (const char *endpoint : {"get_mobile_answer.php", "translate.php"}) {
        Reply loop = Reply::empty(307);
        loop.extraHeaders = {{"Location", (server.baseAddress() + "/Brindlecove/php/" + endpoint).toUtf8()}};
        server.setReply(endpoint, loop);
    }
    showBar("hello");
    manager->toggleRephrase();
    manager->selectTone(ToneOption::casual);
    ASSERT_TRUE(testutil::waitUntil([&] { return !manager->loadingTone(); }, 8000));
    EXPECT_EQ(manager->rewriteFailure(), "Rephrase failed: Too many redirects");
    manager->toggleTranslate();
    manager->translate();
    ASSERT_TRUE(testutil::waitUntil([&] { return !manager->isTranslating(); }, 8000));
    EXPECT_EQ(manager->translatedText(), "Translation failed: Too many redirects");
}

TEST_F(ToneBarTest, LocalRewriteMissingAToneSaysSoAndTheNextClickFetchesAgain)
{
    testutil::LogCapture log;
    const QString longText = QString("ä").repeated(60);
    showBar(longText);
    manager->toggleRephrase();
    local->toneResult = ToneBarLocalModel::ToneTexts{{ToneOption::grammar, "local G"}, {ToneOption::formal, "local F"}};
    manager->selectTone(ToneOption::casual);
    EXPECT_EQ(manager->loadingTone(), ToneOption::casual);
    ASSERT_TRUE(testutil::waitUntil([&] { return !manager->loadingTone(); }));
    EXPECT_TRUE(log.hasLine("🎨 ToneBar: Fetching tone options locally for: " + QString("ä").repeated(50) + "..."));
    EXPECT_TRUE(log.hasLine("✅ ToneBar: Received all tone options (local)"));
    EXPECT_EQ(local->rephraseTexts, QStringList{longText});
    EXPECT_EQ(manager->expandedTone(), ToneOption::casual);
    EXPECT_EQ(manager->toneText(ToneOption::casual), "");
    EXPECT_EQ(manager->failedTone(), ToneOption::casual);
    EXPECT_EQ(manager->rewriteFailure(), "Rephrase failed: Empty response");
    EXPECT_EQ(manager->toneText(ToneOption::formal), "local F");
    EXPECT_EQ(panelHeight(), 360);

    manager->selectTone(ToneOption::casual);
    EXPECT_EQ(local->rephraseTexts.size(), 2);
    EXPECT_TRUE(server.requestsTo("get_mobile_answer.php").isEmpty());
}

TEST_F(ToneBarTest, LocalRewriteFailureFallsBackToTheServerOnce)
{
    testutil::LogCapture log;
    showBar("hello");
    manager->toggleRephrase();
    local->toneResult = std::nullopt;
    server.setReply("get_mobile_answer.php", Reply::stall());
    manager->selectTone(ToneOption::grammar);
    ASSERT_TRUE(testutil::waitUntil([&] { return server.requestsTo("get_mobile_answer.php").size() == 1; }));
    EXPECT_TRUE(log.hasLine("⚠️ ToneBar: Local LLM failed, falling back to server"));
    EXPECT_EQ(manager->loadingTone(), ToneOption::grammar) << "the spinner turns on while the server is asked";
    EXPECT_EQ(server.requestsTo("get_mobile_answer.php")[0].json().value("prompt").toString(), "hello");

    // A failing fallback is not retried.
    server.setReply("get_mobile_answer.php", Reply::json(QJsonObject{{"success", false}, {"error", "down"}}));
    manager->selectTone(ToneOption::grammar);
    ASSERT_TRUE(testutil::waitUntil([&] { return log.hasLine("❌ ToneBar API error: down"); }));
    testutil::spin(50);
    EXPECT_EQ(local->rephraseTexts.size(), 2);
    EXPECT_EQ(server.requestsTo("get_mobile_answer.php").size(), 2);
}

TEST_F(ToneBarTest, ModelChoiceIsReadAtEachRequest)
{
    showBar("hello");
    manager->toggleRephrase();
    server.setReply("get_mobile_answer.php", Reply::stall());
    useCloudAI = true;
    manager->selectTone(ToneOption::grammar);
    useCloudAI = false;
    local->loaded = false;
    manager->selectTone(ToneOption::formal);
    ASSERT_TRUE(testutil::waitUntil([&] { return server.requestsTo("get_mobile_answer.php").size() == 2; }));
    EXPECT_TRUE(local->rephraseTexts.isEmpty());
    local->loaded = true;
    manager->selectTone(ToneOption::social);
    EXPECT_EQ(local->rephraseTexts.size(), 1);
}

TEST_F(ToneBarTest, NoUserIdSendsNothing)
{
    testutil::LogCapture log;
    useCloudAI = true;
    userId.clear();
    showBar("hello");
    manager->toggleRephrase();
    manager->selectTone(ToneOption::grammar);
    EXPECT_FALSE(manager->loadingTone().has_value());
    EXPECT_TRUE(log.hasLine("❌ ToneBar: No user_id available"));
    EXPECT_EQ(manager->rewriteFailure(), "Rephrase failed: Service unavailable");

    manager->toggleTranslate();
    manager->translate();
    EXPECT_FALSE(manager->isTranslating());
    EXPECT_EQ(manager->translatedText(), "Translation failed: Service unavailable");
    testutil::spin(50);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ToneBarTest, ServerTranslationAndCopyingItsResultOrFailure)
{
    testutil::LogCapture log;
    useCloudAI = true;
    showBar("  Good morning \n");
    manager->toggleTranslate();
    manager->selectTargetLanguage({"zh-TW", "zh-TW", "Chinese (Traditional)"});
    EXPECT_TRUE(manager->isTranslating());
    EXPECT_TRUE(log.hasLine("🌐 ToneBar: Translating via server to Chinese (Traditional) (zh-TW)..."));
    ASSERT_TRUE(testutil::waitUntil([&] { return !manager->isTranslating(); }));
    EXPECT_EQ(manager->translatedText(), "[zh-TW] Good morning");
    EXPECT_TRUE(log.hasLine("✅ ToneBar: Translation received"));
    EXPECT_EQ(server.requestsTo("translate.php")[0].json(),
              (QJsonObject{{"user_id", "42"}, {"prompt", "Good morning"}, {"to", "zh-TW"}}));
    manager->copyTranslatedText();
    EXPECT_EQ(clipboard.value(0), "[zh-TW] Good morning");

    server.setReply("translate.php", Reply::json(QJsonObject{{"success", false}}));
    manager->translate();
    EXPECT_EQ(manager->translatedText(), "") << "cleared when a translation starts";
    ASSERT_TRUE(testutil::waitUntil([&] { return !manager->isTranslating(); }));
    EXPECT_EQ(manager->translatedText(), "Translation failed: Unknown error");
    manager->copyTranslatedText();
    EXPECT_EQ(clipboard.value(1), "Translation failed: Unknown error");
    EXPECT_TRUE(log.hasLine("📋 ToneBar: Copied translated text to clipboard"));
}

TEST_F(ToneBarTest, LocalTranslationAndItsFallbackReadTheSourceAgain)
{
    testutil::LogCapture log;
    showBar("Bonjour");
    manager->toggleTranslate();
    local->translationResult = QString("Hello");
    manager->translate();
    EXPECT_TRUE(log.hasLine("🌐 ToneBar: Translating locally to English..."));
    ASSERT_TRUE(testutil::waitUntil([&] { return !manager->isTranslating(); }));
    EXPECT_EQ(manager->translatedText(), "Hello");
    EXPECT_TRUE(log.hasLine("✅ ToneBar: Translation received (local)"));
    EXPECT_EQ(local->translations.value(0), qMakePair(QString("Bonjour"), QString("English")));

    // The local model fails: the server is asked for the same text while the progress stays on.
    local->translationResult = QString();
    server.setReply("translate.php", Reply::stall());
    manager->setEditableSourceText("  Salut \n");
    manager->translate();
    ASSERT_TRUE(testutil::waitUntil([&] { return server.requestsTo("translate.php").size() == 1; }));
    EXPECT_TRUE(log.hasLine("⚠️ ToneBar: Local translation failed, falling back to server"));
    EXPECT_TRUE(manager->isTranslating()) << "the progress stays on through the fallback";
    EXPECT_EQ(server.requestsTo("translate.php")[0].json().value("prompt").toString(), "Salut");
    EXPECT_EQ(local->translations.size(), 2);

    // An edit while the local model works drops that translation: nothing falls back for the old text.
    manager->translate();
    manager->setEditableSourceText("Salut!");
    EXPECT_FALSE(manager->isTranslating());
    ASSERT_TRUE(testutil::waitUntil([&] { return local->translations.size() == 3; }));
    testutil::spin(50);
    EXPECT_EQ(server.requestsTo("translate.php").size(), 1);
}

TEST_F(ToneBarTest, LanguageChoiceAndBlankSources)
{
    testutil::LogCapture log;
    useCloudAI = true;
    showBar(" \n\t ");
    manager->toggleTranslate();
    manager->setShowLanguageDropdown(true);
    manager->resizePanel(true, true, false, true, false);
    EXPECT_EQ(panelHeight(), 400);

    manager->selectTargetLanguage({"fr", "fr", "French"});
    EXPECT_EQ(manager->selectedTargetLanguage().code, "fr");
    EXPECT_FALSE(manager->showLanguageDropdown());
    EXPECT_EQ(panelHeight(), 280);
    EXPECT_FALSE(manager->isTranslating()) << "nothing to translate";
    manager->translate();
    EXPECT_TRUE(log.hasLine("⚠️ ToneBar: No text to translate"));
    EXPECT_FALSE(manager->isTranslating());

    // Copying with nothing to copy only logs.
    manager->copyTranslatedText();
    manager->copyToneText(ToneOption::funny);
    EXPECT_TRUE(log.hasLine("⚠️ ToneBar: No translated text to copy"));
    EXPECT_TRUE(log.hasLine("⚠️ ToneBar: No text to copy for Funny"));
    EXPECT_TRUE(clipboard.isEmpty());
    testutil::spin(50);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ToneBarTest, TranslatePanelOpensTallEnoughForAnOpenGrid)
{
    showBar("text");
    manager->setShowLanguageDropdown(true);
    manager->toggleTranslate();
    EXPECT_EQ(panelHeight(), 400);
}

TEST_F(ToneBarTest, RepliesArrivingAfterTheBarWasShownAgainAreDropped)
{
    useCloudAI = true;
    testutil::LogCapture log;
    showBar("text A");
    manager->toggleRephrase();
    server.setReply("get_mobile_answer.php", Reply::slow(QJsonDocument(kRewrites).toJson(), 8, 20));
    server.setReply("translate.php", Reply::slow(R"({"success":true,"translated_text":"late A"})", 4, 40));
    manager->selectTone(ToneOption::grammar);
    manager->toggleTranslate();
    manager->translate();
    ASSERT_TRUE(testutil::waitUntil([&] { return server.requests().size() == 2; }));

    showBar("text B");
    manager->toggleTranslate();
    ASSERT_EQ(panelHeight(), 280);
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return log.lines().filter("⚠️ ToneBar: Dropped").size() == 2; }, 8000));
    EXPECT_TRUE(log.hasLine("⚠️ ToneBar: Dropped tone options for an earlier text"));
    EXPECT_TRUE(log.hasLine("⚠️ ToneBar: Dropped a translation for an earlier text or language"));
    EXPECT_TRUE(manager->toneTexts().isEmpty());
    EXPECT_FALSE(manager->expandedTone().has_value());
    EXPECT_EQ(manager->translatedText(), "");
    EXPECT_EQ(manager->expansionMode(), ExpansionMode::translate);
    EXPECT_EQ(panelHeight(), 280) << "a reply never resizes another panel";
}

// Leaving the panel a request was asked from abandons it: its spinner stops at once, and its reply, when it
// comes, opens nothing and resizes nothing, also after the panel was opened again.
TEST_F(ToneBarTest, ARequestLandsOnlyInThePanelOpeningItWasAskedFrom)
{
    useCloudAI = true;
    server.setReply("get_mobile_answer.php", Reply::slow(QJsonDocument(kRewrites).toJson(), 8, 10));
    server.setReply("translate.php", Reply::slow(R"({"success":true,"translated_text":"Hallo"})", 4, 20));
    struct Case
    {
        const char *name;
        bool rewrite;  // else a translation
        std::function<void()> leaveAndReturn;
        int height;
    };
    const Case cases[] = {
        {"AI Rephrase off and on", true, [&] { manager->toggleRephrase(); manager->toggleRephrase(); }, 220},
        {"to the translate panel with its grid open", true,
         [&] {
             manager->toggleTranslate();
             manager->setShowLanguageDropdown(true);
             manager->resizePanel(true, true, false, true, false);
         },
         400},
        {"Translate closed and opened", false, [&] { manager->collapseExpansion(); manager->toggleTranslate(); }, 280},
        {"to the rephrase panel", false, [&] { manager->toggleRephrase(); }, 220},
    };
    for (const Case &c : cases) {
        testutil::LogCapture log;
        manager->setShowLanguageDropdown(false);
        showBar("hello");
        server.clearRequests();
        if (c.rewrite) {
            manager->toggleRephrase();
            manager->selectTone(ToneOption::grammar);
        } else {
            manager->toggleTranslate();
            manager->translate();
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return server.requests().size() == 1; })) << c.name;
        c.leaveAndReturn();
        EXPECT_FALSE(manager->loadingTone().has_value()) << c.name;
        EXPECT_FALSE(manager->isTranslating()) << c.name;

        ASSERT_TRUE(testutil::waitUntil([&] { return log.contains("from a panel since closed"); }, 8000)) << c.name;
        testutil::spin(20);
        EXPECT_TRUE(manager->toneTexts().isEmpty()) << c.name;
        EXPECT_FALSE(manager->expandedTone().has_value()) << c.name;
        EXPECT_EQ(manager->translatedText(), "") << c.name;
        EXPECT_FALSE(manager->isTranslating()) << c.name;
        EXPECT_EQ(panelHeight(), c.height) << c.name;
    }
}

TEST_F(ToneBarTest, TheLatestTranslationWins)
{
    useCloudAI = true;
    testutil::LogCapture log;
    showBar("Good night");
    manager->toggleTranslate();
    // French answers slowly, German at once.
    server.setHandler("translate.php", [](const testserver::RecordedRequest &request) {
        if (request.json().value("to").toString() == "fr")
            return Reply::slow(R"({"success":true,"translated_text":"Bonne nuit"})", 4, 30);
        return Reply::json(QJsonObject{{"success", true}, {"translated_text", "Gute Nacht"}});
    });
    manager->selectTargetLanguage({"fr", "fr", "French"});
    manager->selectTargetLanguage({"de", "de", "German"});
    ASSERT_TRUE(testutil::waitUntil([&] { return !manager->isTranslating(); }));
    EXPECT_EQ(manager->translatedText(), "Gute Nacht");
    ASSERT_TRUE(testutil::waitUntil([&] { return log.contains("⚠️ ToneBar: Dropped a translation"); }, 8000));
    EXPECT_EQ(manager->translatedText(), "Gute Nacht");
    EXPECT_EQ(manager->selectedTargetLanguage().code, "de");

    // German answers first, then French: the progress stays on until the latest one's reply.
    manager->translate();
    manager->selectTargetLanguage({"fr", "fr", "French"});
    ASSERT_TRUE(testutil::waitUntil([&] { return server.requestsTo("translate.php").size() == 4; }));
    testutil::spin(100);
    EXPECT_TRUE(manager->isTranslating());
    EXPECT_EQ(manager->translatedText(), "");
    ASSERT_TRUE(testutil::waitUntil([&] { return !manager->isTranslating(); }, 8000));
    EXPECT_EQ(manager->translatedText(), "Bonne nuit");
}

TEST_F(ToneBarTest, ATonesSpinnerStopsOnlyWithItsOwnReply)
{
    useCloudAI = true;
    showBar("hello");
    manager->toggleRephrase();
    // Grammar's reply comes while formal's request still runs.
    server.queueReplies("get_mobile_answer.php", {Reply::slow(QJsonDocument(kRewrites).toJson(), 8, 30), Reply::stall()});
    manager->selectTone(ToneOption::grammar);
    ASSERT_TRUE(testutil::waitUntil([&] { return server.requestsTo("get_mobile_answer.php").size() == 1; }));
    manager->selectTone(ToneOption::formal);
    ASSERT_EQ(manager->loadingTone(), ToneOption::formal);
    ASSERT_TRUE(testutil::waitUntil([&] { return !manager->toneTexts().isEmpty(); }));
    EXPECT_EQ(manager->loadingTone(), ToneOption::formal) << "formal's request still runs";
    EXPECT_FALSE(manager->expandedTone().has_value()) << "only the latest request opens its tone";
}

// A result asked for one user id never lands once another has taken over (a sign-in as someone else): the
// spinner or progress stops at the change, and the reply is logged and dropped.
TEST_F(ToneBarTest, ResultsAskedForAnotherUserIdAreDropped)
{
    testutil::LogCapture log;
    useCloudAI = true;
    server.setReply("get_mobile_answer.php", Reply::hold());
    server.setReply("translate.php", Reply::hold());
    showBar("hello");
    manager->toggleRephrase();
    manager->selectTone(ToneOption::grammar);
    ASSERT_TRUE(testutil::waitUntil([&] { return server.heldCount("get_mobile_answer.php") == 1; }));
    userId = "777";
    manager->dropRequestsOfOtherUsers();
    EXPECT_FALSE(manager->loadingTone().has_value());
    ASSERT_TRUE(server.releaseHeld("get_mobile_answer.php", Reply::json(kRewrites)));
    ASSERT_TRUE(testutil::waitUntil([&] { return log.hasLine("⚠️ ToneBar: Dropped tone options asked for user_id 42"); }));
    EXPECT_TRUE(manager->toneTexts().isEmpty());
    EXPECT_FALSE(manager->expandedTone().has_value());
    EXPECT_FALSE(manager->failedTone().has_value());

    // The same session id again is no change; a translation's progress ends at the next one.
    manager->toggleTranslate();
    manager->translate();
    ASSERT_TRUE(testutil::waitUntil([&] { return server.heldCount("translate.php") == 1; }));
    EXPECT_EQ(server.requestsTo("translate.php")[0].json().value("user_id").toString(), "777");
    manager->dropRequestsOfOtherUsers();
    EXPECT_TRUE(manager->isTranslating());
    userId = "778";
    manager->dropRequestsOfOtherUsers();
    EXPECT_FALSE(manager->isTranslating());
    ASSERT_TRUE(server.releaseHeld("translate.php", Reply::json(QJsonObject{{"success", true}, {"translated_text", "Hallo"}})));
    ASSERT_TRUE(testutil::waitUntil([&] { return log.hasLine("⚠️ ToneBar: Dropped a translation asked for user_id 777"); }));
    EXPECT_EQ(manager->translatedText(), "");

    // The local model's results too: a local failure is not handed to the server under the new id.
    useCloudAI = false;
    userId = "779";
    manager->toggleRephrase();
    local->toneResult = std::nullopt;
    manager->selectTone(ToneOption::grammar);
    userId = "780";
    ASSERT_TRUE(testutil::waitUntil([&] { return log.hasLine("⚠️ ToneBar: Dropped tone options asked for user_id 779"); }));
    EXPECT_FALSE(manager->failedTone().has_value());
    testutil::spin(50);
    EXPECT_EQ(server.requestsTo("get_mobile_answer.php").size(), 1);
}

// A sign-in as someone else ends what was asked before it, also when the first user id comes back before the
// answer: a spinner or progress that stopped at the change is never followed by its result, rewrite or
// translation. What is asked afterwards lands.
TEST_F(ToneBarTest, ResultsAskedBeforeAChangeOfUserStayDroppedWhenTheFirstUserIdComesBack)
{
    testutil::LogCapture log;
    useCloudAI = true;
    server.setReply("get_mobile_answer.php", Reply::hold());
    server.setReply("translate.php", Reply::hold());
    showBar("hello");
    const auto signInAsBAndBackAsA = [&] {
        userId = "777";
        manager->dropRequestsOfOtherUsers();
        userId = "42";
        manager->dropRequestsOfOtherUsers();
    };

    manager->toggleRephrase();
    manager->selectTone(ToneOption::grammar);
    ASSERT_TRUE(testutil::waitUntil([&] { return server.heldCount("get_mobile_answer.php") == 1; }));
    signInAsBAndBackAsA();
    EXPECT_FALSE(manager->loadingTone().has_value());
    ASSERT_TRUE(server.releaseHeld("get_mobile_answer.php", Reply::json(kRewrites)));
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return log.contains("ToneBar: Dropped tone options") || !manager->toneTexts().isEmpty(); }));
    EXPECT_TRUE(manager->toneTexts().isEmpty());
    EXPECT_FALSE(manager->expandedTone().has_value());

    manager->selectTone(ToneOption::grammar);
    ASSERT_TRUE(testutil::waitUntil([&] { return server.heldCount("get_mobile_answer.php") == 1; }));
    ASSERT_TRUE(server.releaseHeld("get_mobile_answer.php", Reply::json(kRewrites)));
    ASSERT_TRUE(testutil::waitUntil([&] { return manager->expandedTone() == ToneOption::grammar; }));
    EXPECT_EQ(manager->toneText(ToneOption::grammar), "G text");

    manager->toggleTranslate();
    manager->translate();
    ASSERT_TRUE(testutil::waitUntil([&] { return server.heldCount("translate.php") == 1; }));
    signInAsBAndBackAsA();
    EXPECT_FALSE(manager->isTranslating());
    log.clear();
    ASSERT_TRUE(server.releaseHeld("translate.php", Reply::json(QJsonObject{{"success", true}, {"translated_text", "Hallo"}})));
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return log.contains("ToneBar: Dropped a translation") || !manager->translatedText().isEmpty(); }));
    EXPECT_TRUE(log.hasLine("⚠️ ToneBar: Dropped a translation asked for user_id 42")) << log.lines().join('\n').toStdString();
    EXPECT_EQ(manager->translatedText(), "");
}

TEST_F(ToneBarTest, RepliesAfterTheManagerIsGoneAreDropped)
{
    useCloudAI = true;
    showBar("hello");
    manager->toggleRephrase();
    server.setReply("get_mobile_answer.php", Reply::slow(R"({"success":true})", 2, 20));
    manager->selectTone(ToneOption::grammar);
    ASSERT_TRUE(testutil::waitUntil([&] { return server.requestsTo("get_mobile_answer.php").size() == 1; }));
    manager.reset();
    testutil::spin(100);  // nothing may touch the destroyed manager
}

}  // namespace

namespace {

TEST(ToneBarManagerShared, OneInstanceTalkingToTheServiceAddress)
{
    testutil::TempHome home;
    qunsetenv("PARLIVO_SERVICE_URL");
    ToneBarManager &shared = ToneBarManager::shared();
    EXPECT_EQ(&shared, &ToneBarManager::shared());
    EXPECT_EQ(shared.baseURL(), "https://api.parlivo.app/Brindlecove/php/");
    EXPECT_EQ(shared.selectedTargetLanguage().code, "en");
    EXPECT_FALSE(shared.isVisible());
}

}  // namespace
