#pragma once

#include "platform/InstanceMark.h"

#include <QObject>
#include <QString>

#include <memory>

#include <sys/types.h>
#include <unistd.h>

class QDeadlineTimer;
class QLocalServer;

// One running instance per user and X server. The first launch holds a lock of its display's name (released
// by the system whenever the process ends, also by a crash), takes the X server's instance mark, and listens
// on a local socket beside the lock. A later launch through the same name finds the lock taken; one through
// another name of the same server finds the mark held. Either way it asks the running instance over its
// socket to show itself, and stops. Both ends talk only to a process of the same user (the peer's
// credentials are checked on the socket).
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Claim {
        First,         // this process is the instance of the session (*error: later launches can't reach it)
        HandedOver,    // another instance runs and was asked to show itself
        NoAnswer,      // another instance holds the session but did not answer, or is not one of the user's
        Failed,        // the lock could not be taken: whether another instance runs is unknown
        OtherMachine,  // an instance on another machine (*error: its name) holds the X server
    };

    // `basePath` names the session's lock ("<basePath>.lock") and socket ("<basePath>.socket"), in a folder
    // only `user` can write to (see parlivo::singleInstanceBasePath). Without a `mark` the lock alone
    // decides.
    explicit SingleInstance(const QString &basePath, uid_t user = ::getuid(), std::unique_ptr<InstanceMark> mark = {},
                            QObject *parent = nullptr);
    ~SingleInstance() override;

    // Claims the session, or asks the instance that holds it to show itself. Until `answerMs` have passed it
    // waits for that instance to answer (it may be starting up) or to end (it may be quitting: then this
    // process becomes the instance). *error says what went wrong for NoAnswer and Failed.
    Claim claim(int answerMs = 5000, QString *error = nullptr);

signals:
    // A later launch asked this instance to show itself.
    void showRequested();

private:
    enum class Lock { Taken, Held, Failed };
    enum class Asked { Shown, Silent, Foreign };

    Lock lock(QString *error);
    void unlock();
    // Asks the instance listening on `socketPath` to show itself (when `pid` is set, only that process).
    Asked askToShow(const QString &socketPath, qint64 pid, const QDeadlineTimer &deadline, QString *error) const;
    bool listen(QString *error);

    QString m_lockPath;
    QString m_socketPath;
    uid_t m_user;
    std::unique_ptr<InstanceMark> m_mark;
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
