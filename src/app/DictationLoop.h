#pragma once

#include "dictation/WhisperTranscriber.h"
#include "service/NetworkService.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class AudioRecorder;
class DesktopNotifier;
class KeyboardMonitor;
class SettingsManager;

// What the dictation loop hands on to parts wired from outside; an empty function does nothing.
struct DictationHooks
{
    // Shows the tone bar for a dictated text near the mouse pointer.
    std::function<void(const QString &text)> showToneBar;
    // The session's user id (empty when there is none).
    std::function<QString()> userId;
    // Uploads a stored recording for the user.
    std::function<void(const QString &userId, const QString &recordingPath)> uploadRecording;
};

// The dictation loop: a press of the hotkey starts a recording, its release stops it and has it transcribed,
// and an accepted text is stored, typed into the application in front, offered in the tone bar and uploaded
// when the user asked for it. Transcriptions run one at a time: a dictation released while another is being
// transcribed waits for its turn, so its text follows in the order spoken. A recording that cannot start is
// told through the notifier, with the reason, and so is a press while a long recording holds the microphone.
// The callbacks it installs in the monitor hold the services weakly and outlive this object, so the hotkey
// keeps working after the window that made it is gone.
class DictationLoop : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTranscribeDelayMs = 300;
    static constexpr int kInsertDelayMs = 200;
    static constexpr int kToneBarDelayMs = 300;

    struct Services
    {
        AudioRecorder *recorder = nullptr;
        WhisperTranscriber *transcriber = nullptr;
        KeyboardMonitor *monitor = nullptr;
        SettingsManager *settings = nullptr;
        // Tells the user why a recording could not start or be transcribed; none: the log only.
        DesktopNotifier *notifier = nullptr;
    };

    DictationLoop(const Services &services, DictationHooks hooks = {}, QObject *parent = nullptr);
    ~DictationLoop() override;

    // Installs the hotkey callbacks and starts the monitor, once per loop.
    void setupKeyboardMonitor();
    bool isSetup() const { return m_isSetup; }

    void handleHotkeyPressed();
    void handleHotkeyReleased();
    void handleTranscriptionResult(const TranscriptionResult &result, const QString &recordingPath);
    void insertTranscription(const QString &text);

    // Writes the one console line of an automatic upload's end: the server's answer, or, when the session's
    // user id is no longer the one the recording was sent for, that the answer was dropped.
    static void handleAutoUploadResult(const parlivo::Result<NetworkService::UploadResponse> &result,
                                       const QString &sentForUserId, const QString &currentUserId);

    struct Context;

private:
    std::shared_ptr<Context> m_context;
    bool m_isSetup = false;
};
