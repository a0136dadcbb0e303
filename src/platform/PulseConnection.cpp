/*
 * Runs one libpulse context on a threaded main loop of its own. open creates the loop and context,
 * begins connecting without spawning a server, and only then starts the thread, so the context's
 * state callback runs on that thread and calls ready once connected or failed when the context
 * fails or ends. The owner hands over its stream with setStream, so the destructor can detach and
 * release it before the context.
 */
#include "platform/PulseConnection.h"

#include <pulse/pulseaudio.h>

namespace parlivo {

QString pulseError(pa_context *context)
{
    return QString::fromUtf8(pa_strerror(pa_context_errno(context)));
}

PulseConnection::PulseConnection(Ready ready, Failed failed) : m_ready(std::move(ready)), m_failed(std::move(failed))
{
}

PulseConnection::~PulseConnection()
{
    if (!m_loop)
        return;
    // Holding the loop's lock keeps its thread from running a callback while the stream and
    // context are taken apart.
    lock();
    if (m_stream) {
        // Callbacks are cleared first, so the disconnect below reports no state change to the
        // owner.
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_set_write_callback(m_stream, nullptr, nullptr);
        pa_stream_set_suspended_callback(m_stream, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)))
            pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
    }
    if (m_context) {
        // Cleared so the disconnect does not call failed.
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    unlock();
    // Its callbacks are short and never wait on the server: the thread ends at once.
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

bool PulseConnection::open(QString *error)
{
    m_loop = pa_threaded_mainloop_new();
    if (m_loop)
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Parlivo");
    // Covers both a loop and a context that could not be created. The destructor frees whichever
    // exists.
    if (!m_context) {
        *error = QStringLiteral("Cannot start a connection to the sound server");
        return false;
    }
    // Set before connecting, so no state change is missed.
    pa_context_set_state_callback(m_context, &PulseConnection::stateChanged, this);
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        *error = "Cannot connect to the sound server (" + pulseError(m_context) + ")";
        return false;
    }
    if (pa_threaded_mainloop_start(m_loop) < 0) {
        *error = QStringLiteral("Cannot start a connection to the sound server");
        return false;
    }
    return true;
}

void PulseConnection::stateChanged(pa_context *context, void *userdata)
{
    auto *self = static_cast<PulseConnection *>(userdata);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        self->m_ready(context);
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        self->m_failed(pulseError(context));
        break;
    default:
        break;
    }
}

void PulseConnection::lock()
{
    pa_threaded_mainloop_lock(m_loop);
}

void PulseConnection::unlock()
{
    pa_threaded_mainloop_unlock(m_loop);
}

}  // namespace parlivo
