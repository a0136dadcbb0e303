#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>
#include <cstring>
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
QString fileNamePart(QString text)
{
    for (QChar &c : text)
        if (!c.isLetterOrNumber() && c != '.' && c != '-' && c != '_')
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

// The user of the process at the other end of a local socket; -1 when it can't be told.
qint64 peerUser(qintptr descriptor)
{
    struct ucred credentials{};
    socklen_t size = sizeof credentials;
    if (descriptor < 0 || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return -1;
    return credentials.uid;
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

SingleInstance::SingleInstance(const QString &basePath, uid_t user, QObject *parent)
    : QObject(parent), m_lockPath(basePath + ".lock"), m_socketPath(basePath + ".socket"), m_user(user)
{
}

SingleInstance::~SingleInstance()
{
    if (m_server) {
        m_server->close();
        QFile::remove(m_socketPath);
    }
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

SingleInstance::Claim SingleInstance::claim(int answerMs, QString *error)
{
    // Not inherited by child processes, so a helper program outliving a crash can't keep the lock. Only a
    // file of our own counts.
    m_lockFd = ::open(QFile::encodeName(m_lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lockFd < 0) {
        if (error)
            *error = QString("Cannot open %1: %2").arg(m_lockPath, systemError(errno));
        return Claim::Failed;
    }
    struct stat info{};
    if (::fstat(m_lockFd, &info) != 0 || info.st_uid != m_user) {
        if (error)
            *error = QString("%1 belongs to another user").arg(m_lockPath);
        ::close(m_lockFd);
        m_lockFd = -1;
        return Claim::Failed;
    }
    if (::flock(m_lockFd, LOCK_EX | LOCK_NB) == 0) {
        // Holding the lock is what keeps a second instance out; without the socket later launches only can't
        // hand over to this one.
        listen(error);
        return Claim::First;
    }
    const int err = errno;
    ::close(m_lockFd);
    m_lockFd = -1;
    if (err != EWOULDBLOCK) {
        if (error)
            *error = QString("Cannot lock %1: %2").arg(m_lockPath, systemError(err));
        return Claim::Failed;
    }

    // Another instance holds the session; it may not be listening yet when it has only just started.
    const QDeadlineTimer deadline(answerMs);
    QString lastError;
    do {
        QLocalSocket socket;
        socket.connectToServer(m_socketPath);
        if (socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime())))) {
            const qint64 peer = peerUser(socket.socketDescriptor());
            if (peer != qint64(m_user)) {
                if (error)
                    *error = QString("%1 is held by another user (uid %2)").arg(m_socketPath).arg(peer);
                return Claim::NoAnswer;
            }
            socket.write(kShowRequest);
            auto remaining = [&] { return int(qMax<qint64>(1, deadline.remainingTime())); };
            while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(remaining()))
                ;
            while (!socket.canReadLine() && socket.waitForReadyRead(remaining()))
                ;
            if (socket.canReadLine() && socket.readLine() == kShowAnswer)
                return Claim::HandedOver;
        }
        lastError = socket.errorString();
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    if (error)
        *error = lastError;
    return Claim::NoAnswer;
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
