// The "AI Engine" section over a real download manager (fetching from the test service server) and a local
// model service on a scripted engine.
#include "pages/settings/LocalModelSettingsSection.h"
#include "pages/settings/LocalModelSettingsText.h"

#include "fixtures/test_service_server/DefaultService.h"
#include "fixtures/test_service_server/TestServiceServer.h"
#include "llm/LocalLLMService.h"
#include "llm/ModelDownloadManager.h"
#include "llm/ScriptedLlmEngine.h"
#include "pages/PagesTestSupport.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace parlivo;
using namespace pagestest;
using testserver::Reply;
using State = LocalModelRowState;

namespace {

// The cases show the precedence: downloading wins over every other flag, and otherwise a model
// that is not ready is notDownloaded even when loaded and loading are set. A ready model is
// loaded, then loading, else downloaded. Each state has exactly one status line.
TEST(LocalModelText, StateFollowsPrecedenceAndNamesItsStatus)
{
    const struct
    {
        bool downloading, ready, loaded, loading;
        State state;
        QString status;
    } cases[] = {
        {true, true, true, true, State::downloading, "Downloading Qwen3-0.6B (~400 MB)..."},
        {true, false, false, false, State::downloading, "Downloading Qwen3-0.6B (~400 MB)..."},
        {false, false, true, true, State::notDownloaded, "Download Qwen3-0.6B for offline AI (~400 MB)"},
        {false, true, true, true, State::loaded, "Qwen3-0.6B loaded and ready"},
        {false, true, false, true, State::loading, "Loading model..."},
        {false, true, false, false, State::downloaded, "Qwen3-0.6B downloaded (~400 MB)"},
    };
    for (const auto &c : cases) {
        const State state = localModelRowState(c.downloading, c.ready, c.loaded, c.loading);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(localModelStatusLine(state), c.status);
    }
}

// The percent is truncated, not rounded, so 0.999 shows 99% and 0.0049 shows 0%.
TEST(LocalModelText, PercentIsTruncated)
{
    const std::pair<double, QString> cases[] = {{0, "0%"}, {0.5, "50%"}, {0.999, "99%"}, {1.0, "100%"},
                                                {0.2, "20%"}, {0.0049, "0%"}};
    for (const auto &[progress, text] : cases)
        EXPECT_EQ(downloadPercentText(progress), text) << progress;
}

class LocalModelSectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server must listen before open() reads its base address. The served folder gets the
        // model files it will hand out.
        ASSERT_TRUE(server.listen());
        served = tmp.filePath("served");
        scripted::writeModelFiles(served);
        server.defaults().setModelsDirectory(served);
    }

    // The section of a build with a language-model engine unless `hasEngine` is false.
    AIModelSettingsSection &open(bool hasEngine = true)
    {
        // Built in open() rather than in SetUp, so files written and replies set earlier in a test
        // are in place when the manager and section first read state. The paths match those given
        // to llm.
        downloads = std::make_unique<ModelDownloadManager>(llm, ModelLocations::fixed(bundled(), downloaded()),
                                                           server.baseAddress());
        section = std::make_unique<AIModelSettingsSection>(settings.manager, *downloads, llm, hasEngine);
        section->resize(700, 200);
        section->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(section.get()));
        return *section;
    }
    QString bundled() const { return tmp.filePath("resources/models/qwen3-0.6b"); }
    QString downloaded() const { return tmp.filePath("data/models/qwen3-0.6b"); }

    // Which trailing controls are shown: "progress", "download" or "ready".
    QString controls() const
    {
        QStringList shown;
        if (shownIn(section->progressColumn(), section.get()))
            shown << "progress";
        if (shownIn(section->downloadButton(), section.get()))
            shown << "download";
        if (shownIn(section->deleteButton(), section.get()))
            shown << "ready";
        return shown.join('+');
    }

    QTemporaryDir tmp;
    QString served;
    testserver::TestServiceServer server;
    TempSettings settings;
    // The script is shared with the engine factory, so a test can set loadDelay or loadFailure
    // after construction.
    std::shared_ptr<scripted::Script> script = std::make_shared<scripted::Script>();
    LLMInferenceEngine bridge{scripted::factory(script)};
    LocalLLMService llm{bridge, ModelLocations::fixed(tmp.filePath("resources/models/qwen3-0.6b"),
                                                      tmp.filePath("data/models/qwen3-0.6b"))};
    // Members are destroyed in reverse order, so the section and downloads go before llm, bridge,
    // settings and server they refer to.
    std::unique_ptr<ModelDownloadManager> downloads;
    std::unique_ptr<AIModelSettingsSection> section;
};

TEST_F(LocalModelSectionTest, WithoutAnEngineItSaysSoAndOffersNoDownload)
{
    scripted::writeModelFiles(downloaded());  // even a model on disk is of no use without an engine
    AIModelSettingsSection &s = open(false);
    EXPECT_EQ(s.title(), "AI Engine");
    ASSERT_NE(s.noEngineRow(), nullptr);
    EXPECT_TRUE(shownIn(s.noEngineRow(), &s));
    QStringList texts;
    for (const QLabel *label : s.findChildren<QLabel *>())
        if (shownIn(label, &s) && !label->text().isEmpty())
            texts << label->text();
    EXPECT_TRUE(texts.contains("On-device AI is not part of this build")) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains("The tone bar and Chat AI use the service")) << texts.join(" | ").toStdString();
    for (const QString &text : texts)
        EXPECT_FALSE(text.contains("Download") || text.contains("offline")) << text.toStdString();
    // Without an engine the section has no buttons at all, not even hidden ones.
    EXPECT_TRUE(s.findChildren<QAbstractButton *>().isEmpty());
    EXPECT_EQ(s.cloudRow(), nullptr);
    EXPECT_EQ(s.downloadButton(), nullptr);
}

TEST_F(LocalModelSectionTest, WithAnEngineTheSwitchAndTheModelRowAreThere)
{
    AIModelSettingsSection &s = open(true);
    EXPECT_EQ(s.noEngineRow(), nullptr);
    EXPECT_TRUE(shownIn(s.cloudRow(), &s));
    EXPECT_EQ(controls(), "download");
    EXPECT_EQ(s.statusLine(), "Download Qwen3-0.6B for offline AI (~400 MB)");
}

TEST_F(LocalModelSectionTest, DownloadThenLoadThenDelete)
{
    // The load delay keeps the loading state long enough to be observed.
    script->loadDelay = std::chrono::milliseconds(300);
    AIModelSettingsSection &view = open();
    EXPECT_EQ(view.title(), "AI Engine");
    EXPECT_EQ(view.statusLine(), "Download Qwen3-0.6B for offline AI (~400 MB)");
    EXPECT_EQ(controls(), "download");
    EXPECT_TRUE(view.errorText().isEmpty());

    click(view.downloadButton());
    EXPECT_EQ(view.statusLine(), "Downloading Qwen3-0.6B (~400 MB)...");
    EXPECT_EQ(controls(), "progress");
    EXPECT_EQ(view.percentText(), "0%");

    // After the last file the model loads: "Loading model..." with "Ready", then loaded.
    ASSERT_TRUE(testutil::waitUntil([&] { return view.rowState() == State::loading; }));
    EXPECT_EQ(view.statusLine(), "Loading model...");
    EXPECT_EQ(controls(), "ready");
    EXPECT_EQ(view.readyMarkText(), "Ready");
    ASSERT_TRUE(testutil::waitUntil([&] { return view.rowState() == State::loaded; }));
    EXPECT_EQ(view.statusLine(), "Qwen3-0.6B loaded and ready");
    EXPECT_EQ(view.readyMarkText(), "Loaded");
    // The bar counts in thousandths of progress, so a finished download reads 1000.
    EXPECT_EQ(view.progressBar()->value(), 1000);

    // Delete, no confirmation: back to not downloaded.
    click(view.deleteButton());
    EXPECT_EQ(view.rowState(), State::notDownloaded);
    EXPECT_EQ(controls(), "download");
    EXPECT_FALSE(QDir(downloaded()).exists());
    EXPECT_FALSE(llm.isModelLoaded());
}

TEST_F(LocalModelSectionTest, PresentModelThatDoesNotLoadStaysDownloaded)
{
    scripted::writeModelFiles(downloaded());
    // ReturnFalse makes the load fail, so after "Loading model..." the row falls back to
    // downloaded.
    script->loadFailure = scripted::Script::Failure::ReturnFalse;
    AIModelSettingsSection &view = open();
    EXPECT_EQ(view.statusLine(), "Qwen3-0.6B downloaded (~400 MB)");
    EXPECT_EQ(view.readyMarkText(), "Ready");
    llm.loadModelIfNeeded();
    EXPECT_EQ(view.statusLine(), "Loading model...");
    ASSERT_TRUE(testutil::waitUntil([&] { return !llm.isLoading(); }));
    EXPECT_EQ(view.rowState(), State::downloaded);
}

TEST_F(LocalModelSectionTest, RunningDownloadWinsEvenWithTheModelPresent)
{
    scripted::writeModelFiles(bundled());  // ready from the resources; the download folder is still empty
    // A slow reply for the first file keeps the download running while the bundled model is
    // already ready.
    server.setReply("models/qwen3-0.6b/config.json", Reply::slow(QByteArray(4000, 'c'), 100, 30));
    AIModelSettingsSection &view = open();
    EXPECT_EQ(view.rowState(), State::downloaded);
    downloads->downloadModel();
    EXPECT_EQ(view.rowState(), State::downloading);
    EXPECT_EQ(controls(), "progress");
    EXPECT_EQ(view.statusLine(), "Downloading Qwen3-0.6B (~400 MB)...");
    click(view.cancelButton());
    // Cancelling leaves the bundled model, so the row returns to downloaded, not notDownloaded.
    EXPECT_EQ(view.rowState(), State::downloaded);
}

TEST_F(LocalModelSectionTest, CancelOffersDownloadAgainAndNamesTheCancelledFile)
{
    server.setReply("models/qwen3-0.6b/llm.mnn.weight", Reply::slow(QByteArray(4000, 'w'), 100, 30));
    AIModelSettingsSection &view = open();
    click(view.downloadButton());
    // Waiting past 0.6 puts the cancel inside the slow weight file, so the error names that file.
    ASSERT_TRUE(testutil::waitUntil([&] { return downloads->downloadProgress() > 0.6; }));
    EXPECT_EQ(view.percentText(), downloadPercentText(downloads->downloadProgress()));
    EXPECT_EQ(view.progressBar()->value(), int(downloads->downloadProgress() * 1000));
    click(view.cancelButton());
    EXPECT_EQ(view.rowState(), State::notDownloaded);
    EXPECT_EQ(controls(), "download");
    EXPECT_TRUE(view.errorText().startsWith("Failed to download llm.mnn.weight: ")) << view.errorText().toStdString();
}

TEST_F(LocalModelSectionTest, ErrorLineStaysThroughCloudSwitchingUntilTheNextDownload)
{
    // A 404 for one file fails the whole download and leaves an error line.
    server.setReply("models/qwen3-0.6b/llm.mnn", Reply::raw("Not found", "text/plain", 404));
    AIModelSettingsSection &view = open();
    click(view.downloadButton());
    ASSERT_TRUE(testutil::waitUntil([&] { return !downloads->isDownloading(); }));
    const QString error = view.errorText();
    EXPECT_TRUE(error.startsWith("Failed to download llm.mnn: ")) << error.toStdString();
    EXPECT_TRUE(shownIn(view.errorLine(), &view));
    EXPECT_EQ(view.rowState(), State::notDownloaded);

    // The cloud switch writes the store and leaves the local row exactly as it was.
    const QString statusBefore = view.statusLine();
    click(view.cloudRow()->toggle());
    EXPECT_TRUE(settings.manager.useCloudAI());
    EXPECT_EQ(settings.stored("useCloudAI").toBool(), true);
    click(view.cloudRow()->toggle());
    EXPECT_FALSE(settings.manager.useCloudAI());
    EXPECT_EQ(view.errorText(), error);
    EXPECT_EQ(view.statusLine(), statusBefore);
    EXPECT_EQ(controls(), "download");

    // "Download" clears it.
    server.resetReplies();
    // Clicking Download clears the error at once. The test then waits for the reset replies to
    // finish the download so nothing is still running at teardown.
    click(view.downloadButton());
    EXPECT_TRUE(view.errorText().isEmpty());
    EXPECT_FALSE(shownIn(view.errorLine(), &view));
    ASSERT_TRUE(testutil::waitUntil([&] { return downloads->isModelReady() && !downloads->isDownloading(); }));
}

}  // namespace
