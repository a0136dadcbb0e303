#include "platform/PulseAudioOutput.h"

#include "platform/PulseConnection.h"
#include "platform/WavFile.h"

#include <QTimer>

#include <pulse/pulseaudio.h>

#include <vector>

using parlivo::pulseError;

namespace {
constexpr pa_usec_t kBufferUsec = 200000;
constexpr int kEndWatchMs = 50;
}

struct PulseAudioOutput::Shared : parlivo::MainThreadLink<PulseAudioOutput>
{
};

// One connection to the sound server and its playback stream, fed from the file as the server asks. Its
// callbacks run on the connection's thread and report the end to the main thread by posting.
class PulseAudioOutput::Playback
{
public:
    Playback(std::shared_ptr<Shared> shared, quint64 generation, std::unique_ptr<WavReader> reader, float volume)
        : m_shared(std::move(shared)),
          m_generation(generation),
          m_reader(std::move(reader)),
          m_volume(volume),
          m_connection([this](pa_context *context) { openStream(context); }, [this](const QString &) { ended(); })
    {
    }

    bool open(QString *error) { return m_connection.open(error); }

    // How far the server has played the stream, in seconds.
    double played()
    {
        pa_usec_t usec = 0;
        m_connection.locked([&] {
            if (m_stream && pa_stream_get_state(m_stream) == PA_STREAM_READY && pa_stream_get_time(m_stream, &usec) < 0)
                usec = 0;
        });
        return double(usec) / 1e6;
    }

private:
    void openStream(pa_context *context)
    {
        const pa_sample_spec format{PA_SAMPLE_S16NE, uint32_t(m_reader->sampleRate()), uint8_t(m_reader->channels())};
        m_stream = pa_stream_new(context, "Recording", &format, nullptr);
        if (!m_stream) {
            ended();
            return;
        }
        m_connection.setStream(m_stream);
        pa_stream_set_state_callback(m_stream, &Playback::streamState, this);
        pa_stream_set_write_callback(m_stream, &Playback::streamWrite, this);
        pa_cvolume volume;
        pa_cvolume_set(&volume, format.channels, pa_sw_volume_from_linear(double(m_volume)));
        const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                             PA_STREAM_ADJUST_LATENCY);
        // A short buffer: playback begins once 200 ms are queued, and the position follows closely.
        pa_buffer_attr attributes;
        attributes.maxlength = uint32_t(-1);
        attributes.tlength = uint32_t(pa_usec_to_bytes(kBufferUsec, &format));
        attributes.prebuf = uint32_t(-1);
        attributes.minreq = uint32_t(-1);
        attributes.fragsize = uint32_t(-1);
        // No device named: the server's default sink.
        if (pa_stream_connect_playback(m_stream, nullptr, &attributes, flags, &volume, nullptr) < 0)
            ended();
    }

    static void streamState(pa_stream *stream, void *userdata)
    {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
            static_cast<Playback *>(userdata)->ended();
    }

    // The server wants `bytes` more: read them from the file; at its end, play out what the server holds.
    static void streamWrite(pa_stream *stream, size_t bytes, void *userdata)
    {
        auto *self = static_cast<Playback *>(userdata);
        if (self->m_fileDone)
            return;
        const size_t frameBytes = sizeof(qint16) * size_t(self->m_reader->channels());
        const qint64 wanted = qint64(bytes / frameBytes);
        self->m_samples.resize(size_t(wanted) * size_t(self->m_reader->channels()));
        const qint64 got = wanted > 0 ? self->m_reader->read(self->m_samples.data(), wanted) : 0;
        if (got > 0)
            pa_stream_write(stream, self->m_samples.data(), size_t(got) * frameBytes, nullptr, 0, PA_SEEK_RELATIVE);
        if (got < wanted) {
            self->m_fileDone = true;
            if (pa_operation *op = pa_stream_drain(stream, &Playback::drained, self))
                pa_operation_unref(op);
            else
                self->ended();
        }
    }

    static void drained(pa_stream *, int, void *userdata) { static_cast<Playback *>(userdata)->ended(); }

    // Played out, or the server or the stream went away: told once.
    void ended()
    {
        if (std::exchange(m_ended, true))
            return;
        Shared::post(m_shared, [generation = m_generation](PulseAudioOutput *owner) { owner->end(generation); });
    }

    std::shared_ptr<Shared> m_shared;
    const quint64 m_generation;
    std::unique_ptr<WavReader> m_reader;  // read on the connection's thread only
    const float m_volume;
    std::vector<qint16> m_samples;
    pa_stream *m_stream = nullptr;
    bool m_fileDone = false;
    bool m_ended = false;
    parlivo::PulseConnection m_connection;  // last: closed before anything its callbacks use goes
};

PulseAudioOutput::PulseAudioOutput() : m_shared(std::make_shared<Shared>())
{
    m_shared->owner = this;
    // A sink with a long latency reports the drain seconds after the last sample was heard: the playback ends
    // when the position reaches the end of the file.
    m_endWatch.setInterval(kEndWatchMs);
    QObject::connect(&m_endWatch, &QTimer::timeout, [this] {
        if (m_playback && position() >= m_endSeconds)
            end(m_generation);
    });
}

PulseAudioOutput::~PulseAudioOutput()
{
    stop();
    m_shared->owner = nullptr;
}

bool PulseAudioOutput::play(const QString &path, float volume, std::function<void()> finished)
{
    return playFrom(path, 0, volume, std::move(finished));
}

bool PulseAudioOutput::playFrom(const QString &path, double startSeconds, float volume, std::function<void()> finished)
{
    stop();
    auto reader = WavReader::open(path, nullptr);
    if (!reader || reader->channels() <= 0 || reader->channels() > PA_CHANNELS_MAX || reader->sampleRate() <= 0)
        return false;
    // Whole frames from the start; NaN and negative starts play from the beginning.
    const double wanted = startSeconds > 0 ? startSeconds * reader->sampleRate() : 0.0;
    const qint64 startFrame = wanted < double(reader->frames()) ? qint64(wanted) : reader->frames();
    if (!reader->seek(startFrame))
        return false;
    const quint64 generation = m_generation;
    m_finished = std::move(finished);
    m_startSeconds = double(startFrame) / reader->sampleRate();
    m_endSeconds = reader->durationSeconds();
    if (startFrame >= reader->frames()) {
        // Nothing left to play: finished, without waking the server.
        QTimer::singleShot(0, QCoreApplication::instance(), [shared = m_shared, generation] {
            if (shared->owner)
                shared->owner->end(generation);
        });
        return true;
    }
    m_playback = std::make_unique<Playback>(m_shared, generation, std::move(reader), volume);
    QString error;
    if (!m_playback->open(&error)) {
        stop();
        return false;
    }
    m_endWatch.start();
    return true;
}

double PulseAudioOutput::position() const
{
    // The server's clock runs on a little while the end of the stream drains.
    return m_playback ? qMin(m_startSeconds + m_playback->played(), m_endSeconds) : 0;
}

void PulseAudioOutput::end(quint64 generation)
{
    if (generation != m_generation)
        return;
    auto finished = std::move(m_finished);
    stop();
    if (finished)
        finished();
}

void PulseAudioOutput::stop()
{
    ++m_generation;
    m_finished = nullptr;
    m_endWatch.stop();
    m_playback.reset();
    m_startSeconds = m_endSeconds = 0;
}
