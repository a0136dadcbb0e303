#pragma once

#include "platform/AudioInput.h"
#include "platform/AudioOutput.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace testutil {

// Capture that delivers only what the test pushes. A start is answered at once unless `holdStarts` is set:
// then it waits, like a microphone the sound server keeps suspended, until the test answers it.
class FakeAudioInput : public AudioInput
{
public:
    bool deviceAvailable = true;
    bool failStart = false;
    bool holdStarts = false;
    int starts = 0;
    int stops = 0;
    int abandonedStarts = 0;  // held starts that stop() gave up

    bool hasDefaultDevice() const override { return deviceAvailable; }
    void start(SampleSink sink, StartDone done, Ended ended) override
    {
        stop();
        m_ended = std::move(ended);
        if (holdStarts) {
            m_heldSink = std::move(sink);
            m_heldDone = std::move(done);
            return;
        }
        finish(std::move(sink), std::move(done));
    }
    void stop() override
    {
        if (m_heldDone) {
            ++abandonedStarts;
            m_abandonedDone = std::move(m_heldDone);
        }
        m_heldDone = nullptr;
        m_heldSink = nullptr;
        if (m_sink)
            ++stops;
        m_sink = nullptr;
        m_ended = nullptr;
    }
    bool isRunning() const { return bool(m_sink); }
    bool isStartHeld() const { return bool(m_heldDone); }

    // Answers the held start (as `failStart` says).
    void answerStart()
    {
        StartDone done = std::move(m_heldDone);
        m_heldDone = nullptr;
        if (done)
            finish(std::move(m_heldSink), std::move(done));
    }
    // The device answers a start after it was given up, as a late report crossing the stop would: the
    // abandoned start's `done` is called with success, though no capture runs.
    void answerAbandonedStart()
    {
        StartDone done = std::move(m_abandonedDone);
        m_abandonedDone = nullptr;
        if (done)
            done(true, QString());
    }

    // Hands samples to the running capture; dropped while stopped, like a real microphone.
    void push(const QVector<qint16> &samples)
    {
        if (m_sink)
            m_sink(samples.constData(), samples.size());
    }
    // The running capture ends on its own, as when the sound server goes away.
    void endCapture(const QString &reason)
    {
        Ended ended = std::move(m_ended);
        m_ended = nullptr;
        if (!m_sink)
            return;
        m_sink = nullptr;
        if (ended)
            ended(reason);
    }
    // `count` samples of a constant value.
    void pushConstant(qint16 value, int count) { push(QVector<qint16>(count, value)); }

private:
    void finish(SampleSink sink, StartDone done)
    {
        if (failStart) {
            if (done)
                done(false, QStringLiteral("fake input refused to start"));
            return;
        }
        ++starts;
        m_sink = std::move(sink);
        if (done)
            done(true, QString());
    }

    SampleSink m_sink;
    Ended m_ended;
    SampleSink m_heldSink;
    StartDone m_heldDone;
    StartDone m_abandonedDone;
};

// Playback that plays nothing; the test ends it with finish().
class FakeAudioOutput : public AudioOutput
{
public:
    bool failPlay = false;
    QStringList played;
    float lastVolume = -1;
    double lastStart = -1;
    // What position() reports while playing; a play sets it to its start, tests move it on.
    double currentPosition = 0;

    bool play(const QString &path, float volume, std::function<void()> finished) override
    {
        return playFrom(path, 0, volume, std::move(finished));
    }
    bool playFrom(const QString &path, double startSeconds, float volume, std::function<void()> finished) override
    {
        stop();
        if (failPlay)
            return false;
        played << path;
        lastVolume = volume;
        lastStart = startSeconds;
        currentPosition = startSeconds;
        m_finished = std::move(finished);
        return true;
    }
    double position() const override { return m_finished ? currentPosition : 0; }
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
