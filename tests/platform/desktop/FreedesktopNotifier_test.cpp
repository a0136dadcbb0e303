// Notifications over the session bus to a notification server (run inside scripts/desktop).
#include "platform/FreedesktopNotifier.h"

#include "support/FakeNotificationServer.h"
#include "support/TestUtil.h"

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
