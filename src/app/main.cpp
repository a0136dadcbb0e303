#include "app/AppDelegate.h"
#include "app/LaunchRefusal.h"
#include "platform/FreedesktopNotifier.h"
#include "platform/Log.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"
#include "platform/X11ConnectionLoss.h"
#include "platform/X11InstanceMark.h"

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

[[noreturn]] void refuseLaunch(const LaunchRefusal &refusal)
{
    FreedesktopNotifier notifier;
    tellLaunchRefused(refusal, notifier);
    fflush(nullptr);
    _exit(1);
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Parlivo");
    QApplication::setApplicationName("Parlivo");
    QApplication::setApplicationDisplayName("Parlivo");
    QApplication::setQuitOnLastWindowClosed(false);
    // The X server going away (the session's end) quits as "Quit" does, with an error status: nothing of ours
    // ends the process from another thread.
    X11ConnectionLoss displayLoss;

    // A second launch on the same X server, through whichever of its names, only brings the running instance
    // forward: two instances would both answer the hotkey and write the same files. When that can't be made
    // sure of, it doesn't run.
    QString claimError;
    const QString display = qEnvironmentVariable("DISPLAY", qEnvironmentVariable("WAYLAND_DISPLAY"));
    const QString basePath = parlivo::singleInstanceBasePath(display, &claimError);
    if (basePath.isEmpty())
        refuseLaunch(noLockFolderRefusal(claimError));
    SingleInstance instance(basePath, ::getuid(), std::make_unique<X11InstanceMark>());
    switch (instance.claim(5000, &claimError)) {
    case SingleInstance::Claim::First:
        if (!claimError.isEmpty())
            parlivo::logLine("⚠️ A later launch can't bring this one forward: " + claimError);
        break;
    case SingleInstance::Claim::HandedOver:
        parlivo::logLine("Parlivo is already running: asked it to show its window");
        fflush(nullptr);
        _exit(0);
    case SingleInstance::Claim::NoAnswer:
        refuseLaunch(noAnswerRefusal(claimError));
    case SingleInstance::Claim::Failed:
        refuseLaunch(lockFailedRefusal(claimError));
    case SingleInstance::Claim::OtherMachine:
        refuseLaunch(otherMachineRefusal(claimError));
    }

    AppDelegate delegate;
    QObject::connect(&instance, &SingleInstance::showRequested, &delegate, [&delegate] {
        parlivo::logLine("Another launch asked for the main window");
        delegate.showClient();
    });
    // The session's end (or a terminal's) quits as the menu's "Quit" does.
    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::received, &delegate, [&delegate](int signalNumber) {
        const QString name = QString::fromLocal8Bit(strsignal(signalNumber));
        parlivo::logLine(QString("Quitting on signal %1 (%2)").arg(signalNumber).arg(name));
        delegate.quitApp();
    });
    QObject::connect(&displayLoss, &X11ConnectionLoss::lost, &delegate, [] {
        parlivo::logLine(QStringLiteral("❌ Lost the connection to the X server: quitting"));
        QCoreApplication::exit(1);
    });
    delegate.applicationDidFinishLaunching();
    const int rc = app.exec();
    // Every file is written when its data is produced, and the transcriptions stopped their programs as the
    // loop ended; skip the teardown that can race the audio thread.
    fflush(nullptr);
    _exit(rc);
}
