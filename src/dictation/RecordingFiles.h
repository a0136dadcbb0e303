#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <QSet>

#include <mutex>
#include <optional>

// Names and formats of the files that make up one recording: the audio file, and beside it the
// transcription text (".txt") and the timed segments (".segments"); the metadata file (".json") lives in
// the metadata folder. All are named after the audio file's name without its extension.
namespace parlivo {

// "recording_<seconds>.wav"
QString recordingFileName(qint64 secondsSinceEpoch);

// The time a recording's name holds ("recording_<seconds>" with any extension); none for other names.
std::optional<QDateTime> recordingTimeFromName(const QString &audioPath);

QString recordingBaseName(const QString &audioPath);
QString sideFilePath(const QString &audioPath, const QString &extension);  // beside the audio file
QString metadataFilePath(const QString &metadataDir, const QString &audioPath);

// What a metadata file holds. Absent members read as empty / 0.
struct RecordingMetadata
{
    QString transcription;
    double duration = 0;
    QString title;
    // Words of this recording already added to the word statistics; not written when unknown.
    std::optional<qint64> countedWords;
    // The text was replaced by a different one after the segments file was made; written only when true.
    bool segmentsOutdated = false;
    // The text file and the word statistics may not hold this text yet; written only when true.
    bool savePending = false;
};

// Compact JSON object with the three members "transcription", "duration" and "title", "countedWords"
// when known and "segmentsOutdated" and "savePending" when true (readers that don't know them pass them
// over). Written over `kept`: members of it that are not ours stay as they are.
QByteArray encodeMetadata(const RecordingMetadata &metadata, QJsonObject kept = {});

// A metadata file as it is on disk now.
struct MetadataFile
{
    enum class State { missing, object, unreadable };
    State state = State::missing;
    QJsonObject object;  // when `object`
    QString error;       // when `unreadable` and the file could not be read or parsed
};
MetadataFile readMetadataFile(const QString &path);

// Serialises the metadata writes of the main thread and of the length pass (which runs on a worker), and
// tells the pass which recordings were removed meanwhile.
struct MetadataGuard
{
    std::mutex mutex;
    QSet<QString> removed;  // audio paths
};

// The members a reader takes: a non-empty string "transcription", any number "duration", a non-empty
// string "title", a whole non-negative number "countedWords", "segmentsOutdated" and "savePending" true. A member of another type
// is passed over and marks the file as damaged.
struct MetadataFields
{
    std::optional<QString> transcription;
    std::optional<double> duration;
    std::optional<QString> title;
    std::optional<qint64> countedWords;
    bool segmentsOutdated = false;
    bool savePending = false;
    bool damaged = false;
};
MetadataFields decodeMetadata(const QJsonObject &object);

// A title is one line: each line break (CR LF, CR, LF, vertical tab, form feed, NEL, and the Unicode line
// and paragraph separators) becomes one space. Nothing else changes.
QString singleLineText(QString text);

// Replaces `path` with `data` as a whole: a crash or a full disk leaves either the old or the new file.
// *error gets the path and the system's reason.
bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error);

// Renames a file that could not be read to "<path>.unreadable-<stamp>" (with a number added when that is
// taken), so that writing a new one loses nothing. Returns the new name, empty when the rename failed.
QString moveUnreadableFileAside(const QString &path, const QString &stamp);

}  // namespace parlivo
