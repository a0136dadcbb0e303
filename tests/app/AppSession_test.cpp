// The app itself against the test service: its first main window obtains the user id from the server, and a
// restart reuses the stored one.
#include "fixtures/test_service_server/TestServiceServer.h"
#include "support/TestUtil.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the real app in a child process whose HOME and XDG directories all lie under `home`, so
// what one run stores the next run in the same home reads back; the destructor kills the child and
// waits up to 3 s.
class AppRun
{
public:
    AppRun(const QString &home, const QString &serviceUrl)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("XDG_DATA_HOME", home + "/.local/share");
        env.insert("XDG_CACHE_HOME", home + "/.cache");
        env.insert("QT_QPA_PLATFORM", "offscreen");  // no tray there, so the window opens at launch
        env.insert("DISPLAY", testutil::privateDisplay());
        env.insert("PARLIVO_SERVICE_URL", serviceUrl);
        env.insert("PARLIVO_RESOURCES", home + "/resources");
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // Accumulates all output, stdout and stderr merged, as it arrives.
        QObject::connect(&m_process, &QProcess::readyRead, [this] { m_output += m_process.readAll(); });
        m_process.start(testutil::fixtureProgram("parlivo"), {});
    }
    ~AppRun()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    bool waitForLine(const QString &prefix, int timeoutMs = 10000)
    {
        // Matches the prefix at the start of any line: either right after a newline or at the very
        // start of the output.
        return testutil::waitUntil([&] { return output().contains("\n" + prefix) || output().startsWith(prefix); },
                                   timeoutMs);
    }
    QString output() const { return QString::fromUtf8(m_output); }

private:
    QProcess m_process;
    QByteArray m_output;
};

TEST(AppSession, FirstWindowGetsTheUserIdFromTheServerAndARestartReusesIt)
{
    testserver::TestServiceServer server;
    // Port 0 lets the system pick a free port.
    ASSERT_TRUE(server.listen(0));
    QTemporaryDir home;
    {
        // Each run lives in its own scope, so the first app is killed before the second one
        // starts.
        AppRun app(home.path(), server.baseAddress());
        ASSERT_TRUE(app.waitForLine("✅ Got user_id from server: ")) << app.output().toStdString();
    }
    {
        AppRun app(home.path(), server.baseAddress());
        ASSERT_TRUE(app.waitForLine("✅ Using existing user_id: ")) << app.output().toStdString();
        // The second run must not have asked the server for an id again.
        EXPECT_FALSE(app.output().contains("Got user_id from server"));
    }
}

}  // namespace
