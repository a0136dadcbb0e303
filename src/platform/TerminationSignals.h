#pragma once

#include <QList>
#include <QObject>

class QSocketNotifier;

// Turns SIGTERM (the session's end), SIGHUP (its terminal gone) and SIGINT (Ctrl+C) into a signal on the
// main thread's event loop, so the app can quit in order instead of dying where it stands. Each is caught
// once: a second one ends the process at once, as if nothing were installed. A signal the launch ignores
// (nohup) stays ignored. One object at a time.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    // `signalNumber` arrived; e.g. SIGTERM.
    void received(int signalNumber);

private:
    QSocketNotifier *m_notifier = nullptr;
    QList<int> m_installed;
};
