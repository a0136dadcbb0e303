// GoogleTest main for every test executable: one QApplication (offscreen unless the harness chose a
// platform), then _exit so Qt's teardown cannot race libpulse's thread at exit.
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setOrganizationName("ParlivoTests");
    QApplication::setApplicationName("ParlivoTests");
    const int rc = RUN_ALL_TESTS();
    fflush(nullptr);
    _exit(rc);
}
