#include "support/Terminal.h"

#include "support/TestUtil.h"

#include <QFile>
#include <QProcessEnvironment>

namespace testutil {

Terminal::Terminal(const QString &program, const QStringList &options, Running running, const QStringList &extraEnv)
    : m_title("parlivo-terminal-" + QString::number(quintptr(this), 16))
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A home of its own holds no .Xresources or .Xdefaults.
    env.insert("HOME", m_dir.path());
    for (const char *name : {"XENVIRONMENT", "XAPPLRESDIR", "XUSERFILESEARCHPATH", "XFILESEARCHPATH"})
        env.remove(name);
    env.insert("LC_ALL", "C.UTF-8");
    QStringList command;
    if (running == Running::rawCat) {
        const QString shell = QString("stty raw -echo && touch '%1' && exec cat > '%2'")
                                  .arg(m_dir.filePath("reading"), m_dir.filePath("received"));
        command = {"sh", "-c", shell};
    } else {
        // Each line run goes to the history file before the next prompt.
        env.insert("HISTFILE", m_dir.filePath("received"));
        env.insert("PROMPT_COMMAND", QString("history -a; : > '%1'").arg(m_dir.filePath("reading")));
        env.insert("INPUTRC", "/dev/null");
        command = {"bash", "--norc", "--noprofile", "-i"};
    }
    for (const QString &entry : extraEnv)
        env.insert(entry.section('=', 0, 0), entry.section('=', 1));
    m_process.setProcessEnvironment(env);
    m_process.start(program, options + QStringList{"-T", m_title, "-e"} + command);
}

Terminal::~Terminal()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(3000);
}

bool Terminal::waitReadyAndFocus()
{
    if (!m_process.waitForStarted(busyMachineMs(5000)))
        return false;
    if (!waitUntil([&] { return QFile::exists(m_dir.filePath("reading")); }, 10000))
        return false;
    // Named before it is mapped, and an unmapped window can't take the focus: wait until it is visible.
    QProcess search;
    search.start("xdotool", {"search", "--sync", "--onlyvisible", "--name", m_title});
    if (!search.waitForFinished(busyMachineMs(10000)) || search.exitCode() != 0)
        return false;
    const QString window = QString::fromUtf8(search.readAllStandardOutput()).trimmed().split('\n').first();
    m_windowId = window.toULongLong();
    return QProcess::execute("xdotool", {"windowfocus", "--sync", window}) == 0;
}

QByteArray Terminal::received() const
{
    QFile file(m_dir.filePath("received"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace testutil
