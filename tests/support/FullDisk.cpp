#include "support/FullDisk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace testutil {

namespace {
constexpr char kFiller[] = ".filler";
}

FullDisk::FullDisk(qint64 capacityBytes)
{
    if (m_dir.isValid()) {
        m_path = m_dir.path();
        mount(capacityBytes);
    }
}

FullDisk::FullDisk(const QString &folder, qint64 capacityBytes) : m_path(folder)
{
    mount(capacityBytes);
}

void FullDisk::mount(qint64 capacityBytes)
{
    const QByteArray options = "size=" + QByteArray::number(capacityBytes) + ",mode=0700";
    m_mounted = ::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                        options.constData()) == 0;
}

FullDisk::~FullDisk()
{
    release();
    if (m_mounted)
        ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
}

void FullDisk::fill(qint64 capBytes)
{
    if (m_mounted) {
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
        return;
    }
    // Writes past the limit fail with EFBIG instead of killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(capBytes);
    m_limited = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

void FullDisk::release()
{
    if (m_mounted)
        QFile::remove(QDir(m_path).filePath(kFiller));
    if (m_limited) {
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        m_limited = false;
    }
}

QString FullDisk::reason() const
{
    return QString::fromLocal8Bit(std::strerror(m_mounted ? ENOSPC : EFBIG));
}

}  // namespace testutil
