#pragma once

#include "dictation/AudioRecorder.h"
#include "service/ServerModels.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// One entry of the recordings library: a recording of the recorder's store, or an item of the cloud list.
// Equal and hashed by `id` alone.
struct EnhancedRecording
{
    QUuid id;
    QString url;  // path of the audio file; a placeholder path without a file for a cloud entry
    QDateTime date;
    std::optional<QString> transcription;
    double duration = 0;  // seconds; 0 when the audio cannot be opened
    std::optional<QString> title;
    bool isCloud = false;
    std::optional<qint64> cloudSoundId;
    std::optional<QString> detectedLanguage;

    // The entry's name in rows and headings: its title, else the start of its transcription, else
    // "Cloud Recording" for a cloud entry, else the audio file's name without its extension.
    QString displayTitle() const;
    // "mm:ss", minutes without upper bound.
    QString formattedDuration() const;

    bool operator==(const EnhancedRecording &other) const { return id == other.id; }
};

size_t qHash(const EnhancedRecording &recording, size_t seed = 0);

// One calendar day of the library, its entries newest first (never empty).
struct RecordingGroup
{
    QUuid id;  // new at every build
    QDateTime date;  // the day's start in local time
    QList<EnhancedRecording> recordings;

    // "Today", "Yesterday", else the day written out ("Monday, Jun 10, 2024") in the user's locale.
    QString dateString(const QDate &today = QDate::currentDate()) const;
};

namespace recordings {

// The first `limit` user-perceived characters of `text`, followed by "..." when the text has more.
QString preview(const QString &text, int limit = 50);

// Whole seconds as "%02d:%02d" (truncated towards zero; minutes unbounded). Values that are not finite
// or lie outside the 64-bit range of seconds read "00:00".
QString formatMinutesSeconds(double seconds);

// The start of the local calendar day holding `date`.
QDateTime startOfDay(const QDateTime &date);

// The library entry of a recording of the store; reads its transcription, duration and title through the
// recorder (whose caches keep the work small).
EnhancedRecording makeEnhancedRecording(AudioRecorder &recorder, const AudioRecorder::Recording &recording);

// The entry of an item of the cloud list, with a new id; dated `now` when the item has no readable date.
EnhancedRecording makeCloudEnhancedRecording(const parlivo::CloudRecording &item, const QDateTime &now);

// Groups entries by local calendar day: groups newest day first, entries of a day newest first, entries of
// equal date in the order given.
QList<RecordingGroup> groupByDay(QList<EnhancedRecording> entries);

// The library as shown: the store's recordings in the recorder's order, then the cloud items, grouped by day.
QList<RecordingGroup> groupedRecordings(AudioRecorder &recorder, const QList<parlivo::CloudRecording> &cloud);

// The title a row shows, on one line: for a store entry the title in the recorder's title map or the start
// of its stored transcription, read now; otherwise the entry's display title.
QString rowTitle(const EnhancedRecording &entry, AudioRecorder &recorder);

// The language badge of a row: the first two characters of the language, upper-cased.
QString languageBadgeText(const QString &language);

// A title is one line: each line break (CR LF, CR, LF, vertical tab, form feed, NEL, and the Unicode line
// and paragraph separators) becomes one space. Nothing else changes.
QString singleLineTitle(QString text);

// Stores a title as typed (empty and blank titles too; line breaks become spaces) in the recorder's title
// map and the recording's metadata file, then tells the recorder's observers.
void saveTitle(AudioRecorder &recorder, const QString &url, const QString &title);

}  // namespace recordings
