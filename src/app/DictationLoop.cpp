#include "app/DictationLoop.h"

#include "dictation/AudioRecorder.h"
#include "dictation/KeyboardMonitor.h"
#include "dictation/TranscriptionFailureNotice.h"
#include "platform/DesktopNotifier.h"
#include "platform/Log.h"
#include "settings/SettingsManager.h"

#include <QPointer>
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
};

HotkeyRecording &hotkeyRecording()
{
    static HotkeyRecording current;
    return current;
}

void insertTranscription(const std::shared_ptr<Context> &ctx, const QString &text);

void handleTranscriptionResult(const std::shared_ptr<Context> &ctx, const TranscriptionResult &result,
                               const QString &path)
{
    AudioRecorder *recorder = ctx->recorder;
    if (!recorder)
        return;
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

void handleHotkeyPressed(const std::shared_ptr<Context> &ctx)
{
    AudioRecorder *recorder = ctx->recorder;
    WhisperTranscriber *transcriber = ctx->transcriber;
    if (!recorder || !transcriber)
        return;
    if (recorder->isRecording() || transcriber->isTranscribing())
        return;
    recorder->startRecording();
    if (recorder->isRecording())
        hotkeyRecording() = {recorder, recorder->currentRecordingURL()};
}

void handleHotkeyReleased(const std::shared_ptr<Context> &ctx)
{
    AudioRecorder *recorder = ctx->recorder;
    WhisperTranscriber *transcriber = ctx->transcriber;
    if (!recorder || !transcriber || !ctx->monitor)
        return;
    if (!recorder->isRecording())
        return;
    const QString path = recorder->currentRecordingURL();
    const HotkeyRecording started = std::exchange(hotkeyRecording(), {});
    if (started.recorder != recorder || started.path != path)
        return;
    recorder->stopRecording();
    if (path.isEmpty())
        return;
    // A transcription still running: the recording stays in the library without one.
    if (transcriber->isTranscribing())
        return;
    QTimer::singleShot(DictationLoop::kTranscribeDelayMs, Qt::PreciseTimer, transcriber, [ctx, path] {
        WhisperTranscriber *transcriber = ctx->transcriber;
        if (!transcriber || transcriber->isTranscribing())
            return;
        transcriber->transcribe(path, [ctx, path](const TranscriptionResult &result) {
            AudioRecorder *recorder = ctx->recorder;
            if (!recorder)
                return;
            QTimer::singleShot(0, recorder, [ctx, result, path] { handleTranscriptionResult(ctx, result, path); });
        });
    });
}

}  // namespace

DictationLoop::DictationLoop(const Services &services, DictationHooks hooks, QObject *parent)
    : QObject(parent),
      m_context(std::make_shared<Context>(
          Context{services.recorder, services.transcriber, services.monitor, services.settings, services.notifier,
                  std::move(hooks)}))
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

void DictationLoop::handleAutoUploadResult(const parlivo::Result<NetworkService::UploadResponse> &result)
{
    parlivo::logLine(parlivo::autoUploadResultLine(result));
}
