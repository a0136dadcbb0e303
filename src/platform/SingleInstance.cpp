#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcessEnvironment>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kShowRequest[] = "show\n";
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

}  // namespace

namespace parlivo {

QString singleInstanceBasePath(const QProcessEnvironment &env)
{
    QString dir = env.value("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = QDir::tempPath();
    const QString display = env.value("DISPLAY", env.value("WAYLAND_DISPLAY"));
    // The home folder too: an instance run with a home of its own (a test, a sandbox) keeps its own files.
    const QString home = env.value("HOME", QDir::homePath());
    const QByteArray homeTag = QCryptographicHash::hash(home.toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
    return QDir(dir).filePath(
        QString("parlivo-%1-%2-%3").arg(::getuid()).arg(fileNamePart(display), QString::fromLatin1(homeTag)));
}

}  // namespace parlivo

SingleInstance::SingleInstance(const QString &basePath, QObject *parent)
    : QObject(parent), m_lockPath(basePath + ".lock"), m_socketPath(basePath + ".socket")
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
    // Not inherited by child processes, so a helper program outliving a crash can't keep the lock. The
    // folder may be a shared one (the temporary folder): only a file of our own counts.
    m_lockFd = ::open(QFile::encodeName(m_lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lockFd < 0) {
        if (error)
            *error = QString("Cannot open %1: %2").arg(m_lockPath, systemError(errno));
        return Claim::Failed;
    }
    struct stat info{};
    if (::fstat(m_lockFd, &info) != 0 || info.st_uid != ::getuid()) {
        if (error)
            *error = QString("%1 belongs to another user").arg(m_lockPath);
        ::close(m_lockFd);
        m_lockFd = -1;
        return Claim::Failed;
    }
    if (::flock(m_lockFd, LOCK_EX | LOCK_NB) == 0)
        return listen(error) ? Claim::First : Claim::Failed;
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
