#pragma once

// Running whisper-cli once as a child process: its environment, draining both pipes while it runs, and a
// time limit after which it is stopped. The child never outlives the app.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace transcription {

struct ProcessOutcome
{
    enum class Status { finished, failedToStart, timedOut, abandoned };
    Status status = Status::finished;
    int exitCode = 0;  // when finished; non-zero after a crash
    int signal = 0;    // when finished: the signal that ended it, 0 when it exited
    QByteArray standardOutput;
    QByteArray standardError;
    QString errorString;  // when it failed to start: the system's description
};

// The app's environment with the program's folder as DYLD_LIBRARY_PATH, GGML_METAL_PATH_RESOURCES and in
// front of LD_LIBRARY_PATH, and GGML_METAL_DISABLE=1.
QProcessEnvironment whisperEnvironment(const QString &programDir);

// How long a child asked to end (SIGTERM) has before it is killed.
inline constexpr std::chrono::milliseconds kStopGrace{1000};

// Runs program to its end, reading standard output and standard error as they come. Past limit, or as soon
// as keepGoing() turns false, the child is stopped (see kStopGrace) and reaped before this returns.
ProcessOutcome runProcess(const QString &program, const QStringList &arguments, const QProcessEnvironment &env,
                          std::chrono::milliseconds limit, const std::function<bool()> &keepGoing);

// Length of a WAV file's audio from its header (fmt byte rate, data size); 0 when it can't be read.
double wavDurationSeconds(const QString &path);

// base plus twice the audio's length.
std::chrono::milliseconds runTimeLimit(std::chrono::milliseconds base, double audioSeconds);

}  // namespace transcription
