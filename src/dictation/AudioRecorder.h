#pragma once

#include "dictation/WordUsageStats.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class AudioInput;
class AudioOutput;
class CaptureSession;

// Owns the microphone and the stored recordings: records WAV files (16 kHz, mono, 16-bit PCM) into
// "<Documents>/Parlivo/recordings", keeps each recording's transcription, segments and metadata files,
// plays recordings back and counts the words of every transcription stored. Main thread only.
class AudioRecorder : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    struct Recording
    {
        QUuid id;        // fresh for every entry made, so not stable across launches
        QString url;     // absolute path of the audio file
        QDateTime date;  // stop time of a new recording; file creation time of a listed one
    };

    // `input` and `output` are not owned and must outlive the recorder. `documentsDir` is the user's
    // Documents folder.
    AudioRecorder(AudioInput *input, AudioOutput *output, const QString &documentsDir, QObject *parent = nullptr);
    // The same with the clock that names recordings, dates them and tells today's date.
    AudioRecorder(AudioInput *input, AudioOutput *output, const QString &documentsDir, Clock clock,
                  QObject *parent = nullptr);
    ~AudioRecorder() override;

    QString recordingsDirectory() const { return m_recordingsDir; }
    QString metadataDirectory() const { return m_metadataDir; }
    QString usageFilePath() const { return m_usage.filePath(); }

    // --- Recording
    bool isRecording() const { return m_isRecording; }
    // Path of the latest recording started; kept after the stop, empty when none or the start failed.
    QString currentRecordingURL() const { return m_currentRecordingURL; }
    void startRecording();
    void stopRecording();
    void pauseRecording();
    // Starts capture into the paused recording again; false when the microphone would not start (the
    // recording stays paused, what it holds so far is kept).
    bool resumeRecording();
    // Average power of the latest input in dB (0 is full scale); -160 when nothing is being captured.
    float currentLevel() const;

    // --- Playback
    bool isPlaying() const { return m_isPlaying; }
    void playRecording(const Recording &recording);

    // --- Store
    QList<Recording> recordings() const { return m_recordings; }
    void saveTranscription(const QString &text, const QString &recordingPath);
    std::optional<QString> loadTranscription(const QString &recordingPath);
    double recordingDuration(const QString &recordingPath);
    void deleteRecording(const Recording &recording);
    // Drops a recording whose transcription failed, with all its files and everything cached for it.
    void removeInvalidRecording(const QString &recordingPath);
    // Entries of the recording's segments file ("text", "start", "end"); none when there is no such file
    // or it is not a JSON array of objects.
    std::optional<QList<QJsonObject>> loadSegments(const QString &recordingPath);
    // User-given titles by audio path. Views write the map directly, then call saveMetadata and emit
    // objectWillChange.
    QHash<QString, QString> &titles() { return m_titles; }
    const QHash<QString, QString> &titles() const { return m_titles; }
    void saveMetadata(const QString &recordingPath);

    // --- Word statistics
    qint64 totalWordsAllTime() const { return m_usage.totalWordsAllTime(); }
    qint64 wordsThisWeek() const { return m_usage.wordsThisWeek(); }
    QMap<QString, qint64> wordUsageByDate() const { return m_usage.wordUsageByDate(); }

signals:
    void isRecordingChanged();
    void isPlayingChanged();
    void recordingsChanged();
    void totalWordsAllTimeChanged();
    void wordsThisWeekChanged();
    // Something observers show has changed (a transcription or title stored).
    void objectWillChange();
    // The running recording's audio could not be written (`reason` is the system's, such as "No space left
    // on device"): the recording has been stopped and keeps what was written before.
    void recordingWriteFailed(const QString &reason);

private:
    void stopAfterWriteFailure(quint64 recording, const QString &reason);
    bool moveUnreadableMetadataAside(const QString &recordingPath);
    void setUpDirectories();
    void requestMicrophonePermission();
    void loadRecordings();
    void loadMetadata();
    void deleteMetadata(const QString &recordingPath);
    void deleteSideFiles(const QString &recordingPath);
    void setIsRecording(bool value);
    void setIsPlaying(bool value);
    bool nameIsFree(const QString &audioPath) const;

    AudioInput *m_input;
    AudioOutput *m_output;
    Clock m_clock;
    QString m_recordingsDir;
    QString m_metadataDir;
    std::unique_ptr<CaptureSession> m_session;
    quint64 m_recordingNumber = 0;  // counts starts, so a late report about an earlier recording is ignored
    QString m_currentRecordingURL;
    bool m_isRecording = false;
    bool m_isPlaying = false;
    quint64 m_playback = 0;  // counts playbacks, so the end of a replaced one is not taken for the current
    QList<Recording> m_recordings;
    QHash<QString, QString> m_transcriptions;
    QHash<QString, double> m_durations;
    QHash<QString, QString> m_titles;
    // Audio paths whose metadata file could not be read or decoded: it is moved aside before a new one is
    // written.
    QSet<QString> m_unreadableMetadata;
    WordUsageStats m_usage;
};
