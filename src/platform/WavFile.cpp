#include "platform/WavFile.h"

#include <QFile>

#include <sndfile.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

WavWriter::~WavWriter()
{
    close();
}

std::unique_ptr<WavWriter> WavWriter::create(const QString &path, QString *error, bool *exists)
{
    if (exists)
        *exists = false;
    // O_EXCL: a name that is already taken is never overwritten.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int err = errno;
        if (exists)
            *exists = err == EEXIST;
        if (error)
            *error = QString("Cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(err)));
        return nullptr;
    }
    SF_INFO info{};
    info.samplerate = kSampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
    errno = 0;
    SNDFILE *file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!file) {
        const int err = errno;  // a header the disk refused
        if (error)
            *error = QString("Cannot create %1: %2")
                         .arg(path, err != 0 ? QString::fromLocal8Bit(std::strerror(err))
                                             : QString::fromUtf8(sf_strerror(nullptr)));
        ::close(fd);
        QFile::remove(path);
        return nullptr;
    }
    sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    std::unique_ptr<WavWriter> writer(new WavWriter);
    writer->m_file = file;
    writer->m_fd = fd;
    writer->m_dataOffset = ::lseek(fd, 0, SEEK_END);  // the header is written by the open
    return writer;
}

bool WavWriter::write(const qint16 *samples, qsizetype count)
{
    if (!m_file || !m_writeError.isEmpty())
        return false;
    if (count <= 0)
        return true;
    errno = 0;
    const sf_count_t written = sf_write_short(m_file, samples, sf_count_t(count));
    const int err = errno;
    m_frames += written;
    if (written == sf_count_t(count))
        return true;
    // libsndfile goes on counting the samples of later writes after one failed, and its header then claims
    // more than the file holds: after a refused write nothing more is written.
    m_writeError = err != 0 ? QString::fromLocal8Bit(std::strerror(err)) : QString::fromUtf8(sf_strerror(m_file));
    return false;
}

void WavWriter::close()
{
    if (!m_file)
        return;
    // A write cut short may have left part of a sample; the header written at close counts whole samples.
    if (!m_writeError.isEmpty())
        (void)::ftruncate(m_fd, off_t(m_dataOffset + m_frames * 2));
    sf_close(m_file);
    m_file = nullptr;
    m_fd = -1;
}

WavReader::~WavReader()
{
    if (m_file)
        sf_close(m_file);
}

std::unique_ptr<WavReader> WavReader::open(const QString &path, QString *error)
{
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file) {
        if (error)
            *error = QString("Cannot open %1: %2").arg(path, QString::fromUtf8(sf_strerror(nullptr)));
        return nullptr;
    }
    std::unique_ptr<WavReader> reader(new WavReader);
    reader->m_file = file;
    reader->m_sampleRate = info.samplerate;
    reader->m_channels = info.channels;
    reader->m_frames = info.frames;
    reader->m_format = info.format;
    return reader;
}

qint64 WavReader::read(qint16 *out, qint64 frames)
{
    if (!m_file || frames <= 0)
        return 0;
    return sf_readf_short(m_file, out, sf_count_t(frames));
}

bool WavReader::seek(qint64 frame)
{
    if (!m_file)
        return false;
    return sf_seek(m_file, sf_count_t(qBound<qint64>(0, frame, m_frames)), SEEK_SET) >= 0;
}
