#pragma once

#include <QCoreApplication>
#include <QString>

#include <functional>
#include <memory>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

namespace parlivo {

// One connection to the sound server (PulseAudio, or PipeWire's Pulse server), served by a libpulse thread of
// its own. `ready` and `failed` run on that thread with the loop's lock held, as do the callbacks of the
// streams made on it; they must be short and never wait. Closing stops the thread at once.
class PulseConnection
{
public:
    using Ready = std::function<void(pa_context *context)>;
    // The connection failed or was lost; `why` is libpulse's reason ("Connection refused").
    using Failed = std::function<void(const QString &why)>;

    PulseConnection(Ready ready, Failed failed);
    // Releases the stream set with setStream, then closes the connection.
    ~PulseConnection();
    PulseConnection(const PulseConnection &) = delete;
    PulseConnection &operator=(const PulseConnection &) = delete;

    // Starts connecting; false with the reason when libpulse cannot even begin.
    bool open(QString *error);
    // The stream made on this connection, released before it closes.
    void setStream(pa_stream *stream) { m_stream = stream; }

    // Runs `step` on the connection's thread's terms: with the loop's lock held, from any other thread.
    template <typename Step>
    void locked(Step step)
    {
        lock();
        step();
        unlock();
    }

private:
    static void stateChanged(pa_context *context, void *userdata);
    void lock();
    void unlock();

    Ready m_ready;
    Failed m_failed;
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
};

// libpulse's reason for the last failure on `context`.
QString pulseError(pa_context *context);

// Lets a libpulse thread reach an object of the main thread that may be gone by the time the call arrives.
template <typename Owner>
struct MainThreadLink
{
    Owner *owner = nullptr;  // main thread only; null once the owner is gone

    // Runs `step` on the main thread with the owner, if it still lives.
    template <typename Step>
    static void post(const std::shared_ptr<MainThreadLink> &link, Step step)
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [link, step] {
                if (link->owner)
                    step(link->owner);
            },
            Qt::QueuedConnection);
    }
};

}  // namespace parlivo
