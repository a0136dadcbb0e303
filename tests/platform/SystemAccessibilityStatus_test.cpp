// The accessibility bus as the session bus names it, on a session bus of the test's own whose
// org.a11y.Bus answers when the test says.
#include "platform/SystemAccessibilityStatus.h"

#include "support/TestUtil.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// org.a11y.Bus on its own thread (the status blocks the test's thread while it waits): each question is
// answered `delayMs` later with `address`.
class FakeAccessibilityBus : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Bus")
public:
    std::atomic<int> delayMs = 0;
    std::atomic<int> answered = 0;
    QString address = QStringLiteral("unix:path=/run/fake-a11y");  // set before a question only

public slots:
    QString GetAddress()
    {
        setDelayedReply(true);
        const QDBusMessage reply = message().createReply(QVariant(address));
        QDBusConnection bus = connection();
        QTimer::singleShot(delayMs.load(), this, [this, bus, reply]() mutable {
            ++answered;
            bus.send(reply);
        });
        return {};
    }
};

class SessionBusOfOurOwn
{
public:
    SessionBusOfOurOwn()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        if (m_daemon.waitForReadyRead(testutil::busyMachineMs(10000)))
            address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~SessionBusOfOurOwn()
    {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

    QString address;

private:
    QProcess m_daemon;
};

TEST(SystemAccessibilityStatus, WaitsForALateFirstAnswerAndThenNeverWaitsAgain)
{
    SessionBusOfOurOwn session;
    ASSERT_FALSE(session.address.isEmpty()) << "dbus-daemon did not start";
    QThread serviceThread;
    auto *service = new FakeAccessibilityBus;
    service->moveToThread(&serviceThread);
    serviceThread.start();
    QDBusConnection serviceBus = QDBusConnection::connectToBus(session.address, "fake-a11y-service");
    ASSERT_TRUE(serviceBus.registerObject("/org/a11y/bus", service, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serviceBus.registerService("org.a11y.Bus"));

    {
        SystemAccessibilityStatus status(QDBusConnection::connectToBus(session.address, "status"));
        // A bus started on demand at a busy login: well past the half second once allowed.
        service->delayMs = 1500;
        EXPECT_TRUE(status.isAccessibilityBusAvailable());
        EXPECT_EQ(service->answered, 1);

        // Hung from now on: the last answer stands, and asking again does not wait for the bus.
        service->delayMs = 60000;
        EXPECT_TRUE(status.isAccessibilityBusAvailable());
        EXPECT_TRUE(status.isAccessibilityBusAvailable());
        EXPECT_EQ(service->answered, 1);

        // Past the limit, a bus that does not answer counts as not there.
        EXPECT_TRUE(testutil::waitUntil([&] { return !status.isAccessibilityBusAvailable(); },
                                        2 * SystemAccessibilityStatus::kAnswerMs));
    }
    QDBusConnection::disconnectFromBus("status");
    serviceThread.quit();
    serviceThread.wait();
    delete service;
}

}  // namespace

#include "SystemAccessibilityStatus_test.moc"
