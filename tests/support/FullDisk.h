#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testutil {

// A folder whose file system runs full when the test says so. Where the process may mount (root), the
// folder is a small tmpfs of its own and fill() takes all its free space, so writes fail with "No space
// left on device" as on a full disk. Elsewhere the process's file-size limit stands in: fill(cap) makes
// every write past `cap` bytes of a file fail ("File too large"). Either way files keep what was written
// and can be rewritten in place within their size. Released (unmounted, limit lifted) when destroyed.
class FullDisk
{
public:
    explicit FullDisk(qint64 capacityBytes = 512 * 1024);
    // The same over an existing (empty) folder.
    explicit FullDisk(const QString &folder, qint64 capacityBytes = 512 * 1024);
    ~FullDisk();
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }
    bool isTmpfs() const { return m_mounted; }

    // From now on no file grows: the tmpfs is filled, or else no file may grow past `capBytes`.
    void fill(qint64 capBytes = 0);
    // Space again.
    void release();
    // The system's reason a refused write reports.
    QString reason() const;

private:
    void mount(qint64 capacityBytes);

    QTemporaryDir m_dir;
    QString m_path;
    bool m_mounted = false;
    bool m_limited = false;
};

}  // namespace testutil
