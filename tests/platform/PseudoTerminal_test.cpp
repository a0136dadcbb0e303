// Whether a process runs a terminal, told from a stand-in for /proc: symlinks as open files, stat lines as the
// kernel writes them.
#include "platform/PseudoTerminal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

constexpr qint64 kPid = 4321;

// <root>/<pid>/fd with one symlink per open file, pointing where /proc's would.
void makeFds(const QString &root, qint64 pid, const QMap<QString, QString> &fds)
{
    const QString folder = root + "/" + QString::number(pid) + "/fd";
    ASSERT_TRUE(QDir().mkpath(folder));
    for (auto it = fds.begin(); it != fds.end(); ++it)
        ASSERT_EQ(::symlink(it.value().toLocal8Bit().constData(), (folder + "/" + it.key()).toLocal8Bit().constData()), 0);
}

TEST(PseudoTerminal, FindsTheMasterAmongTheOpenFiles)
{
    struct Case
    {
        const char *name;
        QMap<QString, QString> fds;
        bool holds;
    };
    const QList<Case> cases = {
        {"ptmx among others", {{"0", "/dev/null"}, {"1", "pipe:[4242]"}, {"2", "socket:[77]"}, {"7", "/dev/ptmx"}}, true},
        {"a private devpts instance", {{"0", "/dev/null"}, {"4", "/dev/pts/ptmx"}}, true},
        {"devpts mounted elsewhere", {{"3", "/run/container/pts/ptmx"}}, true},
        // A shell in a terminal holds the other end only.
        {"only a terminal's slave", {{"0", "/dev/pts/3"}, {"1", "/dev/pts/3"}, {"2", "/dev/pts/3"}}, false},
        {"names that merely look alike", {{"0", "/dev/ptmx.bak"}, {"1", "/home/me/ptmx"}, {"2", "/tmp/xpts/ptmx"},
                                          {"3", "ptmx"}}, false},
        {"no open files", {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        makeFds(root.path(), kPid, c.fds);
        EXPECT_EQ(parlivo::holdsPseudoTerminalMaster(kPid, root.path()), std::optional<bool>(c.holds));
    }
}

TEST(PseudoTerminal, UnknownWhenTheOpenFilesCantBeListed)
{
    QTemporaryDir root;
    makeFds(root.path(), kPid, {{"5", "/dev/ptmx"}});
    // Gone, or never was.
    EXPECT_EQ(parlivo::holdsPseudoTerminalMaster(kPid + 1, root.path()), std::nullopt);
    EXPECT_EQ(parlivo::holdsPseudoTerminalMaster(0, root.path()), std::nullopt);
    EXPECT_EQ(parlivo::holdsPseudoTerminalMaster(-1, root.path()), std::nullopt);
    // An fd entry that is no folder.
    ASSERT_TRUE(QDir().mkpath(root.filePath("77")));
    QFile notAFolder(root.filePath("77/fd"));
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    EXPECT_EQ(parlivo::holdsPseudoTerminalMaster(77, root.path()), std::nullopt);
    // Another user's process: its folder refuses to be listed (root may list everything).
    if (::geteuid() != 0) {
        const QString fd = root.filePath(QString::number(kPid) + "/fd");
        ASSERT_TRUE(QFile::setPermissions(fd, QFileDevice::Permissions()));
        EXPECT_EQ(parlivo::holdsPseudoTerminalMaster(kPid, root.path()), std::nullopt);
        QFile::setPermissions(fd, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // The real thing: this test holds no terminal master (its output goes to a pipe or a terminal's slave).
    EXPECT_NE(parlivo::holdsPseudoTerminalMaster(::getpid()), std::nullopt);
}

// A /proc/<pid>/stat line: the fields up to tty_nr as the kernel writes them, and a tail of the rest.
QByteArray statLine(qint64 pid, const QByteArray &name, qint64 parent, qint64 session, quint32 terminal)
{
    return QByteArray::number(pid) + " (" + name + ") S " + QByteArray::number(parent) + " " +
           QByteArray::number(session) + " " + QByteArray::number(session) + " " + QByteArray::number(terminal) +
           " " + QByteArray::number(session) + " 4194304 106 0 0 0 2 0 0 0 20 0 1 0 102151\n";
}

constexpr quint32 kPts0 = 136 << 8;           // /dev/pts/0
constexpr quint32 kPts300 = (137 << 8) | 44;  // /dev/pts/300: the next major
constexpr quint32 kPts70000 = (143u << 8) | 0x70 | (0x11u << 20);  // a minor past 255
constexpr quint32 kTty1 = (4 << 8) | 1;       // a virtual console
constexpr quint32 kSerial = (4 << 8) | 64;    // /dev/ttyS0
constexpr quint32 kOldPty = (3 << 8) | 0;     // a BSD-style pty slave, /dev/ttyp0

TEST(PseudoTerminal, ReadsAProcessStatLine)
{
    struct Case
    {
        const char *name;
        QByteArray line;
        std::optional<parlivo::ProcessStat> stat;
    };
    const QList<Case> cases = {
        {"a shell on a terminal", statLine(18497, "sh", 18458, 18497, kPts0), parlivo::ProcessStat{18497, 18458, 18497, kPts0}},
        {"no controlling terminal", statLine(9, "pterm", 1, 3, 0), parlivo::ProcessStat{9, 1, 3, 0}},
        // The name is whatever the program set: spaces, parentheses, a fake tail.
        {"a name with spaces and parentheses", statLine(7, "a) S 1 7 7 34816 (b", 5, 6, 0),
         parlivo::ProcessStat{7, 5, 6, 0}},
        {"an empty name", statLine(7, "", 5, 6, 0), parlivo::ProcessStat{7, 5, 6, 0}},
        {"empty", "", std::nullopt},
        {"no name", "7 S 1 2 3 0", std::nullopt},
        {"no pid", "(sh) S 1 2 3 0", std::nullopt},
        {"a pid that is no number", "x7 (sh) S 1 2 3 0", std::nullopt},
        {"cut after the session", "7 (sh) S 1 2 3", std::nullopt},
        {"a terminal that is no number", "7 (sh) S 1 2 3 pts", std::nullopt},
        {"a negative terminal", "7 (sh) S 1 2 3 -1", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<parlivo::ProcessStat> stat = parlivo::parseProcessStat(c.line.trimmed());
        ASSERT_EQ(stat.has_value(), c.stat.has_value());
        if (stat) {
            EXPECT_EQ(stat->pid, c.stat->pid);
            EXPECT_EQ(stat->parentPid, c.stat->parentPid);
            EXPECT_EQ(stat->sessionId, c.stat->sessionId);
            EXPECT_EQ(stat->terminal, c.stat->terminal);
        }
    }
}

// <root>/<pid>/stat for each process.
void makeProcesses(const QString &root, const QList<QByteArray> &lines)
{
    for (const QByteArray &line : lines) {
        const QString folder = root + "/" + QString::fromLatin1(line.left(line.indexOf(' ')));
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile stat(folder + "/stat");
        ASSERT_TRUE(stat.open(QIODevice::WriteOnly));
        stat.write(line);
    }
}

// A terminal whose open files can't be read (setgid, another user's) is known by the shell it started: a child
// that leads a session of its own on a pseudo-terminal slave.
TEST(PseudoTerminal, KnowsATerminalByTheSessionItStarted)
{
    constexpr qint64 kTerminal = 500;
    struct Case
    {
        const char *name;
        QList<QByteArray> processes;
        bool started;
    };
    const QList<Case> cases = {
        {"pterm: a helper and the shell",
         {statLine(kTerminal, "pterm", 1, 40, 0), statLine(501, "pterm", kTerminal, 40, 0),
          statLine(502, "bash", kTerminal, 502, kPts0), statLine(503, "cat", 502, 502, kPts0)},
         true},
        {"a slave on the next major", {statLine(502, "sh", kTerminal, 502, kPts300)}, true},
        {"a slave on the last major", {statLine(502, "sh", kTerminal, 502, kPts70000)}, true},
        // An application started from a terminal passes that terminal on to its children, who lead nothing.
        {"a child on the terminal it was started from", {statLine(502, "helper", kTerminal, 40, kPts0)}, false},
        {"a grandchild's session", {statLine(502, "ssh", kTerminal, 40, 0), statLine(503, "sh", 502, 503, kPts0)},
         false},
        {"a daemon child with no terminal", {statLine(502, "agent", kTerminal, 502, 0)}, false},
        {"a session on a console", {statLine(502, "getty", kTerminal, 502, kTty1)}, false},
        {"a session on a serial line", {statLine(502, "sh", kTerminal, 502, kSerial)}, false},
        {"a session on an old-style pty", {statLine(502, "sh", kTerminal, 502, kOldPty)}, false},
        {"another process's shell", {statLine(502, "bash", 77, 502, kPts0)}, false},
        {"the process itself on a terminal", {statLine(kTerminal, "xterm", 1, kTerminal, kPts0)}, false},
        {"unreadable lines", {"502 (bash S 500 502 502 34816", "503 bash) S 500 503 503 34816"}, false},
        {"no processes", {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        makeProcesses(root.path(), c.processes);
        EXPECT_EQ(parlivo::startedSessionOnPseudoTerminal(kTerminal, root.path()), c.started);
    }
}

TEST(PseudoTerminal, ATerminalIsKnownByItsMasterElseByItsSession)
{
    constexpr qint64 kWindow = 600;
    const QByteArray shell = statLine(601, "bash", kWindow, 601, kPts0);
    struct Case
    {
        const char *name;
        std::optional<QMap<QString, QString>> fds;  // nothing: the folder can't be listed
        QList<QByteArray> children;
        std::optional<bool> runs;
    };
    const QList<Case> cases = {
        {"xterm: its master and its shell", QMap<QString, QString>{{"4", "/dev/ptmx"}}, {shell}, true},
        {"a terminal whose shell has left", QMap<QString, QString>{{"4", "/dev/ptmx"}}, {}, true},
        {"a text editor", QMap<QString, QString>{{"0", "/dev/null"}}, {}, false},
        // Its open files tell: the master of its child's terminal is another process's.
        {"no master, a child's session", QMap<QString, QString>{{"0", "/dev/null"}}, {shell}, false},
        {"pterm: hidden files, its shell", std::nullopt, {shell}, true},
        {"hidden files, no shell", std::nullopt, {}, std::nullopt},
        {"hidden files, a child that leads no session", std::nullopt, {statLine(601, "helper", kWindow, 40, kPts0)},
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        makeProcesses(root.path(), c.children);
        if (c.fds)
            makeFds(root.path(), kWindow, *c.fds);
        // A process whose files can't be read has a folder and a stat line as every process has.
        makeProcesses(root.path(), {statLine(kWindow, "terminal", 1, 40, 0)});
        EXPECT_EQ(parlivo::runsPseudoTerminal(kWindow, root.path()), c.runs);
    }
    QTemporaryDir root;
    makeProcesses(root.path(), {statLine(1, "init", 0, 1, 0), statLine(2, "bash", 0, 2, kPts0)});
    EXPECT_EQ(parlivo::runsPseudoTerminal(0, root.path()), std::nullopt);
}

}  // namespace
