#include "platform/PseudoTerminal.h"

#include <QByteArray>
#include <QFile>

#include <dirent.h>
#include <unistd.h>

#include <cstring>

namespace parlivo {

std::optional<bool> holdsPseudoTerminalMaster(qint64 pid, const QString &procRoot)
{
    if (pid <= 0)
        return std::nullopt;
    const QByteArray folder = (procRoot + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/fd")).toLocal8Bit();
    // Another user's process shows its folder but refuses to list it.
    DIR *dir = opendir(folder.constData());
    if (!dir)
        return std::nullopt;
    bool holds = false;
    while (const dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const QByteArray link = folder + '/' + entry->d_name;
        char target[256];
        const ssize_t n = readlink(link.constData(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        target[n] = '\0';
        // The multiplexer is /dev/ptmx, or the ptmx node of a private devpts instance.
        const size_t length = size_t(n);
        if (std::strcmp(target, "/dev/ptmx") == 0 || (length >= 9 && std::strcmp(target + length - 9, "/pts/ptmx") == 0)) {
            holds = true;
            break;
        }
    }
    closedir(dir);
    return holds;
}

std::optional<ProcessStat> parseProcessStat(const QByteArray &line)
{
    // "pid (comm) state ppid pgrp session tty_nr ...": the name ends at the last parenthesis.
    const qsizetype open = line.indexOf(" (");
    const qsizetype close = line.lastIndexOf(") ");
    if (open <= 0 || close < open)
        return std::nullopt;
    bool ok = false;
    ProcessStat stat;
    stat.pid = line.left(open).toLongLong(&ok);
    if (!ok || stat.pid <= 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // state, ppid, pgrp, session, tty_nr
    if (fields.size() < 5 || fields[0].size() != 1)
        return std::nullopt;
    bool parentOk = false, sessionOk = false, terminalOk = false;
    stat.parentPid = fields[1].toLongLong(&parentOk);
    stat.sessionId = fields[3].toLongLong(&sessionOk);
    const qint64 terminal = fields[4].toLongLong(&terminalOk);
    if (!parentOk || !sessionOk || !terminalOk || terminal < 0 || terminal > 0xffffffffLL)
        return std::nullopt;
    stat.terminal = quint32(terminal);
    return stat;
}

bool isPseudoTerminalSlave(quint32 device)
{
    // The kernel's encoding of a device number: major in bits 8-19; pty slaves have majors 136 to 143.
    const quint32 major = (device >> 8) & 0xfff;
    return major >= 136 && major <= 143;
}

bool startedSessionOnPseudoTerminal(qint64 pid, const QString &procRoot)
{
    if (pid <= 0)
        return false;
    const QByteArray root = procRoot.toLocal8Bit();
    DIR *dir = opendir(root.constData());
    if (!dir)
        return false;
    bool found = false;
    while (const dirent *entry = readdir(dir)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        QFile file(QString::fromLocal8Bit(root + '/' + entry->d_name + "/stat"));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const std::optional<ProcessStat> stat = parseProcessStat(file.readLine(4096).trimmed());
        // A session leader: it called setsid() and then opened the slave, which made it its terminal.
        if (stat && stat->parentPid == pid && stat->sessionId == stat->pid && isPseudoTerminalSlave(stat->terminal)) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

std::optional<bool> runsPseudoTerminal(qint64 pid, const QString &procRoot)
{
    if (pid <= 0)
        return std::nullopt;
    // Open files that can be read tell; the children are looked at only when they can't.
    if (const std::optional<bool> master = holdsPseudoTerminalMaster(pid, procRoot))
        return master;
    return startedSessionOnPseudoTerminal(pid, procRoot) ? std::optional<bool>(true) : std::nullopt;
}

}  // namespace parlivo
