#include "dictation/AudioRecorder.h"

#include "dictation/CaptureSession.h"
#include "dictation/RecordingFiles.h"
#include "dictation/WordCount.h"
#include "platform/AudioInput.h"
#include "platform/AudioOutput.h"
#include "platform/Log.h"
#include "platform/WavFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <utility>

using parlivo::logLine;

namespace {

// Numbers in log lines: the shortest form that reads back as the same value of its type, whole values
// with ".0" ("-160.0").
template <typename Number>
QString logNumber(Number value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!text.contains('.') && !text.contains('e') && !text.contains("inf") && !text.contains("nan"))
        text += ".0";
    return text;
}

// How far past the current second a start may look for a free name.
constexpr qint64 kMaxNameProbes = 100000;

}  // namespace

AudioRecorder::AudioRecorder(AudioInput *input, AudioOutput *output, const QString &documentsDir, QObject *parent)
    : AudioRecorder(input, output, documentsDir, [] { return QDateTime::currentDateTime(); }, parent)
{
}

AudioRecorder::AudioRecorder(AudioInput *input, AudioOutput *output, const QString &documentsDir, Clock clock,
                             QObject *parent)
    : QObject(parent),
      m_input(input),
      m_output(output),
      m_clock(std::move(clock)),
      m_recordingsDir(QDir(documentsDir).filePath("Parlivo/recordings")),
      m_metadataDir(QDir(documentsDir).filePath("Parlivo/metadata")),
      m_usage(QDir(documentsDir).filePath("Parlivo/usage.json"), m_clock),
      m_metadataGuard(std::make_shared<parlivo::MetadataGuard>()),
      m_durationProbe(new DurationProbe(m_metadataGuard, this))
{
    m_retryTimer.setInterval(kRetryIntervalMs);
    connect(&m_retryTimer, &QTimer::timeout, this, &AudioRecorder::retryUnsavedTranscriptions);
    connect(m_durationProbe, &DurationProbe::measured, this, &AudioRecorder::takeMeasuredDurations);
    connect(m_durationProbe, &DurationProbe::finished, this, &AudioRecorder::finishDurationWriteBack);
    connect(&m_usage, &WordUsageStats::totalWordsAllTimeChanged, this, &AudioRecorder::totalWordsAllTimeChanged);
    connect(&m_usage, &WordUsageStats::wordsThisWeekChanged, this, &AudioRecorder::wordsThisWeekChanged);
    // A start still waiting for the microphone when the app quits holds nothing yet: its empty file goes, so
    // the next launch doesn't list it.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            if (m_isStarting)
                cancelRecording();
        });
    }
    setUpDirectories();
    requestMicrophonePermission();
    loadRecordings();
    loadMetadata();
    m_usage.loadUsageStats();
    recoverUnfinishedSaves();
}

AudioRecorder::~AudioRecorder()
{
    if (m_isPlaying && m_output)
        m_output->stop();
}

void AudioRecorder::setUpDirectories()
{
    for (const QString &dir : {m_recordingsDir, m_metadataDir}) {
        if (!QDir().mkpath(dir)) {
            logLine("❌ Failed to create directories: cannot create the folder " + dir);
            return;
        }
    }
    logLine("📁 Recordings directory: " + m_recordingsDir);
}

void AudioRecorder::requestMicrophonePermission()
{
    // Linux asks no permission for capture: what matters is that there is a microphone to record from.
    if (m_input && m_input->hasDefaultDevice()) {
        logLine("✅ Microphone permission already granted");
    } else {
        logLine("❌ Microphone permission denied");
        logLine("   No default audio input device");
    }
}

// --- Recording

void AudioRecorder::setIsRecording(bool value)
{
    if (m_isRecording == value)
        return;
    m_isRecording = value;
    emit isRecordingChanged();
}

bool AudioRecorder::nameIsFree(const QString &audioPath) const
{
    if (m_transcriptions.contains(audioPath) || m_durations.contains(audioPath) || m_titles.contains(audioPath))
        return false;
    for (const Recording &r : m_recordings)
        if (r.url == audioPath)
            return false;
    // Side files of an earlier recording of this name (also one in the other audio format) would attach
    // themselves to the new one.
    return !QFileInfo::exists(parlivo::sideFilePath(audioPath, "m4a")) &&
           !QFileInfo::exists(parlivo::sideFilePath(audioPath, "txt")) &&
           !QFileInfo::exists(parlivo::sideFilePath(audioPath, "segments")) &&
           !QFileInfo::exists(parlivo::metadataFilePath(m_metadataDir, audioPath));
}

void AudioRecorder::startRecording(StartDone done)
{
    m_currentRecordingURL.clear();
    m_inputLostURL.clear();

    // Named after the current second; a name in use moves on to the next second, so no recording is
    // ever overwritten.
    const qint64 now = m_clock().toSecsSinceEpoch();
    std::unique_ptr<WavWriter> writer;
    QString path;
    QString error;
    for (qint64 second = now; second < now + kMaxNameProbes; ++second) {
        path = QDir(m_recordingsDir).filePath(parlivo::recordingFileName(second));
        if (!nameIsFree(path))
            continue;
        bool exists = false;
        writer = WavWriter::create(path, &error, &exists);
        if (writer || !exists)
            break;
    }
    if (!writer) {
        if (error.isEmpty())
            error = QStringLiteral("no free file name");
        logLine("❌ Failed to start recording: " + error);
        if (done)
            done(false, error);
        return;
    }

    if (m_isStarting)
        cancelRecording();  // a start still waiting is given up, its file deleted
    releaseSession();  // finishes the file of a recording still held
    const quint64 number = ++m_recordingNumber;
    // Both are reported from inside the input's calls: the recording stops once they have returned.
    const auto stopLater = [this, number](StopCause cause) {
        return [this, number, cause](const QString &reason) {
            QMetaObject::invokeMethod(
                this, [this, number, cause, reason] { stopOnItsOwn(number, cause, reason); }, Qt::QueuedConnection);
        };
    };
    m_session = std::make_unique<CaptureSession>(m_input, std::move(writer), stopLater(StopCause::writeFailed),
                                                 stopLater(StopCause::inputLost));
    m_startingPath = path;
    m_isStarting = true;  // a start still waiting was given up above
    emit isStartingChanged();
    // The session drops this when it is given up or destroyed, so `this` outlives every call.
    m_session->record([this, number, path, done](bool started, const QString &startError) {
        finishStart(number, path, started, startError, done);
    });
}

void AudioRecorder::finishStart(quint64 recording, const QString &path, bool started, const QString &error,
                                const StartDone &done)
{
    if (recording != m_recordingNumber || !m_isStarting)
        return;
    // Told once the recording state is final, so that no one sees the recorder neither starting nor recording
    // on the way to recording.
    m_isStarting = false;
    m_startingPath.clear();
    if (!started) {
        releaseSession();
        QFile::remove(path);
        setIsRecording(false);
        emit isStartingChanged();
        logLine("❌ Failed to start recording");
        if (!error.isEmpty())
            logLine("   " + error);
        if (done)
            done(false, error);
        return;
    }
    m_currentRecordingURL = path;
    setIsRecording(true);
    emit isStartingChanged();
    logLine("✅ Started recording to: " + path);
    QTimer::singleShot(500, this, [this] {
        logLine("   Microphone level: " + logNumber(currentLevel()) +
                " dB (should be > -60 if you're speaking)");
    });
    if (done)
        done(true, QString());
}

void AudioRecorder::stopRecording()
{
    if (m_isStarting) {
        cancelRecording();
        return;
    }
    // Nothing runs: a recording the recorder stopped itself (its audio could not be written) is listed once.
    if (!m_isRecording)
        return;
    if (m_session)
        m_session->stop();
    setIsRecording(false);
    if (m_currentRecordingURL.isEmpty())
        return;
    // The length of what was just captured, so every metadata file written for it carries it.
    if (m_session)
        m_durations[m_currentRecordingURL] = m_session->durationSeconds();
    m_recordings.prepend(Recording{QUuid::createUuid(), m_currentRecordingURL, m_clock()});
    emit recordingsChanged();
    logLine("Stopped recording, saved to: " + m_currentRecordingURL);
}

void AudioRecorder::cancelRecording()
{
    QString path;
    if (m_isStarting) {
        path = m_startingPath;
        logLine("Recording given up before the microphone started: " + path);
    } else if (m_isRecording) {
        path = m_currentRecordingURL;
        logLine("Recording discarded: " + path);
    } else {
        return;
    }
    ++m_recordingNumber;  // whatever is still reported about it is ignored
    releaseSession();
    const bool wasStarting = std::exchange(m_isStarting, false);
    m_startingPath.clear();
    if (m_currentRecordingURL == path)
        m_currentRecordingURL.clear();
    if (!path.isEmpty())
        QFile::remove(path);
    setIsRecording(false);
    if (wasStarting)
        emit isStartingChanged();
}

void AudioRecorder::releaseSession()
{
    if (!m_session)
        return;
    m_session->stop();
    // This may run inside one of the session's own calls (its start's answer or time-out): it goes on a
    // later turn.
    std::shared_ptr<CaptureSession> ended(m_session.release());
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [ended] {}, Qt::QueuedConnection);
}

void AudioRecorder::stopOnItsOwn(quint64 recording, StopCause cause, const QString &reason)
{
    if (recording != m_recordingNumber || !m_isRecording || !m_session)
        return;
    if (cause == StopCause::writeFailed)
        logLine("❌ Recording stopped: could not write " + m_currentRecordingURL + ": " + reason);
    else
        logLine("❌ Recording stopped: the microphone was lost: " + reason);
    logLine("   Kept the first " + QString::number(m_session->durationSeconds(), 'f', 2) + " seconds of audio");
    stopRecording();
    if (cause == StopCause::writeFailed) {
        emit recordingWriteFailed(reason);
    } else {
        m_inputLostURL = m_currentRecordingURL;
        emit recordingInputLost(reason);
    }
}

void AudioRecorder::pauseRecording()
{
    if (m_session)
        m_session->pause();
    logLine("⏸️ Recording paused");
}

void AudioRecorder::resumeRecording(StartDone done)
{
    if (!m_session || m_isStarting) {
        logLine("❌ Failed to resume recording");
        if (done)
            done(false, QStringLiteral("No paused recording to resume"));
        return;
    }
    const quint64 number = m_recordingNumber;
    m_session->record([this, number, done](bool started, const QString &error) {
        if (number != m_recordingNumber)
            return;
        if (started) {
            logLine("▶️ Recording resumed");
        } else {
            logLine("❌ Failed to resume recording");
            if (!error.isEmpty())
                logLine("   " + error);
        }
        if (done)
            done(started, error);
    });
}

float AudioRecorder::currentLevel() const
{
    return m_session ? m_session->averagePowerDb() : -160.0f;
}

// --- Playback

void AudioRecorder::setIsPlaying(bool value)
{
    if (m_isPlaying == value)
        return;
    m_isPlaying = value;
    emit isPlayingChanged();
}

void AudioRecorder::playRecording(const Recording &recording)
{
    if (m_output)
        m_output->stop();
    logLine("🔊 Attempting to play: " + recording.url);
    logLine(QString("   File exists: ") + (QFileInfo::exists(recording.url) ? "true" : "false"));
    QString error;
    auto reader = WavReader::open(recording.url, &error);
    if (!reader) {
        logLine("❌ Failed to play recording: " + error);
        return;
    }
    const double duration = reader->durationSeconds();
    reader.reset();
    const float volume = 1.0f;
    const quint64 playback = ++m_playback;
    QPointer<AudioRecorder> self(this);
    auto finished = [self, playback] {
        if (self && self->m_playback == playback)
            self->setIsPlaying(false);
    };
    if (!m_output || !m_output->play(recording.url, volume, finished)) {
        logLine("❌ Playback failed to start");
        return;
    }
    setIsPlaying(true);
    logLine("✅ Playback started successfully");
    logLine("   Duration: " + logNumber(duration) + " seconds");
    logLine("   Volume: " + logNumber(volume));
}

// --- Store

void AudioRecorder::loadRecordings()
{
    const QFileInfo folder(m_recordingsDir);
    if (!folder.isDir() || !folder.isReadable()) {
        logLine("Failed to load recordings: cannot read the folder " + m_recordingsDir);
        return;
    }
    QList<Recording> found;
    // Own entries only; hidden files are left out by the filter.
    QDirIterator it(m_recordingsDir, QDir::Files);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (!name.endsWith(".wav") && !name.endsWith(".m4a"))
            continue;
        const QFileInfo info = it.fileInfo();
        if (info.suffix() != "wav" && info.suffix() != "m4a")
            continue;
        // A recording's name holds the second it started, which a copy (a backup brought back) keeps and its
        // file dates don't. Other files: the creation date, or where the file system keeps none, the
        // modification date.
        QDateTime date = parlivo::recordingTimeFromName(name).value_or(QDateTime());
        if (!date.isValid())
            date = info.birthTime();
        if (!date.isValid())
            date = info.lastModified();
        if (!date.isValid())
            continue;
        found.append(Recording{QUuid::createUuid(), info.absoluteFilePath(), date});
    }
    std::sort(found.begin(), found.end(), [](const Recording &a, const Recording &b) {
        return a.date != b.date ? a.date > b.date : a.url > b.url;
    });
    m_recordings = found;
    emit recordingsChanged();
    logLine(QString("Loaded %1 recordings from: %2").arg(m_recordings.size()).arg(m_recordingsDir));
}

void AudioRecorder::loadMetadata()
{
    for (const Recording &recording : std::as_const(m_recordings)) {
        QFile file(parlivo::metadataFilePath(m_metadataDir, recording.url));
        // Opened without asking first: most recordings have a metadata file, and a missing one fails the
        // open just as cheaply.
        if (!file.open(QIODevice::ReadOnly)) {
            if (file.exists()) {
                logLine("❌ Failed to load metadata for " + QFileInfo(recording.url).fileName() + ": " +
                        file.errorString());
                m_unreadableMetadata.insert(recording.url);
            }
            continue;
        }
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            logLine("❌ Failed to load metadata for " + QFileInfo(recording.url).fileName() + ": " +
                    parseError.errorString());
            m_unreadableMetadata.insert(recording.url);
            continue;
        }
        if (!doc.isObject()) {
            m_unreadableMetadata.insert(recording.url);
            continue;
        }
        const parlivo::MetadataFields fields = parlivo::decodeMetadata(doc.object());
        if (fields.damaged)
            m_unreadableMetadata.insert(recording.url);
        if (fields.transcription)
            m_transcriptions[recording.url] = *fields.transcription;
        // 0 is what a file says when it knows no length: such a recording is measured when asked for.
        if (fields.duration && *fields.duration > 0)
            m_durations[recording.url] = *fields.duration;
        if (fields.countedWords)
            m_countedWords[recording.url] = *fields.countedWords;
        if (fields.segmentsOutdated)
            m_segmentsOutdated.insert(recording.url);
        if (fields.savePending && fields.transcription)
            m_pendingSaves.insert(recording.url);
        if (fields.title)
            m_titles[recording.url] = parlivo::singleLineText(*fields.title);
    }
}

bool AudioRecorder::saveTranscription(const QString &text, const QString &recordingPath)
{
    // Only words beyond those already counted for this recording are added, so saving an edit again
    // adds nothing twice. A text stored before the count was kept was counted whole when it was stored.
    const std::optional<QString> before = loadTranscription(recordingPath);
    if (!m_countedWords.contains(recordingPath))
        m_countedWords[recordingPath] = before ? parlivo::countWords(*before) : 0;
    if (before && *before != text)
        m_segmentsOutdated.insert(recordingPath);
    m_transcriptions[recordingPath] = text;
    QString error;
    const SaveOutcome outcome = completeSave(recordingPath, error);
    if (outcome == SaveOutcome::notSaved) {
        m_unsaved.insert(recordingPath);
        logLine("❌ Transcription kept in memory only, to be saved again: " + recordingPath);
        emit transcriptionSaveFailed(recordingPath, error);
    } else {
        m_unsaved.remove(recordingPath);
        emit transcriptionSaved(recordingPath);
    }
    // Texts an earlier failure left in memory get another chance now.
    retryPendingSaves(recordingPath);
    emit objectWillChange();
    return outcome != SaveOutcome::notSaved;
}

AudioRecorder::SaveOutcome AudioRecorder::completeSave(const QString &recordingPath, QString &error)
{
    const auto stepLanded = [this](int step) {
        if (m_saveStepHook)
            m_saveStepHook(step);
    };
    const QString text = m_transcriptions.value(recordingPath);
    // 1. The metadata file, which wins at the next start, marked unfinished until the rest has landed.
    m_pendingSaves.insert(recordingPath);
    if (!writeMetadata(recordingPath, &error))
        return SaveOutcome::notSaved;
    stepLanded(1);
    // 2. The text file.
    const QString textPath = parlivo::sideFilePath(recordingPath, "txt");
    if (!parlivo::writeFileAtomically(textPath, text.toUtf8(), &error)) {
        logLine("❌ Failed to save transcription file: " + error);
        return SaveOutcome::textOnDisk;
    }
    logLine("✅ Saved transcription to: " + textPath);
    stepLanded(2);
    // 3. The words, once the text is stored: the statistics note what they counted for this recording
    // until its metadata says so too.
    const QString key = parlivo::recordingBaseName(recordingPath);
    const qint64 counted = m_countedWords.value(recordingPath, 0);
    const qint64 words = parlivo::countWords(text);
    if (words > counted) {
        if (!m_usage.recordWordUsage(words - counted, key, words)) {
            error = "the word statistics could not be saved";
            return SaveOutcome::textOnDisk;
        }
        m_countedWords[recordingPath] = words;
        stepLanded(3);
    }
    // 4. The metadata file again, finished.
    m_pendingSaves.remove(recordingPath);
    if (!writeMetadata(recordingPath, &error)) {
        m_pendingSaves.insert(recordingPath);
        return SaveOutcome::textOnDisk;
    }
    m_usage.settle(key);
    stepLanded(4);
    updateRetryTimer();
    return SaveOutcome::saved;
}

void AudioRecorder::retryUnsavedTranscriptions()
{
    retryPendingSaves({});
}

void AudioRecorder::retryPendingSaves(const QString &skip)
{
    for (const QString &path : QList<QString>(m_pendingSaves.begin(), m_pendingSaves.end())) {
        if (path == skip)
            continue;
        if (!m_transcriptions.contains(path)) {
            m_pendingSaves.remove(path);
            m_unsaved.remove(path);
            continue;
        }
        QString error;
        if (completeSave(path, error) != SaveOutcome::notSaved && m_unsaved.remove(path)) {
            logLine("✅ Saved the transcription kept in memory since an earlier failure: " + path);
            emit transcriptionSaved(path);
        }
    }
    for (const QString &path : QList<QString>(m_unsavedMetadata.begin(), m_unsavedMetadata.end())) {
        if (path == skip)
            continue;
        QString error;
        if (writeMetadata(path, &error))
            logLine("✅ Saved the metadata kept in memory since an earlier failure: " + path);
    }
    updateRetryTimer();
}

void AudioRecorder::updateRetryTimer()
{
    if (m_pendingSaves.isEmpty() && m_unsavedMetadata.isEmpty())
        m_retryTimer.stop();
    else if (!m_retryTimer.isActive())
        m_retryTimer.start();
}

void AudioRecorder::recoverUnfinishedSaves()
{
    for (const QString &path : QList<QString>(m_pendingSaves.begin(), m_pendingSaves.end())) {
        // The words this text adds may have been counted just before the interruption: the statistics say.
        const qint64 words = parlivo::countWords(m_transcriptions.value(path));
        const qint64 total = std::max(m_countedWords.value(path, 0), words);
        if (m_usage.notedCount(parlivo::recordingBaseName(path)) == total)
            m_countedWords[path] = total;
        logLine("   Completing an interrupted save of the transcription of " + QFileInfo(path).fileName());
        QString error;
        completeSave(path, error);
    }
    updateRetryTimer();
}

std::optional<QString> AudioRecorder::loadTranscription(const QString &recordingPath)
{
    const auto cached = m_transcriptions.constFind(recordingPath);
    if (cached != m_transcriptions.constEnd())
        return *cached;
    QFile file(parlivo::sideFilePath(recordingPath, "txt"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringDecoder decoder(QStringConverter::Utf8);
    const QString text = decoder(data);
    if (decoder.hasError())
        return std::nullopt;
    m_transcriptions[recordingPath] = text;
    return text;
}

double AudioRecorder::recordingDuration(const QString &recordingPath)
{
    const auto cached = m_durations.constFind(recordingPath);
    if (cached != m_durations.constEnd() && *cached >= 0)
        return *cached;
    if (m_durationUnreadable.contains(recordingPath) || m_durationQueued.contains(recordingPath))
        return 0;
    m_durationQueue.append(recordingPath);
    m_durationQueued.insert(recordingPath);
    // One batch for everything asked while the current drawing runs.
    if (m_durationQueue.size() == 1 && !m_durationProbe->isRunning())
        QTimer::singleShot(0, this, &AudioRecorder::measureQueuedDurations);
    return 0;
}

bool AudioRecorder::isMeasuringDurations() const
{
    return m_durationProbe->isRunning() || !m_durationQueue.isEmpty();
}

void AudioRecorder::measureQueuedDurations()
{
    if (m_durationProbe->isRunning() || m_durationQueue.isEmpty())
        return;
    QList<DurationProbe::Item> items;
    items.reserve(m_durationQueue.size());
    for (const QString &path : std::as_const(m_durationQueue)) {
        DurationProbe::Item item;
        item.audioPath = path;
        // A damaged file is set aside by the next save, never written over here.
        if (!m_unreadableMetadata.contains(path))
            item.metadataPath = parlivo::metadataFilePath(m_metadataDir, path);
        items.append(item);
    }
    m_durationQueue.clear();
    m_durationProbe->start(std::move(items));
}

void AudioRecorder::takeMeasuredDurations(const QList<DurationProbe::Result> &results)
{
    QSet<QString> removed;
    {
        std::lock_guard lock(m_metadataGuard->mutex);
        removed = m_metadataGuard->removed;
    }
    for (const DurationProbe::Result &result : results) {
        if (removed.contains(result.audioPath))
            continue;
        if (!result.duration)
            m_durationUnreadable.insert(result.audioPath);
        else if (!m_durations.contains(result.audioPath) || m_durations.value(result.audioPath) < 0)
            m_durations[result.audioPath] = *result.duration;
    }
    emit objectWillChange();
}

void AudioRecorder::finishDurationWriteBack(const QList<DurationProbe::Result> &results)
{
    for (const DurationProbe::Result &result : results) {
        m_durationQueued.remove(result.audioPath);
        if (!result.writeError.isEmpty())
            logLine("❌ Failed to save metadata: " + result.writeError);
    }
    measureQueuedDurations();
}

bool AudioRecorder::saveMetadata(const QString &recordingPath)
{
    QString error;
    const bool saved = writeMetadata(recordingPath, &error);
    if (!saved) {
        m_unsavedMetadata.insert(recordingPath);
        logLine("❌ Metadata kept in memory only, to be saved again: " + recordingPath);
        emit metadataSaveFailed(recordingPath, error);
    }
    // Texts an earlier failure left in memory get another chance now.
    retryPendingSaves(saved ? QString() : recordingPath);
    return saved;
}

bool AudioRecorder::writeMetadata(const QString &recordingPath, QString *error)
{
    // The length pass writes into the same files: one writer at a time, each over the file as it is now.
    std::lock_guard lock(m_metadataGuard->mutex);
    m_metadataGuard->removed.remove(recordingPath);
    const QString path = parlivo::metadataFilePath(m_metadataDir, recordingPath);
    const parlivo::MetadataFile current = parlivo::readMetadataFile(path);
    if (current.state == parlivo::MetadataFile::State::unreadable)
        m_unreadableMetadata.insert(recordingPath);
    const bool setAside = m_unreadableMetadata.contains(recordingPath);
    if (!moveUnreadableMetadataAside(recordingPath)) {
        if (error)
            *error = "the unreadable file " + path + " could not be moved aside";
        return false;
    }
    // Members that are not ours stay; a file set aside keeps them there.
    QJsonObject kept;
    if (current.state == parlivo::MetadataFile::State::object && !setAside)
        kept = current.object;
    parlivo::RecordingMetadata metadata;
    metadata.transcription = m_transcriptions.value(recordingPath);
    metadata.duration = std::max(0.0, m_durations.value(recordingPath, 0));
    // A length the pass wrote since this one was last read is newer than none.
    if (metadata.duration <= 0) {
        const QJsonValue written = kept.value("duration");
        if (written.isDouble() && written.toDouble() > 0) {
            metadata.duration = written.toDouble();
            m_durations[recordingPath] = metadata.duration;
        }
    }
    metadata.title = m_titles.value(recordingPath);
    if (const auto counted = m_countedWords.constFind(recordingPath); counted != m_countedWords.constEnd())
        metadata.countedWords = *counted;
    metadata.segmentsOutdated = m_segmentsOutdated.contains(recordingPath);
    metadata.savePending = m_pendingSaves.contains(recordingPath);
    QString writeError;
    if (!parlivo::writeFileAtomically(path, parlivo::encodeMetadata(metadata, kept), &writeError)) {
        logLine("❌ Failed to save metadata: " + writeError);
        if (error)
            *error = writeError;
        return false;
    }
    m_unsavedMetadata.remove(recordingPath);
    return true;
}

// False when an unreadable metadata file is still in the way.
bool AudioRecorder::moveUnreadableMetadataAside(const QString &recordingPath)
{
    if (!m_unreadableMetadata.contains(recordingPath))
        return true;
    const QString path = parlivo::metadataFilePath(m_metadataDir, recordingPath);
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
        m_unreadableMetadata.remove(recordingPath);
        return true;
    }
    const QString target = parlivo::moveUnreadableFileAside(path, m_clock().toString("yyyyMMdd-HHmmss"));
    if (target.isEmpty()) {
        logLine("❌ Failed to save metadata: the unreadable file " + path + " could not be moved aside");
        return false;
    }
    m_unreadableMetadata.remove(recordingPath);
    logLine("   Kept the unreadable metadata file as: " + target);
    return true;
}

void AudioRecorder::deleteMetadata(const QString &recordingPath)
{
    std::lock_guard lock(m_metadataGuard->mutex);
    m_metadataGuard->removed.insert(recordingPath);
    QFile::remove(parlivo::metadataFilePath(m_metadataDir, recordingPath));
    m_unreadableMetadata.remove(recordingPath);
}

void AudioRecorder::deleteSideFiles(const QString &recordingPath)
{
    QFile::remove(parlivo::sideFilePath(recordingPath, "txt"));
    QFile::remove(parlivo::sideFilePath(recordingPath, "segments"));
}

void AudioRecorder::deleteRecording(const Recording &recording)
{
    QFile audio(recording.url);
    if (!audio.remove()) {
        logLine("Failed to delete recording: " + recording.url + ": " + audio.errorString());
        return;
    }
    if (m_recordings.removeIf([&](const Recording &r) { return r.id == recording.id; }) > 0)
        emit recordingsChanged();
    forgetRecording(recording.url);
    deleteMetadata(recording.url);
    deleteSideFiles(recording.url);
    logLine("Deleted: " + recording.url);
}

void AudioRecorder::removeInvalidRecording(const QString &recordingPath)
{
    if (m_recordings.removeIf([&](const Recording &r) { return r.url == recordingPath; }) > 0)
        emit recordingsChanged();
    QFile::remove(recordingPath);
    deleteSideFiles(recordingPath);
    // Nothing of it may attach to a later recording that gets the same name.
    deleteMetadata(recordingPath);
    forgetRecording(recordingPath);
    logLine("🗑️ Removed invalid recording: " + QFileInfo(recordingPath).fileName());
}

void AudioRecorder::forgetRecording(const QString &recordingPath)
{
    m_transcriptions.remove(recordingPath);
    m_durations.remove(recordingPath);
    m_titles.remove(recordingPath);
    m_countedWords.remove(recordingPath);
    m_segmentsOutdated.remove(recordingPath);
    m_durationUnreadable.remove(recordingPath);
    m_pendingSaves.remove(recordingPath);
    m_unsaved.remove(recordingPath);
    m_unsavedMetadata.remove(recordingPath);
    m_usage.settle(parlivo::recordingBaseName(recordingPath));
    updateRetryTimer();
    if (m_durationQueued.remove(recordingPath))
        m_durationQueue.removeOne(recordingPath);
}

std::optional<QList<QJsonObject>> AudioRecorder::loadSegments(const QString &recordingPath)
{
    const QString path = parlivo::sideFilePath(recordingPath, "segments");
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        logLine("❌ Failed to load segments: " + path + ": " + file.errorString());
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        logLine("❌ Failed to load segments: " + path + ": " + parseError.errorString());
        return std::nullopt;
    }
    if (!doc.isArray())
        return std::nullopt;
    QList<QJsonObject> segments;
    for (const QJsonValue &entry : doc.array()) {
        if (!entry.isObject())
            return std::nullopt;
        segments.append(entry.toObject());
    }
    return segments;
}
