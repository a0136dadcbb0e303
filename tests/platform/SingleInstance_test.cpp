// The session lock and socket in a temporary folder shared with other users. As root the other user is real
// (nobody, 65534: files handed to it with chown, a socket listened on after setresuid); otherwise the code is
// told it runs as a user it is not, so that this process's own files are another user's to it.
#include "platform/SingleInstance.h"

#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <future>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Users
{
    uid_t me;     // who the code under test is told it runs as
    uid_t other;  // the owner of "another user's" files
    bool real;    // the other user is a real second user (we are root)
};

Users users()
{
    if (::getuid() == 0)
        return {0, 65534, true};
    return {::getuid() + 1000, ::getuid(), false};
}

// Gives a file to the other user (as root; otherwise it already is the other user's).
void giveToOther(const QString &path, mode_t mode)
{
    const Users u = users();
    const QByteArray native = QFile::encodeName(path);
    if (u.real) {
        ASSERT_EQ(::lchown(native.constData(), u.other, u.other), 0) << path.toStdString();
    }
    ASSERT_EQ(::chmod(native.constData(), mode), 0);
}

uid_t ownerOf(const QString &path)
{
    struct stat info{};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_uid : uid_t(-1);
}

mode_t modeOf(const QString &path)
{
    struct stat info{};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

class SingleInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Like /tmp: everyone may make entries, each only removes their own.
        ASSERT_EQ(::chmod(QFile::encodeName(tmp()).constData(), 01777), 0);
        ASSERT_TRUE(QDir().mkpath(home()));
    }

    QString tmp() const { return m_tmp.path(); }
    QString home() const { return m_home.path() + "/home"; }
    QString cache() const { return home() + "/.cache"; }

    QProcessEnvironment env(const QString &display = ":5") const
    {
        QProcessEnvironment e;
        e.insert("TMPDIR", tmp());
        e.insert("HOME", home());
        e.insert("XDG_CACHE_HOME", cache());
        e.insert("DISPLAY", display);
        return e;
    }

    QTemporaryDir m_tmp;
    QTemporaryDir m_home;
};

// Claims `basePath` on another thread (the running instance answers on this one's event loop).
SingleInstance::Claim claimBeside(const QString &basePath, uid_t user, QString *error = nullptr)
{
    auto later = std::async(std::launch::async, [=] {
        SingleInstance second(basePath, user);
        return second.claim(3000, error);
    });
    testutil::waitUntil([&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000);
    return later.get();
}

TEST(SingleInstanceKey, TheSpellingsOfOneDisplayServerAreOneSession)
{
    const QList<QPair<QString, QString>> same = {
        {":100", ":100.0"}, {":0", ":0.1"}, {"unix:3", ":3.0"}, {"host:10.0", "host:10"}, {"wayland-0", "wayland-0"}};
    for (const auto &[a, b] : same) {
        SCOPED_TRACE((a + " / " + b).toStdString());
        EXPECT_EQ(parlivo::displayServer(a), parlivo::displayServer(b));
    }
    const QList<QPair<QString, QString>> different = {{":100", ":10"}, {":1", "host:1"}, {":0", ""}};
    for (const auto &[a, b] : different) {
        SCOPED_TRACE((a + " / " + b).toStdString());
        EXPECT_NE(parlivo::displayServer(a), parlivo::displayServer(b));
    }
}

TEST_F(SingleInstanceTest, ALaunchOnAnotherSpellingOfTheDisplayHandsOver)
{
    const uid_t me = ::getuid();
    const QString base = parlivo::singleInstanceBasePath(env(":100"), nullptr, me);
    ASSERT_FALSE(base.isEmpty());
    EXPECT_EQ(parlivo::singleInstanceBasePath(env(":100.0"), nullptr, me), base);
    EXPECT_NE(parlivo::singleInstanceBasePath(env(":101"), nullptr, me), base);

    // Our own folder under the temporary folder, closed to everyone else.
    const QString folder = tmp() + QString("/parlivo-%1").arg(me);
    EXPECT_EQ(QFileInfo(base).absolutePath(), folder);
    EXPECT_EQ(modeOf(folder), mode_t(0700));

    SingleInstance first(base, me);
    ASSERT_EQ(first.claim(1000), SingleInstance::Claim::First);
    QSignalSpy shown(&first, &SingleInstance::showRequested);
    EXPECT_EQ(claimBeside(parlivo::singleInstanceBasePath(env(":100.0"), nullptr, me), me),
              SingleInstance::Claim::HandedOver);
    EXPECT_EQ(shown.count(), 1);
}

// Another user made our folder under the shared temporary folder first (writable for all, with a lock file
// of theirs inside): it is passed over for one in our cache folder, and not touched.
TEST_F(SingleInstanceTest, AFolderMadeByAnotherUserIsPassedOver)
{
    const Users u = users();
    const QString squatted = tmp() + QString("/parlivo-%1").arg(u.me);
    ASSERT_TRUE(QDir().mkpath(squatted));
    const QString theirLock = squatted + "/parlivo-taken.lock";
    QFile lock(theirLock);
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();
    giveToOther(theirLock, 0666);
    giveToOther(squatted, 0777);

    QString error;
    const QString base = parlivo::singleInstanceBasePath(env(), &error, u.me);
    EXPECT_EQ(ownerOf(squatted), u.other);
    EXPECT_EQ(modeOf(squatted), mode_t(0777));
    EXPECT_EQ(QDir(squatted).entryList(QDir::Files | QDir::Hidden), QStringList{"parlivo-taken.lock"});
    if (!u.real) {
        // The cache folder this process makes is "another user's" too: there is no place, and it says why.
        EXPECT_TRUE(base.isEmpty()) << base.toStdString();
        EXPECT_TRUE(error.contains(squatted + " belongs to another user")) << error.toStdString();
        return;
    }
    ASSERT_FALSE(base.isEmpty()) << error.toStdString();
    EXPECT_EQ(QFileInfo(base).absolutePath(), cache() + "/parlivo");
    EXPECT_EQ(modeOf(cache() + "/parlivo"), mode_t(0700));
    EXPECT_EQ(ownerOf(cache() + "/parlivo"), u.me);

    // Every launch comes to the same place, so the second one still finds the first.
    EXPECT_EQ(parlivo::singleInstanceBasePath(env(), nullptr, u.me), base);
    SingleInstance first(base, u.me);
    QString claimError;
    ASSERT_EQ(first.claim(1000, &claimError), SingleInstance::Claim::First) << claimError.toStdString();
    EXPECT_TRUE(claimError.isEmpty());
    EXPECT_EQ(claimBeside(base, u.me), SingleInstance::Claim::HandedOver);
}

// A folder of our own that others can write into (they may have left files there), and another user's link
// to a folder of ours, are passed over too.
TEST_F(SingleInstanceTest, AnOpenFolderOrALinkIsPassedOver)
{
    const Users u = users();
    if (!u.real)
        GTEST_SKIP() << "needs a second user";
    const QString own = tmp() + "/parlivo-0";
    ASSERT_TRUE(QDir().mkpath(own));
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0777), 0);
    QString error;
    EXPECT_EQ(QFileInfo(parlivo::singleInstanceBasePath(env(), &error, 0)).absolutePath(), cache() + "/parlivo");
    EXPECT_EQ(modeOf(own), mode_t(0777)) << "left as it was";

    ASSERT_TRUE(QDir(own).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(home() + "/elsewhere"));
    ASSERT_TRUE(QFile::link(home() + "/elsewhere", own));
    ASSERT_EQ(::lchown(QFile::encodeName(own).constData(), u.other, u.other), 0);
    EXPECT_EQ(QFileInfo(parlivo::singleInstanceBasePath(env(), nullptr, 0)).absolutePath(), cache() + "/parlivo");
    EXPECT_TRUE(QDir(home() + "/elsewhere").isEmpty());
}

// Another user holds the lock and listens on the socket path (possible where the folder is not private): a
// later launch does not hand over to it, and it hears nothing.
TEST_F(SingleInstanceTest, ASocketOfAnotherUserIsNotHandedOver)
{
    const Users u = users();
    const QString base = parlivo::singleInstanceBasePath(env(), nullptr, ::getuid());
    ASSERT_FALSE(base.isEmpty());
    const QByteArray lockPath = QFile::encodeName(base + ".lock");
    const QByteArray socketPath = QFile::encodeName(base + ".socket");

    int report[2];
    int ready[2];
    ASSERT_EQ(::pipe(report), 0);
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls from here on.
        const int lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT, 0600);
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.constData(), sizeof address.sun_path - 1);
        if (lockFd < 0 || ::flock(lockFd, LOCK_EX) != 0 || server < 0
            || ::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::chmod(socketPath.constData(), 0777) != 0)
            _exit(2);
        if (u.real && (::setresgid(u.other, u.other, u.other) != 0 || ::setresuid(u.other, u.other, u.other) != 0))
            _exit(3);
        if (::listen(server, 4) != 0)
            _exit(4);
        (void)!::write(ready[1], "r", 1);
        char heard[64] = {};
        ssize_t got = 0;
        pollfd p{server, POLLIN, 0};
        if (::poll(&p, 1, 5000) == 1) {
            const int peer = ::accept(server, nullptr, nullptr);
            pollfd q{peer, POLLIN, 0};
            if (::poll(&q, 1, 2000) == 1)
                got = ::read(peer, heard, sizeof heard - 1);
            (void)!::write(peer, "ok\n", 3);
            ::close(peer);
        }
        (void)!::write(report[1], heard, got > 0 ? size_t(got) : 0);
        _exit(0);
    }
    ::close(report[1]);
    ::close(ready[1]);
    char r = 0;
    ASSERT_EQ(::read(ready[0], &r, 1), 1) << "the other user's instance did not start";

    // As root we are the user of the lock file, so it comes to the socket; otherwise the lock file, not ours
    // to the code, already stops it.
    SingleInstance later(base, u.me);
    QString error;
    const SingleInstance::Claim claim = later.claim(2000, &error);
    EXPECT_NE(claim, SingleInstance::Claim::HandedOver);
    if (u.real) {
        EXPECT_EQ(claim, SingleInstance::Claim::NoAnswer);
        EXPECT_EQ(error, base + ".socket is held by another user (uid 65534)");
    } else {
        EXPECT_EQ(claim, SingleInstance::Claim::Failed);
    }

    // It reports what it heard once the connection closes (or, never connected to, after a while).
    int status = 0;
    if (!testutil::waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, u.real ? 5000 : 200)) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    char heard[64] = {};
    const ssize_t got = ::read(report[0], heard, sizeof heard);
    EXPECT_LE(got, 0) << "the other user heard: " << heard;
    ::close(report[0]);
    ::close(ready[0]);
}

// The running instance answers no one but its own user, even where its socket is open to others.
TEST_F(SingleInstanceTest, TheInstanceIgnoresAShowRequestFromAnotherUser)
{
    const Users u = users();
    if (!u.real)
        GTEST_SKIP() << "needs a second user";
    const QString base = tmp() + "/open";
    SingleInstance first(base, 0);
    ASSERT_EQ(first.claim(1000), SingleInstance::Claim::First);
    QSignalSpy shown(&first, &SingleInstance::showRequested);
    const QByteArray socketPath = QFile::encodeName(base + ".socket");
    ASSERT_EQ(::chmod(socketPath.constData(), 0777), 0);

    int answer[2];
    ASSERT_EQ(::pipe(answer), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (s < 0 || ::setresgid(u.other, u.other, u.other) != 0 || ::setresuid(u.other, u.other, u.other) != 0)
            _exit(2);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.constData(), sizeof address.sun_path - 1);
        if (::connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            _exit(3);
        (void)!::write(s, "show\n", 5);
        char reply[8] = {};
        pollfd p{s, POLLIN, 0};
        ssize_t got = 0;
        if (::poll(&p, 1, 2000) == 1)
            got = ::read(s, reply, sizeof reply);
        (void)!::write(answer[1], reply, got > 0 ? size_t(got) : 0);
        _exit(0);
    }
    ::close(answer[1]);
    int status = 0;
    ASSERT_TRUE(testutil::waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 5000));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user could not connect";
    char reply[8] = {};
    EXPECT_LE(::read(answer[0], reply, sizeof reply), 0) << reply;
    ::close(answer[0]);
    testutil::spin(100);
    EXPECT_EQ(shown.count(), 0);

    // Its own user is still answered.
    EXPECT_EQ(claimBeside(base, 0), SingleInstance::Claim::HandedOver);
    EXPECT_EQ(shown.count(), 1);
}

}  // namespace
