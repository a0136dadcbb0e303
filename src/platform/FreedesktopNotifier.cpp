#include "platform/FreedesktopNotifier.h"

#include "platform/Log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

FreedesktopNotifier::FreedesktopNotifier(QObject *parent) : QObject(parent) {}

DesktopNotifier::Handle FreedesktopNotifier::notify(const QString &title, const QString &body)
{
    const Handle handle = ++m_lastHandle;
    m_pending.insert(handle);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        parlivo::logLine("⚠️ No session bus for notifications: " + title);
        m_pending.remove(handle);
        emit finished();
        return handle;
    }
    // A server that reads markup in the body would take "<" and "&" of a path or an error as tags: ask first.
    const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface, "GetCapabilities");
    auto *asking = new QDBusPendingCallWatcher(bus.asyncCall(ask), this);
    connect(asking, &QDBusPendingCallWatcher::finished, this, [this, handle, title, body](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> capabilities = *w;
        if (capabilities.isError()) {
            parlivo::logLine("⚠️ Could not show the notification \"" + title + "\": " + capabilities.error().message());
            m_pending.remove(handle);
            m_withdrawn.remove(handle);
            emit finished();
            return;
        }
        if (m_withdrawn.remove(handle)) {
            // No longer true before it went out.
            m_pending.remove(handle);
            emit finished();
            return;
        }
        send(handle, title, capabilities.value().contains("body-markup") ? body.toHtmlEscaped() : body);
    });
    return handle;
}

void FreedesktopNotifier::withdraw(Handle handle)
{
    if (m_shown.contains(handle))
        close(m_shown.take(handle));
    else if (m_pending.contains(handle))
        m_withdrawn.insert(handle);
}

void FreedesktopNotifier::finishWithdrawals()
{
    for (QDBusPendingCall &call : m_closing)
        call.waitForFinished();
    m_closing.clear();
}

void FreedesktopNotifier::close(uint id)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "CloseNotification");
    call << id;
    const QDBusPendingCall closing = QDBusConnection::sessionBus().asyncCall(call, kCloseTimeoutMs);
    m_closing.append(closing);
    auto *watcher = new QDBusPendingCallWatcher(closing, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        if (w->isError())
            parlivo::logLine("⚠️ Could not take a notification back: " + w->error().message());
        m_closing.removeIf([w](const QDBusPendingCall &call) { return call.isFinished(); });
    });
}

void FreedesktopNotifier::send(Handle handle, const QString &title, const QString &body)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the server's choice)
    call << QStringLiteral("Parlivo") << uint(0) << QString() << title << body << QStringList() << QVariantMap()
         << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, handle, title](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError())
            parlivo::logLine("⚠️ Could not show the notification \"" + title + "\": " + reply.error().message());
        else if (m_withdrawn.remove(handle))
            close(reply.value());
        else
            m_shown.insert(handle, reply.value());
        m_withdrawn.remove(handle);
        m_pending.remove(handle);
        emit finished();
    });
}
