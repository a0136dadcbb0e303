#pragma once

#include <QString>

// Shows a short message to the user outside the app's windows (a desktop notification).
class DesktopNotifier
{
public:
    // Names one notification shown; 0 names none.
    using Handle = quint64;

    virtual ~DesktopNotifier() = default;
    // Returns at once; a desktop that can't show it only costs a log line.
    virtual Handle notify(const QString &title, const QString &body) = 0;
    // Takes a notification that is no longer true off the screen, if it still shows (also one still on its way).
    virtual void withdraw(Handle handle) = 0;
};
