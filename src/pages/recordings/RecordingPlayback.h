#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class AudioOutput;

// Playback of one recording for its detail pane: a position that the slider and the skip buttons move and
// that a 0.05 s timer follows while playing. Pausing releases the player; the next play starts a new one at
// the position reached. Main thread only.
class RecordingPlayback : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTickMs = 50;
    static constexpr double kSkipSeconds = 10;

    // `output` is not owned; `duration` is the recording's stored length in seconds.
    RecordingPlayback(AudioOutput *output, const QString &path, double duration, QObject *parent = nullptr);
    ~RecordingPlayback() override;

    bool isPlaying() const { return m_isPlaying; }
    double currentTime() const { return m_currentTime; }
    bool hasPlayer() const { return m_hasPlayer; }
    // The recording's length once it is known (it may be measured after the pane opened).
    void setDuration(double seconds) { m_duration = seconds; }

    // The slider while it is dragged: moves the position only.
    void setCurrentTime(double seconds);
    // Back to the start, not playing; a player still held is left alone.
    void reset();

    void startPlayback();
    void stopPlayback();
    void togglePlayback();
    void updatePlaybackTime();
    // The start (started true) and the end of a slider drag; the end moves the player to the position.
    void finishSeeking(bool started);
    void skipBackward();
    void skipForward();

signals:
    void isPlayingChanged();
    void currentTimeChanged();

private:
    void setPlaying(bool playing);
    void moveTo(double seconds);
    double playerPosition() const;

    AudioOutput *m_output;
    QString m_path;
    double m_duration;
    bool m_isPlaying = false;
    double m_currentTime = 0;
    QTimer m_timer;
    // The player: present from a start until the stop; while present it plays until the file ends.
    bool m_hasPlayer = false;
    bool m_playerRunning = false;
    double m_stoppedPosition = 0;
    quint64 m_generation = 0;
};
