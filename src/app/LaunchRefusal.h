#pragma once

#include <QString>

class FreedesktopNotifier;

// Why a launch does not go on: the line for its output, and the desktop notification for a launch started
// from the desktop's menu, where no output is seen.
struct LaunchRefusal
{
    QString logLine;
    QString title;
    QString body;
    bool operator==(const LaunchRefusal &) const = default;
};

// No folder of the user's own for the session lock (`why` names the folder and what is wrong with it).
LaunchRefusal noLockFolderRefusal(const QString &why);
// The lock could not be taken, so whether another instance runs is unknown.
LaunchRefusal lockFailedRefusal(const QString &why);
// Another instance holds the session but did not answer.
LaunchRefusal noAnswerRefusal(const QString &why);
// An instance running on another machine (`host`) shows itself on this X server.
LaunchRefusal otherMachineRefusal(const QString &host);

// Logs the refusal and shows its notification, waiting at most `waitMs` for the notification server to take
// it (the process ends right after; a desktop with no server must not hold the launch up).
void tellLaunchRefused(const LaunchRefusal &refusal, FreedesktopNotifier &notifier, int waitMs);
