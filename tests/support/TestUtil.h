#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace testutil {

// Deadlines in the tests are what an idle machine needs. Beside other work (a build: four busy threads a
// core) a test's own work, and that of the processes it waits for, runs several times slower, so a wait
// gives up only after kBusyMachineFactor times its deadline ($PARLIVO_TEST_TIME_SCALE, a number, sets another
// factor). A wait ends as soon as its condition holds: the stretch costs time only when a test fails.
constexpr double kBusyMachineFactor = 5;
int busyMachineMs(int idleMs);

// Runs the event loop until pred() holds or busyMachineMs(timeoutMs) passes; returns pred()'s last value.
bool waitUntil(const std::function<bool()> &pred, int timeoutMs = 5000);

// Runs the event loop until pred() holds or ms pass by the wall clock, unstretched: for a time limit the code
// under test keeps with its own timer, which fires in time on a busy machine too. Never for work to be done.
bool holdsWithin(const std::function<bool()> &pred, int ms);

// Runs the event loop for ms milliseconds.
void spin(int ms);

// The longest time this thread's event loop went without running, from construction on: how long a window
// would not have answered.
class EventLoopGaps
{
public:
    EventLoopGaps();
    // Stops looking; the longest gap in milliseconds.
    qint64 stop();
    qint64 longestMs() const { return m_longestMs; }

private:
    QElapsedTimer m_sinceTick;
    QTimer m_tick;
    qint64 m_longestMs = 0;
};

// The environment for running this test executable again as a child: what it puts in temporary files lands in
// this run's private home, which goes at the end of the run even when the child was killed.
QProcessEnvironment selfRunEnvironment();

// Runs the current test again in a child process of this executable, with `environment` added to this
// process's; true when it passed there. `output` receives what it printed. (The test checks a variable it
// sets to tell which side it runs on.) For what a process fixes once: its screens, its scale, the app's
// shared services.
bool passesInChild(const QList<std::pair<QString, QString>> &environment, QString *output);

// passesInChild with QT_SCALE_FACTOR set to `scale`.
bool passesAtScale(const char *scale, QString *output);

// For a test that holds only at a scale: unless already scaled, runs the calling test again at `scale` in a
// process of its own, reports how it went, and returns true (the caller returns).
bool ranAtScale(const char *scale);

// Collects every console line the app writes (see platform/Log.h) while alive.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    const QStringList &lines() const { return m_lines; }
    bool contains(const QString &needle) const;  // some line contains needle
    bool hasLine(const QString &line) const;     // some line equals line
    void clear() { m_lines.clear(); }

private:
    QStringList m_lines;
};

// A temporary HOME with XDG folders inside it, so QStandardPaths and QSettings point into it.
// Restores the previous environment when destroyed.
class TempHome
{
public:
    TempHome();
    ~TempHome();
    QString path() const { return m_dir.path(); }
    QString documents() const;  // <home>/Documents

private:
    QTemporaryDir m_dir;
    QList<QPair<QByteArray, QByteArray>> m_saved;
};

// Path of a program built from tests/fixtures (in build/bin).
QString fixtureProgram(const QString &name);

// A DISPLAY value no X server answers to and no other launch uses: an offscreen run of the app given it has
// a session (and session lock) of its own, also beside other test runs of the same user.
QString privateDisplay();

// The process has ended: it is gone or a zombie (nothing reaps orphans in some containers).
bool processEnded(qint64 pid);

// Takes the class (WM_CLASS) off a window of another program, as some programs never set one.
bool removeWindowClass(qulonglong window);

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when it can't be read.
qint64 statusKb(const QByteArray &field);

// Makes the peak resident size (VmHWM) start again from the current one.
bool resetPeakMemory();

}  // namespace testutil
