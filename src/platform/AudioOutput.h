#pragma once

#include <QString>

#include <functional>

// Playback of an audio file on the default output device.
class AudioOutput
{
public:
    virtual ~AudioOutput() = default;

    // Starts playing the file at `path` at `volume` (0 to 1), replacing any playback in progress.
    // `finished` runs on the main thread once the whole file has been played; it does not run when the
    // playback is stopped or replaced. Returns false when playback cannot start.
    virtual bool play(const QString &path, float volume, std::function<void()> finished) = 0;

    // Ends the playback in progress, if any.
    virtual void stop() = 0;
};
