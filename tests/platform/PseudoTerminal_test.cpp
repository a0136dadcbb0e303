// Whether a process holds a pseudo-terminal master, told from a stand-in for /proc with symlinks as open files.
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

}  // namespace
