#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace testutil {

// A text editor window as Debian ships it, with an empty home so that no user configuration applies: Emacs
// (`emacs -Q`) or gvim (the system vimrc and defaults.vim). It edits a file of its own holding one ASCII line,
// with the caret after `caret` characters, ready to take typed text there (gvim in insert mode). Its buffer is
// read back from a file Emacs writes after each change, or through gvim's server.
class Editor
{
public:
    enum class Kind { emacs, gvim };

    Editor(Kind kind, const QString &line, int caret);
    ~Editor();
    Editor(const Editor &) = delete;
    Editor &operator=(const Editor &) = delete;

    // Waits until the editor answers with its window shown, and gives the window the input focus.
    bool waitReadyAndFocus();
    qint64 pid() const { return m_process.processId(); }
    // The text of the buffer being edited; null when the editor did not answer.
    std::optional<QString> buffer() const;

private:
    // What gvim's server answers to `expression`, without the line end; null without an answer.
    std::optional<QByteArray> evaluate(const QString &expression) const;

    Kind m_kind;
    QTemporaryDir m_dir;
    QString m_serverName;  // gvim's
    QProcess m_process;
};

}  // namespace testutil
