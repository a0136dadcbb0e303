// Launching the app again while it runs, from environments that differ as a user's launches do (a terminal
// after su or over ssh has no runtime folder, a launcher sets another temporary folder): every launch finds
// the one session lock of the user and hands over.
#include "platform/SingleInstance.h"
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
        for (const QTemporaryDir *dir : {&m_runtime, &m_tmp, &m_otherTmp, &m_otherHome})
            ASSERT_TRUE(dir->isValid());
        // The runtime folder is made private to its owner (mode 0700), as a desktop session's
        // runtime folder is; launches that keep XDG_RUNTIME_DIR all get this one folder.
        ASSERT_EQ(::chmod(QFile::encodeName(m_runtime.path()).constData(), 0700), 0);
        // Documents is made in advance under the home; the second test checks that no Parlivo
        // folder appears beneath it.
        ASSERT_TRUE(QDir().mkpath(home() + "/Documents"));
    }

    QString home() const { return m_home.path(); }

    // The environment of a launch from the desktop session.
    QProcessEnvironment env(const QString &display) const
    {
        // Starts from the test's own environment, so PATH and the like pass through, then points
        // every per-user folder into the fixture's temporary folders, keeping launches apart from
        // the real user's state.
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("XDG_RUNTIME_DIR", m_runtime.path());
        e.insert("TMPDIR", m_tmp.path());
        e.insert("HOME", home());
        e.insert("XDG_CONFIG_HOME", home() + "/.config");
        e.insert("XDG_DATA_HOME", home() + "/.local/share");
        e.insert("XDG_CACHE_HOME", home() + "/.cache");
        e.insert("QT_QPA_PLATFORM", "offscreen");
        e.insert("PARLIVO_SERVICE_URL", "http://127.0.0.1:9");
        e.insert("PARLIVO_RESOURCES", home() + "/resources");
        // The display is set by the caller; the "another spelling" case passes the same display
        // with ".0" appended, which must still find the same lock.
        e.insert("DISPLAY", display);
        return e;
    }

    // Runs a launch to its end; its output.
    static QString runToEnd(const QProcessEnvironment &env, int *exitCode, const QString &program = {},
                            const QStringList &arguments = {})
    {
        QProcess launch;
        launch.setProcessEnvironment(env);
        launch.setProcessChannelMode(QProcess::MergedChannels);
        // With no program given it runs the app; the second test runs "unshare" instead, with the
        // app as its last argument.
        launch.start(program.isEmpty() ? testutil::fixtureProgram("parlivo") : program, arguments);
        // After 15 seconds the expectation fails, and readAll returns whatever the launch had
        // written by then.
        EXPECT_TRUE(launch.waitForFinished(15000));
        *exitCode = launch.exitStatus() == QProcess::NormalExit ? launch.exitCode() : -1;
        return QString::fromUtf8(launch.readAll());
    }

    QTemporaryDir m_runtime;
    QTemporaryDir m_tmp;
    QTemporaryDir m_otherTmp;
    QTemporaryDir m_home;
    QTemporaryDir m_otherHome;
};

TEST_F(SingleInstanceLaunch, LaunchesFromOtherEnvironmentsHandOverToTheFirst)
{
    const QString display = testutil::privateDisplay();
    QProcess first;
    QByteArray firstOutput;
    first.setProcessEnvironment(env(display));
    first.setProcessChannelMode(QProcess::MergedChannels);
    // Output is gathered as it arrives, because the first launch runs through the whole test and
    // its lines are counted after each later launch.
    QObject::connect(&first, &QProcess::readyRead, [&] { firstOutput += first.readAll(); });
    first.start(testutil::fixtureProgram("parlivo"), {});
    // "Loaded 0 recordings" is taken as the sign that the first launch is up and holding the lock.
    ASSERT_TRUE(testutil::waitUntil([&] { return firstOutput.contains("Loaded 0 recordings"); }, 15000))
        << firstOutput.toStdString();

    struct Case
    {
        const char *name;
        std::function<void(QProcessEnvironment &)> change;
    };
    // Each case changes one thing that a user's launch might differ in; every one must still reach
    // the first launch.
    const Case cases[] = {
        {"the same", [](QProcessEnvironment &) {}},
        {"another spelling of the display", [&](QProcessEnvironment &e) { e.insert("DISPLAY", display + ".0"); }},
        {"no runtime folder", [](QProcessEnvironment &e) { e.remove("XDG_RUNTIME_DIR"); }},
        {"another temporary folder", [&](QProcessEnvironment &e) { e.insert("TMPDIR", m_otherTmp.path()); }},
        {"neither, and another home",
         [&](QProcessEnvironment &e) {
             e.remove("XDG_RUNTIME_DIR");
             e.remove("TMPDIR");
             e.insert("HOME", m_otherHome.path());
         }},
    };
    // After the n-th case the first launch's output must hold exactly n requests, so each launch
    // is seen to ask once, not matched by an earlier request.
    int asked = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment e = env(display);
        c.change(e);
        int code = -2;
        const QString output = runToEnd(e, &code);
        EXPECT_EQ(code, 0) << output.toStdString();
        EXPECT_TRUE(output.contains("Parlivo is already running: asked it to show its window")) << output.toStdString();
        ++asked;
        EXPECT_TRUE(testutil::waitUntil(
            [&] { return firstOutput.count("Another launch asked for the main window") == asked; }, 5000));
        EXPECT_EQ(first.state(), QProcess::Running);
    }
    // The last case's HOME is this folder; it stays empty when the launch hands over before
    // setting anything up.
    EXPECT_TRUE(QDir(m_otherHome.path()).isEmpty()) << "a launch that handed over set nothing up";
    // Killed and waited for, so it does not outlive the folders it was pointed at.
    first.kill();
    first.waitForFinished(5000);
}

// Another user made the folder of the session lock first: the app says so and does not run unguarded. (As
// root, in a mount namespace of its own where another user's folder is mounted over the lock's folder.)
TEST_F(SingleInstanceLaunch, WithTheLockFolderTakenByAnotherUserItDoesNotStart)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs a second user";
    const QString lockFolder = QString("/tmp/parlivo-%1").arg(::getuid());
    ASSERT_FALSE(parlivo::singleInstanceBasePath(":0").isEmpty()) << "makes " << lockFolder.toStdString();
    const QString squatted = m_tmp.path() + "/theirs";
    ASSERT_TRUE(QDir().mkpath(squatted));
    // Owned by uid and gid 65534 and open to all (0777), the folder stands for one another user
    // made first.
    ASSERT_EQ(::chown(QFile::encodeName(squatted).constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(squatted).constData(), 0777), 0);

    int code = -2;
    // In a private mount namespace the bind mount covers the lock folder only for this launch;
    // "sh" fills $0, so $1 to $3 are the folder, the lock path and the app.
    const QString output =
        runToEnd(env(testutil::privateDisplay()), &code, "unshare",
                 {"--mount", "--propagation", "private", "sh", "-c", "mount --bind \"$1\" \"$2\" && exec \"$3\"", "sh",
                  squatted, lockFolder, testutil::fixtureProgram("parlivo")});
    // Failures of unshare or mount print lines with these prefixes, so the test skips when
    // namespaces are unavailable.
    if (output.contains("unshare: ") || output.contains("mount: "))
        GTEST_SKIP() << "no mount namespace here: " << output.toStdString();
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(output.contains("❌ Parlivo cannot start: it found no folder of this user's own for its session lock: " +
                                lockFolder + " belongs to another user (uid 65534)"))
        << output.toStdString();
    EXPECT_FALSE(QDir(home() + "/Documents/Parlivo").exists()) << "it went on to set up its store";
    // The app wrote nothing into the other user's folder.
    EXPECT_TRUE(QDir(squatted).isEmpty());
}

}  // namespace
