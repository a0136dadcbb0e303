#pragma once

#include "dictation/DurationProbe.h"
#include "dictation/WordUsageStats.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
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
    // The outcome of a start or resume: true once capture runs, false with the reason when it can't.
    using StartDone = std::function<void(bool started, const QString &error)>;

    struct Recording
    {
        QUuid id;        // fresh for every entry made, so not stable across launches
        QString url;     // absolute path of the audio file
        // Stop time of a new recording; for a listed one the time its name holds, else its file's creation time.
        QDateTime date;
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
    // Starts a new recording without waiting for the microphone: isStarting() until it answers, then
    // isRecording() when capture runs. `done` is told the outcome once, on the main thread: at once when the
    // file can't be made or the microphone answers at once, else when it answers, or after
    // CaptureSession::kStartTimeoutMs without an answer (a failure; a later answer is discarded). A start given
    // up by stopRecording(), cancelRecording() or another start is never answered.
    void startRecording(StartDone done = {});
    // True while a start waits for the microphone; isStartingChanged once it no longer does (after
    // isRecordingChanged when capture runs).
    bool isStarting() const { return m_isStarting; }
    // Ends the recording and lists it. While a start is still waiting, gives it up like cancelRecording().
    void stopRecording();
    // Ends the recording or gives up the start under way, and deletes its file: nothing is listed.
    void cancelRecording();
    void pauseRecording();
    // Starts capture into the paused recording again, without waiting for the microphone; `done` as for
    // startRecording. On failure the recording stays paused with what it holds so far.
    void resumeRecording(StartDone done = {});
    // Average power of the latest input in dB (0 is full scale); -160 when nothing is being captured.
    float currentLevel() const;
    // The recording this recorder stopped itself because the microphone was lost (see recordingInputLost);
    // empty once another recording starts.
    QString inputLostRecordingURL() const { return m_inputLostURL; }

    // --- Playback
    bool isPlaying() const { return m_isPlaying; }
    void playRecording(const Recording &recording);

    // --- Store
    QList<Recording> recordings() const { return m_recordings; }
    // Stores the text of a recording: its metadata file first (it wins at the next start, marked unfinished),
    // then the text file, then its new words in the statistics, then the metadata file again, finished. A
    // crash at any point leaves one text that a restart completes. False when the text could not be put on
    // disk: it stays in memory, transcriptionSaveFailed tells why, and it is saved again at every later save
    // and every kRetryIntervalMs until it lands.
    bool saveTranscription(const QString &text, const QString &recordingPath);
    // True while a text of this recording is held in memory only.
    bool hasUnsavedTranscription(const QString &recordingPath) const { return m_unsaved.contains(recordingPath); }
    // Tries again to store every text and every metadata file not stored yet.
    void retryUnsavedTranscriptions();
    static constexpr int kRetryIntervalMs = 30000;
    void setRetryIntervalMs(int ms) { m_retryTimer.setInterval(ms); }
    // Tests: called after each step of a text's save has landed (1 to 4, in the order above).
    void setSaveStepHook(std::function<void(int step)> hook) { m_saveStepHook = std::move(hook); }
    std::optional<QString> loadTranscription(const QString &recordingPath);
    // The stored length in seconds (0 is a length too: an empty recording). A recording whose length is
    // not stored reads 0 for now and is measured from its audio header off the main thread, together with
    // the others asked for meanwhile; the lengths found are written into their metadata files, and
    // objectWillChange tells when they are known. 0 for good when the audio cannot be read.
    double recordingDuration(const QString &recordingPath);
    // True while lengths are being measured.
    bool isMeasuringDurations() const;
    void deleteRecording(const Recording &recording);
    // Drops a recording whose transcription failed, with all its files and everything cached for it.
    void removeInvalidRecording(const QString &recordingPath);
    // True once a text different from the one stored before has been saved: the timed words of the
    // segments file belong to the earlier text. Kept in the metadata file.
    bool segmentsOutdated(const QString &recordingPath) const { return m_segmentsOutdated.contains(recordingPath); }
    // Entries of the recording's segments file ("text", "start", "end"); none when there is no such file
    // or it is not a JSON array of objects.
    std::optional<QList<QJsonObject>> loadSegments(const QString &recordingPath);
    // User-given titles by audio path. Views write the map directly, then call saveMetadata and emit
    // objectWillChange.
    QHash<QString, QString> &titles() { return m_titles; }
    const QHash<QString, QString> &titles() const { return m_titles; }
    // Writes the metadata file from what is known here, over the members of the file on disk that are not
    // ours (kept as they are). False when it could not be written: what it would have held (a new title) stays
    // in memory, metadataSaveFailed tells why, and it is written again with the texts not stored yet.
    bool saveMetadata(const QString &recordingPath);
    // True while this recording's metadata (its title) is held in memory only.
    bool hasUnsavedMetadata(const QString &recordingPath) const { return m_unsavedMetadata.contains(recordingPath); }

    // --- Word statistics
    qint64 totalWordsAllTime() const { return m_usage.totalWordsAllTime(); }
    qint64 wordsThisWeek() const { return m_usage.wordsThisWeek(); }
    QMap<QString, qint64> wordUsageByDate() const { return m_usage.wordUsageByDate(); }

signals:
    void isRecordingChanged();
    void isStartingChanged();
    void isPlayingChanged();
    void recordingsChanged();
    void totalWordsAllTimeChanged();
    void wordsThisWeekChanged();
    // Something observers show has changed (a transcription or title stored).
    void objectWillChange();
    // The running recording's audio could not be written (`reason` is the system's, such as "No space left
    // on device"): the recording has been stopped and keeps what was written before.
    void recordingWriteFailed(const QString &reason);
    // The microphone was lost under the running recording (`reason` names how: the stream ended, the sound
    // server went away): the recording has been stopped and listed, and keeps all that was captured before.
    void recordingInputLost(const QString &reason);
    // The text of a recording could not be written (`reason` names the file and the system's reason); it is
    // kept in memory and saved again later.
    void transcriptionSaveFailed(const QString &recordingPath, const QString &reason);
    // The text of a recording is now in its text file: saved at once, or, after a failure, by a later save.
    void transcriptionSaved(const QString &recordingPath);
    // The metadata file of a recording could not be written by saveMetadata (`reason` names the file and the
    // system's reason); what it holds is kept in memory and written again later.
    void metadataSaveFailed(const QString &recordingPath, const QString &reason);

private:
    enum class StopCause { writeFailed, inputLost };
    // Ends the running recording that stopped on its own (posted from inside the session's report).
    void stopOnItsOwn(quint64 recording, StopCause cause, const QString &reason);
    // Ends the held session's capture and file now and lets it go.
    void releaseSession();
    void finishStart(quint64 recording, const QString &path, bool started, const QString &error,
                     const StartDone &done);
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
    void measureQueuedDurations();
    void takeMeasuredDurations(const QList<DurationProbe::Result> &results);
    void finishDurationWriteBack(const QList<DurationProbe::Result> &results);
    void forgetRecording(const QString &recordingPath);
    enum class SaveOutcome { saved, textOnDisk, notSaved };
    SaveOutcome completeSave(const QString &recordingPath, QString &error);
    bool writeMetadata(const QString &recordingPath, QString *error);
    void recoverUnfinishedSaves();
    void retryPendingSaves(const QString &skip);
    void updateRetryTimer();

    AudioInput *m_input;
    AudioOutput *m_output;
    Clock m_clock;
    QString m_recordingsDir;
    QString m_metadataDir;
    std::unique_ptr<CaptureSession> m_session;
    quint64 m_recordingNumber = 0;  // counts starts, so a late report about an earlier recording is ignored
    QString m_currentRecordingURL;
    QString m_inputLostURL;
    QString m_startingPath;  // the file of the start waiting for the microphone
    bool m_isStarting = false;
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
    // Words of each recording already added to the statistics, so a saved edit adds only what is new.
    QHash<QString, qint64> m_countedWords;
    QSet<QString> m_segmentsOutdated;
    WordUsageStats m_usage;
    // Lengths still to measure, in the order asked; those that cannot be measured.
    QList<QString> m_durationQueue;
    QSet<QString> m_durationQueued;
    QSet<QString> m_durationUnreadable;
    // Recordings whose text save has not gone through all its steps (their metadata says "savePending"),
    // and of those the ones whose text is on no disk file at all.
    QSet<QString> m_pendingSaves;
    QSet<QString> m_unsaved;
    // Recordings whose metadata file (a new title) could not be written outside of a text's save.
    QSet<QString> m_unsavedMetadata;
    QTimer m_retryTimer;
    std::function<void(int)> m_saveStepHook;
    std::shared_ptr<parlivo::MetadataGuard> m_metadataGuard;
    DurationProbe *m_durationProbe;
};
