/*
 * Tests word counting and the per-day word-usage record: countWords across scripts and
 * punctuation, WordUsageStats loading and saving its JSON file under an injected clock, and
 * AudioRecorder adding words from saved transcriptions. Each fixture test works in its own
 * temporary directory and moves time by assigning the fixture's clock value. It then reads the
 * written file back to check what was stored. The load helper runs loadUsageStats right after
 * construction, before anything is recorded.
 */
#include "dictation/AudioRecorder.h"
#include "dictation/WordCount.h"
#include "dictation/WordUsageStats.h"
#include "support/FakeAudio.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Gives an empty array when the file cannot be opened, so a missing file reads as empty content.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncate makes each write replace the previous contents, which the loop over cases relies on.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// Punctuation alone is no word, an apostrophe keeps "don't" whole, a hyphen splits "e-mail", the
// emoji is not counted, and each of the two ideographs counts as one word.
TEST(CountWords, CountsWordsAtUnicodeBoundaries)
{
    const struct
    {
        QString text;
        int words;
    } cases[] = {
        {"", 0},
        {"   \n\t ", 0},
        {"...!!! -- ?", 0},
        {"Hello", 1},
        {"Hello world", 2},
        {"  Hello,   world!  ", 2},
        {"one\ntwo\tthree", 3},
        {"don't stop", 2},
        {"e-mail", 2},
        {"3.14 is pi", 3},
        {"Ça va? Très bien.", 4},
        {"Grüße, Straße", 2},
        {"hi 😀 there", 2},
        {"Привет мир", 2},
        {"東京", 2},
    };
    // Streaming the text names the failing case in the output.
    for (const auto &c : cases)
        EXPECT_EQ(parlivo::countWords(c.text), c.words) << c.text.toStdString();
}

class WordUsageTest : public ::testing::Test
{
protected:
    QString path() const { return dir.path() + "/usage.json"; }
    // The lambda reads the fixture's clock at each call, so later assignments to now move time for
    // the stats object.
    std::unique_ptr<WordUsageStats> load()
    {
        auto stats = std::make_unique<WordUsageStats>(path(), [this] { return now; });
        stats->loadUsageStats();
        return stats;
    }
    QJsonObject fileObject() const { return QJsonDocument::fromJson(readAll(path())).object(); }
    // Same yyyy-MM-dd form as the day keys in the file.
    static QString key(const QDateTime &t) { return t.date().toString("yyyy-MM-dd"); }

    QTemporaryDir dir;
    QDateTime now{QDate(2024, 3, 10), QTime(12, 0)};
    testutil::LogCapture log;
};

TEST_F(WordUsageTest, FirstUseCreatesThePrettyPrintedFile)
{
    auto stats = load();
    EXPECT_TRUE(log.hasLine("📊 No usage stats file found, starting fresh"));
    EXPECT_EQ(stats->totalWordsAllTime(), 0);
    QSignalSpy totalSpy(stats.get(), &WordUsageStats::totalWordsAllTimeChanged);

    stats->recordWordUsage(5);
    EXPECT_TRUE(log.hasLine("📊 Added 5 words. Today: 5, Week: 5, Total: 5"));
    EXPECT_EQ(totalSpy.count(), 1);
    const QByteArray file = readAll(path());
    // Four spaces before the key shows the file is indented rather than compact.
    EXPECT_TRUE(file.contains("\n    \"totalWordsAllTime\": 5")) << file.toStdString();
    const QJsonObject object = fileObject();
    // QJsonObject keeps its keys sorted, so this checks the set of members, not their order in the
    // file.
    EXPECT_EQ(object.keys(), QStringList({"totalWordsAllTime", "wordUsageByDate"}));
    EXPECT_EQ(object["wordUsageByDate"].toObject(), QJsonObject({{"2024-03-10", 5}}));

    // No words still makes today's entry (here already present) and rewrites the file.
    now = now.addDays(1);
    stats->recordWordUsage(0);
    EXPECT_EQ(fileObject()["wordUsageByDate"].toObject(), QJsonObject({{"2024-03-10", 5}, {"2024-03-11", 0}}));
    // The new day adds 0, so the week stays at the previous day's 5.
    EXPECT_EQ(stats->wordsThisWeek(), 5);
}

TEST_F(WordUsageTest, MidnightSplitsTheDaysAndTheWeekHoldsBoth)
{
    auto stats = load();
    // One second before midnight; adding two seconds lands the next record on the following day.
    now = QDateTime(QDate(2024, 3, 10), QTime(23, 59, 59));
    stats->recordWordUsage(3);
    now = now.addSecs(2);
    stats->recordWordUsage(4);
    EXPECT_EQ(stats->wordUsageByDate(), (QMap<QString, qint64>{{"2024-03-10", 3}, {"2024-03-11", 4}}));
    EXPECT_EQ(stats->wordsThisWeek(), 7);
    EXPECT_EQ(stats->totalWordsAllTime(), 7);
}

TEST_F(WordUsageTest, TheWeekIsTodayAndTheSixDaysBefore)
{
    const QDate today = now.date();
    QJsonObject days;
    days[key(now)] = 1;
    days[today.addDays(-6).toString("yyyy-MM-dd")] = 10;   // day 7 of the window
    days[today.addDays(-7).toString("yyyy-MM-dd")] = 100;  // day 8: outside
    days[today.addDays(1).toString("yyyy-MM-dd")] = 1000;  // a clock set back: not this week
    writeFile(path(), QJsonDocument(QJsonObject{{"totalWordsAllTime", 5000}, {"wordUsageByDate", days}}).toJson());

    auto stats = load();
    EXPECT_EQ(stats->totalWordsAllTime(), 5000);
    // Only today (1) and six days back (10) fall in the window: 1 + 10 = 11. The day seven back
    // and the future day are left out.
    EXPECT_EQ(stats->wordsThisWeek(), 11);
    EXPECT_TRUE(log.hasLine("📊 Loaded usage stats - Total: 5000, Week: 11"));

    // A day later the oldest day drops out, yet stays in the file and the total.
    now = now.addDays(1);
    stats->recordWordUsage(2);
    // Tomorrow becomes today: its 1000 plus the new 2, plus yesterday's 1. The day that was six
    // back is now seven back and drops out.
    EXPECT_EQ(stats->wordsThisWeek(), 1 + 1000 + 2);
    // The total is kept apart from the days (these sum to 1111, not 5000) and only grows by what
    // is recorded.
    EXPECT_EQ(stats->totalWordsAllTime(), 5002);
    // Today's key already existed, so recording adds to it and no fifth key appears.
    EXPECT_EQ(fileObject()["wordUsageByDate"].toObject().size(), 4);
}

TEST_F(WordUsageTest, MembersAreTakenOnlyWithTheirTypes)
{
    const struct
    {
        const char *name;
        QByteArray json;
        qint64 total;
        QMap<QString, qint64> days;
    } cases[] = {
        {"total as a string", R"({"totalWordsAllTime":"12","wordUsageByDate":{"2024-03-10":4}})", 0, {{"2024-03-10", 4}}},
        {"a day not an integer", R"({"totalWordsAllTime":12,"wordUsageByDate":{"2024-03-10":4,"2024-03-09":"x"}})", 12, {}},
        {"a fractional day", R"({"totalWordsAllTime":12,"wordUsageByDate":{"2024-03-10":1.5}})", 12, {}},
        {"integral written as float", R"({"totalWordsAllTime":12.0,"wordUsageByDate":{"2024-03-10":4.0}})", 12, {{"2024-03-10", 4}}},
        {"days not an object", R"({"totalWordsAllTime":12,"wordUsageByDate":[4]})", 12, {}},
        {"empty object", R"({})", 0, {}},
    };
    for (const auto &c : cases) {
        writeFile(path(), c.json);
        auto stats = load();
        EXPECT_EQ(stats->totalWordsAllTime(), c.total) << c.name;
        EXPECT_EQ(stats->wordUsageByDate(), c.days) << c.name;
        // Only today can be in the week here; value() gives 0 when the map is empty.
        EXPECT_EQ(stats->wordsThisWeek(), c.days.value("2024-03-10")) << c.name;
    }
}

TEST_F(WordUsageTest, AnUnreadableFileIsKeptAsideNotOverwritten)
{
    // Truncated JSON fails to parse; a valid array parses but is not an object.
    for (const QByteArray &content : {QByteArray("{\"totalWordsAllTime\": 12"), QByteArray("[1, 2]")}) {
        // Clearing the directory leaves only this pass's set-aside copy to be found.
        for (const QString &name : QDir(dir.path()).entryList(QDir::Files))
            QFile::remove(dir.filePath(name));
        writeFile(path(), content);
        log.clear();
        auto stats = load();
        EXPECT_EQ(stats->totalWordsAllTime(), 0);
        // Only the parse error logs a failure; the array is rejected without that line.
        EXPECT_EQ(log.contains("❌ Failed to load usage stats: "), content.startsWith('{'));

        stats->recordWordUsage(3);
        EXPECT_EQ(fileObject()["totalWordsAllTime"].toInt(), 3);
        // The old content survives in exactly one sibling file named after the usage file.
        const QStringList aside = QDir(dir.path()).entryList({"usage.json.*"}, QDir::Files);
        ASSERT_EQ(aside.size(), 1) << content.toStdString();
        EXPECT_EQ(readAll(dir.filePath(aside.front())), content);
        EXPECT_TRUE(log.hasLine("   Kept the unreadable usage file as: " + dir.filePath(aside.front())));
    }
}

// Per audio file, only a word count above the highest stored before adds words. For example, 5,
// then 6 (+1), 6 again (+0), 3 (+0) and 6 again (+0) give a total of 6 and just two change
// signals.
TEST(RecorderWordUsage, AStoredTranscriptionAddsOnlyWordsNotCountedBefore)
{
    QTemporaryDir docs;
    testutil::FakeAudioInput input;
    testutil::FakeAudioOutput output;
    const QString audio = docs.path() + "/Parlivo/recordings/recording_1.wav";
    const auto clock = [] { return QDateTime(QDate(2024, 3, 10), QTime(9, 30)); };
    {
        AudioRecorder recorder(&input, &output, docs.path(), clock);
        QSignalSpy totalSpy(&recorder, &AudioRecorder::totalWordsAllTimeChanged);
        QSignalSpy weekSpy(&recorder, &AudioRecorder::wordsThisWeekChanged);
        recorder.saveTranscription("Five words are in here.", audio);
        recorder.saveTranscription("Five words are in here, edited.", audio);  // one word more
        recorder.saveTranscription("Five words are in here, edited.", audio);  // saved again
        recorder.saveTranscription("Three words left.", audio);
        recorder.saveTranscription("Five words are in here, edited.", audio);
        EXPECT_EQ(recorder.totalWordsAllTime(), 6);
        EXPECT_EQ(recorder.wordsThisWeek(), 6);
        EXPECT_EQ(totalSpy.count(), 2);
        EXPECT_EQ(weekSpy.count(), 2);
    }
    // The first recorder is destroyed with its scope, so this one starts only from what was stored
    // on disk.
    AudioRecorder relaunched(&input, &output, docs.path(), clock);
    EXPECT_EQ(relaunched.totalWordsAllTime(), 6);
    EXPECT_EQ(relaunched.wordsThisWeek(), 6);
    EXPECT_EQ(relaunched.wordUsageByDate(), (QMap<QString, qint64>{{"2024-03-10", 6}}));
    // What was counted before the restart is not counted again.
    relaunched.saveTranscription("Five words are in here, edited twice.", audio);
    // Seven words exceed the stored six by one, so the total becomes 7.
    EXPECT_EQ(relaunched.totalWordsAllTime(), 7);
}

}  // namespace
