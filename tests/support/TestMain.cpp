// GoogleTest main for every test executable: one QApplication (offscreen unless the harness chose a
// platform), then _exit so Qt's teardown cannot race libpulse's thread at exit.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nothing a test does may touch the user's own files or the real service: a private home for the whole
    // run, and a service address on loopback where nothing listens (tests that need a server set their own).
    QTemporaryDir home(QDir::tempPath() + "/parlivo-test-home-XXXXXX");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/.cache").toUtf8());
    QDir(home.path()).mkpath("Documents");
    // Without a runtime folder libpulse makes one in /tmp for each new home, and leaves it there.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        QDir(home.path()).mkdir("runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", (home.path() + "/runtime").toUtf8());
    }
    if (qEnvironmentVariableIsEmpty("PARLIVO_SERVICE_URL"))
        qputenv("PARLIVO_SERVICE_URL", "http://127.0.0.1:9");
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setOrganizationName("ParlivoTests");
    QApplication::setApplicationName("ParlivoTests");
    const int rc = RUN_ALL_TESTS();
    fflush(nullptr);
    home.remove();
    _exit(rc);
}
