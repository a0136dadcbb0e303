#pragma once

#include "dictation/WhisperTranscriber.h"
#include "service/NetworkService.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class AudioRecorder;
class DesktopNotifier;
class SettingsManager;
class UserSession;

// The state and steps of one long recording made from its sheet: record, pause and resume, then stop,
// transcribe the whole file, store the text and, with "Auto Upload" on, upload the recording when a user id
// is known. Lives in a shared_ptr: the transcription's and the upload's completions hold it, so they still
// finish their work after the sheet has closed. Main thread only.
class LongRecordingController : public QObject, public std::enable_shared_from_this<LongRecordingController>
{
    Q_OBJECT
public:
    enum class Phase { idle, recording, paused, transcribing, saving, saveFailed, inputLost };

    static constexpr int kLevelCount = 50;
    static constexpr double kLevelFloor = 0.1;
    static constexpr int kClockIntervalMs = 100;
    static constexpr int kLevelIntervalMs = 50;

    static std::shared_ptr<LongRecordingController> create(AudioRecorder &recorder, WhisperTranscriber &transcriber,
                                                           UserSession &session, NetworkService &network,
                                                           const SettingsManager &settings);
    ~LongRecordingController() override;

    // Told why a transcription failed (none: only the log says it).
    void setNotifier(DesktopNotifier *notifier) { m_notifier = notifier; }
    DesktopNotifier *notifier() const { return m_notifier; }

    bool isRecording() const { return m_isRecording; }
    bool isPaused() const { return m_isPaused; }
    bool isTranscribing() const { return m_isTranscribing; }
    bool isSaving() const { return m_isSaving; }
    // A Start or Resume waits for the microphone to answer.
    bool isStarting() const { return m_isStarting; }
    bool isResuming() const { return m_isResuming; }
    // Why the last Start or Resume could not capture: the microphone would not start, or a dictation is
    // recording. Cleared by the next Start or Resume that does; a refusal for a dictation also clears when
    // that dictation ends.
    enum class StartFailure { none, microphone, dictationRecording };
    StartFailure startFailure() const { return m_startFailure; }
    bool startFailed() const { return m_startFailure != StartFailure::none; }
    // Clock ticks counted while recording, one every kClockIntervalMs.
    qint64 elapsedTicks() const { return m_elapsedTicks; }
    double elapsedTime() const { return double(m_elapsedTicks) * kClockIntervalMs / 1000.0; }
    QString transcribedText() const { return m_transcribedText; }
    // Why the transcribed text could not be stored; empty when it was (or nothing was to store). The sheet
    // then stays open: the text is shown, the library keeps it in memory and saves it again later; once any
    // save stores it, the error clears and the sheet closes.
    QString saveError() const { return m_saveError; }
    // Why the microphone was lost under the recording, which the recorder then ended with what it holds; empty
    // unless that recording waits to be saved (saveLostRecording) or closed.
    QString inputLostReason() const { return m_inputLost; }
    // kLevelCount bar heights (fractions of the meter's height, kLevelFloor to 1), oldest first.
    const QList<double> &audioLevels() const { return m_audioLevels; }
    QString recordingURL() const { return m_recordingURL; }
    Phase phase() const;

    void startRecording();
    void togglePause();
    void stopAndSave();
    // Transcribes, stores and uploads what was recorded before the microphone was lost, as Stop & Save does.
    void saveLostRecording();
    // Stops the clock, the meter and a recording still running; transcribes and uploads nothing.
    void cleanup();

    void handleTranscriptionResult(const TranscriptionResult &result, const QString &url);
    // Stores the transcribed text again after a failed save; the sheet closes once it is stored.
    void retrySave();
    // Sends the recording when "Auto Upload" is on and a user id is known; otherwise it stays here and the
    // sheet closes.
    void uploadLongRecording(const QString &url);
    // The upload's end: logged, and the sheet closes. An answer for a user id the session no longer has is
    // dropped (logged as such).
    void handleUploadResult(const parlivo::Result<NetworkService::UploadResponse> &result, const QString &userId);

    void startLevelMonitoring();
    void stopLevelMonitoring();
    // Drops the oldest bar and appends one for `levelDb`: (level + 50) / 50 plus a jitter of up to 0.1
    // either way, kept within kLevelFloor and 1.
    void updateAudioLevels(float levelDb);

    // The jitter added to every new bar; uniform over [-0.1, 0.1] unless replaced (tests).
    void setJitterSource(std::function<double()> source) { m_jitter = std::move(source); }

    // "mm:ss.hh" below an hour, "h:mm:ss.hh" (hours of at least two digits) from then on; rounded to the
    // nearest hundredth.
    static QString formatTime(double seconds);
    // The clock after `ticks` ticks of 0.1 s, as formatTime.
    static QString formatTicks(qint64 ticks);
    // Pieces of the text between tabs and space separators; line breaks do not separate words.
    static qsizetype wordCount(const QString &text);

signals:
    // Any of the state above changed.
    void changed();
    // The level bars went back to the floor (the view animates this).
    void levelsReset();
    // The sheet should close.
    void dismissRequested();

private:
    LongRecordingController(AudioRecorder &recorder, WhisperTranscriber &transcriber, UserSession &session,
                            NetworkService &network, const SettingsManager &settings);
    void stopClock();
    void finishStart(bool started);
    void finishResume(bool resumed);
    void endAfterInputLoss(const QString &reason);
    void transcribe(const QString &url);
    // The end of the steps after a stop: the sheet closes unless the text is not stored.
    void finish();

    AudioRecorder &m_recorder;
    WhisperTranscriber &m_transcriber;
    DesktopNotifier *m_notifier = nullptr;
    UserSession &m_session;
    NetworkService &m_network;
    const SettingsManager &m_settings;

    bool m_isRecording = false;
    bool m_isPaused = false;
    StartFailure m_startFailure = StartFailure::none;
    bool m_isStarting = false;
    bool m_isResuming = false;
    qint64 m_elapsedTicks = 0;
    QTimer m_clock;
    QString m_transcribedText;
    QList<double> m_audioLevels;
    QTimer m_levelTimer;
    QString m_recordingURL;
    QString m_transcribedURL;
    QString m_saveError;
    QString m_inputLost;
    bool m_isTranscribing = false;
    bool m_isSaving = false;
    std::function<double()> m_jitter;
};
