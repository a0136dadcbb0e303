/*
 * Builds the recordings library shown in the list. Each recording of the recorder's store and each
 * cloud item becomes an EnhancedRecording, and groupedRecordings sorts them into days through
 * groupByDay. Store entries read their transcription, duration and title from the recorder when
 * built. Cloud entries take theirs from the item, with a fresh id on every build, so a cloud
 * entry's id differs between rebuilds. The text helpers here feed the rows, and saveTitle writes a
 * title back through the recorder.
 */
#include "pages/recordings/RecordingLibrary.h"

#include "dictation/RecordingFiles.h"

#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

// Hashes the id only, matching operator==, so entries that compare equal also hash equal.
size_t qHash(const EnhancedRecording &recording, size_t seed)
{
    return qHash(recording.id, seed);
}

QString EnhancedRecording::displayTitle() const
{
    // An empty title counts as none, so an emptied title falls back to the transcription's
    // preview.
    if (title && !title->isEmpty())
        return *title;
    if (transcription && !transcription->isEmpty())
        return recordings::preview(*transcription);
    if (isCloud)
        return QStringLiteral("Cloud Recording");
    return QFileInfo(url).completeBaseName();
}

QString EnhancedRecording::formattedDuration() const
{
    return recordings::formatMinutesSeconds(duration);
}

QString RecordingGroup::dateString(const QDate &today) const
{
    // The date goes to local time before its day is taken, as groupByDay does when it assigns
    // days.
    const QDate day = date.toLocalTime().date();
    if (day == today)
        return QStringLiteral("Today");
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    return QLocale().toString(day, QStringLiteral("dddd, MMM d, yyyy"));
}

namespace recordings {

QString preview(const QString &text, int limit)
{
    // Walks grapheme boundaries, so a letter with combining marks counts as one character and is
    // never cut in half. Each boundary after position 0 ends one character, and `cut` holds the
    // end of the last one counted. With limit 3 and a 10-character text, the loop stops at the
    // third boundary with cut = 3, giving three characters plus "...".
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype cut = 0;
    while (count < limit) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            return text;  // `limit` characters or fewer
        cut = next;
        ++count;
    }
    // A text of exactly `limit` characters ends on the last counted boundary, so it comes back
    // whole, without "...".
    if (cut >= text.size())
        return text;
    return text.left(cut) + QStringLiteral("...");
}

QString formatMinutesSeconds(double seconds)
{
    // Beyond about 2^63 seconds the conversion to an integer is undefined.
    if (!std::isfinite(seconds) || std::fabs(seconds) >= 9.2e18)
        return QStringLiteral("00:00");
    // Example: 125.9 gives s = 125, 125 / 60 = 2 and 125 % 60 = 5, so "02:05". 3725 gives "62:05".
    const qint64 s = qint64(seconds);  // truncates towards zero
    return QString::asprintf("%02lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
}

QDateTime startOfDay(const QDateTime &date)
{
    return date.toLocalTime().date().startOfDay();
}

EnhancedRecording makeEnhancedRecording(AudioRecorder &recorder, const AudioRecorder::Recording &recording)
{
    EnhancedRecording entry;
    entry.id = recording.id;
    entry.url = recording.url;
    entry.date = recording.date;
    entry.transcription = recorder.loadTranscription(recording.url);
    entry.duration = recorder.recordingDuration(recording.url);
    const auto title = recorder.titles().constFind(recording.url);
    if (title != recorder.titles().constEnd())
        entry.title = *title;
    return entry;
}

EnhancedRecording makeCloudEnhancedRecording(const parlivo::CloudRecording &item, const QDateTime &now)
{
    EnhancedRecording entry;
    // Each call makes a new id, so the same cloud item gets a different id every time the library
    // is rebuilt.
    entry.id = QUuid::createUuid();
    entry.url = QStringLiteral("/tmp/cloud_") + QString::number(item.sound_id);
    entry.date = item.createdDate().value_or(now);
    entry.transcription = item.translate_text;
    entry.duration = item.duration_seconds.value_or(0);
    entry.isCloud = true;
    entry.cloudSoundId = item.sound_id;
    entry.detectedLanguage = item.detected_language;
    return entry;
}

QList<RecordingGroup> groupByDay(QList<EnhancedRecording> entries)
{
    QList<QDate> days;  // in order of first appearance
    QHash<QDate, QList<EnhancedRecording>> byDay;
    for (EnhancedRecording &entry : entries) {
        const QDate day = entry.date.toLocalTime().date();
        auto it = byDay.find(day);
        if (it == byDay.end()) {
            days.append(day);
            it = byDay.insert(day, {});
        }
        it->append(std::move(entry));
    }
    QList<RecordingGroup> groups;
    groups.reserve(days.size());
    for (const QDate &day : std::as_const(days)) {
        QList<EnhancedRecording> list = byDay.take(day);
        // The stable sort keeps entries of equal date in input order: store recordings before
        // cloud items, as groupedRecordings appends them.
        std::stable_sort(list.begin(), list.end(),
                         [](const EnhancedRecording &a, const EnhancedRecording &b) { return a.date > b.date; });
        groups.append(RecordingGroup{QUuid::createUuid(), day.startOfDay(), std::move(list)});
    }
    // Each day appears once, so this puts the groups newest day first whatever order the days
    // first appeared in.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const RecordingGroup &a, const RecordingGroup &b) { return a.date > b.date; });
    return groups;
}

QList<RecordingGroup> groupedRecordings(AudioRecorder &recorder, const QList<parlivo::CloudRecording> &cloud)
{
    QList<EnhancedRecording> entries;
    const QList<AudioRecorder::Recording> store = recorder.recordings();
    entries.reserve(store.size() + cloud.size());
    for (const AudioRecorder::Recording &recording : store)
        entries.append(makeEnhancedRecording(recorder, recording));
    // Taken once, so all cloud items without a readable date share one date and keep their list
    // order within that day.
    const QDateTime now = QDateTime::currentDateTime();
    for (const parlivo::CloudRecording &item : cloud)
        entries.append(makeCloudEnhancedRecording(item, now));
    return groupByDay(std::move(entries));
}

QString rowTitle(const EnhancedRecording &entry, AudioRecorder &recorder)
{
    if (!entry.isCloud) {
        // Reads the title map and the transcription now, not the entry's copies, so a title saved
        // after the library was built shows at once.
        const QString title = recorder.titles().value(entry.url);
        if (!title.isEmpty())
            return singleLineTitle(title);
        const std::optional<QString> text = recorder.loadTranscription(entry.url);
        if (text && !text->isEmpty())
            return singleLineTitle(preview(*text));
    }
    // Reached for cloud entries, and for store entries whose current title and transcription are
    // both empty.
    return singleLineTitle(entry.displayTitle());
}

QString languageBadgeText(const QString &language)
{
    return language.toUpper().left(2);
}

QString singleLineTitle(QString text)
{
    return parlivo::singleLineText(std::move(text));
}

void saveTitle(AudioRecorder &recorder, const QString &url, const QString &title)
{
    recorder.titles().insert(url, singleLineTitle(title));
    recorder.saveMetadata(url);
    // The title map announces nothing itself.
    emit recorder.objectWillChange();
}

}  // namespace recordings
