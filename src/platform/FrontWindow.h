#pragma once

#include <QString>

#include <optional>

// The top-level window that has the keyboard focus.
struct FrontWindowInfo
{
    qint64 processId = 0;   // 0 when neither the window nor the display server says
    QString windowClass;    // both parts of its window class ("instance class"), empty when unknown
    quint64 client = 0;     // the display connection the window was made on, 0 when unknown
    // Whether its process runs a pseudo-terminal, as a terminal emulator does: it holds the master, or, where its
    // open files can't be read (a setgid program, another user's), its child leads a session on the slave.
    // Unknown when neither shows, or the process is not known (another machine's).
    std::optional<bool> holdsPseudoTerminal = std::nullopt;
};

class FrontWindow
{
public:
    virtual ~FrontWindow() = default;
    virtual FrontWindowInfo current() = 0;
};
