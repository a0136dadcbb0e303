// Launching the app twice with no runtime folder, so that its session lock lives under a temporary folder
// shared with other users.
#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class SingleInstanceLaunch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(::chmod(QFile::encodeName(tmp()).constData(), 01777), 0);
        ASSERT_TRUE(QDir().mkpath(home() + "/Documents"));
    }

    QString tmp() const { return m_tmp.path(); }
    QString home() const { return m_home.path(); }

    QProcessEnvironment env(const QString &display) const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.remove("XDG_RUNTIME_DIR");
        e.insert("TMPDIR", tmp());
        e.insert("HOME", home());
        e.insert("XDG_CONFIG_HOME", home() + "/.config");
        e.insert("XDG_DATA_HOME", home() + "/.local/share");
        e.insert("XDG_CACHE_HOME", home() + "/.cache");
        e.insert("QT_QPA_PLATFORM", "offscreen");
        e.insert("PARLIVO_SERVICE_URL", "http://127.0.0.1:9");
        e.insert("PARLIVO_RESOURCES", home() + "/resources");
        e.insert("DISPLAY", display);
        return e;
    }

    // Runs a launch to its end; its output.
    QString runToEnd(const QString &display, int *exitCode)
    {
        QProcess launch;
        launch.setProcessEnvironment(env(display));
        launch.setProcessChannelMode(QProcess::MergedChannels);
        launch.start(testutil::fixtureProgram("parlivo"), {});
        EXPECT_TRUE(launch.waitForFinished(15000));
        *exitCode = launch.exitStatus() == QProcess::NormalExit ? launch.exitCode() : -1;
        return QString::fromUtf8(launch.readAll());
    }

    QTemporaryDir m_tmp;
    QTemporaryDir m_home;
};

TEST_F(SingleInstanceLaunch, TwoSpellingsOfOneDisplayAreOneSession)
{
    QProcess first;
    QByteArray firstOutput;
    first.setProcessEnvironment(env(":100"));
    first.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&first, &QProcess::readyRead, [&] { firstOutput += first.readAll(); });
    first.start(testutil::fixtureProgram("parlivo"), {});
    ASSERT_TRUE(testutil::waitUntil([&] { return firstOutput.contains("Loaded 0 recordings"); }, 15000))
        << firstOutput.toStdString();

    int code = -2;
    const QString second = runToEnd(":100.0", &code);
    EXPECT_EQ(code, 0) << second.toStdString();
    EXPECT_TRUE(second.contains("Parlivo is already running: asked it to show its window")) << second.toStdString();
    EXPECT_TRUE(testutil::waitUntil([&] { return firstOutput.contains("Another launch asked for the main window"); },
                                    5000));
    EXPECT_EQ(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished(5000);
}

// Another user made both places of the session lock first: the app says so and does not run unguarded.
TEST_F(SingleInstanceLaunch, WithNoPlaceOfItsOwnForTheLockItDoesNotStart)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs a second user";
    const QString squatted[] = {tmp() + "/parlivo-0", home() + "/.cache/parlivo"};
    for (const QString &folder : squatted) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    }
    int code = -2;
    const QString output = runToEnd(":100", &code);
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(output.contains("❌ Parlivo cannot start: it found no folder of this user's own for its session lock: " +
                                squatted[0] + " belongs to another user (uid 65534); " + squatted[1] +
                                " belongs to another user (uid 65534)"))
        << output.toStdString();
    EXPECT_FALSE(QDir(home() + "/Documents/Parlivo").exists()) << "it went on to set up its store";
    for (const QString &folder : squatted)
        EXPECT_TRUE(QDir(folder).isEmpty());
}

}  // namespace
