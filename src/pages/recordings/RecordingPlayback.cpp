/*
 * Drives an AudioOutput for one WAV file and keeps a current time in seconds that the UI shows,
 * moving it each 50 ms tick while playing. A start checks the file and asks the output to play
 * from the current time. The output's end callback is tied to the generation counter, so only the
 * latest start or seek can mark the player as ended. m_hasPlayer lasts from a start to the stop,
 * and m_playerRunning only while audio plays. Positions read once the player has ended come from
 * m_stoppedPosition.
 */
#include "pages/recordings/RecordingPlayback.h"

#include "platform/AudioOutput.h"
#include "platform/Log.h"
#include "platform/WavFile.h"

#include <QPointer>

using parlivo::logLine;

RecordingPlayback::RecordingPlayback(AudioOutput *output, const QString &path, double duration, QObject *parent)
    : QObject(parent), m_output(output), m_path(path), m_duration(duration)
{
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &RecordingPlayback::updatePlaybackTime);
}

RecordingPlayback::~RecordingPlayback()
{
    // Stops the output only while this object's player is still playing.
    if (m_hasPlayer && m_playerRunning && m_output)
        m_output->stop();
}

void RecordingPlayback::setPlaying(bool playing)
{
    if (m_isPlaying == playing)
        return;
    m_isPlaying = playing;
    emit isPlayingChanged();
}

void RecordingPlayback::setCurrentTime(double seconds)
{
    if (m_currentTime == seconds)
        return;
    m_currentTime = seconds;
    emit currentTimeChanged();
}

void RecordingPlayback::reset()
{
    setPlaying(false);
    setCurrentTime(0);
}

double RecordingPlayback::playerPosition() const
{
    // Reads the output's clock only while it is running. After the file's end the callback has set
    // the stored value to 0.
    return m_playerRunning ? m_output->position() : m_stoppedPosition;
}

void RecordingPlayback::moveTo(double seconds)
{
    if (!m_hasPlayer)
        return;
    if (!m_playerRunning) {
        // The player is held but has ended, so the position is only kept here.
        m_stoppedPosition = seconds;
        return;
    }
    // A seek restarts the output at the new position. The bumped generation makes the replaced
    // playback's end callback do nothing.
    const quint64 generation = ++m_generation;
    QPointer<RecordingPlayback> self(this);
    const bool started = m_output->playFrom(m_path, seconds, 1.0f, [self, generation] {
        if (self && self->m_generation == generation) {
            self->m_playerRunning = false;
            self->m_stoppedPosition = 0;
        }
    });
    // The player is kept as ended at the target. The next tick reports that position and then
    // stops the playback.
    if (!started) {
        m_playerRunning = false;
        m_stoppedPosition = seconds;
    }
}

void RecordingPlayback::startPlayback()
{
    QString error;
    if (!m_output) {
        logLine("❌ Failed to play: no audio output");
        return;
    }
    // The file is opened before the output is asked to play, so a missing or unreadable file only
    // logs a line.
    if (!WavReader::open(m_path, &error)) {
        logLine("❌ Failed to play: " + error);
        return;
    }
    const quint64 generation = ++m_generation;
    QPointer<RecordingPlayback> self(this);
    // Starts from the current time, so a pause resumes where it left off and a reset starts from
    // 0.
    const bool started = m_output->playFrom(m_path, m_currentTime, 1.0f, [self, generation] {
        if (self && self->m_generation == generation) {
            self->m_playerRunning = false;
            self->m_stoppedPosition = 0;
        }
    });
    if (!started) {
        logLine("❌ Failed to play: the audio output could not start " + m_path);
        return;
    }
    m_hasPlayer = true;
    m_playerRunning = true;
    setPlaying(true);
    m_timer.start();
}

void RecordingPlayback::stopPlayback()
{
    if (m_hasPlayer) {
        // Bumped before the stop, so an end callback caused by stopping cannot touch the state.
        ++m_generation;
        if (m_playerRunning && m_output)
            m_output->stop();
        m_hasPlayer = false;
        m_playerRunning = false;
        m_stoppedPosition = 0;
    }
    m_timer.stop();
    setPlaying(false);
}

void RecordingPlayback::togglePlayback()
{
    if (m_isPlaying)
        stopPlayback();
    else
        startPlayback();
}

// For example, once the file has ended, this tick reads the position 0, moves the slider back to
// the start and then stops the playback.
void RecordingPlayback::updatePlaybackTime()
{
    if (!m_hasPlayer)
        return;
    setCurrentTime(playerPosition());
    if (!m_playerRunning)
        stopPlayback();
}

void RecordingPlayback::finishSeeking(bool started)
{
    if (started)
        return;
    // Only the end of a drag seeks the player; while dragging, only the time moves.
    moveTo(m_currentTime);
    setCurrentTime(m_currentTime);
}

void RecordingPlayback::skipBackward()
{
    // Clamped to the ends: from 4 s, going back lands at 0, and from 95 s in a 100 s recording,
    // going forward lands at 100.
    const double target = qMax(0.0, m_currentTime - kSkipSeconds);
    setCurrentTime(target);
    moveTo(target);
}

void RecordingPlayback::skipForward()
{
    const double target = qMin(m_currentTime + kSkipSeconds, m_duration);
    setCurrentTime(target);
    moveTo(target);
}
