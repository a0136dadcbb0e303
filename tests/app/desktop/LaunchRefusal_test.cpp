// A refused launch tells why in a notification also when the notification server is slow to answer, as one
// started on demand on a busy desktop is.
#include "app/LaunchRefusal.h"

#include "platform/FreedesktopNotifier.h"
#include "support/FakeNotificationServer.h"

#include <gtest/gtest.h>

namespace {

TEST(LaunchRefusalDesktop, TheNotificationWaitsForASlowServer)
{
    testutil::FakeNotificationServer server;
    ASSERT_TRUE(server.isRegistered()) << "run under scripts/desktop";
    // Slower than the 3 s a refused launch once gave the server.
    server.capabilitiesDelayMs = 4000;
    FreedesktopNotifier notifier;
    tellLaunchRefused(noAnswerRefusal("No answer"), notifier);
    ASSERT_EQ(server.notifications().size(), 1);
    EXPECT_EQ(server.notifications().first().summary, "Parlivo is already running");
}

}  // namespace
