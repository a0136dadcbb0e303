#include "app/DictationLoop.h"

#include "dictation/AudioRecorder.h"
#include "dictation/KeyboardMonitor.h"
#include "dictation/RecordingFiles.h"
#include "dictation/TranscriptionFailureNotice.h"
#include "platform/DesktopNotifier.h"
#include "platform/Log.h"
#include "settings/SettingsManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <utility>

// Everything the loop's steps need. Shared by the callbacks in the monitor and the delayed steps, so it lives
// as long as any of them; the services themselves are held weakly.
struct DictationLoop::Context
{
    QPointer<AudioRecorder> recorder;
    QPointer<WhisperTranscriber> transcriber;
    QPointer<KeyboardMonitor> monitor;
    QPointer<SettingsManager> settings;
    DesktopNotifier *notifier;
    DictationHooks hooks;
    // Recordings released while another transcription ran, oldest first: each is transcribed in turn.
    QStringList waiting;
    bool transcribing = false;  // one of this loop's transcriptions runs
    bool awaitingTurn = false;  // waiting for someone else's transcription to end
};

namespace {

using Context = DictationLoop::Context;

// The recording the hotkey started, so its release stops only that one and never a recording something else
// started (the long-recording sheet uses the same recorder). Process-wide: a later root view's callbacks must
// still be able to stop a recording started under an earlier one.
struct HotkeyRecording
{
    QPointer<AudioRecorder> recorder;
    QString path;
    quint64 attempt = 0;    // the press that started it
    bool starting = false;  // the microphone has not answered yet
    bool released = false;  // the keys went up while it was starting
};

HotkeyRecording &hotkeyRecording()
{
    static HotkeyRecording current;
    return current;
}

quint64 nextPress()
{
    static quint64 presses = 0;
    return ++presses;
}

void insertTranscription(const std::shared_ptr<Context> &ctx, const QString &text);

void handleTranscriptionResult(const std::shared_ptr<Context> &ctx, const TranscriptionResult &result,
                               const QString &path)
{
    AudioRecorder *recorder = ctx->recorder;
    if (!recorder)
        return;
    if (!QFileInfo::exists(path)) {
        // Deleted from the library while it was transcribed: none of its files come back, and, as for one
        // deleted while it waited, its text is not typed.
        QFile::remove(parlivo::sideFilePath(path, "segments"));
        parlivo::logLine("🗑️ Recording deleted during its transcription, its text dropped: " +
                         QFileInfo(path).fileName());
        return;
    }
    if (const auto *error = std::get_if<TranscriptionError>(&result)) {
        parlivo::logLine("❌ Transcription error: " + error->description());
        // Only a text refused as noise or invention makes the recording worthless; after any other failure
        // the user's audio stays, untranscribed.
        if (error->kind == TranscriptionError::Kind::invalidTranscription)
            recorder->removeInvalidRecording(path);
        if (ctx->notifier && ctx->transcriber)
            parlivo::notifyTranscriptionFailure(*ctx->notifier, *error, ctx->transcriber->resourcesDir());
        return;
    }
    const QString text = std::get<QString>(result);
    if (text.isEmpty())
        return;
    recorder->saveTranscription(text, path);
    QTimer::singleShot(DictationLoop::kInsertDelayMs, Qt::PreciseTimer, recorder, [ctx, text] { insertTranscription(ctx, text); });

    if (ctx->settings && ctx->settings->autoUploadEnabled() && ctx->hooks.userId && ctx->hooks.uploadRecording) {
        const QString userId = ctx->hooks.userId();
        if (!userId.isEmpty())
            ctx->hooks.uploadRecording(userId, path);
    }
}

void insertTranscription(const std::shared_ptr<Context> &ctx, const QString &text)
{
    if (!ctx->monitor)
        return;
    ctx->monitor->insertText(text);
    if (ctx->settings && ctx->settings->toneBarEnabled()) {
        QTimer::singleShot(DictationLoop::kToneBarDelayMs, Qt::PreciseTimer, ctx->monitor, [ctx, text] {
            if (ctx->hooks.showToneBar)
                ctx->hooks.showToneBar(text);
        });
    }
}

void notify(const std::shared_ptr<Context> &ctx, const parlivo::TranscriptionFailureNotice &notice)
{
    if (ctx->notifier)
        ctx->notifier->notify(notice.title, notice.body);
}

void transcribeNext(const std::shared_ptr<Context> &ctx);

// Transcriptions run one at a time: a recording released while one runs waits for its turn.
void queueTranscription(const std::shared_ptr<Context> &ctx, const QString &path)
{
    ctx->waiting.append(path);
    if (WhisperTranscriber *transcriber = ctx->transcriber)
        QTimer::singleShot(DictationLoop::kTranscribeDelayMs, Qt::PreciseTimer, transcriber,
                           [ctx] { transcribeNext(ctx); });
}

void transcribeNext(const std::shared_ptr<Context> &ctx)
{
    WhisperTranscriber *transcriber = ctx->transcriber;
    if (!transcriber || ctx->transcribing || ctx->waiting.isEmpty())
        return;
    if (transcriber->isTranscribing()) {
        // Another one runs (the long-recording sheet's): go on when it ends.
        if (!ctx->awaitingTurn) {
            ctx->awaitingTurn = true;
            QObject::connect(
                transcriber, &WhisperTranscriber::isTranscribingChanged, transcriber,
                [ctx] {
                    ctx->awaitingTurn = false;
                    transcribeNext(ctx);
                },
                Qt::SingleShotConnection);
        }
        return;
    }
    const QString path = ctx->waiting.takeFirst();
    if (!QFileInfo::exists(path)) {
        // Deleted from the library while it waited.
        transcribeNext(ctx);
        return;
    }
    ctx->transcribing = true;
    transcriber->transcribe(path, [ctx, path](const TranscriptionResult &result) {
        QTimer::singleShot(0, QCoreApplication::instance(), [ctx, result, path] {
            ctx->transcribing = false;
            handleTranscriptionResult(ctx, result, path);
            transcribeNext(ctx);
        });
    });
}

void recordingStarted(const std::shared_ptr<Context> &ctx, quint64 attempt, bool started, const QString &error)
{
    HotkeyRecording &current = hotkeyRecording();
    if (current.attempt != attempt || !current.starting)
        return;
    AudioRecorder *recorder = current.recorder;
    if (!started) {
        current = {};
        notify(ctx, parlivo::recordingStartFailureNotice(error));
        return;
    }
    current.starting = false;
    current.path = recorder ? recorder->currentRecordingURL() : QString();
    if (current.released) {
        // The keys went up before the microphone ran: nothing the user said is in it.
        current = {};
        if (recorder)
            recorder->cancelRecording();
    }
}

void handleHotkeyPressed(const std::shared_ptr<Context> &ctx)
{
    AudioRecorder *recorder = ctx->recorder;
    WhisperTranscriber *transcriber = ctx->transcriber;
    if (!recorder || !transcriber)
        return;
    HotkeyRecording &current = hotkeyRecording();
    if (recorder->isStarting() && current.starting && current.recorder == recorder && current.released) {
        // Pressed again before the microphone answered the last press: this press takes that start over.
        current.released = false;
        return;
    }
    if (recorder->isRecording() || recorder->isStarting()) {
        // Busy with a recording this hotkey did not start (the long-recording sheet's, running or paused):
        // the user would speak into nothing, so say why nothing is recorded.
        const bool ours = current.recorder == recorder
                          && (current.starting || current.path == recorder->currentRecordingURL());
        if (!ours)
            notify(ctx, parlivo::recordingStartFailureNotice(
                            QStringLiteral("A long recording is using the microphone.")));
        return;
    }
    // A transcription still running is no reason to refuse: this recording's text follows it.
    const quint64 attempt = nextPress();
    hotkeyRecording() = {recorder, QString(), attempt, true, false};
    recorder->startRecording(
        [ctx, attempt](bool started, const QString &error) { recordingStarted(ctx, attempt, started, error); });
}

void handleHotkeyReleased(const std::shared_ptr<Context> &ctx)
{
    AudioRecorder *recorder = ctx->recorder;
    WhisperTranscriber *transcriber = ctx->transcriber;
    if (!recorder || !transcriber || !ctx->monitor)
        return;
    HotkeyRecording &current = hotkeyRecording();
    if (current.starting && current.recorder == recorder && recorder->isStarting()) {
        // The start goes on: a microphone that never answers still gets its notification.
        current.released = true;
        return;
    }
    if (!recorder->isRecording()) {
        // The microphone was lost under the keys: the recorder kept what it heard, transcribed as usual.
        if (current.recorder == recorder && !current.path.isEmpty()
            && current.path == recorder->inputLostRecordingURL()) {
            const QString kept = std::exchange(current, {}).path;
            queueTranscription(ctx, kept);
        }
        return;
    }
    const QString path = recorder->currentRecordingURL();
    const HotkeyRecording started = std::exchange(current, {});
    if (started.recorder != recorder || started.path != path)
        return;
    recorder->stopRecording();
    if (path.isEmpty())
        return;
    queueTranscription(ctx, path);
}

}  // namespace

DictationLoop::DictationLoop(const Services &services, DictationHooks hooks, QObject *parent)
    : QObject(parent),
      m_context(std::make_shared<Context>(
          Context{services.recorder, services.transcriber, services.monitor, services.settings, services.notifier,
                  std::move(hooks), {}}))
{
}

DictationLoop::~DictationLoop() = default;

void DictationLoop::setupKeyboardMonitor()
{
    if (m_isSetup)
        return;
    m_isSetup = true;
    KeyboardMonitor *monitor = m_context->monitor;
    if (!monitor)
        return;
    std::shared_ptr<Context> ctx = m_context;
    monitor->setOnHotkeyPressed([ctx] { ::handleHotkeyPressed(ctx); });
    monitor->setOnHotkeyReleased([ctx] { ::handleHotkeyReleased(ctx); });
    monitor->startMonitoring();
}

void DictationLoop::handleHotkeyPressed()
{
    ::handleHotkeyPressed(m_context);
}

void DictationLoop::handleHotkeyReleased()
{
    ::handleHotkeyReleased(m_context);
}

void DictationLoop::handleTranscriptionResult(const TranscriptionResult &result, const QString &recordingPath)
{
    ::handleTranscriptionResult(m_context, result, recordingPath);
}

void DictationLoop::insertTranscription(const QString &text)
{
    ::insertTranscription(m_context, text);
}

void DictationLoop::handleAutoUploadResult(const parlivo::Result<NetworkService::UploadResponse> &result,
                                           const QString &sentForUserId, const QString &currentUserId)
{
    if (sentForUserId != currentUserId) {
        parlivo::logLine("⚠️ Dropped an upload answer meant for user_id " + sentForUserId);
        return;
    }
    parlivo::logLine(parlivo::autoUploadResultLine(result));
}
