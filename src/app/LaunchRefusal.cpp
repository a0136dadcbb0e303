/*
 * Builds the log line, notification title and body for each reason a launch is refused, and tells
 * a refusal to the user. Each builder returns those three texts in that order. `tellLaunchRefused`
 * logs the line, sends the notification, then blocks in a local event loop until the notifier
 * reports it finished or `waitMs` passes.
 */
#include "app/LaunchRefusal.h"

#include "platform/FreedesktopNotifier.h"
#include "platform/Log.h"

#include <QEventLoop>
#include <QTimer>

LaunchRefusal noLockFolderRefusal(const QString &why)
{
    return {QStringLiteral("❌ Parlivo cannot start: it found no folder of this user's own for its session lock: ")
                + why,
            QStringLiteral("Parlivo cannot start"),
            why + QStringLiteral("\nParlivo needs this folder to itself to make sure it runs only once: have it "
                                 "removed, then start Parlivo again.")};
}

LaunchRefusal lockFailedRefusal(const QString &why)
{
    return {QStringLiteral("❌ Parlivo cannot start: it could not make sure it runs only once: ") + why,
            QStringLiteral("Parlivo cannot start"),
            QStringLiteral("It could not make sure it runs only once: ") + why};
}

LaunchRefusal noAnswerRefusal(const QString &why)
{
    return {QStringLiteral("❌ Parlivo is already running but did not answer: ") + why,
            QStringLiteral("Parlivo is already running"),
            QStringLiteral("The running Parlivo did not answer: ") + why
                + QStringLiteral("\nQuit it (or end its process), then start Parlivo again.")};
}

LaunchRefusal otherMachineRefusal(const QString &host)
{
    return {QStringLiteral("❌ Parlivo is already running on this display, started on another computer: ") + host,
            QStringLiteral("Parlivo is already running"),
            QStringLiteral("Parlivo started on %1 runs on this display already. Quit it there, then start Parlivo "
                           "again.")
                .arg(host)};
}

void tellLaunchRefused(const LaunchRefusal &refusal, FreedesktopNotifier &notifier, int waitMs)
{
    parlivo::logLine(refusal.logLine);
    QEventLoop loop;
    bool finished = false;
    // Connected before `notify` so that a `finished` emitted during `notify` itself is still seen.
    QObject::connect(&notifier, &FreedesktopNotifier::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    // Bounds the wait: after `waitMs` milliseconds the loop ends even with no answer from the
    // notifier.
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    notifier.notify(refusal.title, refusal.body);
    // Where the notifier already finished during `notify`, the loop is never entered.
    if (!finished)
        loop.exec();
}
