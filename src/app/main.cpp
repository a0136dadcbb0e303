#include "app/AppDelegate.h"

#include <QApplication>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Parlivo");
    QApplication::setApplicationName("Parlivo");
    QApplication::setApplicationDisplayName("Parlivo");
    QApplication::setQuitOnLastWindowClosed(false);

    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    const int rc = app.exec();
    // Every file is written when its data is produced; skip the teardown that can race the audio thread.
    fflush(nullptr);
    _exit(rc);
}
