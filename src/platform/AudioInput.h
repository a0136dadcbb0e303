#pragma once

#include <QString>

#include <functional>

// Microphone capture: 16 kHz, mono, signed 16-bit samples in machine order.
class AudioInput
{
public:
    using SampleSink = std::function<void(const qint16 *samples, qsizetype count)>;
    // The outcome of a start: true once capture runs, false with the reason when it cannot.
    using StartDone = std::function<void(bool started, const QString &error)>;
    // A running capture ended on its own (the stream ended or failed, the sound server went away).
    using Ended = std::function<void(const QString &reason)>;

    virtual ~AudioInput() = default;

    // Whether the system has a default capture device.
    virtual bool hasDefaultDevice() const = 0;

    // Starts capture and returns without waiting for the device. `done` is called once, on the main thread,
    // with the outcome; an input that knows it at once may call it before start() returns. From a successful
    // start on, `sink` receives the samples on the main thread until stop(). A running or starting capture
    // is stopped first. When a running capture ends on its own, the samples captured until then reach the
    // sink, the input is idle as after stop(), and `ended` is called once, on the main thread, with the reason.
    virtual void start(SampleSink sink, StartDone done, Ended ended) = 0;

    // Ends capture, or abandons a start still under way: the abandoned start's `done` is never called, and a
    // device that opens after all is closed again at once. Never waits long for a device that doesn't answer.
    // Samples already captured are handed to the sink before this returns; the sink is not called afterwards.
    virtual void stop() = 0;
};
