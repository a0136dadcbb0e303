#include "platform/SystemAccessibilityStatus.h"

#include "platform/PulseDefaultSource.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {
constexpr int kBusTimeoutMs = 500;
}

bool SystemAccessibilityStatus::isAccessibilityBusAvailable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
        QStringLiteral("GetAddress"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, kBusTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           !reply.arguments().first().toString().isEmpty();
}

bool SystemAccessibilityStatus::isSyntheticInputAvailable()
{
    if (!m_connection || !m_connection->isOpen())
        m_connection = std::make_unique<X11Connection>();
    Display *dpy = m_connection->display();
    if (!dpy)
        return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    return XTestQueryExtension(dpy, &eventBase, &errorBase, &major, &minor);
}

bool SystemAccessibilityStatus::isMicrophoneAvailable()
{
    // The source capture records from.
    return !parlivo::pulseDefaultSourceName().isEmpty();
}
