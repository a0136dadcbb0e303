/*
 * Tests the recordings library model: an entry's display title, text previews, length formatting,
 * equality by id, grouping by local day and day headings. It also covers entries built from cloud
 * items and from the recorder's store. Store-backed tests use the test support Store, whose
 * `reopen` rebuilds the recorder from disk so saved titles, texts and lengths can be checked
 * across starts. The length test calls groupedRecordings around a background measurement: the
 * first build answers with stored lengths only, and later builds see measured ones once
 * isMeasuringDurations is false.
 */
#include "pages/recordings/RecordingLibrary.h"

#include "RecordingsTestSupport.h"

#include "platform/WavFile.h"

#include <QLocale>
#include <QTimeZone>

#include <ctime>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace recordings;
using recordingstest::Store;

namespace {

// Each call makes a fresh id, so two entries with the same date and name still differ.
EnhancedRecording entryAt(const QDateTime &date, const QString &name = "x")
{
    EnhancedRecording e;
    e.id = QUuid::createUuid();
    e.url = "/r/" + name + ".wav";
    e.date = date;
    return e;
}

// No zone is given, so the time is local.
QDateTime local(int y, int m, int d, int h, int min, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

TEST(RecordingLibrary, DisplayTitleTakesTitleThenTextThenCloudThenFileName)
{
    // 50 characters, the longest text a preview keeps whole.
    const QString fifty(50, 'a');
    // Case table: a non-empty title wins, even a lone space. Next comes a non-empty text, cut past
    // 50 characters with "...", then "Cloud Recording" for a cloud entry, then the file's complete
    // base name, which drops only the last suffix.
    struct Case
    {
        std::optional<QString> title, transcription;
        bool cloud;
        QString url, expected;
    } cases[] = {
        {"Weekly sync", "Hello", false, "/r/recording_1.wav", "Weekly sync"},
        {"", "Hello", false, "/r/recording_1.wav", "Hello"},
        {" ", "Hello", false, "/r/recording_1.wav", " "},
        {{}, fifty, false, "/r/recording_1.wav", fifty},
        {{}, fifty + "b", false, "/r/recording_1.wav", fifty + "..."},
        {{}, "", false, "/r/recording_1718000000.wav", "recording_1718000000"},
        {{}, {}, false, "/r/my.notes.wav", "my.notes"},
        {{}, {}, true, "/tmp/cloud_42", "Cloud Recording"},
        {{}, "From the cloud", true, "/tmp/cloud_42", "From the cloud"},
    };
    for (const Case &c : cases) {
        EnhancedRecording e = entryAt(QDateTime::currentDateTime());
        e.title = c.title;
        e.transcription = c.transcription;
        e.isCloud = c.cloud;
        e.url = c.url;
        // The expected title is printed so a failing row can be told apart.
        EXPECT_EQ(e.displayTitle(), c.expected) << c.expected.toStdString();
    }
}

TEST(RecordingLibrary, PreviewCutsWholeUserPerceivedCharacters)
{
    // 51 family emoji (each several code points) and 51 "e" with a combining acute.
    const QString family = QString::fromUtf8("👨‍👩‍👧");
    const QString accented = QString::fromUtf8("e\u0301");
    EXPECT_EQ(preview(family.repeated(50)), family.repeated(50));
    EXPECT_EQ(preview(family.repeated(51)), family.repeated(50) + "...");
    EXPECT_EQ(preview(accented.repeated(51)), accented.repeated(50) + "...");
    // An empty text stays empty, with no "...".
    EXPECT_EQ(preview(""), "");
}

TEST(RecordingLibrary, DurationsReadAsMinutesAndSeconds)
{
    // Seconds are truncated and minutes never roll into hours: 3725.9 gives 62 minutes 5 seconds.
    // NaN and infinity read as zero.
    const std::pair<double, const char *> cases[] = {
        {0, "00:00"}, {59.9, "00:59"}, {60, "01:00"}, {3725.9, "62:05"}, {6000, "100:00"},
        {std::numeric_limits<double>::quiet_NaN(), "00:00"}, {std::numeric_limits<double>::infinity(), "00:00"},
    };
    for (const auto &[seconds, text] : cases) {
        EnhancedRecording e;
        e.duration = seconds;
        EXPECT_EQ(e.formattedDuration(), text) << seconds;
    }
}

TEST(RecordingLibrary, EntriesAreEqualByIdAlone)
{
    EnhancedRecording a = entryAt(QDateTime::currentDateTime(), "a");
    EnhancedRecording b = a;
    b.title = "other";
    b.duration = 12;
    // Equality and hash look only at the id.
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // The same date and name with a new id is a different entry.
    EXPECT_FALSE(a == entryAt(a.date, "a"));
}

TEST(RecordingLibrary, GroupsByLocalDayNewestFirst)
{
    // No entries give no groups.
    EXPECT_TRUE(groupByDay({}).isEmpty());

    const EnhancedRecording lateEvening = entryAt(local(2024, 6, 10, 23, 59), "late");
    const EnhancedRecording pastMidnight = entryAt(local(2024, 6, 11, 0, 1), "early");
    const EnhancedRecording morning = entryAt(local(2024, 6, 10, 8, 0), "morning");
    const EnhancedRecording noonA = entryAt(local(2024, 6, 10, 12, 0), "noonA");
    const EnhancedRecording noonB = entryAt(local(2024, 6, 10, 12, 0), "noonB");
    // The entries are given out of order, so the grouping must sort them.
    const QList<RecordingGroup> groups = groupByDay({morning, noonA, lateEvening, pastMidnight, noonB});

    ASSERT_EQ(groups.size(), 2);
    // A group's date is the start of its local day.
    EXPECT_EQ(groups[0].date, local(2024, 6, 11, 0, 0));
    EXPECT_EQ(groups[0].recordings, QList<EnhancedRecording>({pastMidnight}));
    EXPECT_EQ(groups[1].date, local(2024, 6, 10, 0, 0));
    // Newest first; equal dates keep the order they came in.
    EXPECT_EQ(groups[1].recordings, QList<EnhancedRecording>({lateEvening, noonA, noonB, morning}));
    // Group ids are made new at each build, so two builds of the same input differ.
    EXPECT_NE(groups[0].id, groups[1].id);
    EXPECT_NE(groupByDay({morning})[0].id, groupByDay({morning})[0].id);
}

TEST(RecordingLibrary, DayHeadingIsTodayYesterdayOrTheDate)
{
    const QDate today(2024, 6, 12);
    // The heading is built against a "today" passed in, not the clock.
    const auto heading = [&](const QDate &day) { return RecordingGroup{QUuid::createUuid(), day.startOfDay(), {}}.dateString(today); };
    EXPECT_EQ(heading(today), "Today");
    EXPECT_EQ(heading(today.addDays(-1)), "Yesterday");
    EXPECT_EQ(heading(today.addDays(-2)), QLocale().toString(today.addDays(-2), "dddd, MMM d, yyyy"));
    // A later day gets the full date; there is no "Tomorrow".
    EXPECT_EQ(heading(today.addDays(1)), QLocale().toString(today.addDays(1), "dddd, MMM d, yyyy"));
}

TEST(RecordingLibrary, CloudEntriesComeFromTheServiceFields)
{
    // Fields of an item as the service returns it.
    parlivo::CloudRecording item;
    item.sound_id = 42;
    item.translate_text = "From the cloud";
    item.duration_seconds = 12.5;
    item.detected_language = "english";
    item.created_at = "2024-06-10 09:30:00";
    const QDateTime now = QDateTime::currentDateTime();
    const EnhancedRecording a = makeCloudEnhancedRecording(item, now);
    const EnhancedRecording b = makeCloudEnhancedRecording(item, now);
    // The path is made from the sound id, and each call makes a new id.
    EXPECT_EQ(a.url, "/tmp/cloud_42");
    EXPECT_NE(a.id, b.id);
    // The creation time is read as local time.
    EXPECT_EQ(a.date, local(2024, 6, 10, 9, 30));
    EXPECT_EQ(a.transcription, "From the cloud");
    EXPECT_EQ(a.duration, 12.5);
    EXPECT_FALSE(a.title);
    EXPECT_TRUE(a.isCloud);
    EXPECT_EQ(a.cloudSoundId, 42);
    EXPECT_EQ(a.detectedLanguage, "english");

    // An unparsable creation time falls back to the `now` passed in, and a missing length becomes
    // 0.
    item.created_at = "last Tuesday";
    item.duration_seconds.reset();
    const EnhancedRecording undated = makeCloudEnhancedRecording(item, now);
    EXPECT_EQ(undated.date, now);
    EXPECT_EQ(undated.duration, 0);
}

TEST(RecordingLibrary, StoreEntriesReadTextLengthAndTitleThroughTheRecorder)
{
    Store store;
    const QDateTime day(QDate::currentDate().addDays(-3), QTime(12, 0));
    const QString withText = store.record(day, 1.5, QString("Hello world"));
    // This one is recorded without a text file.
    const QString bare = store.record(day.addSecs(60), 0.25);
    store.recorder->titles()[withText] = "Weekly sync";

    parlivo::CloudRecording cloud;
    cloud.sound_id = 7;
    // The cloud item adds a group for today ahead of the store's group from three days ago.
    const QList<RecordingGroup> groups = groupedRecordings(*store.recorder, {cloud});
    ASSERT_EQ(groups.size(), 2);  // the cloud item is dated now
    const QList<EnhancedRecording> &entries = groups.last().recordings;
    ASSERT_EQ(entries.size(), 2);
    // Within the day, newest first: the bare recording, a minute later, comes first.
    EXPECT_EQ(entries[0].url, bare);
    EXPECT_FALSE(entries[0].transcription);
    EXPECT_FALSE(entries[0].title);
    EXPECT_DOUBLE_EQ(entries[0].duration, 0.25);
    EXPECT_EQ(entries[1].url, withText);
    EXPECT_EQ(entries[1].transcription, "Hello world");
    EXPECT_EQ(entries[1].title, "Weekly sync");
    EXPECT_DOUBLE_EQ(entries[1].duration, 1.5);
    EXPECT_EQ(entries[1].id, store.recordingAt(withText).id);
    EXPECT_FALSE(entries[1].isCloud);
    EXPECT_TRUE(groups.first().recordings.first().isCloud);

    // Store ids carry over from build to build.
    EXPECT_EQ(groupedRecordings(*store.recorder, {}).first().recordings[1].id, entries[1].id);
}

TEST(RecordingLibrary, RowTitleReadsTheTitleMapAndTextAtEveryCall)
{
    Store store;
    const QString path = store.record(QDateTime::currentDateTime(), 0.25, QString("Hello world"));
    // Built once; rowTitle reads the recorder's map and saved text again at each call.
    EnhancedRecording entry = makeEnhancedRecording(*store.recorder, store.recordingAt(path));

    // An empty title falls back to the text.
    store.recorder->titles()[path] = "";
    EXPECT_EQ(rowTitle(entry, *store.recorder), "Hello world");
    store.recorder->titles()[path] = "Call with Bob";
    EXPECT_EQ(rowTitle(entry, *store.recorder), "Call with Bob");  // the entry's own copy is stale
    store.recorder->titles().remove(path);
    store.recorder->saveTranscription(QString(51, 'x'), path);
    // The newly saved 51-character text is read and cut to 50 plus "...".
    EXPECT_EQ(rowTitle(entry, *store.recorder), QString(50, 'x') + "...");

    entry.isCloud = true;
    entry.transcription.reset();
    // A cloud entry with no text.
    EXPECT_EQ(rowTitle(entry, *store.recorder), "Cloud Recording");
}

TEST(RecordingLibrary, LanguageBadgeShowsTwoCapitals)
{
    // Up to the first two letters, upper-cased: "e" gives "E", and "zh-TW" gives "ZH".
    EXPECT_EQ(languageBadgeText("english"), "EN");
    EXPECT_EQ(languageBadgeText("e"), "E");
    EXPECT_EQ(languageBadgeText("zh-TW"), "ZH");
}

TEST(RecordingLibrary, SavedTitleGoesToTheMapTheMetadataAndObservers)
{
    Store store;
    const QString path = store.record(QDateTime::currentDateTime(), 0.25, QString("Hello"));
    // Counts change notifications from the recorder.
    QSignalSpy changes(store.recorder.get(), &AudioRecorder::objectWillChange);
    saveTitle(*store.recorder, path, "Weekly sync");
    // One save sends one notification.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(store.recorder->titles().value(path), "Weekly sync");
    EXPECT_EQ(store.metadata(path).value("title").toString(), "Weekly sync");

    // An empty title is stored as such; the next start reads the saved title back.
    saveTitle(*store.recorder, path, "Kept");
    // Reopening reads titles back from the metadata files.
    store.reopen();
    EXPECT_EQ(store.recorder->titles().value(path), "Kept");
    saveTitle(*store.recorder, path, "");
    EXPECT_EQ(store.metadata(path).value("title").toString(), "");
    // An empty title stays in the map as an entry rather than being removed.
    EXPECT_TRUE(store.recorder->titles().contains(path));
}

TEST(RecordingLibrary, GroupsByLocalDayWhereADayStartsAfterMidnight)
{
    // Chile moves its clocks from 24:00 to 01:00 on 8 September 2024: that day has no midnight.
    const QByteArray zoneBefore = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "America/Santiago");
    tzset();
    const auto utc = [](qint64 secs) { return QDateTime::fromSecsSinceEpoch(secs, QTimeZone::utc()); };
    const qint64 dayStart = 1725768000;  // 2024-09-08 04:00 UTC, 01:00 in Santiago
    const QList<EnhancedRecording> entries = {
        entryAt(utc(dayStart - 1800), "sat_2330"),      // 23:30 of the 7th (UTC-4)
        entryAt(utc(dayStart + 1800), "sun_0130"),      // 01:30 of the 8th (UTC-3)
        entryAt(utc(dayStart + 22 * 3600), "sun_2300"),  // 23:00 of the 8th
        entryAt(utc(dayStart + 23 * 3600), "mon_0000"),  // midnight of the 9th
    };
    const QList<RecordingGroup> groups = groupByDay(entries);
    QStringList seen;
    for (const RecordingGroup &group : groups) {
        QStringList names;
        for (const EnhancedRecording &entry : group.recordings)
            names << QFileInfo(entry.url).completeBaseName();
        // Each group prints its local start time and its entries' names.
        seen << group.date.toLocalTime().toString("yyyy-MM-dd HH:mm") + ": " + names.join(",");
    }
    EXPECT_EQ(seen, (QStringList{"2024-09-09 00:00: mon_0000", "2024-09-08 01:00: sun_2300,sun_0130",
                                 "2024-09-07 00:00: sat_2330"}));
    ASSERT_EQ(groups.size(), 3);
    // The day's group starts at the zone's first moment of that day, not at a midnight that never
    // occurs.
    EXPECT_EQ(groups[1].date, utc(dayStart));
    // startOfDay gives that same first moment for a time later in the day.
    EXPECT_EQ(startOfDay(utc(dayStart + 1800)), utc(dayStart));
    EXPECT_EQ(groups[1].dateString(QDate(2024, 9, 8)), "Today");
    EXPECT_EQ(groups[2].dateString(QDate(2024, 9, 8)), "Yesterday");
    EXPECT_EQ(groups[0].dateString(QDate(2024, 9, 8)), QLocale().toString(QDate(2024, 9, 9), "dddd, MMM d, yyyy"));

    // Restores the zone the process started with, so later tests are unaffected.
    if (hadZone)
        qputenv("TZ", zoneBefore);
    else
        qunsetenv("TZ");
    tzset();
}

TEST(RecordingLibrary, ADictationStoresItsLengthAndUnknownLengthsAreMeasuredOffTheMainThread)
{
    Store store;
    // Made with the page closed: its metadata file carries its length from the start.
    const QString dictated = store.record(QDateTime::currentDateTime().addSecs(-60), 2.5, QString("Dictated"));
    EXPECT_DOUBLE_EQ(store.metadata(dictated).value("duration").toDouble(), 2.5);

    // Lengths not stored: a metadata file saying 0 (what is written when none is known), none at all,
    // and an empty recording.
    const QString folder = store.recorder->recordingsDirectory();
    // Writes `samples` zero samples to a temporary WAV and returns its bytes. Resetting the writer
    // closes the file before it is read, and the expectations below take 16000 samples as one
    // second.
    const auto wav = [](int samples) {
        QTemporaryDir dir;
        auto writer = WavWriter::create(dir.filePath("a.wav"), nullptr);
        const QVector<qint16> zeros(samples, 0);
        if (samples > 0)
            writer->write(zeros.constData(), samples);
        writer.reset();
        return recordingstest::readFile(dir.filePath("a.wav"));
    };
    const QString zeroInFile = folder + "/recording_100.wav";
    const QString noMetadata = folder + "/recording_101.wav";
    const QString empty = folder + "/recording_102.wav";
    recordingstest::writeFile(zeroInFile, wav(24000));
    // A stored length of 0 is treated as unknown.
    recordingstest::writeFile(store.metadataPath(zeroInFile), R"({"transcription":"Kept","duration":0,"title":"T"})");
    recordingstest::writeFile(noMetadata, wav(16000));
    recordingstest::writeFile(empty, wav(0));
    // A damaged metadata file is never written over by the measurement (a save sets it aside first).
    const QString damaged = folder + "/recording_103.wav";
    // The length is a string, so this metadata cannot supply one.
    const QByteArray damagedJson = R"({"transcription":"Kept","duration":"long","title":"Trip"})";
    recordingstest::writeFile(damaged, wav(8000));
    recordingstest::writeFile(store.metadataPath(damaged), damagedJson);
    // Reopening makes the recorder see the files just written.
    store.reopen();

    // The first build answers at once, without the lengths.
    QSignalSpy changed(store.recorder.get(), &AudioRecorder::objectWillChange);
    // Maps each entry's path to the length in one fresh build.
    const auto durations = [&] {
        QHash<QString, double> out;
        for (const RecordingGroup &group : groupedRecordings(*store.recorder, {}))
            for (const EnhancedRecording &entry : group.recordings)
                out[entry.url] = entry.duration;
        return out;
    };
    QHash<QString, double> first = durations();
    EXPECT_DOUBLE_EQ(first[dictated], 2.5);
    EXPECT_EQ(first[zeroInFile], 0);
    EXPECT_EQ(first[noMetadata], 0);
    // The first build started a background measurement, given up to 10 seconds to finish.
    EXPECT_TRUE(store.recorder->isMeasuringDurations());
    ASSERT_TRUE(testutil::waitUntil([&] { return !store.recorder->isMeasuringDurations(); }, 10000));
    EXPECT_GE(changed.count(), 1);

    QHash<QString, double> measured = durations();
    EXPECT_DOUBLE_EQ(measured[zeroInFile], 1.5);
    EXPECT_DOUBLE_EQ(measured[noMetadata], 1.0);
    EXPECT_EQ(measured[empty], 0);
    EXPECT_DOUBLE_EQ(measured[damaged], 0.5);
    // The damaged file is left byte for byte, though its length was measured.
    EXPECT_EQ(recordingstest::readFile(store.metadataPath(damaged)), damagedJson);
    // Written back beside what the files held; an empty recording's length is known to be 0.
    EXPECT_DOUBLE_EQ(store.metadata(zeroInFile).value("duration").toDouble(), 1.5);
    EXPECT_EQ(store.metadata(zeroInFile).value("title").toString(), "T");
    EXPECT_EQ(store.metadata(zeroInFile).value("transcription").toString(), "Kept");
    EXPECT_DOUBLE_EQ(store.metadata(noMetadata).value("duration").toDouble(), 1.0);
    // The fallback of -1 means a missing key fails here instead of reading as 0.
    EXPECT_EQ(store.metadata(empty).value("duration").toDouble(-1), 0.0);

    // Known lengths are neither measured nor written again.
    for (const QString &path : {zeroInFile, noMetadata, empty})
        QFile::remove(store.metadataPath(path));
    // With lengths now known in memory, removing the metadata files starts no new measurement.
    durations();
    EXPECT_FALSE(store.recorder->isMeasuringDurations());
    QCoreApplication::processEvents();
    for (const QString &path : {zeroInFile, noMetadata, empty})
        EXPECT_FALSE(QFileInfo::exists(store.metadataPath(path))) << path.toStdString();
    // Nor after the next start, for the empty one: its file says 0 already.
    recordingstest::writeFile(store.metadataPath(empty), R"({"transcription":"","duration":0,"title":""})");
    // Its modification time shows whether the next start rewrites it.
    const QDateTime written = QFileInfo(store.metadataPath(empty)).lastModified();
    store.reopen();
    durations();
    // Waits in case the reopened recorder starts a measurement.
    ASSERT_TRUE(testutil::waitUntil([&] { return !store.recorder->isMeasuringDurations(); }, 10000));
    EXPECT_EQ(QFileInfo(store.metadataPath(empty)).lastModified(), written);
    EXPECT_EQ(durations()[empty], 0);
}

TEST(RecordingLibrary, ATitleIsOneLine)
{
    // Each line break becomes one space, CRLF counting as one. The paragraph separator followed by
    // a vertical tab gives two spaces, and spaces at the ends stay.
    EXPECT_EQ(singleLineTitle("Call\nwith\r\nBob\rand\u2028Ann\u2029\vnow\f"), "Call with Bob and Ann  now ");
    // Surrounding spaces are not trimmed.
    EXPECT_EQ(singleLineTitle("  spaced  "), "  spaced  ");
    Store store;
    const QString path = store.record(QDateTime::currentDateTime(), 0.25, QString("Hello"));
    // saveTitle flattens the title before it reaches the map and the metadata.
    saveTitle(*store.recorder, path, "Line one\nLine two");
    EXPECT_EQ(store.recorder->titles().value(path), "Line one Line two");
    EXPECT_EQ(store.metadata(path).value("title").toString(), "Line one Line two");

    // Written by something else, with separators of every kind: read as one line.
    QJsonObject metadata = store.metadata(path);
    // Includes the next-line character among the separators.
    metadata["title"] = QString("Weekly\u2028sync\u2029notes\u0085and\nmore");
    recordingstest::writeFile(store.metadataPath(path), QJsonDocument(metadata).toJson());
    store.reopen();
    EXPECT_EQ(store.recorder->titles().value(path), "Weekly sync notes and more");
    const EnhancedRecording entry = makeEnhancedRecording(*store.recorder, store.recordingAt(path));
    EXPECT_EQ(entry.displayTitle(), "Weekly sync notes and more");
    EXPECT_EQ(rowTitle(entry, *store.recorder), "Weekly sync notes and more");
    // A row named by its text shows it on one line too.
    saveTitle(*store.recorder, path, "");
    store.recorder->saveTranscription(QString("First\u2029second"), path);
    // rowTitle flattens a title taken from the text as well.
    EXPECT_EQ(rowTitle(entry, *store.recorder), "First second");
}

}  // namespace
