#pragma once

#include <QString>

#include <memory>

struct sf_private_tag;

// Writes a RIFF WAVE file of 16 kHz mono 16-bit little-endian PCM. The header is brought up to date
// after every write, so a file cut off by a crash still plays. The first write the disk refuses (a full
// disk, say) ends the writing: the file keeps the samples written before it, with a header that says so.
class WavWriter
{
public:
    static constexpr int kSampleRate = 16000;

    ~WavWriter();

    // Creates the file; never replaces an existing one. On failure returns null with *error set and
    // *exists telling whether the name was taken.
    static std::unique_ptr<WavWriter> create(const QString &path, QString *error, bool *exists = nullptr);

    // Appends samples; false when the disk refused them (then and ever after).
    bool write(const qint16 *samples, qsizetype count);
    qint64 framesWritten() const { return m_frames; }
    // The system's reason for the refused write ("No space left on device"); empty while all went well.
    QString writeError() const { return m_writeError; }
    // Finishes the file. Idempotent; the destructor closes too.
    void close();

private:
    WavWriter() = default;
    sf_private_tag *m_file = nullptr;
    int m_fd = -1;
    qint64 m_dataOffset = 0;
    qint64 m_frames = 0;
    QString m_writeError;
};

// Reads an audio file libsndfile understands (WAV among others) as signed 16-bit samples.
class WavReader
{
public:
    ~WavReader();

    static std::unique_ptr<WavReader> open(const QString &path, QString *error);

    int sampleRate() const { return m_sampleRate; }
    int channels() const { return m_channels; }
    qint64 frames() const { return m_frames; }
    double durationSeconds() const { return m_sampleRate > 0 ? double(m_frames) / m_sampleRate : 0.0; }
    // libsndfile's format code (SF_FORMAT_*), container and encoding combined.
    int format() const { return m_format; }

    // Reads up to `frames` frames (interleaved) into `out`; returns the frames read, 0 at the end.
    qint64 read(qint16 *out, qint64 frames);
    // Moves the read position to `frame` (clamped to the file); false when the file cannot seek.
    bool seek(qint64 frame);

private:
    WavReader() = default;
    sf_private_tag *m_file = nullptr;
    int m_sampleRate = 0;
    int m_channels = 0;
    qint64 m_frames = 0;
    int m_format = 0;
};
