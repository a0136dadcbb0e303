#pragma once

#include <QObject>
#include <QString>

#include <sys/types.h>
#include <unistd.h>

class QLocalServer;

// One running instance per user and X server. The first launch holds a lock (released by the system whenever
// the process ends, also by a crash) and listens on a local socket beside it; a later launch finds the lock
// taken, asks the running instance over the socket to show itself, and stops. Both ends talk only to a
// process of the same user (the peer's credentials are checked on the socket).
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Claim {
        First,       // this process is the instance of the session (*error: later launches can't reach it)
        HandedOver,  // another instance runs and was asked to show itself
        NoAnswer,    // another instance holds the session but did not answer, or is not one of the user's
        Failed,      // the lock could not be taken: whether another instance runs is unknown
    };

    // `basePath` names the session's lock ("<basePath>.lock") and socket ("<basePath>.socket"), in a folder
    // only `user` can write to (see parlivo::singleInstanceBasePath).
    explicit SingleInstance(const QString &basePath, uid_t user = ::getuid(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // Claims the session, or asks the instance that holds it to show itself, waiting up to `answerMs` for
    // it to answer (it may be starting up). *error says what went wrong for NoAnswer and Failed.
    Claim claim(int answerMs = 5000, QString *error = nullptr);

signals:
    // A later launch asked this instance to show itself.
    void showRequested();

private:
    bool listen(QString *error);

    QString m_lockPath;
    QString m_socketPath;
    uid_t m_user;
    int m_lockFd = -1;
    QLocalServer *m_server = nullptr;
};

namespace parlivo {
// The one place every launch of `user` looks for its session lock, whatever its environment holds (TMPDIR,
// XDG_RUNTIME_DIR, HOME): "parlivo-<uid>" right under `root`, made with mode 0700, and in it one lock and
// socket per X server (see displayServer). Empty, with *error saying why, when that folder is not the
// user's alone (another user made it, others can write into it, or it is a link): the launch can't make
// sure it runs only once.
inline constexpr char kSingleInstanceRoot[] = "/tmp";
QString singleInstanceBasePath(const QString &display, QString *error = nullptr, uid_t user = ::getuid(),
                               const QString &root = QString::fromLatin1(kSingleInstanceRoot));

// The X server a DISPLAY value names, without the screen: ":100" and ":100.0" (and "unix:100") are one.
QString displayServer(const QString &display);
}  // namespace parlivo
