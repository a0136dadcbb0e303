#pragma once

#include "app/DictationLoop.h"

#include <memory>

class AudioOutput;
class AudioRecorder;
class Clipboard;
class DesktopNotifier;
class UrlOpener;
class KeyboardMonitor;
class WhisperTranscriber;

// The three dictation services of the process with the platform pieces they run on. Created on first use
// (the first main window) and never destroyed, so the hotkey works until the process ends.
class SharedServices
{
public:
    static SharedServices &shared();

    AudioRecorder &audioRecorder();
    KeyboardMonitor &keyboardMonitor();
    WhisperTranscriber &whisperTranscriber();
    AudioOutput &audioOutput();
    Clipboard &clipboard();
    UrlOpener &urlOpener();
    // Desktop notifications; a failed transcription is told through
    // parlivo::notifyTranscriptionFailure(desktopNotifier(), error, whisperTranscriber().resourcesDir()).
    DesktopNotifier &desktopNotifier();
    // What a dictation hands on: the tone bar, the session's user id and the upload.
    DictationHooks &dictationHooks();

    SharedServices(const SharedServices &) = delete;
    SharedServices &operator=(const SharedServices &) = delete;

private:
    SharedServices();
    ~SharedServices();

    struct Parts;
    std::unique_ptr<Parts> m_parts;
};
