#pragma once

#include "platform/AudioInput.h"

#include <QObject>

#include <memory>

class QAudioSource;
class QIODevice;

// Capture from the default input device through Qt Multimedia (PulseAudio on Linux).
class QtAudioInput : public QObject, public AudioInput
{
    Q_OBJECT
public:
    explicit QtAudioInput(QObject *parent = nullptr);
    ~QtAudioInput() override;

    bool hasDefaultDevice() const override;
    bool start(SampleSink sink, QString *error) override;
    void stop() override;

private:
    void drain();

    std::unique_ptr<QAudioSource> m_source;
    QIODevice *m_device = nullptr;
    SampleSink m_sink;
    QByteArray m_pending;  // an odd byte left over from the last read
};
