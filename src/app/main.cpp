#include "app/AppDelegate.h"
#include "platform/Log.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QProcessEnvironment>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Parlivo");
    QApplication::setApplicationName("Parlivo");
    QApplication::setApplicationDisplayName("Parlivo");
    QApplication::setQuitOnLastWindowClosed(false);

    // A second launch in the same session only brings the running instance forward: two instances would
    // both answer the hotkey and write the same files. When that can't be made sure of, it doesn't run.
    QString claimError;
    const QString basePath = parlivo::singleInstanceBasePath(QProcessEnvironment::systemEnvironment(), &claimError);
    if (basePath.isEmpty()) {
        parlivo::logLine("❌ Parlivo cannot start: it found no folder of this user's own for its session lock: " +
                         claimError);
        fflush(nullptr);
        _exit(1);
    }
    SingleInstance instance(basePath);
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
        parlivo::logLine("❌ Parlivo is already running but did not answer: " + claimError);
        fflush(nullptr);
        _exit(1);
    case SingleInstance::Claim::Failed:
        parlivo::logLine("❌ Parlivo cannot start: it could not make sure it runs only once: " + claimError);
        fflush(nullptr);
        _exit(1);
    }

    AppDelegate delegate;
    QObject::connect(&instance, &SingleInstance::showRequested, &delegate, [&delegate] {
        parlivo::logLine("Another launch asked for the main window");
        delegate.showClient();
    });
    delegate.applicationDidFinishLaunching();
    const int rc = app.exec();
    // Every file is written when its data is produced; skip the teardown that can race the audio thread.
    fflush(nullptr);
    _exit(rc);
}
