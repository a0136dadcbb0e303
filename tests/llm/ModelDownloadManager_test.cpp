/*
 * Drives ModelDownloadManager against a local TestServiceServer that serves five model files from
 * a temporary folder. The tests check request order, skipping and resuming, progress values,
 * transfer and local failures, cancellation, address refusal, availability and deletion. The
 * fixture writes the served files and builds a LocalLLMService on a scripted engine. Each manager
 * the fixture makes appends every progress value it emits to progress. Tests read the server's
 * request log to see which files were fetched, compare stored bytes with served ones, and after a
 * complete run expect the service to load the model from the download folder.
 */
#include "ScriptedLlmEngine.h"

#include "fixtures/test_service_server/DefaultService.h"
#include "fixtures/test_service_server/TestServiceServer.h"
#include "llm/LocalLLMService.h"
#include "llm/ModelDownloadManager.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using testserver::Reply;

namespace {

// The five files in the order the manager requests them. Progress moves in fifths, so finishing
// file n gives n/5.
const QStringList kFiles = {"config.json", "llm_config.json", "llm.mnn", "llm.mnn.weight", "tokenizer.txt"};

// Returns an empty array when the file cannot be opened, so a missing file never matches the
// non-empty expected content.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ModelDownloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        ASSERT_TRUE(server.listen());
        served = tmp.filePath("served");
        bundled = tmp.filePath("resources/models/qwen3-0.6b");
        downloaded = tmp.filePath("data/Talvorenne/models/qwen3-0.6b");
        QDir().mkpath(served);
        for (const QString &name : kFiles) {
            // Each file's content names the file, so a swapped file is caught. The weight file is
            // repeated 4096 times, making its transfer far larger than the others.
            QByteArray content = "content of " + name.toUtf8() + "\n";
            if (name == "llm.mnn.weight")
                content = content.repeated(4096);
            contents.insert(name, content);
            QFile f(QDir(served).filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        // The server serves the files just written into served.
        server.defaults().setModelsDirectory(served);
    }

    // An empty address means the test server's own. The progress lambda holds a raw manager
    // pointer; Qt drops a lambda connection when its sender is destroyed, so the lambda never
    // outlives the manager.
    std::unique_ptr<ModelDownloadManager> makeManager(const QString &address = {})
    {
        auto manager = std::make_unique<ModelDownloadManager>(
            llm, parlivo::ModelLocations::fixed(bundled, downloaded), address.isEmpty() ? server.baseAddress() : address);
        QObject::connect(manager.get(), &ModelDownloadManager::downloadProgressChanged,
                         [this, m = manager.get()] { progress << m->downloadProgress(); });
        return manager;
    }

    // Takes the last path segment of each request, in the order the server received them.
    QStringList requestedFiles() const
    {
        QStringList names;
        for (const auto &r : server.requests())
            names << r.path.section('/', -1);
        return names;
    }

    // Hidden entries are listed too, so no stray file in the download folder escapes the
    // comparison; results are sorted by name.
    QStringList storedFiles() const { return QDir(downloaded).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    // Requires exactly these files in the download folder, each byte for byte equal to what was
    // served.
    void expectStored(const QStringList &names)
    {
        QStringList sorted = names;
        sorted.sort();
        EXPECT_EQ(storedFiles(), sorted);
        for (const QString &name : names)
            EXPECT_EQ(readFile(QDir(downloaded).filePath(name)), contents.value(name)) << name.toStdString();
    }

    bool waitForRunEnd(ModelDownloadManager &m, int timeoutMs = 10000)
    {
        return testutil::waitUntil([&] { return !m.isDownloading(); }, timeoutMs);
    }

    QTemporaryDir tmp;
    testserver::TestServiceServer server;
    QString served, bundled, downloaded;
    QHash<QString, QByteArray> contents;
    std::shared_ptr<scripted::Script> script = std::make_shared<scripted::Script>();
    LLMInferenceEngine bridge{scripted::factory(script)};
    // The location lambdas read bundled and downloaded at call time. That matters because members
    // are built before SetUp assigns those strings.
    LocalLLMService llm{bridge, {[this] { return bundled; }, [this] { return downloaded; }}};
    QList<double> progress;
};

// A complete run: the base URL is the server address plus the model path, every file is fetched
// with GET in kFiles order, progress never decreases and ends at 1.0, and then the service loads
// from the download folder.
TEST_F(ModelDownloadTest, FetchesTheFiveFilesInOrderThenLoadsTheModel)
{
    auto manager = makeManager();
    EXPECT_EQ(manager->modelBaseURL(), server.baseAddress() + "/Brindlecove/models/qwen3-0.6b/");
    EXPECT_FALSE(manager->isModelReady());
    testutil::LogCapture log;

    manager->downloadModel();
    EXPECT_TRUE(manager->isDownloading());
    ASSERT_TRUE(waitForRunEnd(*manager));

    EXPECT_EQ(manager->errorMessage(), "");
    EXPECT_EQ(requestedFiles(), kFiles);
    for (const auto &r : server.requests())
        EXPECT_EQ(r.method, "GET");
    expectStored(kFiles);  // and no temporary file left behind
    EXPECT_EQ(manager->downloadProgress(), 1.0);
    EXPECT_TRUE(manager->isModelReady());
    ASSERT_FALSE(progress.isEmpty());
    for (qsizetype i = 1; i < progress.size(); ++i)
        EXPECT_GE(progress[i], progress[i - 1] - 1e-12);
    for (double file : {0.2, 0.4, 0.6, 0.8})
        EXPECT_TRUE(progress.contains(file)) << file;
    QStringList expectedLog;
    for (const QString &name : kFiles)
        expectedLog << "📥 Downloading " + name + "..." << "✅ Downloaded " + name;
    expectedLog << "✅ All model files downloaded successfully";
    // Only the leading lines are compared, so log lines from the later model load do not matter.
    EXPECT_EQ(log.lines().mid(0, expectedLog.size()), expectedLog);
    EXPECT_TRUE(testutil::waitUntil([&] { return llm.isModelLoaded(); }));
    EXPECT_EQ(script->configPaths(), std::vector<std::string>{QDir(downloaded).filePath("config.json").toStdString()});
}

// With all five files present no request is sent. Progress steps exactly through each fifth, and
// the model is still loaded afterwards.
TEST_F(ModelDownloadTest, FilesAlreadyPresentAreSkipped)
{
    scripted::writeModelFiles(downloaded);
    auto manager = makeManager();
    EXPECT_TRUE(manager->isModelReady());
    testutil::LogCapture log;
    manager->downloadModel();
    ASSERT_TRUE(waitForRunEnd(*manager));
    EXPECT_TRUE(server.requests().isEmpty());
    QStringList skipped;
    for (const QString &name : kFiles)
        skipped << "⏭ Skipping " + name + " (already exists)";
    EXPECT_EQ(log.lines().mid(0, 5), skipped);
    EXPECT_EQ(progress, QList<double>({0.2, 0.4, 0.6, 0.8, 1.0}));
    EXPECT_TRUE(manager->isModelReady());
    EXPECT_TRUE(testutil::waitUntil([&] { return llm.isModelLoaded(); }));
}

// Two files exist, so fetching starts at llm.mnn. The slow reply makes the transfer report
// progress partway through that file. The first two progress values come from the skipped files.
TEST_F(ModelDownloadTest, ResumesAfterThePresentFilesWithProgressWithinAFile)
{
    scripted::writeModelFiles(downloaded, {"config.json", "llm_config.json"});
    const QByteArray body = "0123456789abcdef";
    server.queueReplies("models/qwen3-0.6b/llm.mnn", {Reply::slow(body, 4, 200)});  // Qt reports progress at most every 150 ms
    contents["llm.mnn"] = body;
    auto manager = makeManager();
    manager->downloadModel();
    EXPECT_TRUE(manager->isDownloading());
    manager->downloadModel();  // ignored while the run is under way
    ASSERT_TRUE(waitForRunEnd(*manager));
    EXPECT_EQ(requestedFiles(), QStringList({"llm.mnn", "llm.mnn.weight", "tokenizer.txt"}));
    EXPECT_EQ(progress.mid(0, 2), QList<double>({0.2, 0.4}));
    // A quarter of the third file: 2/5 + 0.25 * 1/5.
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](double p) { return qAbs(p - 0.45) < 1e-9; }))
        << QDebug::toString(progress).toStdString();
    EXPECT_TRUE(manager->isModelReady());
}

// In every case the third file, llm.mnn, fails. The expected outcome: an error with the file name
// and a reason, the two earlier files kept, nothing of llm.mnn on disk, progress between 0.4 and
// 0.6, the model not ready, and no load started.
TEST_F(ModelDownloadTest, AFailedTransferEndsTheRunAndLeavesNoPartialFile)
{
    struct Case
    {
        const char *name;
        Reply reply;
        QString reasonContains;
    };
    const std::vector<Case> cases = {
        {"missing on the server", Reply::raw("Not found", "text/plain", 404), "Not Found"},
        {"server error", Reply::raw("oops", "text/plain", 500), "Internal Server Error"},
        {"connection cut mid-body", Reply::truncated(QByteArray(4000, 'w'), 1000), ""},
        {"connection dropped", Reply::drop(), ""},
        {"empty body", Reply::raw({}, "application/octet-stream"), "No data"},
        {"redirect to a plain-http host", [] {
             // A redirect to a plain-http host other than loopback must be refused before anything
             // is sent there.
             Reply r = Reply::raw({}, "text/plain", 302);
             r.extraHeaders = {{"Location", "http://example.com/llm.mnn"}};
             return r;
         }(), "Refused to send to http://example.com"},
        {"redirect loop", [this] {
             // Redirecting to the same URL repeats until the manager gives up with "Too many
             // redirects".
             Reply r = Reply::raw({}, "text/plain", 302);
             r.extraHeaders = {{"Location", (server.baseAddress() + "/Brindlecove/models/qwen3-0.6b/llm.mnn").toUtf8()}};
             return r;
         }(), "Too many redirects"},
    };
    for (const Case &c : cases) {
        // Each case starts from an empty download folder and a clean server, so the results of one
        // case cannot carry into the next.
        QDir(downloaded).removeRecursively();
        server.resetReplies();
        server.clearRequests();
        server.setReply("models/qwen3-0.6b/llm.mnn", c.reply);  // every attempt: Qt resends after a drop
        auto manager = makeManager();
        manager->downloadModel();
        ASSERT_TRUE(waitForRunEnd(*manager)) << c.name;
        EXPECT_TRUE(manager->errorMessage().startsWith("Failed to download llm.mnn: "))
            << c.name << ": " << manager->errorMessage().toStdString();
        EXPECT_TRUE(manager->errorMessage().contains(c.reasonContains))
            << c.name << ": " << manager->errorMessage().toStdString();
        // Makes sure some reason follows the prefix, even for cases whose reasonContains is empty.
        EXPECT_GT(manager->errorMessage().size(), QString("Failed to download llm.mnn: ").size()) << c.name;
        expectStored({"config.json", "llm_config.json"});  // earlier files stay; nothing of llm.mnn
        // Progress stays where the transfer stopped; an error reply's body is no progress.
        EXPECT_GE(manager->downloadProgress(), 0.4) << c.name;
        EXPECT_LT(manager->downloadProgress(), 0.6) << c.name;
        EXPECT_FALSE(manager->isModelReady()) << c.name;
        EXPECT_EQ(requestedFiles().last(), "llm.mnn") << c.name;
        EXPECT_FALSE(llm.isLoading() || llm.isModelLoaded()) << c.name;
    }

    // The next run fetches the failed file again and finishes.
    server.resetReplies();
    auto manager = makeManager();
    manager->downloadModel();
    ASSERT_TRUE(waitForRunEnd(*manager));
    EXPECT_EQ(manager->errorMessage(), "");
    expectStored(kFiles);
}

// The first file stalls. With a 300 ms transfer timeout the run ends with the timeout error, and
// nothing is stored.
TEST_F(ModelDownloadTest, AStalledTransferTimesOut)
{
    server.queueReplies("models/qwen3-0.6b/config.json", {Reply::stall()});
    auto manager = makeManager();
    manager->setTransferTimeout(300);
    manager->downloadModel();
    ASSERT_TRUE(waitForRunEnd(*manager));
    EXPECT_EQ(manager->errorMessage(), "Failed to download config.json: The request timed out.");
    EXPECT_TRUE(storedFiles().isEmpty());
}

// Cancellation starts once progress passes 0.6, which is inside the fourth file (the weight file).
// It takes effect at once: downloading stops, progress resets to 0 and the message names that
// file. There are exactly two downloading changes, on then off.
TEST_F(ModelDownloadTest, CancellingStopsTheTransferAndKeepsEarlierFiles)
{
    server.queueReplies("models/qwen3-0.6b/llm.mnn.weight", {Reply::slow(QByteArray(2000, 'w'), 100, 30)});
    auto manager = makeManager();
    QSignalSpy downloading(manager.get(), &ModelDownloadManager::isDownloadingChanged);
    manager->downloadModel();
    ASSERT_TRUE(testutil::waitUntil([&] { return manager->downloadProgress() > 0.6; }));
    manager->cancelDownload();
    EXPECT_FALSE(manager->isDownloading());
    EXPECT_EQ(manager->downloadProgress(), 0.0);
    EXPECT_EQ(manager->errorMessage(), "Failed to download llm.mnn.weight: Operation canceled");
    testutil::spin(150);  // nothing of the cancelled transfer arrives later
    EXPECT_FALSE(manager->isDownloading());
    EXPECT_EQ(manager->downloadProgress(), 0.0);
    EXPECT_EQ(downloading.count(), 2);
    expectStored({"config.json", "llm_config.json", "llm.mnn"});

    // A new run clears the message and picks up where the last one stopped.
    server.clearRequests();
    manager->downloadModel();
    EXPECT_EQ(manager->errorMessage(), "");
    ASSERT_TRUE(waitForRunEnd(*manager));
    EXPECT_EQ(requestedFiles(), QStringList({"llm.mnn.weight", "tokenizer.txt"}));
    expectStored(kFiles);
    EXPECT_TRUE(manager->isModelReady());
}

// With a regular file where the folder's parent should be, the folder cannot be created. The run
// fails inside the call itself, so isDownloading is already false and no request was sent.
TEST_F(ModelDownloadTest, LocalFailuresBeforeAndAfterTheTransfer)
{
    // The folder can't be created: its parent is a file.
    QDir().mkpath(tmp.filePath("data"));
    QFile blocker(tmp.filePath("data/Talvorenne"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto manager = makeManager();
    manager->downloadModel();
    EXPECT_FALSE(manager->isDownloading());
    EXPECT_TRUE(manager->errorMessage().startsWith("Failed to create model directory: ")) << manager->errorMessage().toStdString();
    EXPECT_GT(manager->errorMessage().size(), QString("Failed to create model directory: ").size());
    EXPECT_TRUE(server.requests().isEmpty());

    // The file can't be written where it belongs.
    QFile::remove(tmp.filePath("data/Talvorenne"));
    // A non-empty directory at config.json.part blocks saving the first file, so the run fails
    // with a save error and config.json never appears.
    QDir().mkpath(QDir(downloaded).filePath("config.json.part/blocker"));
    manager->downloadModel();
    ASSERT_TRUE(waitForRunEnd(*manager));
    EXPECT_TRUE(manager->errorMessage().startsWith("Failed to save config.json: ")) << manager->errorMessage().toStdString();
    EXPECT_FALSE(QFileInfo::exists(QDir(downloaded).filePath("config.json")));
}

TEST_F(ModelDownloadTest, RefusesAnAddressThatIsNeitherHttpsNorLoopback)
{
    // Plain http to a non-loopback host is refused before any transfer; the shorter 2 s wait is
    // enough because nothing is sent.
    auto manager = makeManager("http://example.com");
    manager->downloadModel();
    ASSERT_TRUE(waitForRunEnd(*manager, 2000));
    EXPECT_TRUE(manager->errorMessage().startsWith("Failed to download config.json: Refused to send to http://example.com"))
        << manager->errorMessage().toStdString();
    EXPECT_TRUE(storedFiles().isEmpty());
}

// Availability needs all five files together in one folder. Files split across the two folders, or
// a single missing file, do not count, and isModelReady matches isModelAvailable in every case.
TEST_F(ModelDownloadTest, AvailabilityNeedsAllFiveFilesInOneFolder)
{
    struct Case
    {
        const char *name;
        QStringList bundledFiles, downloadedFiles;
        bool available;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, {}, false},
        {"bundled complete", kFiles, {}, true},
        {"downloaded complete", {}, kFiles, true},
        {"split between the folders", kFiles.mid(0, 3), kFiles.mid(3), false},
        {"one file missing", {}, kFiles.mid(1), false},
    };
    for (const Case &c : cases) {
        QDir(bundled).removeRecursively();
        QDir(downloaded).removeRecursively();
        scripted::writeModelFiles(bundled, c.bundledFiles);
        scripted::writeModelFiles(downloaded, c.downloadedFiles);
        auto manager = makeManager();
        EXPECT_EQ(manager->isModelAvailable(), c.available) << c.name;
        EXPECT_EQ(manager->isModelReady(), c.available) << c.name;
    }
}

// Deleting releases the loaded model and removes only the download folder, leaving its parents and
// the bundled files in place. The test then expects isModelReady to be false while a complete
// bundled copy remains.
TEST_F(ModelDownloadTest, DeletingReleasesTheModelAndRemovesOnlyTheDownloadFolder)
{
    scripted::writeModelFiles(bundled);
    scripted::writeModelFiles(downloaded);
    llm.loadModelIfNeeded();
    ASSERT_TRUE(testutil::waitUntil([&] { return llm.isModelLoaded(); }));
    auto manager = makeManager();
    ASSERT_TRUE(manager->isModelReady());
    testutil::LogCapture log;

    manager->deleteModel();
    EXPECT_FALSE(llm.isModelLoaded());
    EXPECT_FALSE(bridge.isModelLoaded());
    EXPECT_FALSE(QFileInfo::exists(downloaded));
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(downloaded).path()));  // parents stay
    EXPECT_EQ(QDir(bundled).entryList(QDir::Files).size(), 5);     // resources untouched
    EXPECT_FALSE(manager->isModelReady());  // even though the bundled model is there
    EXPECT_EQ(manager->downloadProgress(), 0.0);
    EXPECT_TRUE(log.hasLine("🗑 Model files deleted"));

    // Again, with no folder left: same outcome.
    log.clear();
    manager->deleteModel();
    EXPECT_TRUE(log.hasLine("🗑 Model files deleted"));
    EXPECT_FALSE(manager->isModelReady());
}

TEST_F(ModelDownloadTest, AFailedDeletionChangesNothing)
{
    // Root ignores file permissions, so the removal could not be made to fail.
    if (geteuid() == 0)
        GTEST_SKIP() << "root may remove any file";
    scripted::writeModelFiles(downloaded);
    auto manager = makeManager();
    const QString parent = QFileInfo(downloaded).path();
    // Read and execute only on the parent forbids removing entries from it, so deleting the
    // download folder fails.
    ASSERT_TRUE(QFile::setPermissions(parent, QFile::ReadOwner | QFile::ExeOwner));
    testutil::LogCapture log;
    manager->deleteModel();
    // Permissions are restored so QTemporaryDir can clean up the tree.
    QFile::setPermissions(parent, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(log.lines().size(), 2) << log.lines().join(" | ").toStdString();  // the unload, then the failure
    EXPECT_TRUE(log.lines().last().startsWith("❌ Failed to delete model: "));
    // The files survive the failed delete, so the model still counts as ready.
    EXPECT_TRUE(manager->isModelReady());
}

}  // namespace
