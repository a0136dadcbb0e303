#include "ServiceTestSupport.h"

#include <QProcess>
#include <QRegularExpression>

using namespace parlivo;

namespace {

// The program used for end-to-end runs of the app announces its address and answers with its defaults.
TEST(TestServerProgram, AnnouncesItsAddressAndServesDefaults)
{
    QProcess program;
    program.start(testutil::fixtureProgram("parlivo-test-server"), {});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(testutil::waitUntil([&] { return program.canReadLine(); }));
    const QString firstLine = QString::fromUtf8(program.readLine()).trimmed();
    const QRegularExpressionMatch m = QRegularExpression("(http://127\\.0\\.0\\.1:[0-9]+)$").match(firstLine);
    ASSERT_TRUE(m.hasMatch()) << firstLine.toStdString();

    NetworkService service(m.captured(1));
    Outcome<OpenAppData> open;
    service.openApp(open.completion());
    Outcome<AuthData> login;
    service.emailLogin("Demo@Parlivo.test", testserver::DefaultService::kDemoPassword, login.completion());
    ASSERT_TRUE(open.wait() && login.wait());
    ASSERT_TRUE(open.ok()) << open.errorText().toStdString();
    EXPECT_FALSE(open.value().user_id.isEmpty());
    ASSERT_TRUE(login.ok()) << login.errorText().toStdString();
    EXPECT_EQ(login.value().user_name, "Demo User");

    // One line per request, never with its body.
    QByteArray output;
    EXPECT_TRUE(testutil::waitUntil([&] {
        output += program.readAllStandardOutput();
        return output.contains("POST /Brindlecove/php/email_login.php");
    }));
    for (const QByteArray &line : output.split('\n')) {
        if (line.startsWith("POST ")) {
            EXPECT_TRUE(QRegularExpression("^POST /[^ ]+$").match(QString::fromUtf8(line)).hasMatch()) << line.constData();
        }
    }
    program.kill();
    program.waitForFinished();
}

}  // namespace
