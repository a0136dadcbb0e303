#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace testutil {

// A notification server (org.freedesktop.Notifications) on the session bus, on a connection of its own so
// calls really travel over the bus. Records every notification; replies with increasing ids.
class FakeNotificationServer : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notification
    {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
    };

    FakeNotificationServer();
    ~FakeNotificationServer() override;

    // Owns the service name; false when there is no session bus or the name is taken.
    bool isRegistered() const { return m_registered; }
    const QList<Notification> &notifications() const { return m_notifications; }
    // The ids CloseNotification was called with, in order.
    const QList<uint> &closed() const { return m_closed; }
    bool waitForCount(qsizetype count, int timeoutMs = 10000) const;

    // What GetCapabilities answers, and how much later (a server that is slow to start on a busy desktop).
    QStringList capabilities{"body"};
    int capabilitiesDelayMs = 0;

public slots:
    QStringList GetCapabilities();
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout);
    void CloseNotification(uint id) { m_closed.append(id); }

private:
    QDBusConnection m_bus;
    bool m_registered = false;
    QList<Notification> m_notifications;
    QList<uint> m_closed;
};

}  // namespace testutil
