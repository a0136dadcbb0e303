#include "platform/QtAudioOutput.h"

#include "platform/WavFile.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>

namespace {

// Reads a sound file as interleaved signed 16-bit samples.
class SoundFileStream : public QIODevice
{
public:
    explicit SoundFileStream(std::unique_ptr<WavReader> reader) : m_reader(std::move(reader))
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    bool atEnd() const override { return m_done; }
    qint64 bytesAvailable() const override
    {
        return m_done ? 0 : 4096 + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 frameBytes = qint64(sizeof(qint16)) * m_reader->channels();
        const qint64 frames = maxSize / frameBytes;
        if (m_done || frames <= 0)
            return 0;
        const qint64 got = m_reader->read(reinterpret_cast<qint16 *>(data), frames);
        if (got <= 0)
            m_done = true;
        return qMax<qint64>(got, 0) * frameBytes;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::unique_ptr<WavReader> m_reader;
    bool m_done = false;
};

}  // namespace

QtAudioOutput::QtAudioOutput(QObject *parent) : QObject(parent) {}

QtAudioOutput::~QtAudioOutput()
{
    stop();
}

bool QtAudioOutput::play(const QString &path, float volume, std::function<void()> finished)
{
    stop();
    auto reader = WavReader::open(path, nullptr);
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (!reader || device.isNull() || reader->channels() <= 0 || reader->sampleRate() <= 0)
        return false;
    QAudioFormat format;
    format.setSampleRate(reader->sampleRate());
    format.setChannelCount(reader->channels());
    format.setSampleFormat(QAudioFormat::Int16);

    auto stream = std::make_unique<SoundFileStream>(std::move(reader));
    auto sink = std::make_unique<QAudioSink>(device, format);
    sink->setVolume(volume);
    connect(sink.get(), &QAudioSink::stateChanged, this, &QtAudioOutput::onStateChanged);
    sink->start(stream.get());
    if (sink->error() != QAudio::NoError || sink->state() == QAudio::StoppedState) {
        disconnect(sink.get(), nullptr, this, nullptr);
        sink->stop();
        return false;
    }
    m_stream = std::move(stream);
    m_sink = std::move(sink);
    m_finished = std::move(finished);
    return true;
}

void QtAudioOutput::onStateChanged()
{
    // The sink goes idle when the stream has nothing more to give: the file has been played out.
    if (!m_sink || !m_stream || !m_stream->atEnd() || m_sink->state() != QAudio::IdleState)
        return;
    // Leave the sink's own signal handler before tearing it down; a play() or stop() in between wins.
    QTimer::singleShot(0, this, [this, generation = m_generation] {
        if (generation != m_generation || !m_sink)
            return;
        auto finished = std::move(m_finished);
        stop();
        if (finished)
            finished();
    });
}

void QtAudioOutput::stop()
{
    ++m_generation;
    m_finished = nullptr;
    if (m_sink) {
        disconnect(m_sink.get(), nullptr, this, nullptr);
        m_sink->stop();
    }
    m_sink.reset();
    m_stream.reset();
}
