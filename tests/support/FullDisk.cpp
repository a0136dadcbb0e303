#include "support/FullDisk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testutil {

namespace {

constexpr char kFiller[] = ".filler";

// What the child that mounts reports: the step that failed (none when the tmpfs is mounted) and its errno.
enum Step : int { mounted, userNamespace, idMapping, mountPropagation, tmpfsMount };

struct Report
{
    Step step = mounted;
    int error = 0;
};

QString describe(Step step)
{
    switch (step) {
    case mounted:
        break;
    case userNamespace:
        return "the system refuses a user namespace to mount a tmpfs in";
    case idMapping:
        return "the user cannot be mapped to itself in a user namespace";
    case mountPropagation:
        return "the mounts of a new mount namespace cannot be kept from the system's";
    case tmpfsMount:
        return "a tmpfs cannot be mounted in a namespace of its own";
    }
    return {};
}

// Async-signal-safe: runs in the child of a process that may have threads.
bool writeAll(const char *path, const char *text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t length = ssize_t(std::strlen(text));
    const bool ok = ::write(fd, text, size_t(length)) == length;
    const int error = errno;
    ::close(fd);
    errno = error;
    return ok;
}

// The child: mounts the tmpfs on `mountPoint` in namespaces of its own, reports on `control` and stays until
// the other end closes (or the test process dies). Only system calls from here on: the test process's other
// threads do not exist here, and the locks they held may be held forever.
[[noreturn]] void serve(int control, pid_t parent, const char *mountPoint, const char *options, const char *uidMap,
                        const char *gidMap)
{
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    // Holds no copy of the test process's pipes and sockets, whose readers wait for them to close.
    if (control != 3) {
        ::dup2(control, 3);
        control = 3;
    }
    ::close_range(4, ~0U, 0);

    Report report;
    auto fail = [&](Step step, int error) {
        report = {step, error};
        ::write(control, &report, sizeof report);
        ::_exit(1);
    };
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
        if (!writeAll("/proc/self/uid_map", uidMap) || !writeAll("/proc/self/setgroups", "deny")
            || !writeAll("/proc/self/gid_map", gidMap))
            fail(idMapping, errno);
    } else {
        // Root where user namespaces are refused.
        const int error = errno;
        if (::unshare(CLONE_NEWNS) != 0)
            fail(userNamespace, error);
    }
    // Ends with the test process (set here: new credentials, as in a user namespace, clear it).
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(1);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) != 0)
        fail(mountPropagation, errno);
    if (::mount("tmpfs", mountPoint, "tmpfs", MS_NOSUID | MS_NODEV, options) != 0)
        fail(tmpfsMount, errno);
    ::write(control, &report, sizeof report);
    char byte;
    while (::read(control, &byte, 1) < 0 && errno == EINTR)
        ;
    ::_exit(0);
}

}  // namespace

FullDisk::FullDisk(qint64 capacityBytes)
{
    mount(capacityBytes);
    if (!isValid())
        return;
    m_path = m_dir.filePath("disk");
    linkTheDisk(m_path);
}

FullDisk::FullDisk(const QString &folder, qint64 capacityBytes)
{
    mount(capacityBytes);
    if (!isValid())
        return;
    struct stat status{};
    if (::stat(QFile::encodeName(folder).constData(), &status) != 0 || !S_ISDIR(status.st_mode)
        || ::rmdir(QFile::encodeName(folder).constData()) != 0) {
        m_error = "no full disk can be made in place of " + folder + ": "
                  + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    m_folder = folder;
    m_path = folder;
    linkTheDisk(m_path);
}

void FullDisk::mount(qint64 capacityBytes)
{
    if (!m_dir.isValid() || !QDir(m_dir.path()).mkdir("mnt")) {
        m_error = "no full disk can be made: no temporary folder";
        return;
    }
    // Everything the child needs is made before it exists.
    const QByteArray mountPoint = QFile::encodeName(m_dir.filePath("mnt"));
    const QByteArray options = "size=" + QByteArray::number(capacityBytes) + ",mode=0700";
    const QByteArray uidMap = QByteArray::number(::geteuid()) + ' ' + QByteArray::number(::geteuid()) + " 1";
    const QByteArray gidMap = QByteArray::number(::getegid()) + ' ' + QByteArray::number(::getegid()) + " 1";
    const pid_t parent = ::getpid();
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        m_error = "no full disk can be made: " + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    const pid_t child = ::fork();
    if (child == 0)
        serve(ends[1], parent, mountPoint.constData(), options.constData(), uidMap.constData(), gidMap.constData());
    const int forkError = errno;
    ::close(ends[1]);
    if (child < 0) {
        ::close(ends[0]);
        m_error = "no full disk can be made: " + QString::fromLocal8Bit(std::strerror(forkError));
        return;
    }
    m_child = child;
    m_control = ends[0];

    Report report;
    ssize_t n;
    do
        n = ::read(m_control, &report, sizeof report);
    while (n < 0 && errno == EINTR);
    if (n != ssize_t(sizeof report))
        m_error = "no full disk can be made: the process that mounts it ended";
    else if (report.step != mounted)
        m_error = "no full disk can be made here: " + describe(report.step) + " ("
                  + QString::fromLocal8Bit(std::strerror(report.error)) + ")";
}

// A symbolic link at `at` to the tmpfs as the child sees it.
void FullDisk::linkTheDisk(const QString &at)
{
    const QString target = "/proc/" + QString::number(m_child) + "/root" + m_dir.filePath("mnt");
    if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()) != 0
        || ::access(QFile::encodeName(at + "/.").constData(), W_OK) != 0)
        m_error = "no full disk can be made: " + target + " cannot be reached ("
                  + QString::fromLocal8Bit(std::strerror(errno)) + ")";
}

FullDisk::~FullDisk()
{
    if (isValid())
        release();
    if (!m_path.isEmpty()) {
        QFile::remove(m_path);
        if (!m_folder.isEmpty())
            QDir().mkdir(m_folder);
    }
    if (m_control >= 0)
        ::close(m_control);
    if (m_child > 0) {
        while (::waitpid(m_child, nullptr, 0) < 0 && errno == EINTR)
            ;
    }
}

void FullDisk::fill()
{
    const int fd = ::open(QFile::encodeName(QDir(m_path).filePath(kFiller)).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    static const char block[4096] = {};
    while (::write(fd, block, sizeof block) > 0)
        ;
    // The last page may have taken a part of a block.
    while (::write(fd, block, 1) > 0)
        ;
    ::close(fd);
}

void FullDisk::release()
{
    QFile::remove(QDir(m_path).filePath(kFiller));
}

QString FullDisk::reason()
{
    return QString::fromLocal8Bit(std::strerror(ENOSPC));
}

}  // namespace testutil
