#include "support/SoundServer.h"

#include "support/TestUtil.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <pulse/pulseaudio.h>

#include <signal.h>
#include <unistd.h>

namespace testutil {

namespace {

QStringList commandLineOf(const QString &pid)
{
    QFile file("/proc/" + pid + "/cmdline");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList arguments = QString::fromLocal8Bit(file.readAll()).split(QChar(0));
    if (!arguments.isEmpty() && arguments.last().isEmpty())
        arguments.removeLast();
    return arguments;
}

// A process that has ended but not been reaped yet is gone for us.
bool isAlive(pid_t pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 2, 1) != "Z";
}

}  // namespace

SoundServer::SoundServer()
{
    const QString server = qEnvironmentVariable("PULSE_SERVER");
    if (!server.startsWith("unix:") || !server.endsWith("/native"))
        return;
    m_folder = server.mid(5, server.size() - 5 - 7);
    const pid_t pid = runningPid();
    if (pid > 0)
        m_commandLine = commandLineOf(QString::number(pid));
}

pid_t SoundServer::runningPid() const
{
    // The harness's server is the one started with the configuration in its folder.
    const QString config = m_folder + "/default.pa";
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (number && commandLineOf(entry).contains(config) && isAlive(pid))
            return pid;
    }
    return 0;
}

bool SoundServer::kill()
{
    const pid_t pid = runningPid();
    if (pid <= 0 || ::kill(pid, SIGKILL) != 0)
        return false;
    return waitUntil([pid] { return !isAlive(pid); }, 5000);
}

namespace {

// The harness runs its server as its normal user (the owner of its folder): one started again by root runs as
// that user too, so that a test running as the user can still kill it, with its configuration (the cookie the
// server makes) in the folder rather than in root's home.
QStringList asFolderOwner(const QString &folder, const QStringList &commandLine)
{
    const QFileInfo info(folder);
    if (::geteuid() != 0 || info.ownerId() == 0)
        return commandLine;
    return QStringList{"setpriv", QString("--reuid=%1").arg(info.ownerId()), QString("--regid=%1").arg(info.groupId()),
                       "--clear-groups", "--", "env", "-u", "XDG_CONFIG_HOME", "HOME=" + folder + "/state"} +
           commandLine;
}

}  // namespace

bool SoundServer::restart()
{
    if (!isValid() || runningPid() > 0)
        return false;
    const QStringList command = asFolderOwner(m_folder, m_commandLine);
    QProcess server;
    server.setProgram(command.first());
    server.setArguments(command.mid(1));
    server.setStandardOutputFile(m_folder + "/pulse.log", QIODevice::Append);
    server.setStandardErrorFile(m_folder + "/pulse.log", QIODevice::Append);
    qint64 pid = 0;
    if (!server.startDetached(&pid))
        return false;
    QFile pids(m_folder + "/restarted.pids");
    if (pids.open(QIODevice::WriteOnly | QIODevice::Append))
        pids.write(QByteArray::number(pid) + '\n');
    return waitUntil([] { return answers(); }, 10000);
}

bool SoundServer::answers()
{
    QProcess pactl;
    pactl.start("pactl", {"info"});
    return pactl.waitForFinished(busyMachineMs(5000)) && pactl.exitStatus() == QProcess::NormalExit &&
           pactl.exitCode() == 0;
}

QStringList recordingStreams()
{
    QProcess pactl;
    pactl.start("pactl", {"list", "short", "source-outputs"});
    pactl.waitForFinished(busyMachineMs(5000));
    QStringList indexes;
    for (const QString &line : QString::fromUtf8(pactl.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        indexes << line.section('\t', 0, 0);
    return indexes;
}

}  // namespace testutil

namespace testutil {

bool killRecordingStream(const QString &index)
{
    bool ok = false;
    const uint32_t stream = index.toUInt(&ok);
    if (!ok)
        return false;
    pa_mainloop *loop = pa_mainloop_new();
    pa_context *context = pa_context_new(pa_mainloop_get_api(loop), "Parlivo tests");
    struct Outcome
    {
        bool done = false;
        bool killed = false;
    } outcome;
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        bool asked = false;
        const QDeadlineTimer deadline(busyMachineMs(2000));
        while (!outcome.done && !deadline.hasExpired()) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (!PA_CONTEXT_IS_GOOD(state))
                break;
            if (state == PA_CONTEXT_READY && !asked) {
                asked = true;
                pa_operation *op = pa_context_kill_source_output(
                    context, stream,
                    [](pa_context *, int success, void *userdata) {
                        auto *o = static_cast<Outcome *>(userdata);
                        o->killed = success;
                        o->done = true;
                    },
                    &outcome);
                if (!op)
                    break;
                pa_operation_unref(op);
            }
            pa_mainloop_iterate(loop, 0, nullptr);
            spin(10);
        }
        pa_context_disconnect(context);
    }
    pa_context_unref(context);
    pa_mainloop_free(loop);
    return outcome.killed;
}

}  // namespace testutil
