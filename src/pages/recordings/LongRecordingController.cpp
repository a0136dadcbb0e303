#include "pages/recordings/LongRecordingController.h"

#include "dictation/AudioRecorder.h"
#include "dictation/TranscriptionFailureNotice.h"
#include "platform/Log.h"
#include "service/UserSession.h"
#include "settings/SettingsManager.h"

#include <QRandomGenerator>

#include <cmath>
#include <utility>

using parlivo::logLine;

std::shared_ptr<LongRecordingController> LongRecordingController::create(AudioRecorder &recorder,
                                                                         WhisperTranscriber &transcriber,
                                                                         UserSession &session,
                                                                         NetworkService &network,
                                                                         const SettingsManager &settings)
{
    return std::shared_ptr<LongRecordingController>(
        new LongRecordingController(recorder, transcriber, session, network, settings));
}

LongRecordingController::LongRecordingController(AudioRecorder &recorder, WhisperTranscriber &transcriber,
                                                 UserSession &session, NetworkService &network,
                                                 const SettingsManager &settings)
    : m_recorder(recorder),
      m_transcriber(transcriber),
      m_session(session),
      m_network(network),
      m_settings(settings),
      m_audioLevels(kLevelCount, kLevelFloor),
      m_jitter([] { return QRandomGenerator::global()->bounded(0.2) - 0.1; })
{
    m_clock.setInterval(kClockIntervalMs);
    connect(&m_clock, &QTimer::timeout, this, [this] {
        if (m_isPaused)
            return;
        ++m_elapsedTicks;
        emit changed();
    });
    m_levelTimer.setInterval(kLevelIntervalMs);
    connect(&m_levelTimer, &QTimer::timeout, this, [this] { updateAudioLevels(m_recorder.currentLevel()); });
    // The recorder stopped by itself (its audio could not be written): what it kept is saved as on Stop.
    connect(&m_recorder, &AudioRecorder::recordingWriteFailed, this, [this] {
        if (m_isRecording)
            stopAndSave();
    });
    connect(&m_recorder, &AudioRecorder::recordingInputLost, this, &LongRecordingController::endAfterInputLoss);
    // The dictation that refused a start has ended (also one whose microphone never started): the sheet may
    // start now.
    const auto dictationMayHaveEnded = [this] {
        if (m_startFailure == StartFailure::dictationRecording && !m_recorder.isRecording() &&
            !m_recorder.isStarting()) {
            m_startFailure = StartFailure::none;
            emit changed();
        }
    };
    connect(&m_recorder, &AudioRecorder::isRecordingChanged, this, dictationMayHaveEnded);
    connect(&m_recorder, &AudioRecorder::isStartingChanged, this, dictationMayHaveEnded);
    connect(&m_recorder, &AudioRecorder::transcriptionSaveFailed, this,
            [this](const QString &path, const QString &reason) {
                if (!m_transcribedURL.isEmpty() && path == m_transcribedURL)
                    m_saveError = reason;
            });
    // The text that could not be stored has been stored since (the recorder's retry, a later save or an
    // edit): the sheet ends as after a save that worked. Queued, so it never closes inside another save.
    connect(
        &m_recorder, &AudioRecorder::transcriptionSaved, this,
        [this](const QString &path) {
            if (m_saveError.isEmpty() || path != m_transcribedURL || m_recorder.hasUnsavedTranscription(path))
                return;
            logLine("✅ Long recording's transcription saved since: " + path);
            m_saveError.clear();
            if (m_isSaving)
                emit changed();
            else
                finish();
        },
        Qt::QueuedConnection);
}

LongRecordingController::~LongRecordingController() = default;

LongRecordingController::Phase LongRecordingController::phase() const
{
    if (m_isRecording)
        return m_isPaused ? Phase::paused : Phase::recording;
    if (m_isTranscribing)
        return Phase::transcribing;
    if (m_isSaving)
        return Phase::saving;
    if (!m_saveError.isEmpty())
        return Phase::saveFailed;
    if (!m_inputLost.isEmpty())
        return Phase::inputLost;
    return Phase::idle;
}

void LongRecordingController::startRecording()
{
    if (m_isStarting || m_isRecording)
        return;
    if (m_recorder.isRecording() || m_recorder.isStarting()) {
        // A hotkey dictation holds the microphone: starting here would end its file under it.
        logLine(QStringLiteral("⚠️ Long recording not started: a dictation is recording"));
        m_startFailure = StartFailure::dictationRecording;
        emit changed();
        return;
    }
    m_isStarting = true;
    emit changed();
    std::weak_ptr<LongRecordingController> weak = weak_from_this();
    m_recorder.startRecording([weak](bool started, const QString &) {
        if (const auto self = weak.lock())
            self->finishStart(started);
    });
}

void LongRecordingController::finishStart(bool started)
{
    if (!m_isStarting)
        return;
    m_isStarting = false;
    if (!started) {
        // Nothing is being recorded: a running clock would promise a recording that will never exist.
        m_startFailure = StartFailure::microphone;
        emit changed();
        return;
    }
    m_startFailure = StartFailure::none;
    m_recordingURL = m_recorder.currentRecordingURL();
    m_isRecording = true;
    m_isPaused = false;
    m_elapsedTicks = 0;
    m_transcribedText.clear();
    m_transcribedURL.clear();
    m_saveError.clear();
    m_inputLost.clear();
    m_clock.start();
    startLevelMonitoring();
    emit changed();
}

void LongRecordingController::togglePause()
{
    if (!m_isRecording || m_isResuming)
        return;
    if (!m_isPaused) {
        m_isPaused = true;
        m_recorder.pauseRecording();
        stopLevelMonitoring();
        emit changed();
        return;
    }
    m_isResuming = true;
    emit changed();
    std::weak_ptr<LongRecordingController> weak = weak_from_this();
    m_recorder.resumeRecording([weak](bool resumed, const QString &) {
        if (const auto self = weak.lock())
            self->finishResume(resumed);
    });
}

void LongRecordingController::finishResume(bool resumed)
{
    if (!m_isResuming)
        return;
    m_isResuming = false;
    if (resumed && m_isRecording) {
        m_isPaused = false;
        m_startFailure = StartFailure::none;
        startLevelMonitoring();
    } else {
        // Nothing is captured: the recording stays paused with what it holds, ready to be saved.
        m_startFailure = StartFailure::microphone;
    }
    emit changed();
}

void LongRecordingController::stopClock()
{
    m_clock.stop();
}

void LongRecordingController::stopAndSave()
{
    m_isResuming = false;  // the recorder gives a resume under way up
    stopClock();
    stopLevelMonitoring();
    const QString url = m_recorder.currentRecordingURL();
    m_recorder.stopRecording();
    m_isRecording = false;
    m_isPaused = false;
    if (url.isEmpty()) {
        emit changed();
        emit dismissRequested();
        return;
    }
    transcribe(url);
}

void LongRecordingController::endAfterInputLoss(const QString &reason)
{
    if (!m_isRecording || m_recorder.inputLostRecordingURL() != m_recordingURL)
        return;
    // The recorder has ended and listed the recording: it waits here to be saved.
    logLine("❌ Long recording stopped: the microphone was lost");
    stopClock();
    stopLevelMonitoring();
    m_isRecording = false;
    m_isPaused = false;
    m_isResuming = false;
    m_inputLost = reason.isEmpty() ? QStringLiteral("no reason given") : reason;
    emit changed();
}

void LongRecordingController::saveLostRecording()
{
    if (m_inputLost.isEmpty() || m_isTranscribing || m_isSaving)
        return;
    m_inputLost.clear();
    transcribe(m_recordingURL);
}

void LongRecordingController::transcribe(const QString &url)
{
    m_isTranscribing = true;
    emit changed();
    auto self = shared_from_this();
    m_transcriber.transcribe(url, [self, url](const TranscriptionResult &result) {
        QMetaObject::invokeMethod(
            self.get(), [self, result, url] { self->handleTranscriptionResult(result, url); }, Qt::QueuedConnection);
    });
}

void LongRecordingController::handleTranscriptionResult(const TranscriptionResult &result, const QString &url)
{
    m_isTranscribing = false;
    if (const auto *error = std::get_if<TranscriptionError>(&result)) {
        // The recording stays in the library without a text: a long recording is too valuable to lose to
        // a missing program or a rejected text.
        logLine("❌ Transcription error: " + error->description());
        if (m_notifier)
            parlivo::notifyTranscriptionFailure(*m_notifier, *error, m_transcriber.resourcesDir());
        emit changed();
        emit dismissRequested();
        return;
    }
    const QString text = std::get<QString>(result);
    m_transcribedText = text;
    m_transcribedURL = url;
    m_saveError.clear();
    if (!text.isEmpty() && !m_recorder.saveTranscription(text, url) && m_saveError.isEmpty())
        m_saveError = QStringLiteral("the text could not be written");
    if (!m_saveError.isEmpty())
        logLine("❌ Long recording's transcription not saved: " + m_saveError);
    uploadLongRecording(url);
}

void LongRecordingController::retrySave()
{
    if (m_saveError.isEmpty() || m_transcribedURL.isEmpty() || m_isSaving)
        return;
    const QString previous = std::exchange(m_saveError, QString());
    if (!m_recorder.saveTranscription(m_transcribedText, m_transcribedURL) && m_saveError.isEmpty())
        m_saveError = previous;
    finish();
}

void LongRecordingController::finish()
{
    emit changed();
    if (m_saveError.isEmpty())
        emit dismissRequested();
}

void LongRecordingController::uploadLongRecording(const QString &url)
{
    if (!m_settings.autoUploadEnabled()) {
        logLine(QStringLiteral("☁️ Auto Upload is off: the long recording stays on this machine"));
        finish();
        return;
    }
    const QString userId = m_session.userId();
    if (userId.isEmpty()) {
        logLine(QStringLiteral("⚠️ No user_id for cloud upload"));
        finish();
        return;
    }
    m_isSaving = true;
    emit changed();
    auto self = shared_from_this();
    m_network.uploadRecording(userId, url, [self, userId](parlivo::Result<NetworkService::UploadResponse> result) {
        QMetaObject::invokeMethod(
            self.get(), [self, userId, result = std::move(result)] { self->handleUploadResult(result, userId); },
            Qt::QueuedConnection);
    });
}

void LongRecordingController::handleUploadResult(const parlivo::Result<NetworkService::UploadResponse> &result,
                                                 const QString &userId)
{
    m_isSaving = false;
    if (userId != m_session.userId()) {
        // Another user id took over while it was on its way: its outcome is not the current user's.
        logLine("⚠️ Dropped an upload answer meant for user_id " + userId);
    } else if (!result.ok()) {
        logLine("❌ Upload error: " + result.error().localizedDescription());
    } else if (result.value().success) {
        logLine("✅ Uploaded long recording: " + QString::number(result.value().sound_id.value_or(0)));
    } else {
        logLine("⚠️ Upload failed: " + result.value().message.value_or(QStringLiteral("Unknown error")));
    }
    finish();
}

void LongRecordingController::startLevelMonitoring()
{
    m_levelTimer.start();
}

void LongRecordingController::stopLevelMonitoring()
{
    m_levelTimer.stop();
    m_audioLevels = QList<double>(kLevelCount, kLevelFloor);
    emit levelsReset();
    emit changed();
}

void LongRecordingController::updateAudioLevels(float levelDb)
{
    if (!m_audioLevels.isEmpty())
        m_audioLevels.removeFirst();
    const float shifted = levelDb + 50.0f;
    double v = double(shifted) / 50.0 + m_jitter();
    v = std::min(v, 1.0);
    v = std::max(v, kLevelFloor);
    m_audioLevels.append(v);
    emit changed();
}

void LongRecordingController::cleanup()
{
    stopClock();
    stopLevelMonitoring();
    if (m_isStarting) {
        // Closed before the microphone answered: nothing was recorded.
        m_isStarting = false;
        if (m_recorder.isStarting())
            m_recorder.cancelRecording();
    }
    m_isResuming = false;
    if (m_isRecording) {
        m_recorder.stopRecording();
        m_isRecording = false;
        emit changed();
    }
}

QString LongRecordingController::formatTicks(qint64 ticks)
{
    return formatTime(double(ticks) * kClockIntervalMs / 1000.0);
}

QString LongRecordingController::formatTime(double seconds)
{
    if (!std::isfinite(seconds) || std::fabs(seconds) >= 9.2e16)
        return QStringLiteral("00:00.00");
    const qint64 total = std::llround(seconds * 100);
    const qint64 s = total / 100;
    const qint64 hundredths = total % 100;
    const qint64 minutes = (s % 3600) / 60;
    const qint64 secs = s % 60;
    if (s < 3600)
        return QString::asprintf("%02lld:%02lld.%02lld", (long long)minutes, (long long)secs, (long long)hundredths);
    return QString::asprintf("%02lld:%02lld:%02lld.%02lld", (long long)(s / 3600), (long long)minutes,
                             (long long)secs, (long long)hundredths);
}

qsizetype LongRecordingController::wordCount(const QString &text)
{
    qsizetype count = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const bool separator = c == u'\t' || c.category() == QChar::Separator_Space;
        if (separator) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++count;
        }
    }
    return count;
}
