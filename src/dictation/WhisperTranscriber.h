#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <variant>

struct TranscriptionError
{
    enum class Kind {
        whisperCliNotFound,    // payload: the path, or "Bundle resources not available"
        modelNotFound,         // payload: the path, or "Bundle resources not available"
        transcriptionFailed,   // payload: the program's standard error (or why it was stopped), and for a
                               // program ended by a signal a last line naming the signal
        invalidTranscription,  // payload: why the text was refused
        invalidOutput,         // standard output was not UTF-8
        processStartFailed,    // payload: the program's path and the system's reason, shown unchanged
    };
    Kind kind;
    QString payload;
    int exitStatus = 0;  // transcriptionFailed: the program's non-zero exit status, when it exited with one

    QString description() const;
    bool operator==(const TranscriptionError &) const = default;
};

// The accepted text, or why there is none.
using TranscriptionResult = std::variant<QString, TranscriptionError>;

// Turns a recording into text with the bundled whisper-cli and its model, takes the model's non-speech
// markers ("[BLANK_AUDIO]") out of it, validates what is left and writes the recording's segments file. Work
// runs on a pool thread; state changes and completions happen on the thread the transcriber lives on (the
// main thread).
class WhisperTranscriber : public QObject
{
    Q_OBJECT
public:
    // resourcesDir holds bin/whisper-cli and models/ggml-small.bin (empty: no resource folder).
    // languageCode is read once per program run, off the main thread.
    WhisperTranscriber(const QString &resourcesDir, std::function<QString()> languageCode,
                       QObject *parent = nullptr);
    ~WhisperTranscriber() override;

    // Where bin/whisper-cli and models/ggml-small.bin are looked for (empty: no resource folder).
    QString resourcesDir() const { return m_resourcesDir; }
    bool isTranscribing() const { return m_runs > 0; }
    QString lastTranscription() const { return m_lastTranscription; }
    // Null while there is no failure to show.
    QString errorMessage() const { return m_errorMessage; }

    // Returns at once. The completion is called on the main thread, exactly once, unless the transcriber is
    // destroyed first. A second call while one runs runs beside it; isTranscribing holds until both have ended.
    void transcribe(const QString &audioPath, std::function<void(const TranscriptionResult &)> completion);

    // Accepts text unless it is too short, is a known invented phrase with little else or is mostly
    // punctuation; logs why.
    static bool isValidTranscription(const QString &text);

    // Each program run may take base + twice the audio's length before it is killed (default two minutes).
    void setBaseTimeLimit(std::chrono::milliseconds base) { m_baseTimeLimit = base; }

signals:
    void isTranscribingChanged();
    void lastTranscriptionChanged();
    void errorMessageChanged();

private:
    void countRun(int delta);
    void setErrorMessage(const QString &message);
    void finish(const TranscriptionResult &result, const QString &errorMessage,
                const std::function<void(const TranscriptionResult &)> &completion);

    QString m_resourcesDir;
    std::function<QString()> m_languageCode;
    std::chrono::milliseconds m_baseTimeLimit{std::chrono::minutes(2)};
    std::shared_ptr<std::atomic_bool> m_alive = std::make_shared<std::atomic_bool>(true);
    int m_runs = 0;  // transcriptions begun and not yet finished
    QString m_lastTranscription;
    QString m_errorMessage;
};
