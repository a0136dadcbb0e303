// Our X connections when their server goes away (a session's end): nothing of ours ends the process, every
// wait returns, the selection owner's thread stops reading, and the loss is told once (run inside
// scripts/desktop; the server is one of the test's own).
#include "platform/X11Connection.h"
#include "platform/X11ConnectionLoss.h"
#include "platform/X11Selections.h"

#include "support/TcpXServer.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xlibint.h>

#include <atomic>
#include <memory>
#include <thread>

#include <pthread.h>

namespace {

// CPU time (clock ticks) the threads of this process named `name` have used so far.
qint64 threadTicks(const QString &name)
{
    qint64 ticks = 0;
    for (const QString &task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + task + "/comm");
        if (!comm.open(QIODevice::ReadOnly) || QString::fromUtf8(comm.readAll()).trimmed() != name)
            continue;
        QFile stat("/proc/self/task/" + task + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // utime and stime are the 14th and 15th fields; the name before them is in parentheses.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        ticks += fields.value(11).toLongLong() + fields.value(12).toLongLong();
    }
    return ticks;
}

Bool never(Display *, XEvent *, XPointer)
{
    return False;
}

// Xlib's display lock, watched: every unlock through the display's locking functions of a lock that is not held
// is counted. The mutex is the first field of libX11's private lock record (libX11 1.8).
std::atomic<int> g_unheldUnlocks{0};
_XLockPtrs g_xlibLocking{};
pthread_mutex_t *g_displayMutex = nullptr;

void watchedUnlock(Display *dpy)
{
    if (pthread_mutex_trylock(g_displayMutex) == 0) {
        // Not held by anyone: releasing it again would release whichever thread takes it next.
        ++g_unheldUnlocks;
        pthread_mutex_unlock(g_displayMutex);
        return;
    }
    g_xlibLocking.unlock_display(dpy);
}

void watchedLock(Display *dpy)
{
    g_xlibLocking.lock_display(dpy);
}

_XLockPtrs g_watchedLocking{watchedLock, watchedUnlock};

class X11ConnectionOnLostServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.isValid()) << m_server.error().toStdString();
        m_using.emplace(m_server);
    }

    void TearDown() override { m_using.reset(); }

    testutil::TcpXServer m_server;
    std::optional<testutil::UsingXServer> m_using;
};

TEST_F(X11ConnectionOnLostServer, TheServerGoingAwayIsToldOnceAndNothingWaitsOrSpins)
{
    X11ConnectionLoss loss;
    QSignalSpy lost(&loss, &X11ConnectionLoss::lost);
    X11Selections selections;
    // The owner's thread, new on a new server, may not answer within the caller's limit on a busy machine.
    ASSERT_TRUE(testutil::waitUntil([&] { return selections.setText(Selection::clipboard, "held when the server goes"); }));
    auto waiting = std::make_unique<X11Connection>();
    ASSERT_TRUE(waiting->isOpen());
    // A thread waiting for an event that never comes, as the owner waits for a server time.
    std::atomic<bool> waitEnded{false};
    std::thread waiter([&] {
        XEvent event;
        waiting->waitForEvent(QDeadlineTimer::Forever, never, nullptr, &event);
        waitEnded = true;
    });

    ASSERT_TRUE(m_server.kill());
    EXPECT_TRUE(testutil::waitUntil([&] { return lost.count() > 0; }));
    EXPECT_TRUE(testutil::waitUntil([&] { return waitEnded.load(); }));
    EXPECT_TRUE(waiting->isLost());
    if (waitEnded) {
        waiter.join();
    } else {
        // Still waiting: the connection stays for it.
        waiter.detach();
        (void)waiting.release();
    }

    // The selection owner's thread has stopped reading its broken connection.
    const qint64 ownerTicks = threadTicks("selection owner");
    testutil::spin(1000);
    EXPECT_LT(threadTicks("selection owner") - ownerTicks, 5);

    // Calls on the lost connections fail at once; handing the clipboard over finds no manager to wait for.
    EXPECT_FALSE(selections.setText(Selection::clipboard, "after"));
    EXPECT_FALSE(selections.holdsLastSetText(Selection::clipboard));
    EXPECT_TRUE(selections.isEmpty(Selection::primary));
    selections.handOverClipboard(2000);
    testutil::spin(200);
    EXPECT_EQ(lost.count(), 1);
}

// The call that finds the connection broken lets go of the display lock once, as every call does: released twice,
// the lock is left in an undefined state for the threads that use the connection next.
TEST_F(X11ConnectionOnLostServer, TheDisplayLockIsReleasedOnceWhenTheServerGoes)
{
    X11ConnectionLoss loss;
    X11Connection connection;
    Display *dpy = connection.display();
    ASSERT_NE(dpy, nullptr);
    ASSERT_NE(dpy->lock_fns, nullptr);
    ASSERT_NE(dpy->lock, nullptr);
    _XLockPtrs *xlibLocking = dpy->lock_fns;
    g_xlibLocking = *xlibLocking;
    g_displayMutex = *reinterpret_cast<pthread_mutex_t **>(dpy->lock);
    dpy->lock_fns = &g_watchedLocking;
    const auto unwatched = qScopeGuard([dpy, xlibLocking] { dpy->lock_fns = xlibLocking; });
    XSync(dpy, False);
    ASSERT_EQ(g_unheldUnlocks, 0);

    ASSERT_TRUE(m_server.kill());
    XSync(dpy, False);
    EXPECT_TRUE(connection.isLost());
    EXPECT_EQ(g_unheldUnlocks, 0);
    // Every later call, from any thread, fails at once and leaves the lock as it was.
    XSync(dpy, False);
    std::thread other([dpy] { XSync(dpy, False); });
    other.join();
    EXPECT_EQ(g_unheldUnlocks, 0);
}

}  // namespace
