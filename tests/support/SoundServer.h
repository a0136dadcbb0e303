#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace testutil {

// The sound server of the desktop harness (scripts/desktop): killed as a crash or an update would, and
// started again with its own command line and configuration. A server started here is listed in
// "<its folder>/restarted.pids", which the harness ends with itself.
class SoundServer
{
public:
    SoundServer();

    // False outside the harness (no $PULSE_SERVER of its own, or no server on it).
    bool isValid() const { return !m_folder.isEmpty() && !m_commandLine.isEmpty(); }
    // Kills the running server with SIGKILL and waits until it is gone.
    bool kill();
    // Starts the server again and waits until it answers.
    bool restart();
    // Whether a server answers on the harness's socket.
    static bool answers();

private:
    pid_t runningPid() const;

    QString m_folder;          // the harness's PulseAudio folder
    QStringList m_commandLine;  // the server's program and arguments
};

// The streams recording from the sound server, by their index.
QStringList recordingStreams();
// Has the server end a recording stream, as it does when the stream's device goes away.
bool killRecordingStream(const QString &index);

}  // namespace testutil
