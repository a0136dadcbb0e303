#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testutil {

// A terminal emulator window (xterm, urxvt) as a user has it, with no resources from a home folder, the
// environment or the display's resource database beyond `options`. Its shell puts the terminal in raw mode
// and copies every byte it receives to a file, so a stray control character shows as well as the text.
class Terminal
{
public:
    Terminal(const QString &program, const QStringList &options = {});
    ~Terminal();
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;

    // Waits until the window is shown with its shell reading, and gives it the input focus.
    bool waitReadyAndFocus();
    qint64 pid() const { return m_process.processId(); }
    // The bytes the terminal passed on to its program so far.
    QByteArray received() const;

private:
    QTemporaryDir m_dir;
    QString m_title;
    QProcess m_process;
};

}  // namespace testutil
