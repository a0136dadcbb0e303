#include "dictation/WhisperTranscriberProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QtEndian>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace transcription {

namespace {

// Asks the child to end, kills it when it has not within the grace period, and reaps it either way.
void stopChild(QProcess &process)
{
    process.terminate();
    if (process.waitForFinished(int(kStopGrace.count())))
        return;
    process.kill();
    process.waitForFinished(-1);
}

// The child dies with the app however the app ends (killed, crashed, its display gone): the kernel sends
// the signal when the thread that started the child ends, and that thread waits in runProcess for as long
// as the child runs. Runs in the child between fork and exec: system calls only.
void dieWithParent(pid_t parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)  // the app ended before the line above
        ::_exit(127);
}

}  // namespace

QProcessEnvironment whisperEnvironment(const QString &programDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DYLD_LIBRARY_PATH"), programDir);
    env.insert(QStringLiteral("GGML_METAL_PATH_RESOURCES"), programDir);
    env.insert(QStringLiteral("GGML_METAL_DISABLE"), QStringLiteral("1"));
    // Linux's loader reads this one; keep what the app was given behind the program's own libraries.
    const QString inherited = env.value(QStringLiteral("LD_LIBRARY_PATH"));
    env.insert(QStringLiteral("LD_LIBRARY_PATH"),
               inherited.isEmpty() ? programDir : programDir + QLatin1Char(':') + inherited);
    return env;
}

ProcessOutcome runProcess(const QString &program, const QStringList &arguments, const QProcessEnvironment &env,
                          std::chrono::milliseconds limit, const std::function<bool()> &keepGoing)
{
    ProcessOutcome outcome;
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setChildProcessModifier([parent = ::getpid()] { dieWithParent(parent); });
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) {
        outcome.status = ProcessOutcome::Status::failedToStart;
        outcome.errorString = process.errorString();
        return outcome;
    }

    // waitForFinished reads both pipes into the process's buffers while it waits, so a child that writes
    // more than a pipe holds never blocks.
    const QDeadlineTimer deadline(limit);
    while (!process.waitForFinished(50) && process.state() != QProcess::NotRunning) {
        const bool expired = deadline.hasExpired();
        if (expired || (keepGoing && !keepGoing())) {
            stopChild(process);
            outcome.status = expired ? ProcessOutcome::Status::timedOut : ProcessOutcome::Status::abandoned;
            return outcome;
        }
    }
    outcome.standardOutput = process.readAllStandardOutput();
    outcome.standardError = process.readAllStandardError();
    outcome.exitCode = process.exitCode();
    if (process.exitStatus() == QProcess::CrashExit) {
        // On Unix a crashed child's "exit code" is the number of the signal that ended it.
        outcome.signal = outcome.exitCode;
        if (outcome.exitCode == 0)
            outcome.exitCode = -1;
    }
    return outcome;
}

double wavDurationSeconds(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray head = file.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return 0;
    quint32 byteRate = 0;
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(8);
        if (chunk.size() < 8)
            break;
        const quint32 size = qFromLittleEndian<quint32>(chunk.constData() + 4);
        const qint64 body = file.pos();
        if (chunk.startsWith("fmt ")) {
            const QByteArray fmt = file.read(qMin<quint32>(size, 16));
            if (fmt.size() >= 12)
                byteRate = qFromLittleEndian<quint32>(fmt.constData() + 8);
        } else if (chunk.startsWith("data")) {
            const qint64 available = qMin<qint64>(size, file.size() - body);
            return byteRate > 0 ? double(available) / byteRate : 0;
        }
        if (!file.seek(body + size + (size & 1)))
            break;
    }
    return 0;
}

std::chrono::milliseconds runTimeLimit(std::chrono::milliseconds base, double audioSeconds)
{
    return base + std::chrono::milliseconds(qint64(audioSeconds * 2000.0));
}

}  // namespace transcription
