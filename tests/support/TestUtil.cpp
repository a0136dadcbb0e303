/*
 * Test helpers that pump the Qt event loop while waiting, stretch deadlines for busy machines,
 * rerun the current test in a child process, and probe /proc and the X server. waitUntil stretches
 * its timeout through busyMachineMs and then hands off to holdsWithin. passesInChild,
 * passesAtScale and ranAtScale each build on the one before, and on selfRunEnvironment. LogCapture
 * and TempHome change process-wide state in their constructors: the log observer and the HOME/XDG
 * variables. Their destructors put that state back.
 */
#include "support/TestUtil.h"

#include "platform/Log.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QEventLoop>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <limits>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace testutil {

int busyMachineMs(int idleMs)
{
    // Read once per process on first use, so later changes to the variable are ignored. An unset,
    // non-numeric, zero or negative value falls back to kBusyMachineFactor.
    static const double factor = [] {
        bool ok = false;
        const double scale = qEnvironmentVariable("PARLIVO_TEST_TIME_SCALE").toDouble(&ok);
        return ok && scale > 0 ? scale : kBusyMachineFactor;
    }();
    // Clamped so a large deadline cannot overflow int: 1,000,000,000 ms times 5 gives INT_MAX.
    return int(std::min<double>(idleMs * factor, std::numeric_limits<int>::max()));
}

bool waitUntil(const std::function<bool()> &pred, int timeoutMs)
{
    return holdsWithin(pred, busyMachineMs(timeoutMs));
}

bool holdsWithin(const std::function<bool()> &pred, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired())
            return pred();
        // Events are handled for at most 20 ms per round, then a 2 ms sleep keeps the loop from
        // busy-spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

void spin(int ms)
{
    QEventLoop loop;
    // The timer is parented to the loop, so it cannot fire after spin() returns.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

EventLoopGaps::EventLoopGaps()
{
    m_tick.setInterval(10);
    // Fires every 10 ms when the loop runs. A loop blocked for 300 ms makes one restart() return
    // about 300.
    QObject::connect(&m_tick, &QTimer::timeout, [this] { m_longestMs = std::max(m_longestMs, m_sinceTick.restart()); });
    m_sinceTick.start();
    m_tick.start();
}

qint64 EventLoopGaps::stop()
{
    if (m_tick.isActive()) {
        m_tick.stop();
        // Counts the gap still open at stop(), so a stall lasting until the end is included. A
        // second stop() returns the same value.
        m_longestMs = std::max(m_longestMs, m_sinceTick.elapsed());
    }
    return m_longestMs;
}

QProcessEnvironment selfRunEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Under TestMain, HOME is the run's private temporary home, so the child's temporary files are
    // removed with it.
    const QString tmp = QDir::homePath() + "/tmp";
    QDir().mkpath(tmp);
    env.insert("TMPDIR", tmp);
    return env;
}

bool passesInChild(const QList<std::pair<QString, QString>> &environment, QString *output)
{
    // current_test_info() is only set while a test runs, so this must be called from inside a test
    // body.
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment env = selfRunEnvironment();
    for (const auto &[name, value] : environment)
        env.insert(name, value);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QString("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
    const bool finished = child.waitForFinished(busyMachineMs(60000));
    *output = QString::fromLocal8Bit(child.readAll());
    // Both a zero exit code and GoogleTest's summary line are required, so a filter that matched
    // no test does not count as a pass.
    return finished && child.exitCode() == 0 && output->contains("[  PASSED  ] 1 test");
}

bool passesAtScale(const char *scale, QString *output)
{
    return passesInChild({{QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale)}}, output);
}

bool ranAtScale(const char *scale)
{
    EXPECT_EQ(QGuiApplication::platformName(), "xcb") << "run under scripts/desktop";
    // In the child QT_SCALE_FACTOR is set, so this returns false and the caller's body runs. The
    // parent only checks the child's result.
    if (!qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
        return false;
    QString output;
    EXPECT_TRUE(passesAtScale(scale, &output)) << "scale " << scale << ":\n" << output.toStdString();
    return true;
}

LogCapture::LogCapture()
{
    parlivo::setLogObserver([this](const QString &line) { m_lines << line; });
}

LogCapture::~LogCapture()
{
    parlivo::setLogObserver({});
}

bool LogCapture::contains(const QString &needle) const
{
    for (const QString &l : m_lines)
        if (l.contains(needle))
            return true;
    return false;
}

bool LogCapture::hasLine(const QString &line) const
{
    // Needs an exact whole-line match, unlike contains(), which matches substrings.
    return m_lines.contains(line);
}

static const char *const kHomeVars[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                        "XDG_DOCUMENTS_DIR"};

TempHome::TempHome()
{
    // qgetenv gives a null array for an unset variable; the destructor uses that to unset rather
    // than set it to empty.
    for (const char *var : kHomeVars)
        m_saved.append({var, qgetenv(var)});
    const QString home = m_dir.path();
    QDir(home).mkpath("Documents");
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home + "/.local/share").toUtf8());
    qputenv("XDG_CACHE_HOME", (home + "/.cache").toUtf8());
    qputenv("XDG_DOCUMENTS_DIR", (home + "/Documents").toUtf8());
}

TempHome::~TempHome()
{
    for (const auto &[var, value] : m_saved) {
        if (value.isNull())
            qunsetenv(var.constData());
        else
            qputenv(var.constData(), value);
    }
}

QString TempHome::documents() const
{
    return m_dir.path() + "/Documents";
}

bool processEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The state letter follows ") " after the command name. lastIndexOf is used because the name
    // may itself contain ')'. For "42 (a) b) Z 1", the letter found is 'Z'.
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

QString privateDisplay()
{
    static int count = 0;
    // The pid keeps values distinct between concurrent runs; the counter keeps them distinct
    // within one run.
    return QStringLiteral(":parlivo-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(++count);
}

QString fixtureProgram(const QString &name)
{
#ifdef PARLIVO_TEST_BIN_DIR
    return QStringLiteral(PARLIVO_TEST_BIN_DIR) + "/" + name;
#else
    return QCoreApplication::applicationDirPath() + "/" + name;
#endif
}

qint64 statusKb(const QByteArray &field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field + ":"))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

bool resetPeakMemory()
{
    QFile clearRefs("/proc/self/clear_refs");
    // Writing "5" to clear_refs is the Linux request to reset the peak resident size. Success
    // needs the one-byte write and the flush to succeed.
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1 && clearRefs.flush();
}

bool removeWindowClass(qulonglong window)
{
    // Opens its own connection from DISPLAY; a zero window id returns false without connecting.
    Display *dpy = window ? XOpenDisplay(nullptr) : nullptr;
    if (!dpy)
        return false;
    XDeleteProperty(dpy, Window(window), XA_WM_CLASS);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    // A zero-length read only to learn the property's type; it is a round trip, so the delete has
    // reached the server first. A type of None means the class is gone.
    XGetWindowProperty(dpy, Window(window), XA_WM_CLASS, 0, 0, False, AnyPropertyType, &type, &format, &count,
                       &after, &data);
    if (data)
        XFree(data);
    XCloseDisplay(dpy);
    return type == None;
}

}  // namespace testutil
