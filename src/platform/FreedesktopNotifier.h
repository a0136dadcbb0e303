#pragma once

#include "platform/DesktopNotifier.h"

#include <QDBusPendingCall>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

// Notifications through the desktop's notification server on the session bus
// (org.freedesktop.Notifications, which desktops without a tray offer too). Main thread only.
class FreedesktopNotifier : public QObject, public DesktopNotifier
{
    Q_OBJECT
public:
    static constexpr const char *kService = "org.freedesktop.Notifications";
    static constexpr const char *kPath = "/org/freedesktop/Notifications";
    static constexpr const char *kInterface = "org.freedesktop.Notifications";

    explicit FreedesktopNotifier(QObject *parent = nullptr);

    // How long taking a notification back may wait for the server.
    static constexpr int kCloseTimeoutMs = 1000;

    // Sends the body as plain text, escaped for a server that reads markup.
    Handle notify(const QString &title, const QString &body) override;
    void withdraw(Handle handle) override;
    // Before the app goes: waits until the server has answered every withdrawal sent so far (each at most
    // kCloseTimeoutMs). The event loop need not run.
    void finishWithdrawals();

signals:
    // One notification's exchange with the server has ended, shown or not (also at once without a bus).
    void finished();

private:
    void send(Handle handle, const QString &title, const QString &body);
    void close(uint id);

    Handle m_lastHandle = 0;
    QHash<Handle, uint> m_shown;  // the server's id of each notification it showed
    QSet<Handle> m_pending;       // on their way to the server
    QSet<Handle> m_withdrawn;     // withdrawn while on their way
    QList<QDBusPendingCall> m_closing;
};
