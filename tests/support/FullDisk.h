#pragma once

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/types.h>

namespace testutil {

// A folder on a small file system of its own (a tmpfs) that runs full when the test says so: fill() takes all
// its free space, so writes fail with "No space left on device" as on a full disk, files keep what was written
// and can be rewritten in place within their size.
//
// A normal user may not mount, so the tmpfs is mounted by a child process in a user and mount namespace of its
// own (the user mapped to itself; as root, where user namespaces are refused, a mount namespace alone). The test
// process stays as it is and reaches the tmpfs through that child's root, /proc/<child>/root: the folder is a
// symbolic link there. Where no namespace can be made, isValid() is false and error() says why. Released
// (the child ends, the tmpfs and what it held go) when destroyed.
class FullDisk
{
public:
    explicit FullDisk(qint64 capacityBytes = 512 * 1024);
    // The same in place of an existing empty folder, which is back (empty) when this is destroyed.
    explicit FullDisk(const QString &folder, qint64 capacityBytes = 512 * 1024);
    ~FullDisk();
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool isValid() const { return m_error.isEmpty(); }
    // Why there is no full disk here.
    QString error() const { return m_error; }
    QString path() const { return m_path; }

    // From now on no file grows.
    void fill();
    // Space again.
    void release();
    // The system's reason a refused write reports.
    static QString reason();

private:
    void mount(qint64 capacityBytes);
    void linkTheDisk(const QString &at);

    QTemporaryDir m_dir;
    QString m_path;
    QString m_folder;
    QString m_error;
    pid_t m_child = -1;
    int m_control = -1;
};

}  // namespace testutil

// Skips the running test, saying why, where no full disk can be made.
#define SKIP_WITHOUT_FULL_DISK(disk) \
    if (!(disk).isValid())           \
    GTEST_SKIP() << (disk).error().toStdString()
