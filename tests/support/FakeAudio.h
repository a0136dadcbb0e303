#pragma once

#include "platform/AudioInput.h"
#include "platform/AudioOutput.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace testutil {

// Capture that delivers only what the test pushes.
class FakeAudioInput : public AudioInput
{
public:
    bool deviceAvailable = true;
    bool failStart = false;
    int starts = 0;
    int stops = 0;

    bool hasDefaultDevice() const override { return deviceAvailable; }
    bool start(SampleSink sink, QString *error) override
    {
        stop();
        if (failStart) {
            if (error)
                *error = "fake input refused to start";
            return false;
        }
        ++starts;
        m_sink = std::move(sink);
        return true;
    }
    void stop() override
    {
        if (m_sink)
            ++stops;
        m_sink = nullptr;
    }
    bool isRunning() const { return bool(m_sink); }

    // Hands samples to the running capture; dropped while stopped, like a real microphone.
    void push(const QVector<qint16> &samples)
    {
        if (m_sink)
            m_sink(samples.constData(), samples.size());
    }
    // `count` samples of a constant value.
    void pushConstant(qint16 value, int count) { push(QVector<qint16>(count, value)); }

private:
    SampleSink m_sink;
};

// Playback that plays nothing; the test ends it with finish().
class FakeAudioOutput : public AudioOutput
{
public:
    bool failPlay = false;
    QStringList played;
    float lastVolume = -1;

    bool play(const QString &path, float volume, std::function<void()> finished) override
    {
        stop();
        if (failPlay)
            return false;
        played << path;
        lastVolume = volume;
        m_finished = std::move(finished);
        return true;
    }
    void stop() override { m_finished = nullptr; }
    bool isPlaying() const { return bool(m_finished); }

    // The playback reaches the end of the file.
    void finish()
    {
        auto f = std::move(m_finished);
        m_finished = nullptr;
        if (f)
            f();
    }

private:
    std::function<void()> m_finished;
};

}  // namespace testutil
