#include "app/SharedServices.h"

#include "dictation/AudioRecorder.h"
#include "dictation/KeyboardMonitor.h"
#include "dictation/TranscriptionFailureNotice.h"
#include "dictation/WhisperTranscriber.h"
#include "platform/AppPaths.h"
#include "platform/AtspiFocusSource.h"
#include "platform/DesktopUrlOpener.h"
#include "platform/FreedesktopNotifier.h"
#include "platform/PulseAudioInput.h"
#include "platform/PulseAudioOutput.h"
#include "platform/QtClipboard.h"
#include "platform/X11FrontWindow.h"
#include "platform/X11Selections.h"
#include "platform/XTestKeySender.h"
#include "platform/XkbHotkeySource.h"
#include "service/NetworkService.h"
#include "service/UserSession.h"
#include "settings/SettingsManager.h"
#include "tonebar/ToneBarManager.h"

#include <QCoreApplication>

struct SharedServices::Parts
{
    PulseAudioInput audioInput;
    PulseAudioOutput audioOutput;
    XkbHotkeySource hotkeys;
    QtClipboard clipboard;
    X11Selections pasteSelections;
    XTestKeySender keys;
    AtspiFocusSource focus;
    X11FrontWindow front;
    DesktopUrlOpener urlOpener;
    FreedesktopNotifier notifier;

    AudioRecorder audioRecorder{&audioInput, &audioOutput, parlivo::documentsDir()};
    KeyboardMonitor keyboardMonitor{&hotkeys,
                                    TextInsertionPlatform{&pasteSelections, &keys, &focus, &front, &hotkeys}};
    WhisperTranscriber whisperTranscriber{parlivo::resourcesDir(),
                                          [] { return SettingsManager::shared().speechLanguageCode(); }};
    DictationHooks hooks{
        [](const QString &text) { ToneBarManager::shared().showToneBar(text, QPointF(0, 0), true); },
        [] { return UserSession::shared().userId(); },
        [](const QString &userId, const QString &path) {
            NetworkService::shared().uploadRecording(
                userId, path, [userId](parlivo::Result<NetworkService::UploadResponse> r) {
                    DictationLoop::handleAutoUploadResult(r, userId, UserSession::shared().userId());
                });
        },
    };
};

SharedServices &SharedServices::shared()
{
    static SharedServices *instance = new SharedServices;
    return *instance;
}

SharedServices::SharedServices() : m_parts(std::make_unique<Parts>())
{
    parlivo::notifyRecordingWriteFailures(m_parts->audioRecorder, m_parts->notifier);
    parlivo::notifyRecordingInputLosses(m_parts->audioRecorder, m_parts->notifier);
    parlivo::notifyTranscriptionSaveFailures(m_parts->audioRecorder, m_parts->notifier);
    parlivo::notifyTitleSaveFailures(m_parts->audioRecorder, m_parts->notifier);
    parlivo::notifyInsertions(m_parts->keyboardMonitor.textInserter(), m_parts->notifier);
    // The clipboard a paste put back is ours to hold: a clipboard manager keeps it once we are gone. A paste
    // not read yet gives the clipboard back what it held first, and a notification that the text was left on
    // it is taken back.
    if (QCoreApplication *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [parts = m_parts.get()] {
            parts->keyboardMonitor.textInserter().settleBeforeQuit();
            parts->notifier.finishWithdrawals();
            parts->pasteSelections.handOverClipboard(2000);
        });
}

SharedServices::~SharedServices() = default;

AudioRecorder &SharedServices::audioRecorder()
{
    return m_parts->audioRecorder;
}

KeyboardMonitor &SharedServices::keyboardMonitor()
{
    return m_parts->keyboardMonitor;
}

WhisperTranscriber &SharedServices::whisperTranscriber()
{
    return m_parts->whisperTranscriber;
}

AudioOutput &SharedServices::audioOutput()
{
    return m_parts->audioOutput;
}

Clipboard &SharedServices::clipboard()
{
    return m_parts->clipboard;
}

UrlOpener &SharedServices::urlOpener()
{
    return m_parts->urlOpener;
}

DesktopNotifier &SharedServices::desktopNotifier()
{
    return m_parts->notifier;
}

DictationHooks &SharedServices::dictationHooks()
{
    return m_parts->hooks;
}
