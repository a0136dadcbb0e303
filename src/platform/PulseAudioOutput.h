#pragma once

#include "platform/AudioOutput.h"

#include <QTimer>

#include <functional>
#include <memory>

// Playback on the sound server's default sink through libpulse. Every playback opens a connection of its own,
// served by a libpulse thread that reads the file with libsndfile as the server asks for more, so a server
// that went away and came back is simply connected to again. A playback whose server or stream goes away ends
// there, and `finished` runs as at the end of the file. The main thread never waits on the server.
class PulseAudioOutput : public AudioOutput
{
public:
    PulseAudioOutput();
    ~PulseAudioOutput() override;
    PulseAudioOutput(const PulseAudioOutput &) = delete;
    PulseAudioOutput &operator=(const PulseAudioOutput &) = delete;

    bool play(const QString &path, float volume, std::function<void()> finished) override;
    bool playFrom(const QString &path, double startSeconds, float volume, std::function<void()> finished) override;
    double position() const override;
    void stop() override;

    struct Shared;
    class Playback;

private:
    void end(quint64 generation);

    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<Playback> m_playback;
    std::function<void()> m_finished;
    double m_startSeconds = 0;
    double m_endSeconds = 0;
    QTimer m_endWatch;
    quint64 m_generation = 0;
};
