#include "ServiceTestSupport.h"

#include "service/UserSession.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace parlivo;
using testserver::Reply;

namespace {

class UserSessionTest : public ServiceTest
{
protected:
    std::unique_ptr<QSettings> store() const
    {
        return std::make_unique<QSettings>(m_dir.path() + "/session.ini", QSettings::IniFormat);
    }
    std::unique_ptr<UserSession> open(NetworkService &network) { return std::make_unique<UserSession>(store(), network); }
    std::unique_ptr<UserSession> open() { return open(*service); }
    static bool waitForId(const UserSession &s) { return testutil::waitUntil([&] { return !s.userId().isEmpty(); }); }

    QTemporaryDir m_dir;
    testutil::LogCapture log;
};

const QRegularExpression kLocalId("^9[1-9][0-9]{5}$");

TEST_F(UserSessionTest, IdFromServerIsStoredAndReusedAfterRestart)
{
    server.setReply("open_app.php", Reply::json(QByteArray(R"({"success":true,"data":{"user_id":"42"}})")));
    auto session = open();
    EXPECT_TRUE(session->userId().isEmpty());  // while the request is in flight
    ASSERT_TRUE(waitForId(*session));
    EXPECT_EQ(session->userId(), "42");
    EXPECT_FALSE(session->isLocalUserId());
    EXPECT_EQ(store()->value("userId").toString(), "42");
    EXPECT_FALSE(store()->value("isLocalUserId").toBool());
    EXPECT_TRUE(store()->contains("isLocalUserId"));
    EXPECT_EQ(log.lines(), QStringList{"✅ Got user_id from server: 42"});

    session.reset();
    log.clear();
    auto restarted = open();
    EXPECT_EQ(restarted->userId(), "42");
    testutil::spin(100);
    EXPECT_EQ(log.lines(), QStringList{"✅ Using existing user_id: 42"});
    EXPECT_EQ(server.requestsTo("open_app.php").size(), 1);
}

TEST_F(UserSessionTest, ServerDownGivesALocalIdThatIsKept)
{
    NetworkService down(QString("http://127.0.0.1:%1").arg(closedPort()));
    auto session = open(down);
    ASSERT_TRUE(waitForId(*session));
    const QString id = session->userId();
    EXPECT_TRUE(kLocalId.match(id).hasMatch()) << id.toStdString();
    EXPECT_TRUE(session->isLocalUserId());
    EXPECT_EQ(store()->value("userId").toString(), id);
    EXPECT_TRUE(store()->value("isLocalUserId").toBool());
    ASSERT_EQ(log.lines().size(), 2);
    EXPECT_EQ(log.lines()[0], "🔑 Generated local user_id: " + id);
    EXPECT_TRUE(log.lines()[1].startsWith("⚠️ Server unavailable (")) << log.lines()[1].toStdString();
    EXPECT_TRUE(log.lines()[1].endsWith("), using local user_id: " + id)) << log.lines()[1].toStdString();

    // The server being up later changes nothing: a stored id is never replaced.
    session.reset();
    log.clear();
    auto restarted = open();
    EXPECT_EQ(restarted->userId(), id);
    EXPECT_TRUE(restarted->isLocalUserId());
    testutil::spin(100);
    EXPECT_EQ(log.lines(), QStringList{"✅ Using existing user_id: " + id});
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(UserSessionTest, ServerSayingNoGivesALocalIdWithItsReason)
{
    struct Case
    {
        const char *body;
        QString reason;
    };
    const Case cases[] = {
        {R"({"success":false,"message":"Device blocked"})", "Device blocked"},
        {R"({"success":false,"error":"x"})", "Failed to get user_id"},
        {R"({"success":true})", "Failed to get user_id"},
    };
    for (const Case &c : cases) {
        store()->clear();
        log.clear();
        server.setReply("open_app.php", Reply::json(QByteArray(c.body)));
        auto session = open();
        ASSERT_TRUE(waitForId(*session)) << c.body;
        const QString id = session->userId();
        EXPECT_TRUE(kLocalId.match(id).hasMatch());
        EXPECT_TRUE(session->isLocalUserId());
        EXPECT_EQ(log.lines(), (QStringList{"🔑 Generated local user_id: " + id,
                                            "⚠️ Server unavailable (" + c.reason + "), using local user_id: " + id}))
            << c.body;
    }
}

TEST_F(UserSessionTest, EmptyIdFromServerMeansAskingAgainNextStart)
{
    server.setReply("open_app.php", Reply::json(QByteArray(R"({"success":true,"data":{"user_id":""}})")));
    auto session = open();
    ASSERT_TRUE(testutil::waitUntil([&] { return log.lines().size() == 1; }));
    EXPECT_EQ(log.lines().first(), "✅ Got user_id from server: ");
    EXPECT_TRUE(session->userId().isEmpty());
    EXPECT_FALSE(session->isLocalUserId());
    EXPECT_TRUE(store()->contains("userId"));

    server.resetReplies();
    session.reset();
    auto restarted = open();
    ASSERT_TRUE(waitForId(*restarted));
    EXPECT_EQ(server.requestsTo("open_app.php").size(), 2);
}

TEST_F(UserSessionTest, AnOversizedIdFromTheServerIsAFailedReply)
{
    const QByteArray huge(3'000'000, '7');
    server.setReply("open_app.php", Reply::json(R"({"success":true,"data":{"user_id":")" + huge + R"("}})"));
    auto session = open();
    ASSERT_TRUE(waitForId(*session));
    const QString id = session->userId();
    EXPECT_TRUE(kLocalId.match(id).hasMatch()) << id.left(20).toStdString();
    EXPECT_TRUE(session->isLocalUserId());
    EXPECT_EQ(store()->value("userId").toString(), id);
    ASSERT_EQ(log.lines().size(), 2);
    EXPECT_EQ(log.lines()[1], "⚠️ Server unavailable (The server's reply could not be read: dataCorrupted at "
                              "data.user_id: longer than 256 characters (3000000)), using local user_id: " + id);
}

TEST_F(UserSessionTest, OversizedStoredValuesAreDroppedAndTheIdAskedForAgain)
{
    {
        auto s = store();
        s->setValue("isLoggedIn", true);
        s->setValue("userId", QString(3'000'000, '7'));
        s->setValue("userName", QString(257, 'n'));
        s->setValue("email", "a@b.c");
    }
    server.setReply("open_app.php", Reply::json(QByteArray(R"({"success":true,"data":{"user_id":"42"}})")));
    auto session = open();
    EXPECT_TRUE(session->userName().isEmpty());
    EXPECT_EQ(session->email(), "a@b.c");
    EXPECT_FALSE(store()->contains("userName"));
    ASSERT_TRUE(waitForId(*session));
    EXPECT_EQ(session->userId(), "42");
    EXPECT_EQ(store()->value("userId").toString(), "42");
    EXPECT_EQ(log.lines(), (QStringList{"⚠️ Dropped the stored userId: longer than 256 characters",
                                        "⚠️ Dropped the stored userName: longer than 256 characters",
                                        "✅ Got user_id from server: 42"}));
}

TEST_F(UserSessionTest, LoginAndLogout)
{
    NetworkService down(QString("http://127.0.0.1:%1").arg(closedPort()));
    auto session = open(down);
    ASSERT_TRUE(waitForId(*session));
    ASSERT_TRUE(session->isLocalUserId());

    QSignalSpy loggedIn(session.get(), &UserSession::isLoggedInChanged);
    QSignalSpy name(session.get(), &UserSession::userNameChanged);
    session->login("777", "Ann", "ann@x.io");
    EXPECT_EQ(loggedIn.count(), 1);
    EXPECT_EQ(name.count(), 1);
    EXPECT_TRUE(session->isLoggedIn());
    EXPECT_EQ(session->userId(), "777");
    EXPECT_EQ(session->userName(), "Ann");
    EXPECT_EQ(session->email(), "ann@x.io");
    EXPECT_TRUE(session->isLocalUserId());  // a login does not touch it
    EXPECT_TRUE(store()->value("isLocalUserId").toBool());
    EXPECT_EQ(store()->value("userId").toString(), "777");

    session->logout();
    EXPECT_FALSE(session->isLoggedIn());
    EXPECT_EQ(session->userId(), "777");
    EXPECT_TRUE(session->userName().isEmpty());
    EXPECT_TRUE(session->email().isEmpty());
    auto s = store();
    EXPECT_FALSE(s->value("isLoggedIn").toBool());
    EXPECT_TRUE(s->contains("isLoggedIn"));
    EXPECT_FALSE(s->contains("userName"));
    EXPECT_FALSE(s->contains("email"));
    EXPECT_EQ(s->value("userId").toString(), "777");

    // Logging out again publishes again, also when nothing changes.
    session->logout();
    EXPECT_EQ(loggedIn.count(), 3);

    session.reset();
    auto restarted = open();
    EXPECT_FALSE(restarted->isLoggedIn());
    EXPECT_EQ(restarted->userId(), "777");
}

// A login or logout that lands while the first launch's "open_app.php" is on its way wins: the late answer,
// whether an id or a failure, changes and stores nothing.
TEST_F(UserSessionTest, AnAccountChangeBeforeTheFirstIdAnswerKeepsTheAccount)
{
    const struct
    {
        const char *name;
        Reply reply;
        bool logOutAfter;
        QString droppedLine;
    } cases[] = {
        {"an issued id", Reply::json(QByteArray(R"({"success":true,"data":{"user_id":"1001"}})")), false,
         "⏭ Dropped the user_id from the server (1001): an account signed in or out first, keeping user_id 777"},
        {"a refusal", Reply::json(QByteArray(R"({"success":false,"message":"Busy"})")), false,
         "⏭ Dropped the failed user_id request (Busy): an account signed in or out first, keeping user_id 777"},
        {"a server error", Reply::html("<h1>Internal Server Error</h1>", 500), false,
         "⏭ Dropped the failed user_id request (The server answered HTTP 500): an account signed in or out first"},
        {"an id after a logout", Reply::json(QByteArray(R"({"success":true,"data":{"user_id":"1001"}})")), true,
         "⏭ Dropped the user_id from the server (1001): an account signed in or out first, keeping user_id 777"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        store()->clear();
        log.clear();
        server.setReply("open_app.php", Reply::held(c.reply));
        const int before = int(server.requestsTo("open_app.php").size());
        auto session = open();
        ASSERT_TRUE(testutil::waitUntil([&] { return server.heldCount("open_app.php") == 1; }));
        session->login("777", "Ann", "ann@x.io");
        if (c.logOutAfter)
            session->logout();
        QSignalSpy idChanged(session.get(), &UserSession::userIdChanged);
        QSignalSpy localChanged(session.get(), &UserSession::isLocalUserIdChanged);

        server.releaseHeld();
        ASSERT_TRUE(testutil::waitUntil([&] { return log.lines().size() == 1; })) << log.lines().join('\n').toStdString();
        EXPECT_TRUE(log.lines()[0].startsWith(c.droppedLine)) << log.lines()[0].toStdString();
        EXPECT_EQ(session->userId(), "777");
        EXPECT_EQ(session->isLoggedIn(), !c.logOutAfter);
        EXPECT_FALSE(session->isLocalUserId());
        EXPECT_EQ(idChanged.count(), 0);
        EXPECT_EQ(localChanged.count(), 0);
        auto s = store();
        EXPECT_EQ(s->value("userId").toString(), "777");
        EXPECT_FALSE(s->contains("isLocalUserId"));
        EXPECT_EQ(server.requestsTo("open_app.php").size(), before + 1);
    }
}

TEST_F(UserSessionTest, LoadsWhatIsStored)
{
    {
        auto s = store();
        s->setValue("isLoggedIn", true);
        s->setValue("userId", "123");
        s->setValue("email", "a@b.c");
    }
    auto session = open();
    EXPECT_TRUE(session->isLoggedIn());
    EXPECT_EQ(session->userId(), "123");
    EXPECT_TRUE(session->userName().isEmpty());
    EXPECT_EQ(session->email(), "a@b.c");
    EXPECT_FALSE(session->isLocalUserId());

    // The sign-in sheet's direct assignment publishes without storing.
    session->setIsLoggedIn(false);
    EXPECT_FALSE(session->isLoggedIn());
    EXPECT_TRUE(store()->value("isLoggedIn").toBool());
}

TEST(UserSessionIds, LocalIdsAreSevenDigitsStartingWithNine)
{
    testutil::LogCapture log;
    QSet<QString> seen;
    for (int i = 0; i < 100; ++i) {
        const QString id = UserSession::generateLocalUserId();
        EXPECT_TRUE(kLocalId.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_GT(seen.size(), 95);
    EXPECT_EQ(log.lines().size(), 100);
    EXPECT_TRUE(log.lines().first().startsWith("🔑 Generated local user_id: 9"));
}

}  // namespace
