#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QProcessEnvironment;

// One running instance per user session. The first launch holds a lock (released by the system whenever
// the process ends, also by a crash) and listens on a local socket beside it; a later launch finds the lock
// taken, asks the running instance over the socket to show itself, and stops.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Claim {
        First,       // this process is the instance of the session
        HandedOver,  // another instance runs and was asked to show itself
        NoAnswer,    // another instance holds the session but did not answer
        Failed,      // the lock could not be made at all: running alone is the only way on
    };

    // `basePath` names the session's lock ("<basePath>.lock") and socket ("<basePath>.socket").
    explicit SingleInstance(const QString &basePath, QObject *parent = nullptr);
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
    int m_lockFd = -1;
    QLocalServer *m_server = nullptr;
};

namespace parlivo {
// Where the app's session lock and socket live: the user's runtime folder, named after the user, the
// display and the home folder, so that each desktop session of each user runs its own instance.
QString singleInstanceBasePath(const QProcessEnvironment &environment);
}  // namespace parlivo
