#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>

#include <memory>

// A request body made of some bytes, a file's contents and some more bytes, read from the file as it is sent
// so the file is never held in memory. Random access with a known size: an HTTP client can send it with a
// Content-Length and start it again from the beginning when it resends the request. Read-only.
class FileBodyDevice : public QIODevice
{
    Q_OBJECT
public:
    // Opened for reading; null (and `error` says why) when the file can't be opened. The file's size is
    // fixed now: a file that changes length meanwhile makes the read fail rather than the body lie.
    static std::unique_ptr<FileBodyDevice> open(const QString &filePath, const QByteArray &head,
                                                const QByteArray &tail, QString *error = nullptr);

    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 pos) override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    FileBodyDevice(const QString &filePath, const QByteArray &head, const QByteArray &tail);

    QByteArray m_head;
    QByteArray m_tail;
    QFile m_file;
    qint64 m_fileSize = 0;
};
