/*
 * Runs the bundled whisper-cli on a recording in a shared thread pool, turns its result into text
 * or a TranscriptionError, and reports back on the application's thread. transcribe copies what a
 * run needs into a RunContext, counts the run on the object's thread and queues a task that runs
 * whisper, strips non-speech markers from each timed line, judges the joined text and, when it is
 * accepted, runs whisper a second time to write timed segments beside the recording. The outcome
 * returns through a queued call to finish, which updates lastTranscription or errorMessage before
 * calling the completion. A shared alive flag and a global quit counter, both read by keepGoing,
 * stop runs when the transcriber is destroyed or the app quits.
 */
#include "dictation/WhisperTranscriber.h"

#include "dictation/RecordingFiles.h"
#include "dictation/TranscriptionParsing.h"
#include "dictation/TranscriptionValidation.h"
#include "dictation/WhisperTranscriberProcess.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStringDecoder>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <optional>

using namespace transcription;
using parlivo::logLine;

// Turns the error into the text shown to the user: most kinds prefix the payload, invalidOutput
// ignores it, and processStartFailed uses it as it is, since startFailureText already built the
// whole sentence.
QString TranscriptionError::description() const
{
    switch (kind) {
    case Kind::whisperCliNotFound:
        return QStringLiteral("whisper-cli not found at: ") + payload;
    case Kind::modelNotFound:
        return QStringLiteral("Model not found at: ") + payload;
    case Kind::transcriptionFailed:
        return QStringLiteral("Transcription failed: ") + payload;
    case Kind::invalidTranscription:
        return QStringLiteral("Invalid transcription: ") + payload;
    case Kind::invalidOutput:
        return QStringLiteral("Invalid output from whisper");
    case Kind::processStartFailed:
        return payload;
    }
    // Reached only for a kind outside the listed enumerators, because every listed case returns.
    return payload;
}

namespace {

// Payload when lookUp finds nothing, which covers both an empty resources directory and a missing
// file.
const QString kResourcesUnavailable = QStringLiteral("Bundle resources not available");

// Counts the app's quits (see transcriptionPool): a run begun before one stops.
std::atomic<quint64> g_quits{0};

// Everything a run needs, copied so the work never touches the transcriber itself.
struct RunContext
{
    QString resourcesDir;
    std::function<QString()> languageCode;
    std::chrono::milliseconds baseLimit;
    std::shared_ptr<std::atomic_bool> alive;
    // Snapshot taken when the context is built; a quit afterwards increments g_quits, so keepGoing
    // turns false for every run already copied.
    quint64 quits = g_quits.load();

    // A run goes on only while the transcriber is alive, no quit has happened since the context
    // was made, and Qt is not shutting the application down.
    bool keepGoing() const
    {
        return alive->load() && quits == g_quits.load() && !QCoreApplication::closingDown();
    }

    QString languageArgument() const
    {
        // Without a language callback whisper is asked to detect the language itself.
        return whisperLanguageArgument(languageCode ? languageCode() : QStringLiteral("auto"));
    }

    // Looks again at every use, logging what it finds.
    std::optional<QString> lookUp(const QString &relative, const QString &checking, const QString &found,
                                  const QString &missing) const
    {
        // Refused because an empty directory would turn the relative paths into paths at the
        // filesystem root, such as "/bin/whisper-cli".
        if (resourcesDir.isEmpty()) {
            logLine(QStringLiteral("❌ Bundle resource path not available"));
            return std::nullopt;
        }
        const QString path = resourcesDir + relative;
        logLine(checking + path);
        if (QFileInfo::exists(path)) {
            logLine(found);
            return path;
        }
        logLine(missing);
        return std::nullopt;
    }

    std::optional<QString> whisperCliPath() const
    {
        return lookUp(QStringLiteral("/bin/whisper-cli"), QStringLiteral("🔍 Checking bundled CLI: "),
                      QStringLiteral("✅ Found bundled CLI"), QStringLiteral("❌ whisper-cli not found in bundle"));
    }

    std::optional<QString> modelPath() const
    {
        return lookUp(QStringLiteral("/models/ggml-small.bin"), QStringLiteral("🔍 Checking bundled model: "),
                      QStringLiteral("✅ Found bundled model"), QStringLiteral("❌ Model not found in bundle"));
    }

    // `language`: languageArgument(), read once for the run and its captions.
    ProcessOutcome run(const QString &program, const QString &model, const QString &audioPath,
                       const QString &language) const
    {
        const QStringList arguments = {QStringLiteral("-m"), model, QStringLiteral("-f"), audioPath,
                                       QStringLiteral("-l"), language};
        // The limit depends on both the base limit and the recording's length, read from the WAV
        // file.
        const auto limit = runTimeLimit(baseLimit, wavDurationSeconds(audioPath));
        // keepGoing is passed as a callback so runProcess can abandon the child once the
        // transcriber is gone or the app quits.
        return runProcess(program, arguments, whisperEnvironment(QFileInfo(program).path()), limit,
                          [this] { return keepGoing(); });
    }

    // Recomputes the same limit as run for messages, rounded up to whole seconds: 90500 ms gives
    // "91".
    static QString limitText(const QString &audioPath, std::chrono::milliseconds base)
    {
        const auto limit = runTimeLimit(base, wavDurationSeconds(audioPath));
        return QString::number(std::ceil(limit.count() / 1000.0));
    }
};

// "whisper-cli was killed by signal SIGSEGV (Segmentation fault)"
QString signalText(int signal)
{
    // Falls back to the bare number; with glibc 2.32 or later signal 11 becomes "SIGSEGV".
    QString name = QString::number(signal);
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 32)
    if (const char *abbreviation = ::sigabbrev_np(signal))
        name = QStringLiteral("SIG") + QString::fromLatin1(abbreviation);
#endif
    // strsignal may return null, in which case the parenthesised description is left off.
    const char *description = ::strsignal(signal);
    return QStringLiteral("whisper-cli was killed by signal ") + name
           + (description ? QStringLiteral(" (") + QString::fromLocal8Bit(description) + QLatin1Char(')') : QString());
}

// What failed and why: "Cannot start <path> (it is a folder): Permission denied".
QString startFailureText(const QString &program, QString reason)
{
    // Qt names the call that failed; the user needs the program.
    if (reason.startsWith(QLatin1String("execve: ")))
        reason.remove(0, 8);
    // Adds a hint only for the two causes checked here; otherwise the system's reason stands
    // alone.
    const QFileInfo info(program);
    QString what;
    if (info.isDir())
        what = QStringLiteral(" (it is a folder)");
    else if (info.exists() && !info.isExecutable())
        what = QStringLiteral(" (it is not executable)");
    return QStringLiteral("Cannot start ") + program + what + QStringLiteral(": ") + reason;
}

std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    // A stateless decoder reports invalid UTF-8 through hasError, so garbled output becomes
    // nullopt instead of text with replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// One run of the program: the joined text of its timed lines, without whisper's non-speech markers, which
// go to `markers`.
TranscriptionResult runWhisper(const RunContext &ctx, const QString &audioPath, QStringList &markers)
{
    // A missing path has already been logged by lookUp; the error carries the generic payload
    // since no usable path exists.
    const std::optional<QString> program = ctx.whisperCliPath();
    if (!program)
        return TranscriptionError{TranscriptionError::Kind::whisperCliNotFound, kResourcesUnavailable};
    const std::optional<QString> model = ctx.modelPath();
    if (!model)
        return TranscriptionError{TranscriptionError::Kind::modelNotFound, kResourcesUnavailable};
    if (!QFileInfo::exists(*program))
        return TranscriptionError{TranscriptionError::Kind::whisperCliNotFound, *program};
    if (!QFileInfo::exists(*model))
        return TranscriptionError{TranscriptionError::Kind::modelNotFound, *model};

    logLine(QStringLiteral("🎯 Starting transcription..."));
    logLine(QStringLiteral("   Audio file: ") + audioPath);
    logLine(QStringLiteral("   Model: ") + *model);

    // Read once, so the process and the caption filtering below use the same language even if the
    // callback's answer changes meanwhile.
    const QString language = ctx.languageArgument();
    const ProcessOutcome outcome = ctx.run(*program, *model, audioPath, language);
    switch (outcome.status) {
    case ProcessOutcome::Status::failedToStart: {
        const QString text = startFailureText(*program, outcome.errorString);
        logLine(QStringLiteral("❌ ") + text);
        return TranscriptionError{TranscriptionError::Kind::processStartFailed, text};
    }
    case ProcessOutcome::Status::timedOut: {
        const QString seconds = RunContext::limitText(audioPath, ctx.baseLimit);
        logLine(QStringLiteral("❌ Whisper timed out after ") + seconds + QStringLiteral(" s; stopped it"));
        return TranscriptionError{TranscriptionError::Kind::transcriptionFailed,
                                  QStringLiteral("whisper-cli did not finish within ") + seconds
                                      + QStringLiteral(" seconds")};
    }
    // keepGoing turned false; the task will not deliver this result.
    case ProcessOutcome::Status::abandoned:
        return TranscriptionError{TranscriptionError::Kind::transcriptionFailed, QStringLiteral("Stopped")};
    case ProcessOutcome::Status::finished:
        break;
    }

    // Checked before the exit code, which means nothing for a killed process; stderr that is not
    // valid UTF-8 is dropped. The payload reads like "out of memory\nwhisper-cli was killed by
    // signal SIGKILL (Killed)".
    if (outcome.signal != 0) {
        // Its standard error, if any, and then what ended it.
        const QString errorText = decodeUtf8(outcome.standardError).value_or(QString());
        const QString killed = signalText(outcome.signal);
        logLine(QStringLiteral("❌ ") + killed + (errorText.isEmpty() ? QString() : QStringLiteral(": ") + errorText));
        const QString kept = errorText.trimmed().isEmpty() ? QString() : errorText.trimmed() + QLatin1Char('\n');
        return TranscriptionError{TranscriptionError::Kind::transcriptionFailed, kept + killed};
    }
    // The exit code travels in the error; stderr that is not valid UTF-8 becomes "Unknown error".
    if (outcome.exitCode != 0) {
        const QString errorText = decodeUtf8(outcome.standardError).value_or(QStringLiteral("Unknown error"));
        logLine(QStringLiteral("❌ Whisper error (exit code ") + QString::number(outcome.exitCode)
                + QStringLiteral("): ") + errorText);
        return TranscriptionError{TranscriptionError::Kind::transcriptionFailed, errorText, outcome.exitCode};
    }
    const std::optional<QString> output = decodeUtf8(outcome.standardOutput);
    if (!output)
        return TranscriptionError{TranscriptionError::Kind::invalidOutput, QString()};

    QStringList said;
    // Each timed line is cleaned on its own, so a line that held only markers drops out, while
    // markers from every line pile up in the caller's list.
    for (const QString &line : timedTexts(*output)) {
        const QString speech = withoutNonSpeechMarkers(line, &markers, language);
        if (!speech.isEmpty())
            said << speech;
    }
    if (!markers.isEmpty())
        logLine(QStringLiteral("ℹ️ Non-speech markers left out: ") + markers.join(u' '));
    const QString text = joinTexts(said);
    // The log shows at most the first 100 characters and always appends "...", even for a shorter
    // text.
    logLine(QStringLiteral("✅ Transcription complete: '") + leftCharacters(text, 100) + QStringLiteral("...'"));
    return text;
}

// Runs the program a second time and writes its timed lines beside the recording. Never fails towards the
// caller.
void generateSegments(const RunContext &ctx, const QString &audioPath)
{
    const std::optional<QString> program = ctx.whisperCliPath();
    // The model is looked up only when the CLI was found, so the log shows no model check after a
    // missing program.
    const std::optional<QString> model = program ? ctx.modelPath() : std::nullopt;
    if (!program || !model) {
        logLine(QStringLiteral("❌ Cannot generate segments: whisper resources not found in bundle"));
        return;
    }
    // Fails silently, as the promise of never failing towards the caller allows.
    if (!QFileInfo::exists(*program) || !QFileInfo::exists(*model))
        return;

    logLine(QStringLiteral("🎯 Generating word segments..."));
    const QString language = ctx.languageArgument();
    const ProcessOutcome outcome = ctx.run(*program, *model, audioPath, language);
    switch (outcome.status) {
    case ProcessOutcome::Status::failedToStart:
        logLine(QStringLiteral("❌ Failed to generate segments: ") + startFailureText(*program, outcome.errorString));
        return;
    case ProcessOutcome::Status::timedOut:
        logLine(QStringLiteral("❌ Failed to generate segments: whisper-cli did not finish within ")
                + RunContext::limitText(audioPath, ctx.baseLimit) + QStringLiteral(" seconds"));
        return;
    case ProcessOutcome::Status::abandoned:
        return;
    case ProcessOutcome::Status::finished:
        break;
    }

    const std::optional<QString> output = decodeUtf8(outcome.standardOutput);
    if (!output)
        return;
    QList<Segment> segments;
    // Each segment is taken by value, so its text can be cleaned before it is kept.
    for (Segment segment : parseSegments(*output)) {
        segment.text = withoutNonSpeechMarkers(segment.text, nullptr, language);
        if (!segment.text.isEmpty())
            segments << segment;
    }
    // No file is written when every segment was only markers.
    if (segments.isEmpty())
        return;

    const QString path = segmentsPath(audioPath);
    QString error;
    const std::optional<QByteArray> json = segmentsJson(segments, &error);
    // error is filled by whichever step failed, the JSON building or the atomic write.
    if (json && parlivo::writeFileAtomically(path, *json, &error)) {
        logLine(QStringLiteral("✅ Generated ") + QString::number(segments.size()) + QStringLiteral(" segments: ") + path);
        return;
    }
    logLine(QStringLiteral("❌ Failed to generate segments: ") + error);
}

// Markers alone are no speech; what was said beside them is judged like any text. Logs why it is refused.
bool isAcceptedSpeech(const QString &text, const QStringList &markers)
{
    // Text emptied by marker removal is refused here; an empty text with no markers goes on to the
    // general validation.
    if (text.isEmpty() && !markers.isEmpty()) {
        logLine(QStringLiteral("⚠️ Transcription holds only non-speech markers: '") + markers.join(u' ') + u'\'');
        return false;
    }
    return transcription::isValidTranscription(text);
}

// Transcriptions run side by side on a pool of their own, which belongs to the application. When the app
// quits, every run stops its child (see RunContext::keepGoing) and the quit waits until they have ended, so
// no whisper-cli outlives the app; the recordings they were for stay untranscribed.
QThreadPool *transcriptionPool()
{
    // A QPointer becomes null if the pool is destroyed with the application, and a later call then
    // makes a new one.
    static QPointer<QThreadPool> pool;
    if (!pool) {
        QCoreApplication *app = QCoreApplication::instance();
        // With no application instance the pool has no parent and no quit handler is connected.
        pool = new QThreadPool(app);
        // At most eight whisper-cli processes run at once; further runs wait in the queue.
        pool->setMaxThreadCount(8);
        if (app) {
            QObject::connect(app, &QCoreApplication::aboutToQuit, pool, [] {
                // Incremented before waiting, so every running task sees keepGoing turn false and
                // stops its child while the quit waits for them, for the grace period plus two
                // seconds.
                ++g_quits;
                // A child that ignores the request to end is killed after the grace period.
                if (!pool->waitForDone(int((kStopGrace + std::chrono::seconds(2)).count())))
                    logLine(QStringLiteral("⚠️ A transcription did not stop in time at quit"));
            });
        }
    }
    return pool;
}

}  // namespace

WhisperTranscriber::WhisperTranscriber(const QString &resourcesDir, std::function<QString()> languageCode,
                                       QObject *parent)
    : QObject(parent)
    , m_resourcesDir(resourcesDir)
    , m_languageCode(std::move(languageCode))
{
    // Built only so the constructor can log where it expects the CLI and model; lookUp logs each
    // check.
    const RunContext ctx{m_resourcesDir, m_languageCode, m_baseTimeLimit, m_alive};
    logLine(QStringLiteral("🎤 WhisperTranscriber initialized"));
    logLine(QStringLiteral("   CLI path: ") + ctx.whisperCliPath().value_or(QStringLiteral("not found")));
    logLine(QStringLiteral("   Model path: ") + ctx.modelPath().value_or(QStringLiteral("not found")));
}

WhisperTranscriber::~WhisperTranscriber()
{
    // Work already queued or running stops (killing its child) and delivers nothing.
    m_alive->store(false);
}

bool WhisperTranscriber::isValidTranscription(const QString &text)
{
    return transcription::isValidTranscription(text);
}

void WhisperTranscriber::transcribe(const QString &audioPath,
                                    std::function<void(const TranscriptionResult &)> completion)
{
    // Checked by the start step and by the delivery, so neither touches a transcriber destroyed in
    // the meantime.
    QPointer<WhisperTranscriber> self(this);
    auto begin = [self] {
        if (!self)
            return;
        self->countRun(+1);
        self->setErrorMessage(QString());
    };
    // The run count and error message change only on the object's own thread, directly when called
    // there and through a queued call otherwise.
    if (QThread::currentThread() == thread())
        begin();
    else
        QMetaObject::invokeMethod(this, begin, Qt::QueuedConnection);

    // Copied into the task by value; the worker never reads the transcriber's members.
    const RunContext ctx{m_resourcesDir, m_languageCode, m_baseTimeLimit, m_alive};
    transcriptionPool()->start([ctx, audioPath, completion = std::move(completion), self] {
        // A task that starts after destruction or a quit does nothing and delivers nothing.
        if (!ctx.keepGoing())
            return;
        QStringList markers;
        TranscriptionResult result = runWhisper(ctx, audioPath, markers);
        QString errorMessage;
        if (const auto *error = std::get_if<TranscriptionError>(&result)) {
            errorMessage = error->description();
        } else if (!isAcceptedSpeech(std::get<QString>(result), markers)) {
            errorMessage = QStringLiteral("Invalid transcription detected");
            result = TranscriptionError{TranscriptionError::Kind::invalidTranscription,
                                        QStringLiteral("Detected noise or error patterns")};
        } else {
            // Segments are written only for accepted speech, in the same task, so the completion
            // waits for this second run.
            generateSegments(ctx, audioPath);
        }
        QCoreApplication *app = QCoreApplication::instance();
        // After a quit or destruction the result is dropped, and the completion is never called.
        if (!app || !ctx.keepGoing())
            return;
        // Queued on the application object so finish runs on the main thread; self is checked
        // there once more.
        QMetaObject::invokeMethod(
            app,
            [self, result = std::move(result), errorMessage, completion] {
                if (self)
                    self->finish(result, errorMessage, completion);
            },
            Qt::QueuedConnection);
    });
}

void WhisperTranscriber::finish(const TranscriptionResult &result, const QString &errorMessage,
                                const std::function<void(const TranscriptionResult &)> &completion)
{
    // Balances the +1 made when the run began.
    countRun(-1);
    if (const auto *text = std::get_if<QString>(&result)) {
        // Signals only when the text differs, so repeating the last transcription emits nothing.
        if (m_lastTranscription != *text) {
            m_lastTranscription = *text;
            emit lastTranscriptionChanged();
        }
    } else {
        // On failure lastTranscription keeps its previous value.
        setErrorMessage(errorMessage);
    }
    if (completion)
        completion(result);
}

void WhisperTranscriber::countRun(int delta)
{
    const bool was = isTranscribing();
    // Clamped at zero, so an extra -1 cannot make the count negative.
    m_runs = std::max(0, m_runs + delta);
    if (isTranscribing() != was)
        emit isTranscribingChanged();
}

void WhisperTranscriber::setErrorMessage(const QString &message)
{
    // Nullness is compared too, so going between a null and an empty string still emits; a new
    // run's start clears the message to a null string.
    if (m_errorMessage == message && m_errorMessage.isNull() == message.isNull())
        return;
    m_errorMessage = message;
    emit errorMessageChanged();
}
