#pragma once

#include "platform/AudioInput.h"

#include <QByteArray>
#include <QObject>

#include <memory>

class QThread;

// Capture from the default input device through Qt Multimedia (PulseAudio on Linux). The device is opened and
// read on a capture thread of its own: PulseAudio's QAudioSource::start() blocks its caller for as long as the
// source is suspended, and the main thread must never wait on it. Samples reach the sink on the main thread.
class QtAudioInput : public QObject, public AudioInput
{
    Q_OBJECT
public:
    explicit QtAudioInput(QObject *parent = nullptr);
    ~QtAudioInput() override;

    bool hasDefaultDevice() const override;
    void start(SampleSink sink, StartDone done) override;
    void stop() override;

    // How long stop() waits for the capture thread to hand over the samples the device still holds.
    static constexpr int kDrainWaitMs = 300;

    struct Shared;
    class Worker;

private:
    enum class State { idle, starting, running };

    void finishStart(quint64 attempt, bool started, const QString &error);
    void deliver();

    std::shared_ptr<Shared> m_shared;
    QThread *m_thread;
    Worker *m_worker;
    quint64 m_attempt = 0;
    State m_state = State::idle;
    SampleSink m_sink;
    StartDone m_done;
    QByteArray m_pending;  // an odd byte left over from the last delivery
};
