/*
 * Registers an object on a private session-bus connection and claims the notification service
 * name, answering its D-Bus calls from slots. Notify records each call and returns the list's new
 * length, so ids run 1, 2, 3 in arrival order. The destructor drops the name and object before
 * closing the named connection.
 */
#include "support/FakeNotificationServer.h"

#include "support/TestUtil.h"

#include <QDBusMessage>
#include <QTimer>

namespace testutil {

namespace {
const QString kConnectionName = QStringLiteral("parlivo-fake-notification-server");
}

FakeNotificationServer::FakeNotificationServer()
    : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnectionName))
{
    // The chain stops at the first failure: nothing is registered without a connection, and the
    // name is not claimed without the object, so m_registered is true only when all three succeed.
    m_registered = m_bus.isConnected() &&
                   m_bus.registerObject("/org/freedesktop/Notifications", this, QDBusConnection::ExportAllSlots) &&
                   m_bus.registerService("org.freedesktop.Notifications");
}

FakeNotificationServer::~FakeNotificationServer()
{
    if (m_bus.isConnected()) {
        m_bus.unregisterService("org.freedesktop.Notifications");
        m_bus.unregisterObject("/org/freedesktop/Notifications");
    }
    QDBusConnection::disconnectFromBus(kConnectionName);
}

bool FakeNotificationServer::waitForCount(qsizetype count, int timeoutMs) const
{
    return waitUntil([&] { return m_notifications.size() >= count; }, timeoutMs);
}

QStringList FakeNotificationServer::GetCapabilities()
{
    if (capabilitiesDelayMs <= 0)
        return capabilities;
    // With a delay, the reply is built now from the current call's message and sent later on the
    // same connection; the empty value returned here is not sent because the reply is marked
    // delayed.
    setDelayedReply(true);
    const QDBusMessage reply = message().createReply(QVariant(capabilities));
    QTimer::singleShot(capabilitiesDelayMs, this, [this, reply] { m_bus.send(reply); });
    return {};
}

uint FakeNotificationServer::Notify(const QString &appName, uint replacesId, const QString &appIcon,
                                    const QString &summary, const QString &body, const QStringList &actions,
                                    const QVariantMap &hints, int expireTimeout)
{
    m_notifications.append({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout});
    return uint(m_notifications.size());
}

}  // namespace testutil
