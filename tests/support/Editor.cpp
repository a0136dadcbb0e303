#include "support/Editor.h"

#include "support/TestUtil.h"

#include <QFile>
#include <QProcessEnvironment>

namespace testutil {

namespace {

QProcessEnvironment editorEnvironment(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    for (const char *name : {"XDG_CONFIG_HOME", "VIMINIT", "GVIMINIT", "EXINIT", "MYVIMRC", "MYGVIMRC", "VIM",
                             "VIMRUNTIME", "EMACSLOADPATH"})
        env.remove(name);
    env.insert("LC_ALL", "C.UTF-8");
    return env;
}

}  // namespace

Editor::Editor(Kind kind, const QString &line, int caret)
    : m_kind(kind), m_serverName("PARLIVO" + QString::number(quintptr(this), 16).toUpper())
{
    const QString file = m_dir.filePath("dictation.txt");
    QFile out(file);
    if (out.open(QIODevice::WriteOnly))
        out.write(line.toUtf8());
    out.close();
    m_process.setProcessEnvironment(editorEnvironment(m_dir.path()));
    const QString column = QString::number(caret + 1);
    if (kind == Kind::emacs) {
        // Emacs's server would leave a pseudo-terminal open in it (loading server.el does), which is not how it
        // comes: the buffer is written to a file of its own instead, once it is open and after each change.
        const QString write = QString("(let ((coding-system-for-write 'utf-8-unix))"
                                      " (write-region nil nil \"%1\" nil 'silent))")
                                  .arg(m_dir.filePath("buffer"));
        m_process.start("emacs", {"-Q", "+1:" + column, file, "--eval",
                                  QString("(progn (add-hook 'after-change-functions (lambda (&rest _) %1) nil t) %1)")
                                      .arg(write)});
    } else {
        m_process.start("gvim", {"-f", "--servername", m_serverName, "+call cursor(1, " + column + ")",
                                 "+startinsert", file});
    }
}

Editor::~Editor()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(3000);
}

bool Editor::waitReadyAndFocus()
{
    if (!m_process.waitForStarted(busyMachineMs(5000)))
        return false;
    // gvim's server answers before its startup commands ran.
    const bool ready = waitUntil(
        [&] { return m_kind == Kind::emacs ? buffer().has_value() : evaluate("mode()") == "i"; }, 10000);
    if (!ready)
        return false;
    // An unmapped window can't take the focus: wait until it is visible.
    QProcess search;
    search.start("xdotool", {"search", "--sync", "--onlyvisible", "--pid", QString::number(pid())});
    if (!search.waitForFinished(busyMachineMs(10000)) || search.exitCode() != 0)
        return false;
    const QString window = QString::fromUtf8(search.readAllStandardOutput()).trimmed().split('\n').first();
    return QProcess::execute("xdotool", {"windowfocus", "--sync", window}) == 0;
}

std::optional<QString> Editor::buffer() const
{
    if (m_kind == Kind::emacs) {
        QFile file(m_dir.filePath("buffer"));
        return file.open(QIODevice::ReadOnly) ? std::optional(QString::fromUtf8(file.readAll())) : std::nullopt;
    }
    const std::optional<QByteArray> text = evaluate(R"(join(getline(1, '$'), "\n"))");
    return text ? std::optional(QString::fromUtf8(*text)) : std::nullopt;
}

std::optional<QByteArray> Editor::evaluate(const QString &expression) const
{
    QProcess client;
    client.setProcessEnvironment(m_process.processEnvironment());
    client.start("gvim", {"--servername", m_serverName, "--remote-expr", expression});
    if (!client.waitForFinished(busyMachineMs(2000)) || client.exitStatus() != QProcess::NormalExit ||
        client.exitCode() != 0)
        return std::nullopt;
    QByteArray out = client.readAllStandardOutput();
    if (out.endsWith('\n'))
        out.chop(1);
    return out;
}

}  // namespace testutil
