#pragma once

#include <QString>

#include <optional>

namespace parlivo {

// Whether process `pid` holds a pseudo-terminal master open, as a terminal emulator does for its shell.
// Nothing when its open files can't be read (another user's process, one that has gone). `procRoot` stands
// in for /proc in tests.
std::optional<bool> holdsPseudoTerminalMaster(qint64 pid, const QString &procRoot = QStringLiteral("/proc"));

}  // namespace parlivo
