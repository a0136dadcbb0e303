#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace parlivo {

// Whether process `pid` holds a pseudo-terminal master open, as a terminal emulator does for its shell.
// Nothing when its open files can't be read (another user's process, a setgid one, one that has gone).
// `procRoot` stands in for /proc in tests.
std::optional<bool> holdsPseudoTerminalMaster(qint64 pid, const QString &procRoot = QStringLiteral("/proc"));

// The fields of a /proc/<pid>/stat line that tell a process's place among sessions and terminals.
struct ProcessStat
{
    qint64 pid = 0;
    qint64 parentPid = 0;
    qint64 sessionId = 0;
    quint32 terminal = 0;  // the controlling terminal's device number, 0 for none
};
// Nothing when the line is not one of /proc/<pid>/stat (the command name may hold spaces and parentheses).
std::optional<ProcessStat> parseProcessStat(const QByteArray &line);
// Whether a device number names a pseudo-terminal slave (/dev/pts/N).
bool isPseudoTerminalSlave(quint32 device);

// Whether a child of `pid` leads a session of its own on a pseudo-terminal slave, as the shell a terminal
// emulator starts does. Reads only /proc/<n>/stat, which every user may read, also for processes whose open
// files are hidden.
bool startedSessionOnPseudoTerminal(qint64 pid, const QString &procRoot = QStringLiteral("/proc"));

// Whether process `pid` runs a terminal: it holds a pseudo-terminal master, or, where its open files can't be
// read, a child of it leads a session on a pseudo-terminal. Nothing when its open files can't be read and no
// such child shows.
std::optional<bool> runsPseudoTerminal(qint64 pid, const QString &procRoot = QStringLiteral("/proc"));

}  // namespace parlivo
