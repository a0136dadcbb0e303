#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSysInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kShowRequest[] = "show\n";
// Keeps "<root>/parlivo-<uid>/session-<display>.socket" well inside a local socket's 107 bytes.
constexpr qsizetype kMaxDisplayNameLength = 32;
constexpr char kShowAnswer[] = "ok\n";

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Letters, digits, '.', '-' and '_' only.
bool isFileNameCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == '.' || c == '-' || c == '_';
}

QString fileNamePart(QString text)
{
    for (QChar &c : text)
        if (!isFileNameCharacter(c))
            c = '_';
    return text;
}

// Another user's folder, or one others can write into, would let them take the lock or answer in our place.
// (A folder of our own left open is not narrowed: others may have left files in it already.)
bool checkFolder(int fd, const QString &path, uid_t user, QString *why)
{
    struct stat info{};
    if (::fstat(fd, &info) != 0) {
        *why = QString("Cannot read %1: %2").arg(path, systemError(errno));
        return false;
    }
    if (info.st_uid != user) {
        *why = QString("%1 belongs to another user (uid %2)").arg(path).arg(info.st_uid);
        return false;
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return true;
    *why = QString("%1 can be written by other users").arg(path);
    return false;
}

// Makes `path` with mode 0700 unless it exists. It must be a folder itself (not a link to one) of `user`'s
// that no one else can write into.
bool makePrivateFolder(const QString &path, uid_t user, QString *why)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        *why = QString("Cannot create %1: %2").arg(path, systemError(errno));
        return false;
    }
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        *why = (err == ELOOP || err == ENOTDIR) ? QString("%1 is not a folder").arg(path)
                                                : QString("Cannot open %1: %2").arg(path, systemError(err));
        return false;
    }
    const bool ok = checkFolder(fd, path, user, why);
    ::close(fd);
    return ok;
}

// The process at the other end of a local socket; none when it can't be told.
std::optional<ucred> peerCredentials(qintptr descriptor)
{
    struct ucred credentials{};
    socklen_t size = sizeof credentials;
    if (descriptor < 0 || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return std::nullopt;
    return credentials;
}

qint64 peerUser(qintptr descriptor)
{
    const std::optional<ucred> peer = peerCredentials(descriptor);
    return peer ? qint64(peer->uid) : -1;
}

// A socket name as singleInstanceBasePath makes them: a plain file name, never a path.
bool isSocketName(const QString &name)
{
    const QString prefix = QStringLiteral("session-");
    const QString suffix = QStringLiteral(".socket");
    if (!name.startsWith(prefix) || !name.endsWith(suffix))
        return false;
    const QStringView server = QStringView(name).mid(prefix.size(), name.size() - prefix.size() - suffix.size());
    return !server.isEmpty() && server.size() <= kMaxDisplayNameLength
           && std::all_of(server.begin(), server.end(), isFileNameCharacter);
}

}  // namespace

namespace parlivo {

QString displayServer(const QString &display)
{
    // [host]:display[.screen]
    const qsizetype colon = display.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return display;
    QString host = display.left(colon);
    QString number = display.mid(colon + 1);
    if (const qsizetype dot = number.indexOf(QLatin1Char('.')); dot >= 0)
        number.truncate(dot);
    if (host == QLatin1String("unix"))
        host.clear();
    return host + QLatin1Char(':') + number;
}

QString singleInstanceBasePath(const QString &display, QString *error, uid_t user, const QString &root)
{
    const QString folder = QDir(root).filePath(QString("parlivo-%1").arg(user));
    QString why;
    if (!makePrivateFolder(folder, user, &why)) {
        if (error)
            *error = why;
        return {};
    }
    // A name the socket's path has room for, whatever the display is called.
    QString server = fileNamePart(displayServer(display));
    if (server.size() > kMaxDisplayNameLength)
        server = QString::fromLatin1(
            QCryptographicHash::hash(server.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    return QDir(folder).filePath(QStringLiteral("session-") + server);
}

}  // namespace parlivo

SingleInstance::SingleInstance(const QString &basePath, uid_t user, std::unique_ptr<InstanceMark> mark,
                               QObject *parent)
    : QObject(parent)
    , m_lockPath(basePath + ".lock")
    , m_socketPath(basePath + ".socket")
    , m_user(user)
    , m_mark(std::move(mark))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server) {
        m_server->close();
        QFile::remove(m_socketPath);
    }
    unlock();
}

SingleInstance::Claim SingleInstance::claim(int answerMs, QString *error)
{
    const QDeadlineTimer deadline(answerMs);
    const QString folder = QFileInfo(m_socketPath).absolutePath();
    const QString socketName = QFileInfo(m_socketPath).fileName();
    auto report = [error](Claim claim, const QString &why) {
        if (error)
            *error = why;
        return claim;
    };
    Claim verdict = Claim::NoAnswer;
    QString why;
    for (;;) {
        if (m_lockFd < 0) {
            switch (lock(&why)) {
            case Lock::Failed:
                return report(Claim::Failed, why);
            case Lock::Held:
                // A launch through this display's name holds it: it may be starting up, or quitting.
                verdict = Claim::NoAnswer;
                switch (askToShow(m_socketPath, -1, deadline, &why)) {
                case Asked::Shown:
                    return Claim::HandedOver;
                case Asked::Foreign:
                    return report(Claim::NoAnswer, why);
                case Asked::Silent:
                    break;
                }
                break;
            case Lock::Taken:
                break;
            }
        }
        if (m_lockFd >= 0) {
            InstanceMark::Holder holder;
            const InstanceMark::Result mark =
                m_mark ? m_mark->take(socketName, &holder) : InstanceMark::Result::Unavailable;
            if (mark != InstanceMark::Result::Held) {
                // The lock and the mark keep a second instance out; without the socket later launches only
                // can't hand over to this one.
                listen(error);
                return Claim::First;
            }
            // The X server's instance was launched through another of its names (or is quitting).
            verdict = Claim::NoAnswer;
            if (!holder.host.isEmpty() && holder.host != QSysInfo::machineHostName()) {
                verdict = Claim::OtherMachine;
                why = holder.host;
            } else if (!isSocketName(holder.socketName)) {
                why = QString("The X server names no socket of a running Parlivo (\"%1\")").arg(holder.socketName);
            } else {
                switch (askToShow(folder + '/' + holder.socketName, holder.pid, deadline, &why)) {
                case Asked::Shown:
                    unlock();
                    return Claim::HandedOver;
                case Asked::Foreign:
                    unlock();
                    return report(Claim::NoAnswer, why);
                case Asked::Silent:
                    break;
                }
            }
        }
        if (deadline.hasExpired())
            break;
        QThread::msleep(50);
    }
    unlock();
    return report(verdict, why);
}

SingleInstance::Lock SingleInstance::lock(QString *error)
{
    // Not inherited by child processes, so a helper program outliving a crash can't keep the lock. Only a
    // file of our own counts.
    const int fd = ::open(QFile::encodeName(m_lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *error = QString("Cannot open %1: %2").arg(m_lockPath, systemError(errno));
        return Lock::Failed;
    }
    struct stat info{};
    if (::fstat(fd, &info) != 0 || info.st_uid != m_user) {
        *error = QString("%1 belongs to another user").arg(m_lockPath);
        ::close(fd);
        return Lock::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        m_lockFd = fd;
        return Lock::Taken;
    }
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK)
        return Lock::Held;
    *error = QString("Cannot lock %1: %2").arg(m_lockPath, systemError(err));
    return Lock::Failed;
}

void SingleInstance::unlock()
{
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    m_lockFd = -1;
}

SingleInstance::Asked SingleInstance::askToShow(const QString &socketPath, qint64 pid, const QDeadlineTimer &deadline,
                                                QString *error) const
{
    auto remaining = [&] { return int(qMax<qint64>(1, deadline.remainingTime())); };
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(remaining())) {
        *error = socket.errorString();
        return Asked::Silent;
    }
    const std::optional<ucred> peer = peerCredentials(socket.socketDescriptor());
    if (!peer || peer->uid != m_user) {
        *error = QString("%1 is held by another user (uid %2)").arg(socketPath).arg(peer ? qint64(peer->uid) : -1);
        return Asked::Foreign;
    }
    if (pid >= 0 && peer->pid != pid) {
        *error = QString("%1 is not the socket of the process that holds the X server (%2)").arg(socketPath).arg(pid);
        return Asked::Silent;
    }
    socket.write(kShowRequest);
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(remaining()))
        ;
    while (!socket.canReadLine() && socket.waitForReadyRead(remaining()))
        ;
    if (socket.canReadLine() && socket.readLine() == kShowAnswer)
        return Asked::Shown;
    *error = socket.errorString();
    return Asked::Silent;
}

bool SingleInstance::listen(QString *error)
{
    // The lock is ours, so a socket file left here belongs to an instance that has ended.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath)) {
        if (error)
            *error = QString("Cannot listen on %1: %2").arg(m_socketPath, m_server->errorString());
        delete m_server;
        m_server = nullptr;
        return false;
    }
    // A quitting instance shows nothing any more: later launches find no socket and wait for the lock and the
    // mark, which it holds until the process has ended.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            delete m_server;
            m_server = nullptr;
            QFile::remove(m_socketPath);
        });
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (peerUser(socket->socketDescriptor()) != qint64(m_user)) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > 64)  // not one of ours
                        socket->disconnectFromServer();
                    return;
                }
                if (socket->readLine() == kShowRequest) {
                    socket->write(kShowAnswer);
                    emit showRequested();
                }
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}
