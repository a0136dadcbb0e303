// The session lock and socket in a temporary folder shared with other users. As root the other user is real
// (nobody, 65534: files handed to it with chown, a socket listened on after setresuid); otherwise the code is
// told it runs as a user it is not, so that this process's own files are another user's to it.
#include "platform/SingleInstance.h"

#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <future>
#include <limits>
#include <thread>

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
    }

    QString tmp() const { return m_tmp.path(); }
    QString folder(uid_t user) const { return tmp() + QString("/parlivo-%1").arg(user); }

    // The session's base path for `user` on `display`, under this test's stand-in for /tmp.
    QString basePath(uid_t user, const QString &display = ":5", QString *error = nullptr) const
    {
        return parlivo::singleInstanceBasePath(display, error, user, tmp());
    }

    QTemporaryDir m_tmp;
};

// Stands in for the X server's instance mark: held by `holder` for the first `heldTakes` takes, then free.
class ScriptedMark : public InstanceMark
{
public:
    explicit ScriptedMark(Result result, Holder holder = {}, int heldTakes = std::numeric_limits<int>::max())
        : m_result(result), m_holder(std::move(holder)), m_heldTakes(heldTakes)
    {
    }

    Result take(const QString &socketName, Holder *holder) override
    {
        offered = socketName;
        if (m_result != Result::Held)
            return m_result;
        if (m_takes++ >= m_heldTakes)
            return Result::Taken;
        *holder = m_holder;
        return Result::Held;
    }

    QString offered;  // the socket name the last take named

private:
    Result m_result;
    Holder m_holder;
    int m_heldTakes;
    int m_takes = 0;
};

std::unique_ptr<InstanceMark> markHeldBy(const QString &socketName, const QString &host = QSysInfo::machineHostName(),
                                         qint64 pid = ::getpid(), int heldTakes = std::numeric_limits<int>::max())
{
    return std::make_unique<ScriptedMark>(InstanceMark::Result::Held, InstanceMark::Holder{socketName, host, pid},
                                          heldTakes);
}

// Claims `basePath` on another thread (the running instance answers on this one's event loop).
SingleInstance::Claim claimBeside(const QString &basePath, uid_t user, QString *error = nullptr,
                                  std::unique_ptr<InstanceMark> mark = {}, int answerMs = 3000)
{
    auto later = std::async(std::launch::async, [=, mark = std::move(mark)]() mutable {
        SingleInstance second(basePath, user, std::move(mark));
        return second.claim(answerMs, error);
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
    const QString base = basePath(me, ":100");
    EXPECT_EQ(base, folder(me) + "/session-_100");
    EXPECT_EQ(basePath(me, ":100.0"), base);
    EXPECT_NE(basePath(me, ":101"), base);
    // Our own folder right under the temporary folder, closed to everyone else.
    EXPECT_EQ(modeOf(folder(me)), mode_t(0700));

    SingleInstance first(base, me);
    ASSERT_EQ(first.claim(1000), SingleInstance::Claim::First);
    QSignalSpy shown(&first, &SingleInstance::showRequested);
    EXPECT_EQ(claimBeside(basePath(me, ":100.0"), me), SingleInstance::Claim::HandedOver);
    EXPECT_EQ(shown.count(), 1);
}

// Whatever a display is called, its socket's path fits a local socket's address, and two long names stay
// two sessions.
TEST_F(SingleInstanceTest, ALongDisplayNameStillGivesASocketPath)
{
    const uid_t me = ::getuid();
    const QString a = basePath(me, "host-with-a-rather-long-name.example.org:10.0");
    const QString b = basePath(me, "host-with-a-rather-long-name.example.net:10.0");
    EXPECT_NE(a, b);
    for (const QString &base : {a, b}) {
        EXPECT_EQ(QFileInfo(base).absolutePath(), folder(me));
        EXPECT_LE(QFileInfo(base).fileName().size(), 40) << base.toStdString();
    }
    SingleInstance first(a, me);
    QString error;
    ASSERT_EQ(first.claim(1000, &error), SingleInstance::Claim::First);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(claimBeside(a, me), SingleInstance::Claim::HandedOver);
}

// The X server's instance was launched through another of its names (its lock is another file): the launch
// finds it through the server's mark and hands over, offering its own socket's file name to the mark.
TEST_F(SingleInstanceTest, AnInstanceMarkedOnTheXServerIsHandedOverToFromAnyDisplayName)
{
    const uid_t me = ::getuid();
    SingleInstance first(basePath(me, "localhost:7"), me, std::make_unique<ScriptedMark>(InstanceMark::Result::Taken));
    ASSERT_EQ(first.claim(1000), SingleInstance::Claim::First);
    QSignalSpy shown(&first, &SingleInstance::showRequested);

    auto mark = markHeldBy("session-localhost_7.socket");
    ScriptedMark *scripted = static_cast<ScriptedMark *>(mark.get());
    QString error;
    EXPECT_EQ(claimBeside(basePath(me, ":7"), me, &error, std::move(mark)), SingleInstance::Claim::HandedOver)
        << error.toStdString();
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(scripted->offered, "session-_7.socket");
}

// A mark that names anything but a socket of the user's own folder, or a socket another process listens on,
// or a holder on another machine, is not handed over to (each of those sockets would answer), and the launch
// does not start either.
TEST_F(SingleInstanceTest, AMarkPointingElsewhereIsNotFollowed)
{
    const uid_t me = ::getuid();
    SingleInstance outside(tmp() + "/session-outside", me);
    SingleInstance plain(folder(me) + "/other", me);
    SingleInstance running(basePath(me, ":9"), me);
    ASSERT_FALSE(basePath(me).isEmpty());
    for (SingleInstance *instance : {&outside, &plain, &running})
        ASSERT_EQ(instance->claim(1000), SingleInstance::Claim::First);
    QSignalSpy outsideShown(&outside, &SingleInstance::showRequested);
    QSignalSpy plainShown(&plain, &SingleInstance::showRequested);
    QSignalSpy runningShown(&running, &SingleInstance::showRequested);

    const QString host = QSysInfo::machineHostName();
    const struct
    {
        const char *name;
        InstanceMark::Holder holder;
        SingleInstance::Claim claim;
        QString error;
    } cases[] = {
        {"up out of the folder", {"../session-outside.socket", host, ::getpid()}, SingleInstance::Claim::NoAnswer, {}},
        {"a whole path", {tmp() + "/session-outside.socket", host, ::getpid()}, SingleInstance::Claim::NoAnswer, {}},
        {"not a session's", {"other.socket", host, ::getpid()}, SingleInstance::Claim::NoAnswer, {}},
        {"nothing", {}, SingleInstance::Claim::NoAnswer, "The X server names no socket of a running Parlivo (\"\")"},
        {"another process", {"session-_9.socket", host, ::getpid() + 1}, SingleInstance::Claim::NoAnswer,
         QString("%1/session-_9.socket is not the socket of the process that holds the X server (%2)")
             .arg(folder(me))
             .arg(::getpid() + 1)},
        {"another machine", {"session-_9.socket", "elsewhere.example", ::getpid()},
         SingleInstance::Claim::OtherMachine, "elsewhere.example"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_EQ(claimBeside(basePath(me), me, &error, markHeldBy(c.holder.socketName, c.holder.host, c.holder.pid),
                              300),
                  c.claim);
        if (!c.error.isEmpty()) {
            EXPECT_EQ(error, c.error);
        }
    }
    testutil::spin(50);
    EXPECT_EQ(outsideShown.count() + plainShown.count() + runningShown.count(), 0);
}

// A running instance that is quitting keeps its lock, or its mark, until its process has ended, and no longer
// answers: a launch meanwhile waits, then becomes the instance. One that stays alive and silent is refused.
TEST_F(SingleInstanceTest, ALaunchBecomesTheInstanceOnceTheHolderHasGone)
{
    const uid_t me = ::getuid();
    const QString base = basePath(me);
    ASSERT_FALSE(base.isEmpty());
    auto holdLock = [&] {
        const int fd = ::open(QFile::encodeName(base + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        return fd;
    };

    // Through the same name: the lock is held, the socket gone; the process ends a moment later.
    int lockFd = holdLock();
    std::thread quitting([lockFd] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::close(lockFd);
    });
    QString error;
    {
        SingleInstance next(base, me);
        EXPECT_EQ(next.claim(3000, &error), SingleInstance::Claim::First) << error.toStdString();
        quitting.join();
        EXPECT_EQ(claimBeside(base, me), SingleInstance::Claim::HandedOver) << "the new instance listens";
    }

    // Through another name: the mark stays held for a few takes, its socket refusing.
    error.clear();
    EXPECT_EQ(claimBeside(base, me, &error, markHeldBy("session-gone.socket", QSysInfo::machineHostName(), -1, 4)),
              SingleInstance::Claim::First)
        << error.toStdString();

    // Alive and silent: its socket takes the connection and never answers.
    const QString silentName = "session-silent.socket";
    const QByteArray silentPath = QFile::encodeName(folder(me) + "/" + silentName);
    const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, silentPath.constData(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(silent, 4), 0);
    EXPECT_EQ(claimBeside(base, me, &error, markHeldBy(silentName), 500), SingleInstance::Claim::NoAnswer);
    ::close(silent);
    lockFd = holdLock();
    EXPECT_EQ(claimBeside(base, me, &error, {}, 500), SingleInstance::Claim::NoAnswer);
    EXPECT_FALSE(error.isEmpty());
    ::close(lockFd);
}

// Another user made our folder under the shared temporary folder first (writable for all, with a lock file
// of theirs inside): there is no other place every launch would find too, so there is none, it says why,
// and their folder is left as it was.
TEST_F(SingleInstanceTest, AFolderMadeByAnotherUserIsRefused)
{
    const Users u = users();
    const QString squatted = folder(u.me);
    ASSERT_TRUE(QDir().mkpath(squatted));
    const QString theirLock = squatted + "/session-_5.lock";
    QFile lock(theirLock);
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();
    giveToOther(theirLock, 0666);
    giveToOther(squatted, 0777);

    QString error;
    EXPECT_EQ(basePath(u.me, ":5", &error), QString());
    EXPECT_EQ(error, QString("%1 belongs to another user (uid %2)").arg(squatted).arg(u.other));
    EXPECT_EQ(ownerOf(squatted), u.other);
    EXPECT_EQ(modeOf(squatted), mode_t(0777));
    EXPECT_EQ(QDir(squatted).entryList(QDir::Files | QDir::Hidden), QStringList{"session-_5.lock"});
}

// A folder of our own that others can write into (they may have left files there), or a link in its place,
// is refused too, and left as it was.
TEST_F(SingleInstanceTest, AnOpenFolderOrALinkIsRefused)
{
    const uid_t me = ::getuid();
    const QString own = folder(me);
    ASSERT_TRUE(QDir().mkpath(own));
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0777), 0);
    QString error;
    EXPECT_EQ(basePath(me, ":5", &error), QString());
    EXPECT_EQ(error, own + " can be written by other users");
    EXPECT_EQ(modeOf(own), mode_t(0777)) << "left as it was";

    ASSERT_TRUE(QDir(own).removeRecursively());
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), own));
    EXPECT_EQ(basePath(me, ":5", &error), QString());
    EXPECT_EQ(error, own + " is not a folder");
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
}

// Another user holds the lock and listens on the socket path (possible where the folder is not private): a
// later launch does not hand over to it, and it hears nothing.
TEST_F(SingleInstanceTest, ASocketOfAnotherUserIsNotHandedOver)
{
    const Users u = users();
    const QString base = basePath(::getuid());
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
