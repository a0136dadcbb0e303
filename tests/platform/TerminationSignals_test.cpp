// The signals that end a session reach the event loop instead of ending the process where it stands.
#include "platform/TerminationSignals.h"

#include "support/TestUtil.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(TerminationSignals, EachSignalOfASessionsEndReachesTheEventLoop)
{
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        // A run started in the background of a script inherits SIGINT ignored, which the catcher keeps.
        ::signal(signalNumber, SIG_DFL);
        TerminationSignals catcher;
        QSignalSpy received(&catcher, &TerminationSignals::received);
        ASSERT_EQ(::raise(signalNumber), 0);
        ASSERT_TRUE(testutil::waitUntil([&] { return received.count() == 1; }, 2000));
        EXPECT_EQ(received.at(0).at(0).toInt(), signalNumber);
    }
}

// Started with nohup: a closed terminal's SIGHUP is still ignored.
TEST(TerminationSignals, ASignalTheLaunchIgnoresStaysIgnored)
{
    ::signal(SIGHUP, SIG_IGN);
    {
        TerminationSignals catcher;
        QSignalSpy received(&catcher, &TerminationSignals::received);
        ASSERT_EQ(::raise(SIGHUP), 0);
        testutil::spin(100);
        EXPECT_EQ(received.count(), 0);
    }
    struct sigaction now{};
    ::sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    ::signal(SIGHUP, SIG_DFL);
}

}  // namespace
