#include "service/FileBodyDevice.h"

#include <cstring>

FileBodyDevice::FileBodyDevice(const QString &filePath, const QByteArray &head, const QByteArray &tail)
    : m_head(head), m_tail(tail), m_file(filePath)
{
}

std::unique_ptr<FileBodyDevice> FileBodyDevice::open(const QString &filePath, const QByteArray &head,
                                                     const QByteArray &tail, QString *error)
{
    std::unique_ptr<FileBodyDevice> device(new FileBodyDevice(filePath, head, tail));
    if (!device->m_file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = device->m_file.errorString();
        return nullptr;
    }
    device->m_fileSize = device->m_file.size();
    // Unbuffered: pos() is where readData() reads from.
    device->QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    return device;
}

qint64 FileBodyDevice::size() const
{
    return m_head.size() + m_fileSize + m_tail.size();
}

bool FileBodyDevice::seek(qint64 pos)
{
    if (pos < 0 || pos > size())
        return false;
    return QIODevice::seek(pos);
}

qint64 FileBodyDevice::readData(char *data, qint64 maxSize)
{
    qint64 pos = this->pos();
    qint64 done = 0;
    auto copy = [&](const QByteArray &bytes, qint64 start) {
        const qint64 n = qMin<qint64>(maxSize - done, bytes.size() - (pos - start));
        std::memcpy(data + done, bytes.constData() + (pos - start), size_t(n));
        done += n;
        pos += n;
    };
    const qint64 fileStart = m_head.size();
    const qint64 tailStart = fileStart + m_fileSize;
    if (done < maxSize && pos < fileStart)
        copy(m_head, 0);
    if (done < maxSize && pos >= fileStart && pos < tailStart) {
        const qint64 want = qMin(maxSize - done, tailStart - pos);
        if (m_file.pos() != pos - fileStart && !m_file.seek(pos - fileStart))
            return -1;
        const qint64 n = m_file.read(data + done, want);
        if (n != want) {
            setErrorString(n < 0 ? m_file.errorString() : QStringLiteral("The file became shorter while it was read"));
            return -1;
        }
        done += n;
        pos += n;
    }
    if (done < maxSize && pos >= tailStart && pos < size())
        copy(m_tail, tailStart);
    return done;
}
