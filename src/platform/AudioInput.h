#pragma once

#include <QString>

#include <functional>

// Microphone capture: 16 kHz, mono, signed 16-bit samples in machine order.
class AudioInput
{
public:
    using SampleSink = std::function<void(const qint16 *samples, qsizetype count)>;

    virtual ~AudioInput() = default;

    // Whether the system has a default capture device.
    virtual bool hasDefaultDevice() const = 0;

    // Starts capture; `sink` receives the samples on the main thread until stop(). Returns false with
    // *error set when capture cannot start. A running capture is stopped first.
    virtual bool start(SampleSink sink, QString *error) = 0;

    // Ends capture. Samples already captured are handed to the sink before this returns; the sink is not
    // called afterwards.
    virtual void stop() = 0;
};
