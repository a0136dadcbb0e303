#include "platform/PulseAudioInput.h"

#include "platform/PulseConnection.h"
#include "platform/PulseDefaultSource.h"

#include <QMutex>

#include <pulse/pulseaudio.h>

#include <utility>

namespace {

// 100 ms of 16 kHz mono 16-bit audio: what the server hands over at a time, so a stop loses little.
constexpr uint32_t kFragmentBytes = 3200;

}  // namespace

using parlivo::pulseError;

// What the libpulse thread and the main thread share.
struct PulseAudioInput::Shared : parlivo::MainThreadLink<PulseAudioInput>
{
    QMutex mutex;
    QByteArray buffer;  // captured, not yet delivered
    bool deliveryQueued = false;
};

// One connection to the sound server and its record stream. Its callbacks run on the connection's thread
// and report to the main thread by posting.
class PulseAudioInput::Capture
{
public:
    Capture(std::shared_ptr<Shared> shared, quint64 attempt)
        : m_shared(std::move(shared)),
          m_attempt(attempt),
          m_connection([this](pa_context *context) { openStream(context); },
                       [this](const QString &why) {
                           report(m_started ? "The connection to the sound server was lost (" + why + ")"
                                            : "Cannot connect to the sound server (" + why + ")");
                       })
    {
    }

    bool open(QString *error) { return m_connection.open(error); }

    // Hands over what the stream still holds.
    void drain()
    {
        m_connection.locked([this] { readAvailable(); });
    }

private:
    static void streamState(pa_stream *stream, void *userdata)
    {
        auto *self = static_cast<Capture *>(userdata);
        switch (pa_stream_get_state(stream)) {
        case PA_STREAM_READY:
            self->startedIfAwake();
            break;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED: {
            const QString why = pulseError(pa_stream_get_context(stream));
            self->report(self->m_started ? "The sound server ended the recording stream (" + why + ")"
                                         : "Cannot open the default audio input (" + why + ")");
            break;
        }
        default:
            break;
        }
    }

    static void streamSuspended(pa_stream *, void *userdata)
    {
        static_cast<Capture *>(userdata)->startedIfAwake();
    }

    // A source the server keeps suspended delivers nothing: the start waits until it wakes (and the owner gives
    // it up after its time limit).
    void startedIfAwake()
    {
        if (m_started || pa_stream_get_state(m_stream) != PA_STREAM_READY || pa_stream_is_suspended(m_stream) > 0)
            return;
        m_started = true;
        Shared::post(m_shared, [attempt = m_attempt](PulseAudioInput *owner) {
            owner->finishStart(attempt, true, QString());
        });
    }

    static void streamRead(pa_stream *, size_t, void *userdata)
    {
        static_cast<Capture *>(userdata)->readAvailable();
    }

    void openStream(pa_context *context)
    {
        const pa_sample_spec format{PA_SAMPLE_S16NE, 16000, 1};
        m_stream = pa_stream_new(context, "Dictation", &format, nullptr);
        if (!m_stream) {
            report("Cannot open the default audio input (" + pulseError(context) + ")");
            return;
        }
        m_connection.setStream(m_stream);
        pa_stream_set_state_callback(m_stream, &Capture::streamState, this);
        pa_stream_set_read_callback(m_stream, &Capture::streamRead, this);
        pa_stream_set_suspended_callback(m_stream, &Capture::streamSuspended, this);
        pa_buffer_attr attributes;
        attributes.maxlength = uint32_t(-1);
        attributes.tlength = uint32_t(-1);
        attributes.prebuf = uint32_t(-1);
        attributes.minreq = uint32_t(-1);
        attributes.fragsize = kFragmentBytes;
        // No device named: the server's default source.
        if (pa_stream_connect_record(m_stream, nullptr, &attributes, PA_STREAM_ADJUST_LATENCY) < 0)
            report("Cannot open the default audio input (" + pulseError(context) + ")");
    }

    // Moves what the stream holds into the shared buffer and has it delivered. The loop's lock is held.
    void readAvailable()
    {
        if (!m_started || pa_stream_get_state(m_stream) != PA_STREAM_READY)
            return;
        QByteArray chunk;
        for (;;) {
            const size_t readable = pa_stream_readable_size(m_stream);
            if (readable == size_t(-1) || readable == 0)
                break;
            const void *data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(m_stream, &data, &bytes) < 0 || bytes == 0)
                break;
            // A hole (nothing captured there) becomes silence, so the recording keeps its timing.
            if (data)
                chunk.append(static_cast<const char *>(data), qsizetype(bytes));
            else
                chunk.append(qsizetype(bytes), '\0');
            pa_stream_drop(m_stream);
        }
        if (chunk.isEmpty())
            return;
        bool queue = false;
        {
            QMutexLocker lock(&m_shared->mutex);
            m_shared->buffer += chunk;
            queue = !std::exchange(m_shared->deliveryQueued, true);
        }
        if (queue)
            Shared::post(m_shared, [](PulseAudioInput *owner) { owner->deliver(); });
    }

    // The start failed or the running capture ended: told once.
    void report(const QString &reason)
    {
        if (std::exchange(m_reported, true))
            return;
        readAvailable();
        Shared::post(m_shared, [attempt = m_attempt, reason](PulseAudioInput *owner) { owner->end(attempt, reason); });
    }

    std::shared_ptr<Shared> m_shared;
    const quint64 m_attempt;
    pa_stream *m_stream = nullptr;
    bool m_started = false;
    bool m_reported = false;
    parlivo::PulseConnection m_connection;  // last: closed before anything its callbacks use goes
};

PulseAudioInput::PulseAudioInput() : m_shared(std::make_shared<Shared>())
{
    m_shared->owner = this;
}

PulseAudioInput::~PulseAudioInput()
{
    stop();
    m_shared->owner = nullptr;
}

bool PulseAudioInput::hasDefaultDevice() const
{
    return !parlivo::pulseDefaultSourceName().isEmpty();
}

void PulseAudioInput::start(SampleSink sink, StartDone done, Ended ended)
{
    stop();
    const quint64 attempt = ++m_attempt;
    m_state = State::starting;
    m_sink = std::move(sink);
    m_done = std::move(done);
    m_ended = std::move(ended);
    m_capture = std::make_unique<Capture>(m_shared, attempt);
    QString error;
    if (!m_capture->open(&error))
        finishStart(attempt, false, error);
}

void PulseAudioInput::finishStart(quint64 attempt, bool started, const QString &error)
{
    if (attempt != m_attempt || m_state != State::starting)
        return;
    const StartDone done = std::exchange(m_done, nullptr);
    if (started)
        m_state = State::running;
    else
        release();
    if (done)
        done(started, error);
}

void PulseAudioInput::end(quint64 attempt, const QString &reason)
{
    if (attempt != m_attempt)
        return;
    if (m_state == State::starting) {
        finishStart(attempt, false, reason);
        return;
    }
    if (m_state != State::running)
        return;
    deliver();  // what arrived before the end
    const Ended ended = std::exchange(m_ended, nullptr);
    release();
    if (ended)
        ended(reason);
}

void PulseAudioInput::deliver()
{
    QByteArray data;
    {
        QMutexLocker lock(&m_shared->mutex);
        data.swap(m_shared->buffer);
        m_shared->deliveryQueued = false;
    }
    if (m_state != State::running || !m_sink || data.isEmpty())
        return;
    data.prepend(m_pending);
    const qsizetype usable = data.size() & ~qsizetype(1);
    m_pending = data.mid(usable);
    if (usable > 0)
        m_sink(reinterpret_cast<const qint16 *>(data.constData()), usable / 2);
}

void PulseAudioInput::stop()
{
    if (m_state == State::idle)
        return;
    if (m_state == State::running && m_capture) {
        m_capture->drain();
        deliver();
    }
    ++m_attempt;  // whatever the capture still reports is ignored
    release();
}

void PulseAudioInput::release()
{
    m_capture.reset();
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->buffer.clear();
        m_shared->deliveryQueued = false;
    }
    m_state = State::idle;
    m_sink = nullptr;
    m_done = nullptr;
    m_ended = nullptr;
    m_pending.clear();
}
