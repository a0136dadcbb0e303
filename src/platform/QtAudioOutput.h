#pragma once

#include "platform/AudioOutput.h"

#include <QObject>

#include <memory>

class QAudioSink;
class QIODevice;

// Playback on the default output device through Qt Multimedia; the file is decoded by libsndfile and
// streamed, so long recordings are never held in memory whole.
class QtAudioOutput : public QObject, public AudioOutput
{
    Q_OBJECT
public:
    explicit QtAudioOutput(QObject *parent = nullptr);
    ~QtAudioOutput() override;

    bool play(const QString &path, float volume, std::function<void()> finished) override;
    void stop() override;

private:
    void onStateChanged();

    std::unique_ptr<QIODevice> m_stream;
    std::unique_ptr<QAudioSink> m_sink;
    std::function<void()> m_finished;
    quint64 m_generation = 0;
};
