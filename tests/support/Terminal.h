#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testutil {

// A terminal emulator window (xterm, urxvt, pterm) as a user has it, with no resources from a home folder, the
// environment or the display's resource database beyond `options`.
class Terminal
{
public:
    enum class Running {
        // A shell puts the terminal in raw mode and copies every byte it receives to a file, so a stray control
        // character shows as well as the text.
        rawCat,
        // An interactive bash at its prompt, which records each command line it runs.
        bashPrompt,
    };
    // extraEnv entries are "NAME=value".
    Terminal(const QString &program, const QStringList &options = {}, Running running = Running::rawCat,
             const QStringList &extraEnv = {});
    ~Terminal();
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;

    // Waits until the window is shown with its shell reading, and gives it the input focus.
    bool waitReadyAndFocus();
    qint64 pid() const { return m_process.processId(); }
    // Its window, once waitReadyAndFocus() found it.
    qulonglong windowId() const { return m_windowId; }
    // The bytes the terminal passed on to `cat` so far; for bash, the command lines it ran, each ending in a
    // newline.
    QByteArray received() const;

private:
    QTemporaryDir m_dir;
    QString m_title;
    qulonglong m_windowId = 0;
    QProcess m_process;
};

}  // namespace testutil
