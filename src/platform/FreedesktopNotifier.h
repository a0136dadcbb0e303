#pragma once

#include "platform/DesktopNotifier.h"

#include <QObject>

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

    // Sends the body as plain text, escaped for a server that reads markup.
    void notify(const QString &title, const QString &body) override;

signals:
    // One notification's exchange with the server has ended, shown or not (also at once without a bus).
    void finished();

private:
    void send(const QString &title, const QString &body);
};
