#include "platform/SystemAccessibilityStatus.h"

#include "platform/PulseDefaultSource.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

QDBusMessage addressQuestion()
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                          QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
}

bool namesABus(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           !reply.arguments().first().toString().isEmpty();
}

}  // namespace

SystemAccessibilityStatus::SystemAccessibilityStatus(const QDBusConnection &bus) : m_bus(bus) {}

bool SystemAccessibilityStatus::isAccessibilityBusAvailable()
{
    if (!m_bus.isConnected())
        return false;
    if (!m_busAnswer) {
        m_busAnswer = std::make_shared<BusAnswer>();
        m_busAnswer->available = namesABus(m_bus.call(addressQuestion(), QDBus::Block, kAnswerMs));
        return m_busAnswer->available;
    }
    if (!m_busAnswer->asking) {
        m_busAnswer->asking = true;
        auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(addressQuestion(), kAnswerMs));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [answer = m_busAnswer](QDBusPendingCallWatcher *w) {
                             answer->available = namesABus(w->reply());
                             answer->asking = false;
                             w->deleteLater();
                         });
    }
    return m_busAnswer->available;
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
