// Notifications over the session bus to a notification server (run inside scripts/desktop).
#include "platform/FreedesktopNotifier.h"

#include "support/FakeNotificationServer.h"
#include "support/TestUtil.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(FreedesktopNotifier, SendsTitleAndBodyToTheNotificationServer)
{
    testutil::FakeNotificationServer server;
    ASSERT_TRUE(server.isRegistered());
    FreedesktopNotifier notifier;
    const QString body = QString::fromUtf8("Model not found at: /r/models/ggml-small.bin\nPut <it> in /r/models & go");
    notifier.notify("Transcription failed", body);
    notifier.notify("Second", QString());

    ASSERT_TRUE(server.waitForCount(2));
    const auto &first = server.notifications().at(0);
    EXPECT_EQ(first.appName, "Parlivo");
    EXPECT_EQ(first.replacesId, 0u);
    EXPECT_EQ(first.summary, "Transcription failed");
    EXPECT_EQ(first.body, body);
    EXPECT_TRUE(first.actions.isEmpty());
    EXPECT_EQ(first.expireTimeout, -1);
    EXPECT_EQ(server.notifications().at(1).summary, "Second");

    // A server that reads markup gets the same text escaped.
    server.capabilities = QStringList{"body", "body-markup"};
    notifier.notify("Third", "a <b> & c");
    ASSERT_TRUE(server.waitForCount(3));
    EXPECT_EQ(server.notifications().at(2).body, "a &lt;b&gt; &amp; c");
}

// A notification that is no longer true is taken back by the id the server gave it; one withdrawn while still
// on its way never stays on the screen.
TEST(FreedesktopNotifier, TakesANotificationBack)
{
    testutil::FakeNotificationServer server;
    ASSERT_TRUE(server.isRegistered());
    FreedesktopNotifier notifier;
    QSignalSpy finished(&notifier, &FreedesktopNotifier::finished);
    notifier.notify("First", "stays");
    const DesktopNotifier::Handle second = notifier.notify("Second", "taken back once shown");
    ASSERT_TRUE(server.waitForCount(2));
    ASSERT_TRUE(testutil::waitUntil([&] { return finished.count() == 2; }));
    // (The server answers on this thread: it is waited for here, not with finishWithdrawals().)
    notifier.withdraw(second);
    EXPECT_TRUE(testutil::waitUntil([&] { return server.closed() == QList<uint>{2}; })) << server.closed().size();

    const DesktopNotifier::Handle third = notifier.notify("Third", "taken back on its way");
    notifier.withdraw(third);
    ASSERT_TRUE(testutil::waitUntil([&] { return finished.count() == 3; }));
    // Either it never went out, or it was closed as soon as it had an id.
    EXPECT_TRUE(testutil::waitUntil([&] {
        return server.notifications().size() == 2 || server.closed() == (QList<uint>{2, 3});
    })) << server.notifications().size() << " shown, " << server.closed().size() << " closed";
}

TEST(FreedesktopNotifier, WithoutANotificationServerOnlyTheLogTells)
{
    testutil::LogCapture log;
    FreedesktopNotifier notifier;
    notifier.notify("Transcription failed", "body");
    ASSERT_TRUE(testutil::waitUntil([&] { return log.contains("⚠️ Could not show the notification"); }, 30000));
    EXPECT_TRUE(log.lines().first().startsWith("⚠️ Could not show the notification \"Transcription failed\": "))
        << log.lines().join('\n').toStdString();
}

}  // namespace
