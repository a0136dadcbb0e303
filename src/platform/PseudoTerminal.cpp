#include "platform/PseudoTerminal.h"

#include <QByteArray>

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

}  // namespace parlivo
