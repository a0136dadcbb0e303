/*
 * Tests how AudioRecorder keeps its library on disk: which files in the recordings folder it lists
 * and how it dates them, and the side files it writes for each recording. Those are a text file
 * and a segments file next to the audio, and a compact JSON metadata file under the metadata
 * folder. Most tests build a recorder through the fixture's make(), change files or the fixture's
 * clock, then build a second recorder over the same folder to check what a relaunch reads back.
 * The full-disk tests use a FullDisk helper and are skipped where it cannot be set up. Two tests
 * rerun this same test binary as a child process, chosen by an environment variable, so the child
 * can die mid-save while the parent checks the files it left behind.
 */
#include "dictation/AudioRecorder.h"
#include "platform/WavFile.h"
#include "support/FakeAudio.h"
#include "support/FullDisk.h"
#include "support/TestUtil.h"
#include "RecorderFixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QVector>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>
#include <utility>

namespace {

using testutil::FakeAudioInput;
using testutil::FakeAudioOutput;

using testutil::readAll;
using testutil::writeFile;

// Gives an empty object when the file is missing, does not parse or holds a JSON value other than
// an object, so callers can read members and get their defaults without checking first.
QJsonObject readJsonObject(const QString &path)
{
    return QJsonDocument::fromJson(readAll(path)).object();
}

class RecordingsStoreTest : public testutil::RecorderFixture
{
protected:
    // The clock starts at 1718000000 seconds since the epoch; a recording started at that second
    // is named recording_1718000000.wav, as the stop-time test shows.
    RecordingsStoreTest() : RecorderFixture(QDateTime::fromSecsSinceEpoch(1718000000)) {}

    // Path of the metadata file for an audio file, built from its complete base name:
    // recording_5.wav maps to metadata/recording_5.json, and a.b.wav keeps its inner dot and maps
    // to a.b.json.
    QString metaPathOf(const QString &audio) const
    {
        return metaDir() + "/" + QFileInfo(audio).completeBaseName() + ".json";
    }
    // Side file next to the audio, with only the last extension replaced:
    // recordings/recording_5.wav with "txt" gives recordings/recording_5.txt.
    static QString beside(const QString &audio, const QString &ext)
    {
        const QFileInfo info(audio);
        return info.absolutePath() + "/" + info.completeBaseName() + "." + ext;
    }

    // Records `samples` samples and stops; the clock then moves on a second.
    QString record(AudioRecorder &recorder, int samples = 8000)
    {
        // The samples are pushed between start and stop, so they all land in the file; the
        // expectations treat 8000 samples as half a second, 16000 as one and 24000 as one and a
        // half.
        recorder.startRecording();
        input.pushConstant(500, samples);
        recorder.stopRecording();
        // Moving the clock after each recording gives the next one a different start second and so
        // a different name, so two calls in a row yield two files.
        now = now.addSecs(1);
        // Read after stop, this is the path of the file just finished.
        return recorder.currentRecordingURL();
    }
};

TEST_F(RecordingsStoreTest, ListsOnlyAudioFilesNewestFirstWithFreshIdsEachLaunch)
{
    // Files are created 20 ms apart so their creation dates order them.
    const QStringList audio = {"recording_1.wav", "imported.m4a", "recording_2.wav", "a.b.wav"};
    for (const QString &name : audio) {
        writeFile(recDir() + "/" + name, "x");
        QThread::msleep(20);
    }
    // None of these may be listed: other extensions, a hidden file, the extension in upper or
    // mixed case, and names with no extension, so only lower-case .wav and .m4a names count.
    for (const char *name : {"recording_1.txt", "recording_1.segments", ".hidden.wav", "LOUD.WAV", "x.Wav",
                             "song.mp3", "wav", "notes"})
        writeFile(recDir() + "/" + name, "x");
    // A folder whose name ends in .wav, with a .wav inside it: neither the folder nor the nested
    // file is listed, so only regular files at the top level count.
    QDir(recDir()).mkpath("folder.wav");
    writeFile(recDir() + "/folder.wav/inner.wav", "x");

    QList<AudioRecorder::Recording> first;
    {
        // This recorder lives only inside the block, so the later make() is a genuine relaunch
        // over the same folder.
        auto recorder = make();
        first = recorder->recordings();
        // The count 4 matches the four names in `audio`.
        EXPECT_TRUE(log.hasLine("Loaded 4 recordings from: " + recDir()));
    }
    QStringList names;
    for (const auto &r : first) {
        names << QFileInfo(r.url).fileName();
        // Each url is already absolute, so it compares equal to paths built from recDir().
        EXPECT_EQ(r.url, QFileInfo(r.url).absoluteFilePath());
    }
    // The two recordings by the seconds in their names (1970), the others by their files' creation dates.
    EXPECT_EQ(names, QStringList({"a.b.wav", "imported.m4a", "recording_2.wav", "recording_1.wav"}));
    // The two names without a seconds number are dated by QFileInfo::birthTime, the file's
    // creation date.
    EXPECT_EQ(first[0].date, QFileInfo(first[0].url).birthTime());
    EXPECT_EQ(first[1].date, QFileInfo(first[1].url).birthTime());
    // recording_2 and recording_1 are read as 2 and 1 seconds after the epoch, older than any
    // file's creation date, so they sort last.
    EXPECT_EQ(first[2].date, QDateTime::fromSecsSinceEpoch(2));
    EXPECT_EQ(first[3].date, QDateTime::fromSecsSinceEpoch(1));

    // The second launch lists the same files in the same order.
    auto again = make();
    ASSERT_EQ(again->recordings().size(), 4);
    QSet<QUuid> ids;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(again->recordings()[i].url, first[i].url);
        ids << first[i].id << again->recordings()[i].id;
    }
    // Four ids from each launch make eight with no duplicate, so ids are not carried over from one
    // launch to the next.
    EXPECT_EQ(ids.size(), 8);
}

TEST_F(RecordingsStoreTest, AFolderOfOtherFilesListsNothing)
{
    // Each name is excluded for one of the reasons tried in the previous test; an empty result
    // must still log its count, as 0.
    for (const char *name : {"recording_1.txt", "recording_1.segments", ".x.wav", "R.WAV", "b.M4A"})
        writeFile(recDir() + "/" + name, "x");
    auto recorder = make();
    EXPECT_TRUE(recorder->recordings().isEmpty());
    EXPECT_TRUE(log.hasLine("Loaded 0 recordings from: " + recDir()));
}

TEST_F(RecordingsStoreTest, ANewRecordingCarriesItsStopTimeUntilTheNextLaunchThenItsNamesTime)
{
    QString path;
    {
        auto recorder = make();
        recorder->startRecording();
        input.pushConstant(500, 8000);
        // The clock moves 5 s between start and stop: the name takes the start second, 1718000000,
        // and the in-memory date takes the stop second, 1718000005.
        now = now.addSecs(5);
        recorder->stopRecording();
        path = recorder->currentRecordingURL();
        EXPECT_EQ(QFileInfo(path).fileName(), "recording_1718000000.wav");
        EXPECT_EQ(recorder->recordings().front().date, QDateTime::fromSecsSinceEpoch(1718000005));
    }
    // After a relaunch the date comes from the name, so it falls back 5 s to 1718000000.
    auto relaunched = make();
    ASSERT_EQ(relaunched->recordings().size(), 1);
    EXPECT_EQ(relaunched->recordings().front().url, path);
    EXPECT_EQ(relaunched->recordings().front().date, QDateTime::fromSecsSinceEpoch(1718000000));
}

// Copied back from a backup, recordings are files made just now: each is dated by the second in its name,
// newest first; a name without one falls back to the file's creation date.
TEST_F(RecordingsStoreTest, RestoredRecordingsAreDatedByTheirNames)
{
    // Copied newest name first, so that creation dates run against the names.
    const QStringList copied = {"recording_1797024143.wav", "recording_1796900000.m4a", "recording_1718000000.wav",
                                "recording_.wav", "recording_12ab.wav", "recording_99999999999999999999.wav"};
    // Written in the listed order, so the file made last has the newest creation date.
    for (const QString &name : copied) {
        writeFile(recDir() + "/" + name, "x");
        QThread::msleep(20);
    }
    auto recorder = make();
    QStringList names;
    for (const auto &r : recorder->recordings()) {
        names << QFileInfo(r.url).fileName();
        // "recording_" is 10 characters long, so mid(10, 10) takes the ten digits that follow:
        // recording_1797024143.wav gives 1797024143. Only names whose number starts with 17 are
        // checked against their name.
        if (const QString n = names.last(); n.startsWith("recording_17"))
            EXPECT_EQ(r.date, QDateTime::fromSecsSinceEpoch(n.mid(10, 10).toLongLong())) << n.toStdString();
        else
            EXPECT_EQ(r.date, QFileInfo(r.url).birthTime()) << n.toStdString();
    }
    // The three fallbacks come first, newest created first, which reverses the order they were
    // written in. They are an empty number, one with letters, and a 20-digit number too large for
    // a qint64. The named ones follow in descending seconds.
    EXPECT_EQ(names, QStringList({"recording_99999999999999999999.wav", "recording_12ab.wav", "recording_.wav",
                                  "recording_1797024143.wav", "recording_1796900000.m4a",
                                  "recording_1718000000.wav"}));
}

TEST_F(RecordingsStoreTest, TranscriptionTitleAndDurationSurviveARelaunch)
{
    // Non-ASCII text and a character outside the Basic Multilingual Plane check that the text file
    // is written as UTF-8 and read back whole.
    const QString text = "Grüße aus Tokio, 東京! 😀";
    QString path;
    {
        auto recorder = make();
        // 24000 samples, which the metadata later reports as 1.5 seconds.
        path = record(*recorder, 24000);
        // The spy is made after recording, so it counts only the save's change notice.
        QSignalSpy changed(recorder.get(), &AudioRecorder::objectWillChange);
        recorder->saveTranscription(text, path);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_TRUE(log.hasLine("✅ Saved transcription to: " + beside(path, "txt")));
        EXPECT_EQ(readAll(beside(path, "txt")), text.toUtf8());
        EXPECT_EQ(recorder->loadTranscription(path), text);

        const QByteArray json = readAll(metaPathOf(path));
        // No newline anywhere means the JSON was written compact, not indented.
        EXPECT_FALSE(json.contains('\n'));
        // QJsonObject keeps its keys sorted, so the key list checked next is alphabetical whatever
        // order the members were written in.
        const QJsonObject meta = QJsonDocument::fromJson(json).object();
        // The metadata file is compact JSON with all three members, known or not, and the count of the
        // words added to the statistics.
        EXPECT_EQ(meta.keys(), QStringList({"countedWords", "duration", "title", "transcription"}));
        EXPECT_EQ(meta["transcription"].toString(), text);
        EXPECT_GT(recorder->totalWordsAllTime(), 0);
        // Only one transcription has been saved so far, so the stored word count equals the whole
        // running total.
        EXPECT_EQ(meta["countedWords"].toDouble(), double(recorder->totalWordsAllTime()));
        // The length of what was recorded, known since the stop.
        EXPECT_DOUBLE_EQ(meta["duration"].toDouble(-1), 1.5);
        // The default "missing" would come back if the member were absent; the empty string shows
        // the title member is present but empty.
        EXPECT_EQ(meta["title"].toString("missing"), "");
        EXPECT_DOUBLE_EQ(recorder->recordingDuration(path), 1.5);

        // titles() gives access to the recorder's own map, so this assignment changes it in place
        // and saveMetadata then writes it out.
        recorder->titles()[path] = "Trip notes";
        recorder->saveMetadata(path);
        EXPECT_EQ(readJsonObject(metaPathOf(path))["title"].toString(), "Trip notes");
    }
    // The text file changes behind our back: the metadata's copy wins, as it is read at start.
    writeFile(beside(path, "txt"), "changed on disk");
    // The audio is cut short: the stored duration is believed.
    writeFile(path, "garbage");

    auto relaunched = make();
    // The overwritten text file and the garbage audio are both ignored: transcription, title and
    // duration all come from the metadata file.
    EXPECT_EQ(relaunched->loadTranscription(path), text);
    EXPECT_EQ(relaunched->titles().value(path), "Trip notes");
    EXPECT_DOUBLE_EQ(relaunched->recordingDuration(path), 1.5);
}

TEST_F(RecordingsStoreTest, MetadataFilesAreReadByTypeAndEmptyStringsCountAsAbsent)
{
    // One metadata file per case, with what loadTranscription, titles() and recordingDuration then
    // report, and whether a load failure is logged.
    struct Case
    {
        const char *name;
        QByteArray json;
        std::optional<QString> transcription;
        std::optional<QString> title;
        double duration;     // what recordingDuration gives (0: not cached, and the audio is unreadable)
        bool logsFailure;
    };
    // An empty string, a member of the wrong type and null all count as absent. A duration of 0 is
    // not cached, so the invalid audio is measured and gives 0. Valid JSON that is not an object
    // loads nothing without a failure log; only text that does not parse logs one.
    const Case cases[] = {
        {"all members", R"({"transcription":"hello","duration":2.25,"title":"T"})", "hello", "T", 2.25, false},
        {"nothing known yet", R"({"transcription":"","duration":0,"title":""})", std::nullopt, std::nullopt, 0, false},
        {"only a duration", R"({"duration":7})", std::nullopt, std::nullopt, 7, false},
        {"wrong types", R"({"transcription":5,"duration":"3","title":null})", std::nullopt, std::nullopt, 0, false},
        {"not an object", R"(["hello"])", std::nullopt, std::nullopt, 0, false},
        {"broken", R"({"transcription":"hel)", std::nullopt, std::nullopt, 0, true},
    };
    QStringList paths;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        // Files case_0.wav to case_5.wav; the failure log names the audio's file name, not the
        // metadata path.
        const QString audio = recDir() + QString("/case_%1.wav").arg(i);
        // The audio is invalid, so any duration above 0 can only come from the metadata file.
        writeFile(audio, "not audio");
        writeFile(metaPathOf(audio), cases[i].json);
        paths << audio;
    }
    // The recorder is made after every file exists, since metadata is read when it starts.
    auto recorder = make();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case &c = cases[i];
        EXPECT_EQ(recorder->loadTranscription(paths[i]), c.transcription) << c.name;
        // contains() checks that the title is absent, not merely empty, when the case expects
        // none.
        EXPECT_EQ(recorder->titles().contains(paths[i]), c.title.has_value()) << c.name;
        EXPECT_EQ(recorder->titles().value(paths[i]), c.title.value_or(QString())) << c.name;
        EXPECT_DOUBLE_EQ(recorder->recordingDuration(paths[i]), c.duration) << c.name;
        EXPECT_EQ(log.contains(QString("❌ Failed to load metadata for case_%1.wav: ").arg(i)), c.logsFailure)
            << c.name;
    }
}

// A metadata file that can't be decoded is moved aside before a new one is written, and the members that
// could be read keep their values.
TEST_F(RecordingsStoreTest, DamagedMetadataIsKeptAsideAndItsReadableMembersStay)
{
    // A metadata file is kept aside when it does not parse, is not an object, or has a member of
    // the wrong type; only the "sound" case is rewritten in place. A wrong-typed member is dropped
    // while the others keep their values, so a bad title gives "" and transcription "hello" stays.
    struct Case
    {
        const char *name;
        QByteArray json;
        QString transcription;  // what the rewritten file holds
        QString title;
        bool keptAside;
    };
    const Case cases[] = {
        {"garbage", "\x01\x02 not json", "", "", true},
        {"an array", R"(["Trip notes"])", "", "", true},
        {"duration of the wrong type", R"({"transcription":"hello","duration":"3","title":"Trip notes"})", "hello",
         "Trip notes", true},
        {"title of the wrong type", R"({"transcription":"hello","duration":2,"title":7})", "hello", "", true},
        {"sound", R"({"transcription":"hello","duration":2,"title":"Trip notes"})", "hello", "Trip notes", false},
    };
    QStringList paths;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        // case_0.wav to case_4.wav, each with invalid audio and the case's metadata bytes.
        paths << recDir() + QString("/case_%1.wav").arg(i);
        writeFile(paths.back(), "not audio");
        writeFile(metaPathOf(paths.back()), cases[i].json);
    }
    auto recorder = make();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case &c = cases[i];
        const QString meta = metaPathOf(paths[i]);
        // Cleared for each case so hasLine sees only this save's log lines.
        log.clear();
        recorder->saveMetadata(paths[i]);
        const QJsonObject written = readJsonObject(meta);
        EXPECT_EQ(written["transcription"].toString(), c.transcription) << c.name;
        EXPECT_EQ(written["title"].toString(), c.title) << c.name;
        // Names like case_N.json with a further suffix are the kept-aside copies; the newly
        // written case_N.json itself does not match the pattern.
        const QStringList aside = QDir(metaDir()).entryList({QFileInfo(meta).fileName() + ".*"}, QDir::Files);
        if (!c.keptAside) {
            EXPECT_TRUE(aside.isEmpty()) << c.name;
            continue;
        }
        ASSERT_EQ(aside.size(), 1) << c.name;
        // The kept-aside copy holds the original bytes unchanged.
        EXPECT_EQ(readAll(metaDir() + "/" + aside.front()), c.json) << c.name;
        EXPECT_TRUE(log.hasLine("   Kept the unreadable metadata file as: " + metaDir() + "/" + aside.front()))
            << c.name;
        // Set aside once: later writes replace the new file.
        recorder->titles()[paths[i]] = "Renamed";
        recorder->saveMetadata(paths[i]);
        // Still exactly one match: the second write replaced the new file and did not move
        // anything aside again.
        EXPECT_EQ(QDir(metaDir()).entryList({QFileInfo(meta).fileName() + ".*"}, QDir::Files).size(), 1) << c.name;
    }
    // The next launch reads the new files and not the ones set aside.
    auto relaunched = make();
    // paths[2] had a duration of the wrong type; its rewritten file now holds the kept
    // transcription "hello" together with the new title.
    EXPECT_EQ(relaunched->titles().value(paths[2]), "Renamed");
    EXPECT_EQ(relaunched->loadTranscription(paths[2]), "hello");
}

// Side files written on a full disk: each failure is logged with the system's reason, and the file written
// before stays whole, so the word total on disk is the last one written.
TEST(StoreOnAFullDisk, FailedWritesLeaveTheEarlierFilesWhole)
{
    // The disk is a FullDisk helper that can be filled and released on demand; the test is skipped
    // where that cannot be set up.
    testutil::FullDisk disk;
    SKIP_WITHOUT_FULL_DISK(disk);
    FakeAudioInput input;
    FakeAudioOutput output;
    testutil::LogCapture log;
    // A fixed clock, since nothing here depends on time moving.
    const auto clock = [] { return QDateTime(QDate(2024, 3, 10), QTime(9, 30)); };
    const QString audio = disk.path() + "/Parlivo/recordings/recording_1.wav";
    const QString text = disk.path() + "/Parlivo/recordings/recording_1.txt";
    const QString meta = disk.path() + "/Parlivo/metadata/recording_1.json";
    const QString usage = disk.path() + "/Parlivo/usage.json";
    // Snapshot of every file in the three folders as name=content, so any write, even a partial
    // one, shows up as a difference.
    auto files = [&] {
        QStringList all;
        for (const char *dir : {"/Parlivo", "/Parlivo/recordings", "/Parlivo/metadata"})
            for (const QString &name : QDir(disk.path() + dir).entryList(QDir::Files))
                all << name + "=" + QString::fromUtf8(readAll(disk.path() + dir + "/" + name));
        return all;
    };
    // The audio need not be valid; only its path matters for the side files.
    writeFile(audio, "not audio");
    {
        AudioRecorder recorder(&input, &output, disk.path(), clock);
        recorder.saveTranscription("one two three four five", audio);
        recorder.titles()[audio] = "Trip notes";
        recorder.saveMetadata(audio);
        const QStringList before = files();
        // The four files are the audio, the text file, the metadata file and usage.json.
        ASSERT_EQ(before.size(), 4);

        disk.fill();
        log.clear();
        QSignalSpy failed(&recorder, &AudioRecorder::transcriptionSaveFailed);
        // An edit that adds three words: the metadata file, written first, is refused, so nothing else is
        // written and no word is counted.
        EXPECT_FALSE(recorder.saveTranscription("one two three four five six seven eight", audio));
        // Identical to the snapshot: the refused metadata write left the old file whole, and
        // nothing after it ran.
        EXPECT_EQ(files(), before);
        EXPECT_TRUE(log.hasLine("❌ Failed to save metadata: " + meta + ": " + disk.reason()))
            << log.lines().join('\n').toStdString();
        EXPECT_FALSE(log.contains("✅ Saved transcription to: "));
        // Still 5, the words of the first save; the three new ones are not counted.
        EXPECT_EQ(recorder.totalWordsAllTime(), 5);
        ASSERT_EQ(failed.count(), 1);
        EXPECT_EQ(failed.at(0).at(0).toString(), audio);
        // The second argument is the failing path followed by the system's reason, the same text
        // as in the log line.
        EXPECT_EQ(failed.at(0).at(1).toString(), meta + ": " + disk.reason());
        // Kept in memory and tried again at the next save.
        EXPECT_TRUE(recorder.hasUnsavedTranscription(audio));
        EXPECT_EQ(recorder.loadTranscription(audio), "one two three four five six seven eight");
        recorder.titles()[audio] = "Trip notes, day 2";
        // A title save while the disk is still full fails too, but writes nothing and does not
        // emit transcriptionSaveFailed again.
        recorder.saveMetadata(audio);
        EXPECT_EQ(files(), before);
        EXPECT_EQ(failed.count(), 1);  // told once

        // With space again, the next metadata save also writes the pending text, and only then are
        // its words counted: 5 plus the 3 new ones makes 8.
        disk.release();
        recorder.titles()[audio] = "Trip notes, day 3";
        recorder.saveMetadata(audio);
        EXPECT_FALSE(recorder.hasUnsavedTranscription(audio));
        EXPECT_EQ(readAll(text), "one two three four five six seven eight");
        EXPECT_EQ(recorder.totalWordsAllTime(), 8);
    }
    {
        AudioRecorder relaunched(&input, &output, disk.path(), clock);
        // The total is read back from usage.json, so the relaunch starts at 8.
        EXPECT_EQ(relaunched.totalWordsAllTime(), 8);
        EXPECT_EQ(relaunched.titles().value(audio), "Trip notes, day 3");
        EXPECT_EQ(relaunched.loadTranscription(audio), "one two three four five six seven eight");
        // The savePending flag is gone from the file once the text file has been written.
        EXPECT_FALSE(readJsonObject(meta).contains("savePending"));
        // One more word; the recorder is destroyed at the end of the block, before usage.json is
        // read, and the total becomes 9.
        relaunched.saveTranscription("one two three four five six seven eight nine", audio);
    }
    EXPECT_EQ(readJsonObject(usage)["totalWordsAllTime"].toInt(), 9);
    EXPECT_EQ(readAll(text), "one two three four five six seven eight nine");
}

TEST(StoreOnAFullDisk, ATextKeptInMemoryIsSavedByTheRetryTimer)
{
    testutil::FullDisk disk;
    SKIP_WITHOUT_FULL_DISK(disk);
    FakeAudioInput input;
    FakeAudioOutput output;
    const auto clock = [] { return QDateTime(QDate(2024, 3, 10), QTime(9, 30)); };
    const QString audio = disk.path() + "/Parlivo/recordings/recording_1.wav";
    writeFile(audio, "not audio");
    AudioRecorder recorder(&input, &output, disk.path(), clock);
    // A retry every 200 ms, so several retries run during the wait below while the disk is full.
    recorder.setRetryIntervalMs(200);
    QSignalSpy saved(&recorder, &AudioRecorder::transcriptionSaved);
    disk.fill();
    EXPECT_FALSE(recorder.saveTranscription("kept for later", audio));
    // 500 ms is more than two retry periods; each retry fails, leaves the text marked unsaved and
    // emits no transcriptionSaved.
    QTest::qWait(500);
    EXPECT_TRUE(recorder.hasUnsavedTranscription(audio));
    EXPECT_EQ(saved.count(), 0);
    disk.release();
    // No save is called here, so only the retry timer can write the text.
    ASSERT_TRUE(testutil::waitUntil([&] { return !recorder.hasUnsavedTranscription(audio); }));
    EXPECT_EQ(readAll(disk.path() + "/Parlivo/recordings/recording_1.txt"), "kept for later");
    // The 3 words of "kept for later", counted once the text file is written.
    EXPECT_EQ(recorder.totalWordsAllTime(), 3);
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved.at(0).at(0).toString(), audio);
}

// A new title of a recording without a text, refused by a full disk: told once, kept in memory for the
// library, and written by the retry timer or by the next save of any recording, whichever comes first.
TEST(StoreOnAFullDisk, ATitleKeptInMemoryIsReportedAndSavedLater)
{
    // The same scenario runs twice: once relying on the timer, and once on a save of a different
    // recording.
    for (const bool byTimer : {true, false}) {
        SCOPED_TRACE(byTimer ? "retry timer" : "next save");
        testutil::FullDisk disk;
        SKIP_WITHOUT_FULL_DISK(disk);
        FakeAudioInput input;
        FakeAudioOutput output;
        const auto clock = [] { return QDateTime(QDate(2024, 3, 10), QTime(9, 30)); };
        const QString audio = disk.path() + "/Parlivo/recordings/recording_1.wav";
        const QString other = disk.path() + "/Parlivo/recordings/recording_2.wav";
        const QString meta = disk.path() + "/Parlivo/metadata/recording_1.json";
        writeFile(audio, "not audio");
        writeFile(other, "not audio");
        {
            AudioRecorder recorder(&input, &output, disk.path(), clock);
            // 60000 ms keeps the timer from firing during the test, so in the "next save" run only
            // the save of `other` can write the title.
            recorder.setRetryIntervalMs(byTimer ? 200 : 60000);
            QSignalSpy failed(&recorder, &AudioRecorder::metadataSaveFailed);
            disk.fill();
            recorder.titles()[audio] = "Trip notes";
            EXPECT_FALSE(recorder.saveMetadata(audio));
            // Nothing on disk: the refused write left no partial file.
            EXPECT_FALSE(QFileInfo::exists(meta));
            ASSERT_EQ(failed.count(), 1);
            EXPECT_EQ(failed.at(0).at(0).toString(), audio);
            EXPECT_EQ(failed.at(0).at(1).toString(), meta + ": " + disk.reason());
            EXPECT_TRUE(recorder.hasUnsavedMetadata(audio));
            // The title stays in the map so the library can still show it.
            EXPECT_EQ(recorder.titles().value(audio), "Trip notes");
            // 400 ms covers two periods of the 200 ms timer; retries while the disk is full keep
            // the flag set and emit no second failure.
            QTest::qWait(400);
            EXPECT_TRUE(recorder.hasUnsavedMetadata(audio));

            disk.release();
            if (!byTimer) {
                // Saving the text of another recording also retries the pending metadata of
                // `audio`.
                EXPECT_TRUE(recorder.saveTranscription("another text", other));
            }
            ASSERT_TRUE(testutil::waitUntil([&] { return !recorder.hasUnsavedMetadata(audio); }));
            EXPECT_EQ(readJsonObject(meta)["title"].toString(), "Trip notes");
            EXPECT_EQ(failed.count(), 1);
        }
        AudioRecorder relaunched(&input, &output, disk.path(), clock);
        EXPECT_EQ(relaunched.titles().value(audio), "Trip notes");
        // No text was ever saved for `audio`, so the optional is empty; only the title was
        // written.
        EXPECT_FALSE(relaunched.loadTranscription(audio));
    }
}

TEST_F(RecordingsStoreTest, LoadTranscriptionReadsTheTextFileOnceAndOnlyValidUtf8)
{
    auto recorder = make();
    const QString audio = recDir() + "/recording_5.wav";
    // With no text file and no metadata the result is nullopt, not an empty string.
    EXPECT_EQ(recorder->loadTranscription(audio), std::nullopt);  // no text file

    writeFile(beside(audio, "txt"), "first");
    EXPECT_EQ(recorder->loadTranscription(audio), "first");
    writeFile(beside(audio, "txt"), "second");
    // The second read returns the cached first text although the file on disk has changed.
    EXPECT_EQ(recorder->loadTranscription(audio), "first");  // cached

    const QString broken = recDir() + "/recording_6.wav";
    // The bytes 0xFF 0xFE are not valid UTF-8, so the whole file is refused.
    writeFile(beside(broken, "txt"), "bad \xff\xfe bytes");
    EXPECT_EQ(recorder->loadTranscription(broken), std::nullopt);
    writeFile(beside(broken, "txt"), "fixed");
    EXPECT_EQ(recorder->loadTranscription(broken), "fixed");  // the failure was not cached
}

TEST_F(RecordingsStoreTest, ATextFileThatCannotBeWrittenLeavesTheTextInTheMetadataAndCountsItOnceWritten)
{
    auto recorder = make();
    // The audio's folder does not exist, so its text file cannot be written.
    const QString audio = docs.path() + "/missing-folder/recording_9.wav";
    QSignalSpy failed(recorder.get(), &AudioRecorder::transcriptionSaveFailed);
    // Returns true because the text reached the metadata file with savePending set, although the
    // text file could not be written, so no transcriptionSaveFailed is emitted.
    EXPECT_TRUE(recorder->saveTranscription("one two", audio));  // on disk, in the metadata file
    EXPECT_EQ(failed.count(), 0);
    EXPECT_TRUE(log.contains("❌ Failed to save transcription file: "));
    EXPECT_EQ(recorder->loadTranscription(audio), "one two");
    const QJsonObject meta = readJsonObject(metaPathOf(audio));
    EXPECT_EQ(meta["transcription"].toString(), "one two");
    EXPECT_TRUE(meta["savePending"].toBool());
    // No words are counted while savePending is set.
    EXPECT_EQ(recorder->totalWordsAllTime(), 0);

    QDir().mkpath(docs.path() + "/missing-folder");
    // Now the folder exists, so the retry writes the text file, drops savePending and counts the 2
    // words.
    recorder->retryUnsavedTranscriptions();
    EXPECT_EQ(readAll(beside(audio, "txt")), "one two");
    EXPECT_FALSE(readJsonObject(metaPathOf(audio)).contains("savePending"));
    EXPECT_EQ(recorder->totalWordsAllTime(), 2);
}

TEST_F(RecordingsStoreTest, DurationOfAnUnreadableFileIsZeroAndNothingIsWritten)
{
    auto recorder = make();
    const QString audio = recDir() + "/recording_7.wav";
    // A file that does not exist also measures 0.
    EXPECT_EQ(recorder->recordingDuration(audio), 0.0);
    writeFile(audio, "not a wav file");
    EXPECT_EQ(recorder->recordingDuration(audio), 0.0);
    // A failed measurement is not stored in a new metadata file.
    EXPECT_FALSE(QFileInfo::exists(metaPathOf(audio)));
}

TEST_F(RecordingsStoreTest, DeletingARecordingRemovesItsAudioSideFilesMetadataAndCaches)
{
    auto recorder = make();
    const QString keep = record(*recorder);
    // Recorded one clock second after `keep`, so `gone` is newer and listed first.
    const QString gone = record(*recorder);
    recorder->saveTranscription("some words", gone);
    // Fills the duration cache, which deleting must clear.
    recorder->recordingDuration(gone);
    recorder->titles()[gone] = "title";
    recorder->saveMetadata(gone);
    // A segments file, so that its removal by the delete can be checked.
    writeFile(beside(gone, "segments"), "[]");
    const AudioRecorder::Recording entry = recorder->recordings().front();
    ASSERT_EQ(entry.url, gone);

    QSignalSpy listSpy(recorder.get(), &AudioRecorder::recordingsChanged);
    recorder->deleteRecording(entry);
    EXPECT_TRUE(log.hasLine("Deleted: " + gone));
    // One list change for one deletion.
    EXPECT_EQ(listSpy.count(), 1);
    ASSERT_EQ(recorder->recordings().size(), 1);
    EXPECT_EQ(recorder->recordings().front().url, keep);
    for (const QString &file : {gone, beside(gone, "txt"), beside(gone, "segments"), metaPathOf(gone)})
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
    EXPECT_FALSE(recorder->titles().contains(gone));
    // The cached text is gone too, so a later file of the same name would not inherit it.
    EXPECT_EQ(recorder->loadTranscription(gone), std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(keep));

    // An audio file that is already gone: the failure is logged and nothing else changes.
    recorder->saveTranscription("kept", keep);
    // The save just before gives `keep` a text file and a metadata file, which must survive the
    // failed delete; removing the audio makes that delete fail.
    QFile::remove(keep);
    log.clear();
    // The failure leaves the entry listed and its text, metadata and cached text in place.
    recorder->deleteRecording(recorder->recordings().front());
    EXPECT_TRUE(log.contains("Failed to delete recording: "));
    EXPECT_EQ(recorder->recordings().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(beside(keep, "txt")));
    EXPECT_TRUE(QFileInfo::exists(metaPathOf(keep)));
    EXPECT_EQ(recorder->loadTranscription(keep), "kept");
}

TEST_F(RecordingsStoreTest, ARemovedInvalidRecordingLeavesNothingForALaterOneOfTheSameName)
{
    auto recorder = make();
    const QDateTime start = now;
    const QString path = record(*recorder);
    // Measured and cached as 0.5 s, the value a stale cache would give the new recording below.
    recorder->recordingDuration(path);
    recorder->titles()[path] = "stale";
    recorder->saveMetadata(path);
    writeFile(beside(path, "txt"), "stale text");
    writeFile(beside(path, "segments"), "[]");

    recorder->removeInvalidRecording(path);
    EXPECT_TRUE(log.hasLine("🗑️ Removed invalid recording: " + QFileInfo(path).fileName()));
    EXPECT_TRUE(recorder->recordings().isEmpty());
    for (const QString &file : {path, beside(path, "txt"), beside(path, "segments"), metaPathOf(path)})
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();

    // The name is free again; the new recording starts clean.
    now = start;
    // With the clock set back to the same second, the new recording gets the same name.
    const QString again = record(*recorder, 16000);
    ASSERT_EQ(again, path);
    EXPECT_FALSE(recorder->titles().contains(again));
    EXPECT_EQ(recorder->loadTranscription(again), std::nullopt);
    // 1.0 for 16000 samples, not the stale 0.5, so the duration cache was cleared along with the
    // files.
    EXPECT_DOUBLE_EQ(recorder->recordingDuration(again), 1.0);

    // A recording that is not listed still loses its files.
    const QString stray = recDir() + "/recording_42.wav";
    writeFile(stray, "x");
    writeFile(beside(stray, "txt"), "x");
    // recording_42 was never listed, so the list keeps its one entry while the files still go.
    recorder->removeInvalidRecording(stray);
    EXPECT_FALSE(QFileInfo::exists(stray));
    EXPECT_FALSE(QFileInfo::exists(beside(stray, "txt")));
    EXPECT_EQ(recorder->recordings().size(), 1);
}

TEST_F(RecordingsStoreTest, SegmentsAreReadOnlyFromAnArrayOfObjects)
{
    struct Case
    {
        const char *name;
        std::optional<QByteArray> content;  // none: no file
        std::optional<int> entries;
        bool logsFailure;
    };
    // Only a JSON array whose elements are all objects loads. An object, or an array holding a
    // number, gives nullopt with no failure logged; only text that does not parse logs one.
    const Case cases[] = {
        {"no file", std::nullopt, std::nullopt, false},
        {"two segments", R"([{"text":"Hello","start":0,"end":1.5},{"text":"world","start":1.5,"end":2}])", 2, false},
        {"empty array", "[]", 0, false},
        {"an object", R"({"text":"Hello","start":0,"end":1})", std::nullopt, false},
        {"array with a number", R"([{"text":"a"},3])", std::nullopt, false},
        {"broken", R"([{"text":)", std::nullopt, true},
    };
    auto recorder = make();
    for (const Case &c : cases) {
        // The case name doubles as the file name, spaces included.
        const QString audio = recDir() + "/" + c.name + ".wav";
        if (c.content)
            writeFile(beside(audio, "segments"), *c.content);
        log.clear();
        const auto segments = recorder->loadSegments(audio);
        EXPECT_EQ(segments.has_value(), c.entries.has_value()) << c.name;
        if (segments && c.entries) {
            EXPECT_EQ(segments->size(), *c.entries) << c.name;
        }
        EXPECT_EQ(log.contains("❌ Failed to load segments: "), c.logsFailure) << c.name;
    }
    // The two-segment file is read again after the loop to check element contents, not just the
    // count.
    const auto two = recorder->loadSegments(recDir() + "/two segments.wav");
    ASSERT_TRUE(two);
    EXPECT_EQ((*two)[1]["text"].toString(), "world");
    EXPECT_DOUBLE_EQ((*two)[0]["end"].toDouble(), 1.5);
}

TEST_F(RecordingsStoreTest, PlaybackLogsAndFollowsThePlayer)
{
    auto recorder = make();
    // 4000 samples, the 0.25 seconds that the log reports.
    const QString path = record(*recorder, 4000);
    const AudioRecorder::Recording entry = recorder->recordings().front();
    QSignalSpy playingSpy(recorder.get(), &AudioRecorder::isPlayingChanged);

    recorder->playRecording(entry);
    EXPECT_TRUE(recorder->isPlaying());
    // The fake output records each path it was asked to play.
    EXPECT_EQ(output.played, QStringList{path});
    EXPECT_EQ(output.lastVolume, 1.0f);
    const QStringList expected = {"🔊 Attempting to play: " + path, "   File exists: true",
                                  "✅ Playback started successfully", "   Duration: 0.25 seconds",
                                  "   Volume: 1.0"};
    // Compares only the last five log lines, the ones this playback wrote.
    EXPECT_EQ(log.lines().mid(log.lines().size() - 5), expected);
    // finish() ends playback as if the file had run out; the recorder follows the player and
    // clears isPlaying.
    output.finish();
    EXPECT_FALSE(recorder->isPlaying());
    // Two changes: to playing and back.
    EXPECT_EQ(playingSpy.count(), 2);

    // A missing file: the player cannot be made and the state stays as it was.
    recorder->playRecording(entry);
    // The call just before restarted playback, so the failed attempt below can be seen to leave
    // isPlaying true.
    AudioRecorder::Recording missing = entry;
    missing.url = recDir() + "/gone.wav";
    log.clear();
    recorder->playRecording(missing);
    EXPECT_TRUE(log.hasLine("   File exists: false"));
    EXPECT_TRUE(log.contains("❌ Failed to play recording: "));
    EXPECT_TRUE(recorder->isPlaying());

    // The output refuses.
    output.failPlay = true;
    // Now the output refuses to start even an existing file.
    log.clear();
    recorder->playRecording(entry);
    EXPECT_TRUE(log.hasLine("❌ Playback failed to start"));
}

// --- The length pass, crashes and full disks against the user's saves

// A library of `count` half-second recordings whose metadata files know no length yet and carry a member
// another program put there.
void writeLibraryWithoutLengths(const QString &docs, int count)
{
    // One real WAV is written into a temporary folder and its bytes are copied into every
    // recording, so each one measures the same length.
    QTemporaryDir tmp;
    {
        // The inner block ends the writer's life before the file is read back below.
        auto writer = WavWriter::create(tmp.filePath("a.wav"), nullptr);
        // 8000 zero samples, the half second the comment above speaks of.
        const QVector<qint16> zeros(8000, 0);
        writer->write(zeros.constData(), zeros.size());
    }
    const QByteArray wav = readAll(tmp.filePath("a.wav"));
    for (int i = 0; i < count; ++i) {
        // Names run from recording_1700000000 upward, one second apart, so the newest-first list
        // runs from the highest index down. Each metadata file says duration 0 (unknown, so every
        // recording must be measured) and carries a `custom` member that must survive rewrites.
        const QString base = QString("recording_%1").arg(1700000000 + i);
        writeFile(docs + "/Parlivo/recordings/" + base + ".wav", wav);
        writeFile(docs + "/Parlivo/metadata/" + base + ".json",
                  QString(R"({"transcription":"text %1","duration":0,"title":"","custom":"keep me"})").arg(i).toUtf8());
    }
}

// Recordings near the end of the pass (it measures and writes in the order asked) that the user changes.
struct PassTargets
{
    // Urls of the recordings the user changes, and of the list's last entry, which the pass
    // reaches last.
    QString untouched, retitled, edited;
    AudioRecorder::Recording deleted;
    QString last;

    // Indexes are counted from the end of the list, which must hold at least 11 entries. With 400
    // recordings, untouched is list[389], retitled list[390], edited list[391] and deleted
    // list[392]. `deleted` keeps the whole entry because deleteRecording takes one.
    explicit PassTargets(const QList<AudioRecorder::Recording> &list)
        : untouched(list[list.size() - 11].url),
          retitled(list[list.size() - 10].url),
          edited(list[list.size() - 9].url),
          deleted(list[list.size() - 8]),
          last(list.back().url)
    {
    }
};

// The text saved to `edited`; the checks after a quit or a crash look for it in both the text file
// and the metadata file.
const QString kEditedDuringPass = "edited during the pass";

// Asks for every length, and makes the user's changes as soon as the lengths are known, while the pass is
// still writing them back. `edited` runs after the changes.
void editDuringThePass(AudioRecorder &recorder, const PassTargets &targets, std::function<void()> edited)
{
    // Asking for each length in list order starts the pass over all recordings, in that order.
    for (const AudioRecorder::Recording &r : recorder.recordings())
        recorder.recordingDuration(r.url);
    // Shared, so the flag outlives this function and is the same for every copy of the lambda.
    auto done = std::make_shared<bool>(false);
    // `targets` and `edited` are copied into the lambda, so it does not depend on the caller's
    // objects lasting, which matters where PassTargets is a temporary.
    QObject::connect(&recorder, &AudioRecorder::objectWillChange, &recorder, [&recorder, targets, done, edited] {
        // std::exchange sets the flag and returns its old value, so only the first notification
        // makes the edits; the saves inside emit objectWillChange again and would otherwise
        // re-enter this handler.
        if (std::exchange(*done, true))
            return;
        recorder.titles()[targets.retitled] = "Mine";
        recorder.saveMetadata(targets.retitled);
        recorder.saveTranscription(kEditedDuringPass, targets.edited);
        recorder.deleteRecording(targets.deleted);
        edited();
    });
}

// What the files must hold whenever the process ends: the user's values, and nothing of another program's
// lost. `withLength` counts the files the pass has given a length.
void expectTheUsersFiles(const QString &docs, const PassTargets &t, int *withLength = nullptr)
{
    // Reads a recording's metadata file straight from disk, without a recorder.
    const auto meta = [&](const QString &audio) {
        return readJsonObject(docs + "/Parlivo/metadata/" + QFileInfo(audio).completeBaseName() + ".json");
    };
    EXPECT_EQ(meta(t.retitled)["title"].toString(), "Mine");
    // The retitled recording's original text, "text N", survives the title change.
    EXPECT_TRUE(meta(t.retitled)["transcription"].toString().startsWith("text "));
    EXPECT_EQ(meta(t.edited)["transcription"].toString(), kEditedDuringPass);
    EXPECT_EQ(readAll(QFileInfo(t.edited).path() + "/" + QFileInfo(t.edited).completeBaseName() + ".txt"),
              kEditedDuringPass.toUtf8());
    EXPECT_FALSE(meta(t.edited).contains("savePending"));
    EXPECT_FALSE(QFileInfo::exists(t.deleted.url));
    EXPECT_FALSE(QFileInfo::exists(docs + "/Parlivo/metadata/" + QFileInfo(t.deleted.url).completeBaseName() + ".json"));
    // Every remaining metadata file must keep the foreign member and hold either no length yet (0)
    // or the right one (0.5); a half-written or mixed file fails one of these checks.
    int lengths = 0;
    const QDir metaDir(docs + "/Parlivo/metadata");
    for (const QString &name : metaDir.entryList({"*.json"}, QDir::Files)) {
        const QJsonObject object = readJsonObject(metaDir.filePath(name));
        EXPECT_EQ(object["custom"].toString(), "keep me") << name.toStdString();
        const double duration = object["duration"].toDouble(-1);
        EXPECT_TRUE(duration == 0 || duration == 0.5) << name.toStdString() << " " << duration;
        // The bool converts to 0 or 1, so this counts the files that have a length.
        lengths += duration > 0;
    }
    if (withLength)
        *withLength = lengths;
}

TEST_F(RecordingsStoreTest, ChangesDuringALengthPassLandAtOnceAndAQuitMidPassKeepsThem)
{
    // 400 recordings, enough for the pass to still be running when the edits are made.
    constexpr int kCount = 400;
    writeLibraryWithoutLengths(docs.path(), kCount);
    auto recorder = make();
    ASSERT_EQ(recorder->recordings().size(), kCount);
    const PassTargets targets(recorder->recordings());
    bool edited = false;
    editDuringThePass(*recorder, targets, [&] { edited = true; });
    // Waits up to 30 s for the edits made from the objectWillChange handler.
    ASSERT_TRUE(testutil::waitUntil([&] { return edited; }, 30000));
    // On disk at once.
    EXPECT_EQ(readJsonObject(metaPathOf(targets.retitled))["title"].toString(), "Mine");
    EXPECT_EQ(readJsonObject(metaPathOf(targets.edited))["transcription"].toString(), kEditedDuringPass);
    EXPECT_FALSE(QFileInfo::exists(metaPathOf(targets.deleted.url)));

    // The pass writes past them; the app quits before the pass's end reaches the main thread.
    QDeadlineTimer deadline(60000);
    // The pass writes in list order, so a length on the last entry means it has written them all;
    // polls for up to 60 s.
    while (readJsonObject(metaPathOf(targets.last))["duration"].toDouble() <= 0 && !deadline.hasExpired())
        QThread::msleep(2);
    // reset() destroys the recorder while the pass may still be finishing, so the files must
    // already be right on disk.
    recorder.reset();
    int withLength = 0;
    expectTheUsersFiles(docs.path(), targets, &withLength);
    // 399: every remaining file has its length, and the deleted recording's file is gone.
    EXPECT_EQ(withLength, kCount - 1);
    // The retitled file holds both the user's title and the pass's 0.5, so neither write overwrote
    // the other.
    EXPECT_DOUBLE_EQ(readJsonObject(metaPathOf(targets.retitled))["duration"].toDouble(), 0.5);

    auto relaunched = make();
    EXPECT_EQ(relaunched->recordings().size(), kCount - 1);
    EXPECT_EQ(relaunched->titles().value(targets.retitled), "Mine");
    EXPECT_EQ(relaunched->loadTranscription(targets.edited), kEditedDuringPass);
    // 0.5 here is read from the metadata file, since the pass stored it.
    EXPECT_EQ(relaunched->recordingDuration(targets.untouched), 0.5);
}

// The session ends (SIGTERM at logout) while the pass is writing: the process dies at once, whatever file
// the pass was at.
TEST_F(RecordingsStoreTest, ALogoutMidPassLeavesEveryFileAsTheUserSavedIt)
{
    // Set only in the child process this test starts; the child builds its own recorder over the
    // parent's folder.
    const QString childDocs = qEnvironmentVariable("PARLIVO_TEST_PASS_DOCS");
    if (!childDocs.isEmpty()) {
        AudioRecorder recorder(&input, &output, childDocs, [this] { return now; });
        // PassTargets is a temporary here; the lambda keeps its own copy.
        editDuringThePass(recorder, PassTargets(recorder.recordings()), [] {
            // Tells the parent through stdout that the edits are on disk; fflush pushes the line
            // out at once instead of leaving it in stdout's buffer.
            std::printf("EDITED\n");
            std::fflush(stdout);
        });
        // Waits on a condition that never holds, so the child keeps running until the parent ends
        // it; 120000 ms bounds the wait.
        testutil::waitUntil([] { return false; }, 120000);
        return;
    }
    // 4000 recordings, so the pass is still writing files when the child is stopped.
    constexpr int kCount = 4000;
    writeLibraryWithoutLengths(docs.path(), kCount);
    // The list comes from a recorder destroyed at once; the child lists the same folder and so
    // picks the same targets.
    PassTargets targets(make()->recordings());
    QProcess child;
    QProcessEnvironment env = testutil::selfRunEnvironment();
    env.insert("PARLIVO_TEST_PASS_DOCS", docs.path());
    child.setProcessEnvironment(env);
    // Runs this test binary again, filtered to this one test, so only the child branch above runs.
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=RecordingsStoreTest.ALogoutMidPassLeavesEveryFileAsTheUserSavedIt"});
    QByteArray output;
    ASSERT_TRUE(testutil::waitUntil(
        [&] {
            // Output is accumulated, since the marker may arrive split across reads.
            output += child.readAllStandardOutput();
            return output.contains("EDITED\n");
        },
        60000))
        << output.toStdString();
    // terminate() sends SIGTERM on Unix; expecting CrashExit checks that the child was ended by
    // the signal rather than exiting by itself.
    child.terminate();
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    int withLength = 0;
    expectTheUsersFiles(docs.path(), targets, &withLength);
    // Records how far the pass had got as a property in the test report; the number varies from
    // run to run and is not asserted.
    RecordProperty("filesWithLengthAtTheLogout", withLength);

    auto relaunched = make();
    EXPECT_EQ(relaunched->recordings().size(), kCount - 1);
    EXPECT_EQ(relaunched->titles().value(targets.retitled), "Mine");
    EXPECT_EQ(relaunched->loadTranscription(targets.edited), kEditedDuringPass);
}

// The process dies right after each step of an edit's save has landed: the next start shows one text, in
// both files, with its words counted once.
TEST_F(RecordingsStoreTest, ACrashAfterAnyStepOfASaveRestartsWithOneTextCountedOnce)
{
    const QString edit = "one two three four five six seven eight";
    const QString childDocs = qEnvironmentVariable("PARLIVO_TEST_CRASH_DOCS");
    if (!childDocs.isEmpty()) {
        // The step at which the child dies; the hook is called as each step of the save lands, and
        // steps here run from 1 to 4.
        const int crashStep = qEnvironmentVariableIntValue("PARLIVO_TEST_CRASH_STEP");
        AudioRecorder recorder(&input, &output, childDocs, [this] { return now; });
        // _exit(0) skips destructors and Qt cleanup, so nothing at shutdown can finish the save
        // for it.
        recorder.setSaveStepHook([crashStep](int step) {
            if (step == crashStep)
                _exit(0);
        });
        recorder.saveTranscription(edit, recorder.recordings().front().url);
        // Exit code 3 fails the parent's exit-code check if the chosen step was never reached.
        _exit(3);  // never reached the step
    }
    // Steps 1 to 4, each in a fresh temporary folder.
    for (int step = 1; step <= 4; ++step) {
        SCOPED_TRACE(step);
        QTemporaryDir home;
        const QString audio = home.path() + "/Parlivo/recordings/recording_1.wav";
        const QString text = home.path() + "/Parlivo/recordings/recording_1.txt";
        const QString meta = home.path() + "/Parlivo/metadata/recording_1.json";
        writeFile(audio, "not audio");
        {
            AudioRecorder recorder(&input, &output, home.path(), [this] { return now; });
            // The first save counts 5 words and writes both files, plus a title, before the child
            // starts.
            recorder.saveTranscription("one two three four five", audio);
            recorder.titles()[audio] = "Trip";
            recorder.saveMetadata(audio);
        }
        QProcess child;
        QProcessEnvironment env = testutil::selfRunEnvironment();
        env.insert("PARLIVO_TEST_CRASH_DOCS", home.path());
        env.insert("PARLIVO_TEST_CRASH_STEP", QString::number(step));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=RecordingsStoreTest.ACrashAfterAnyStepOfASaveRestartsWithOneTextCountedOnce"});
        ASSERT_TRUE(child.waitForFinished(30000));
        ASSERT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
        // The metadata file, which wins at the start, holds the edit from the first step on.
        EXPECT_EQ(readJsonObject(meta)["transcription"].toString(), edit);

        // Two starts in a row: the first completes whatever the crash left, and the second must
        // find nothing more to do and must not count the words again.
        for (int start = 0; start < 2; ++start) {
            AudioRecorder relaunched(&input, &output, home.path(), [this] { return now; });
            EXPECT_EQ(relaunched.loadTranscription(audio), edit);
            EXPECT_EQ(readAll(text), edit.toUtf8());
            // 5 from the first save plus the 3 the edit adds; counting the edit twice would go
            // above 8.
            EXPECT_EQ(relaunched.totalWordsAllTime(), 8);
            EXPECT_EQ(relaunched.titles().value(audio), "Trip");
            EXPECT_FALSE(readJsonObject(meta).contains("savePending"));
        }
        // The total in usage.json also reads 8 after both starts.
        EXPECT_EQ(readJsonObject(home.path() + "/Parlivo/usage.json")["totalWordsAllTime"].toInt(), 8);
    }
}

// The disk runs full before the save or right after any of its steps: a text that reached no file is
// reported and kept; any other is on disk already. Once there is space, one retry completes it.
TEST(StoreOnAFullDisk, ADiskFullAtAnyStepOfASaveLosesNoText)
{
    const QString edit = "one two three four five six seven eight";
    // Step 0 fills the disk before the save; steps 1 to 3 fill it right after that step lands, so
    // the next write fails.
    for (int step = 0; step <= 3; ++step) {
        SCOPED_TRACE(step);
        testutil::FullDisk disk;
        SKIP_WITHOUT_FULL_DISK(disk);
        FakeAudioInput input;
        FakeAudioOutput output;
        const auto clock = [] { return QDateTime(QDate(2024, 3, 10), QTime(9, 30)); };
        const QString audio = disk.path() + "/Parlivo/recordings/recording_1.wav";
        const QString text = disk.path() + "/Parlivo/recordings/recording_1.txt";
        const QString meta = disk.path() + "/Parlivo/metadata/recording_1.json";
        writeFile(audio, "not audio");
        {
            AudioRecorder recorder(&input, &output, disk.path(), clock);
            recorder.saveTranscription("one two three four five", audio);
            QSignalSpy failed(&recorder, &AudioRecorder::transcriptionSaveFailed);
            // The hook fills the disk the moment the chosen step has landed.
            recorder.setSaveStepHook([&](int landed) {
                if (landed == step)
                    disk.fill();
            });
            if (step == 0)
                disk.fill();
            // The save reports failure only when no step landed; once step 1 has written the
            // metadata file, the text is on disk and the call returns true.
            EXPECT_EQ(recorder.saveTranscription(edit, audio), step > 0);
            EXPECT_EQ(failed.count(), step == 0 ? 1 : 0);
            EXPECT_EQ(recorder.hasUnsavedTranscription(audio), step == 0);
            EXPECT_EQ(recorder.loadTranscription(audio), edit);
            // The edit's 3 extra words are counted only once step 3 has landed; before that the
            // total stays 5.
            EXPECT_EQ(recorder.totalWordsAllTime(), step >= 3 ? 8 : 5);
            if (step > 0) {
                EXPECT_EQ(readJsonObject(meta)["transcription"].toString(), edit);
            }

            // The hook is removed so it cannot fill the disk again during the retry.
            recorder.setSaveStepHook({});
            disk.release();
            // One retry after release must complete the save, whatever step it stopped at.
            recorder.retryUnsavedTranscriptions();
            EXPECT_FALSE(recorder.hasUnsavedTranscription(audio));
            EXPECT_EQ(readAll(text), edit.toUtf8());
            EXPECT_FALSE(readJsonObject(meta).contains("savePending"));
            // 8 in every case, so the retry counts the 3 new words at most once.
            EXPECT_EQ(recorder.totalWordsAllTime(), 8);
        }
        AudioRecorder relaunched(&input, &output, disk.path(), clock);
        EXPECT_EQ(relaunched.loadTranscription(audio), edit);
        EXPECT_EQ(relaunched.totalWordsAllTime(), 8);
    }
}

}  // namespace
