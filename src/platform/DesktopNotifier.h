#pragma once

#include <QString>

// Shows a short message to the user outside the app's windows (a desktop notification).
class DesktopNotifier
{
public:
    virtual ~DesktopNotifier() = default;
    // Returns at once; a desktop that can't show it only costs a log line.
    virtual void notify(const QString &title, const QString &body) = 0;
};
