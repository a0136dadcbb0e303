#pragma once

#include "platform/AudioInput.h"

#include <QByteArray>

#include <memory>

// Capture from the sound server's default source through libpulse (PulseAudio, or PipeWire's Pulse server).
// Every start opens a connection of its own, served by a libpulse thread, so a server that went away and came
// back is simply connected to again, and a stream the server ends or loses is noticed at once. The main thread
// never waits on the server: a start is answered when the stream runs or fails. Samples reach the sink on the
// main thread.
class PulseAudioInput : public AudioInput
{
public:
    PulseAudioInput();
    ~PulseAudioInput() override;
    PulseAudioInput(const PulseAudioInput &) = delete;
    PulseAudioInput &operator=(const PulseAudioInput &) = delete;

    bool hasDefaultDevice() const override;
    void start(SampleSink sink, StartDone done, Ended ended) override;
    void stop() override;

    struct Shared;
    class Capture;

private:
    enum class State { idle, starting, running };

    void finishStart(quint64 attempt, bool started, const QString &error);
    void end(quint64 attempt, const QString &reason);
    void deliver();
    void release();

    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<Capture> m_capture;
    quint64 m_attempt = 0;
    State m_state = State::idle;
    SampleSink m_sink;
    StartDone m_done;
    Ended m_ended;
    QByteArray m_pending;  // an odd byte left over from the last delivery
};
