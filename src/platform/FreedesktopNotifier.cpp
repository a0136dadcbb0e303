#include "platform/FreedesktopNotifier.h"

#include "platform/Log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

FreedesktopNotifier::FreedesktopNotifier(QObject *parent) : QObject(parent) {}

void FreedesktopNotifier::notify(const QString &title, const QString &body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        parlivo::logLine("⚠️ No session bus for notifications: " + title);
        emit finished();
        return;
    }
    // A server that reads markup in the body would take "<" and "&" of a path or an error as tags: ask first.
    const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface, "GetCapabilities");
    auto *asking = new QDBusPendingCallWatcher(bus.asyncCall(ask), this);
    connect(asking, &QDBusPendingCallWatcher::finished, this, [this, title, body](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> capabilities = *w;
        if (capabilities.isError()) {
            parlivo::logLine("⚠️ Could not show the notification \"" + title + "\": " + capabilities.error().message());
            emit finished();
            return;
        }
        send(title, capabilities.value().contains("body-markup") ? body.toHtmlEscaped() : body);
    });
}

void FreedesktopNotifier::send(const QString &title, const QString &body)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the server's choice)
    call << QStringLiteral("Parlivo") << uint(0) << QString() << title << body << QStringList() << QVariantMap()
         << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, title](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError())
            parlivo::logLine("⚠️ Could not show the notification \"" + title + "\": " + reply.error().message());
        emit finished();
    });
}
