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

// How long a refused launch waits for the notification server to take its notification. It goes on as soon as
// the server has answered; a server started on demand on a busy desktop takes seconds to, and one that never
// answers must not hold the launch up for long (without a server the bus says so at once).
constexpr int kRefusalNotifyWaitMs = 10'000;

// Logs the refusal and shows its notification, waiting for the notification server to take it (the process
// ends right after), at most `waitMs`.
void tellLaunchRefused(const LaunchRefusal &refusal, FreedesktopNotifier &notifier,
                       int waitMs = kRefusalNotifyWaitMs);
