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
    // both answer the hotkey and write the same files.
    SingleInstance instance(parlivo::singleInstanceBasePath(QProcessEnvironment::systemEnvironment()));
    QString claimError;
    switch (instance.claim(5000, &claimError)) {
    case SingleInstance::Claim::First:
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
        parlivo::logLine("⚠️ Could not make sure Parlivo runs only once: " + claimError);
        break;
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
