#include "dictation/AudioRecorder.h"
#include "dictation/CaptureSession.h"
#include "platform/WavFile.h"
#include "support/FakeAudio.h"
#include "support/FullDisk.h"
#include "support/TestUtil.h"
#include "RecorderFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <sndfile.h>

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace {

using testutil::FakeAudioInput;
using testutil::FakeAudioOutput;

using testutil::readAll;
using testutil::writeFile;

class AudioRecorderTest : public testutil::RecorderFixture
{
protected:
    // The clock starts 0.9 s past a whole second.
    AudioRecorderTest() : RecorderFixture(QDateTime::fromMSecsSinceEpoch(1718000000900)) {}

    QString recPath(qint64 second) const { return recDir() + QString("/recording_%1.wav").arg(second); }
    QString metaPath(qint64 second) const { return metaDir() + QString("/recording_%1.json").arg(second); }

    // Records `samples` samples of a constant value and stops.
    QString record(AudioRecorder &recorder, int samples = 1600, qint16 value = 1000)
    {
        recorder.startRecording();
        input.pushConstant(value, samples);
        recorder.stopRecording();
        return recorder.currentRecordingURL();
    }
};

TEST_F(AudioRecorderTest, BuildingSetsUpFoldersAndReportsTheMicrophone)
{
    {
        auto recorder = make();
        EXPECT_TRUE(QFileInfo(recDir()).isDir());
        EXPECT_TRUE(QFileInfo(metaDir()).isDir());
        EXPECT_EQ(recorder->usageFilePath(), docs.path() + "/Parlivo/usage.json");
        EXPECT_TRUE(log.hasLine("📁 Recordings directory: " + recDir()));
        EXPECT_TRUE(log.hasLine("✅ Microphone permission already granted"));
        EXPECT_TRUE(log.hasLine("Loaded 0 recordings from: " + recDir()));
        EXPECT_TRUE(log.hasLine("📊 No usage stats file found, starting fresh"));
        EXPECT_FALSE(recorder->isRecording());
        EXPECT_TRUE(recorder->currentRecordingURL().isEmpty());
        EXPECT_EQ(recorder->currentLevel(), -160.0f);
    }
    log.clear();
    input.deviceAvailable = false;
    make();
    EXPECT_TRUE(log.hasLine("❌ Microphone permission denied"));
}

TEST_F(AudioRecorderTest, RecordsA16kMonoPcmWavNamedAfterTheWholeSecond)
{
    auto recorder = make();
    QSignalSpy recordingSpy(recorder.get(), &AudioRecorder::isRecordingChanged);
    QSignalSpy listSpy(recorder.get(), &AudioRecorder::recordingsChanged);

    recorder->startRecording();
    const QString path = recPath(1718000000);
    EXPECT_EQ(recorder->currentRecordingURL(), path);
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_EQ(recordingSpy.count(), 1);
    EXPECT_TRUE(log.hasLine("✅ Started recording to: " + path));

    input.pushConstant(1000, 8000);
    {
        // The header is current while recording: a file cut off here still reads whole.
        auto reader = WavReader::open(path, nullptr);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->frames(), 8000);
    }
    input.pushConstant(1000, 8000);
    now = now.addSecs(3);
    recorder->stopRecording();

    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(input.isRunning());
    EXPECT_EQ(recorder->currentRecordingURL(), path);  // kept after the stop
    EXPECT_TRUE(log.hasLine("Stopped recording, saved to: " + path));
    ASSERT_EQ(recorder->recordings().size(), 1);
    EXPECT_EQ(recorder->recordings().front().url, path);
    EXPECT_EQ(recorder->recordings().front().date, now);
    EXPECT_EQ(listSpy.count(), 1);

    auto reader = WavReader::open(path, nullptr);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->sampleRate(), 16000);
    EXPECT_EQ(reader->channels(), 1);
    EXPECT_EQ(reader->format(), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(reader->frames(), 16000);
    const QByteArray bytes = readAll(path);
    EXPECT_TRUE(bytes.startsWith("RIFF"));
    EXPECT_EQ(bytes.mid(8, 4), "WAVE");
    // Samples are little-endian: 1000 = 0x03E8.
    EXPECT_EQ(bytes.right(2), QByteArray("\xE8\x03", 2));

    // A second recording goes in front.
    now = now.addSecs(10);
    record(*recorder);
    ASSERT_EQ(recorder->recordings().size(), 2);
    EXPECT_EQ(recorder->recordings().front().url, recPath(1718000013));
}

TEST_F(AudioRecorderTest, AStartNeverOverwritesAnEarlierRecordingOrItsFiles)
{
    auto recorder = make();
    const QString first = record(*recorder, 1600);
    EXPECT_EQ(first, recPath(1718000000));

    // Same second again: the next free second is taken.
    const QString second = record(*recorder, 800);
    EXPECT_EQ(second, recPath(1718000001));
    EXPECT_EQ(WavReader::open(first, nullptr)->frames(), 1600);
    EXPECT_EQ(WavReader::open(second, nullptr)->frames(), 800);

    // Leftover side files of a vanished recording also keep their name taken, and so does an audio
    // file that appeared after the listing.
    writeFile(recDir() + "/recording_1718000100.txt", "old text");
    writeFile(metaDir() + "/recording_1718000101.json", "{}");
    writeFile(recPath(1718000102), "someone else's");
    writeFile(recDir() + "/recording_1718000103.m4a", "imported");
    now = QDateTime::fromSecsSinceEpoch(1718000100);
    EXPECT_EQ(record(*recorder), recPath(1718000104));
    EXPECT_EQ(recorder->recordings().size(), 3);
    EXPECT_EQ(readAll(recPath(1718000102)), "someone else's");
}

TEST_F(AudioRecorderTest, AFailedStartLeavesNoNameAndAddsNoEntry)
{
    auto recorder = make();
    record(*recorder);
    ASSERT_EQ(recorder->recordings().size(), 1);

    // The input refuses to start.
    input.failStart = true;
    now = now.addSecs(5);
    recorder->startRecording();
    EXPECT_TRUE(log.hasLine("❌ Failed to start recording"));
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_TRUE(recorder->currentRecordingURL().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(recPath(1718000005)));
    recorder->stopRecording();
    EXPECT_EQ(recorder->recordings().size(), 1);

    // The file cannot be created: the recordings folder is gone and a file stands in its place.
    input.failStart = false;
    ASSERT_TRUE(QDir(recDir()).removeRecursively());
    writeFile(recDir(), "not a folder");
    log.clear();
    recorder->startRecording();
    EXPECT_TRUE(log.contains("❌ Failed to start recording: "));
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(input.isRunning());
    EXPECT_TRUE(recorder->currentRecordingURL().isEmpty());
    recorder->stopRecording();
    EXPECT_EQ(recorder->recordings().size(), 1);
}

// The microphone answers some time after the start (or never): the recorder waits without holding the
// caller, and a stop meanwhile gives the start up, leaving nothing behind.
TEST_F(AudioRecorderTest, AStartWaitsForTheMicrophoneAndAStopMeanwhileGivesItUp)
{
    auto recorder = make();
    input.holdStarts = true;
    QStringList answers;
    const auto remember = [&answers](bool started, const QString &error) {
        answers << (started ? QStringLiteral("started") : "failed: " + error);
    };
    recorder->startRecording(remember);
    EXPECT_TRUE(recorder->isStarting());
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_TRUE(recorder->currentRecordingURL().isEmpty());
    recorder->stopRecording();
    EXPECT_FALSE(recorder->isStarting());
    EXPECT_FALSE(input.isStartHeld());
    input.answerAbandonedStart();
    testutil::spin(50);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_TRUE(recorder->recordings().isEmpty());
    EXPECT_TRUE(QDir(recDir()).isEmpty());
    EXPECT_TRUE(answers.isEmpty());

    // Answered while still wanted: it records.
    recorder->startRecording(remember);
    input.answerStart();
    EXPECT_EQ(answers, QStringList{"started"});
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_FALSE(recorder->currentRecordingURL().isEmpty());
    input.pushConstant(1000, 1600);
    recorder->stopRecording();
    EXPECT_EQ(WavReader::open(recorder->currentRecordingURL(), nullptr)->frames(), 1600);
    EXPECT_EQ(recorder->recordings().size(), 1);

    // The app quits while a start waits: no empty recording is left for the next launch to list.
    const QString kept = recorder->currentRecordingURL();
    now = now.addSecs(10);
    recorder->startRecording(remember);
    ASSERT_TRUE(recorder->isStarting());
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    EXPECT_FALSE(recorder->isStarting());
    EXPECT_EQ(QDir(recDir()).entryList({"*.wav"}, QDir::Files), QStringList{QFileInfo(kept).fileName()});
    EXPECT_EQ(make()->recordings().size(), 1);
}

TEST_F(AudioRecorderTest, PauseKeepsTheFileOpenAndResumeAppendsToIt)
{
    auto recorder = make();
    EXPECT_FALSE(testutil::resumeNow(*recorder));  // nothing to resume yet
    EXPECT_TRUE(log.hasLine("❌ Failed to resume recording"));

    recorder->startRecording();
    input.pushConstant(1000, 1600);
    recorder->pauseRecording();
    EXPECT_TRUE(log.hasLine("⏸️ Recording paused"));
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_FALSE(input.isRunning());
    EXPECT_EQ(recorder->currentLevel(), -160.0f);
    input.pushConstant(1000, 1600);  // not captured while paused

    log.clear();
    EXPECT_TRUE(testutil::resumeNow(*recorder));
    EXPECT_TRUE(log.hasLine("▶️ Recording resumed"));
    EXPECT_TRUE(recorder->isRecording());
    input.pushConstant(2000, 800);
    recorder->stopRecording();

    const QString path = recorder->currentRecordingURL();
    EXPECT_EQ(WavReader::open(path, nullptr)->frames(), 2400);
    ASSERT_EQ(recorder->recordings().size(), 1);

    // A finished recording cannot be resumed: its file stays as it is.
    log.clear();
    EXPECT_FALSE(testutil::resumeNow(*recorder));
    EXPECT_TRUE(log.hasLine("❌ Failed to resume recording"));
    EXPECT_FALSE(input.isRunning());
    EXPECT_EQ(WavReader::open(path, nullptr)->frames(), 2400);
}

// The disk runs full while the user speaks: the recording stops at once, says why, and keeps the audio that
// was written, with a header that claims no more than the file holds.
TEST(RecorderOnAFullDisk, StopsKeepingWhatWasWrittenWithAMatchingHeader)
{
    testutil::FullDisk disk;
    SKIP_WITHOUT_FULL_DISK(disk);
    FakeAudioInput input;
    FakeAudioOutput output;
    testutil::LogCapture log;
    AudioRecorder recorder(&input, &output, disk.path(), [] { return QDateTime::fromSecsSinceEpoch(1718000000); });
    QSignalSpy failed(&recorder, &AudioRecorder::recordingWriteFailed);

    recorder.startRecording();
    ASSERT_TRUE(recorder.isRecording());
    const QString path = recorder.currentRecordingURL();
    input.pushConstant(1000, 1600);
    disk.fill();
    for (int i = 0; i < 5 && input.isRunning(); ++i) {
        input.pushConstant(1000, 1600);
        testutil::spin(10);
    }

    ASSERT_EQ(failed.count(), 1) << log.lines().join('\n').toStdString();
    EXPECT_EQ(failed.front().front().toString(), disk.reason());
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(input.isRunning());
    EXPECT_TRUE(log.hasLine("❌ Recording stopped: could not write " + path + ": " + disk.reason()))
        << log.lines().join('\n').toStdString();
    EXPECT_TRUE(log.hasLine("Stopped recording, saved to: " + path));
    ASSERT_EQ(recorder.recordings().size(), 1);
    EXPECT_EQ(recorder.recordings().front().url, path);

    const QByteArray bytes = readAll(path);
    ASSERT_GE(bytes.size(), 44);
    EXPECT_EQ(bytes.mid(36, 4), "data");
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 4), quint32(bytes.size() - 8));
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 40), quint32(bytes.size() - 44));
    auto reader = WavReader::open(path, nullptr);
    ASSERT_TRUE(reader);
    EXPECT_GE(reader->frames(), 1600);
    EXPECT_LT(reader->frames(), 3200);
    std::vector<qint16> samples(size_t(reader->frames()));
    ASSERT_EQ(reader->read(samples.data(), reader->frames()), reader->frames());
    EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](qint16 s) { return s == 1000; }));

    // The release that follows finds nothing running: nothing is listed twice, and the file stays.
    recorder.stopRecording();
    EXPECT_EQ(recorder.recordings().size(), 1);
    recorder.resumeRecording();
    EXPECT_FALSE(input.isRunning());
    EXPECT_EQ(readAll(path), bytes);

    // Still full: a start fails, saying why, and leaves no file behind.
    log.clear();
    recorder.startRecording();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(log.contains("❌ Failed to start recording: ")) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(log.contains(disk.reason())) << log.lines().join('\n').toStdString();
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});

    // With space again the next recording is whole.
    disk.release();
    recorder.startRecording();
    input.pushConstant(500, 1600);
    recorder.stopRecording();
    EXPECT_EQ(WavReader::open(recorder.currentRecordingURL(), nullptr)->frames(), 1600);
    EXPECT_EQ(failed.count(), 1);
}

// The microphone goes away under a recording (the sound server was restarted): the recorder ends the recording
// there with everything captured, lists it once, says so once, and the next start records as usual.
TEST_F(AudioRecorderTest, AMicrophoneLostEndsTheRecordingKeepingAllItCaptured)
{
    auto recorder = make();
    QSignalSpy lost(recorder.get(), &AudioRecorder::recordingInputLost);
    QSignalSpy written(recorder.get(), &AudioRecorder::recordingWriteFailed);
    recorder->startRecording();
    const QString path = recorder->currentRecordingURL();
    input.pushConstant(1000, 4000);
    input.endCapture("The connection to the sound server was lost (Connection terminated)");
    EXPECT_TRUE(recorder->isRecording());  // ended on the next turn, out of the input's own report
    ASSERT_TRUE(testutil::waitUntil([&] { return lost.count() == 1; }, 1000));

    EXPECT_EQ(lost.front().front().toString(), "The connection to the sound server was lost (Connection terminated)");
    EXPECT_EQ(written.count(), 0);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(recorder->inputLostRecordingURL(), path);
    EXPECT_EQ(recorder->currentRecordingURL(), path);
    EXPECT_EQ(recorder->currentLevel(), -160.0f);
    EXPECT_TRUE(log.hasLine("❌ Recording stopped: the microphone was lost: The connection to the sound server was "
                            "lost (Connection terminated)"))
        << log.lines().join('\n').toStdString();
    EXPECT_TRUE(log.hasLine("   Kept the first 0.25 seconds of audio"));
    ASSERT_EQ(recorder->recordings().size(), 1);
    EXPECT_EQ(recorder->recordings().front().url, path);
    EXPECT_EQ(recorder->recordingDuration(path), 0.25);
    EXPECT_EQ(WavReader::open(path, nullptr)->frames(), 4000);

    // The release that follows lists nothing twice; a resume finds the recording ended.
    recorder->stopRecording();
    EXPECT_EQ(recorder->recordings().size(), 1);
    std::optional<bool> resumed;
    recorder->resumeRecording([&](bool started, const QString &) { resumed = started; });
    EXPECT_EQ(resumed, false);

    // A late report about the ended capture changes nothing; the next recording is whole.
    now = now.addSecs(5);
    recorder->startRecording();
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_TRUE(recorder->inputLostRecordingURL().isEmpty());
    input.pushConstant(500, 1600);
    recorder->stopRecording();
    EXPECT_EQ(WavReader::open(recorder->currentRecordingURL(), nullptr)->frames(), 1600);
    EXPECT_EQ(lost.count(), 1);
    EXPECT_EQ(recorder->recordings().size(), 2);
}

TEST(AveragePowerDb, MeasuresRelativeToFullScale)
{
    struct Case
    {
        const char *name;
        QVector<qint16> samples;
        float expected;
    };
    QVector<qint16> alternating;
    for (int i = 0; i < 100; ++i)
        alternating << (i % 2 ? 3277 : -3277);
    const Case cases[] = {
        {"no samples", {}, -160.0f},
        {"silence", QVector<qint16>(160, 0), -160.0f},
        {"negative full scale", QVector<qint16>(160, -32768), 0.0f},
        {"half scale", QVector<qint16>(160, 16384), -6.0206f},
        {"a tenth, alternating", alternating, -20.0f},
        {"one step", QVector<qint16>(160, 1), -90.309f},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(parlivo::averagePowerDb(c.samples.constData(), c.samples.size()), c.expected, 0.01) << c.name;
}

TEST_F(AudioRecorderTest, LevelFollowsTheLatestInputAndIsLoggedAfterTheStart)
{
    auto recorder = make();
    recorder->startRecording();
    EXPECT_EQ(recorder->currentLevel(), -160.0f);  // nothing heard yet
    input.pushConstant(0, 1600);
    EXPECT_EQ(recorder->currentLevel(), -160.0f);
    input.pushConstant(16384, 3200);
    EXPECT_NEAR(recorder->currentLevel(), -6.02f, 0.01);

    // Half a second after the start the level is logged.
    ASSERT_TRUE(testutil::waitUntil([&] { return log.contains("   Microphone level: "); }, 2000));
    const QRegularExpression levelLine(
        R"(^   Microphone level: -6\.02\d* dB \(should be > -60 if you're speaking\)$)");
    EXPECT_EQ(log.lines().filter(levelLine).size(), 1) << log.lines().join("\n").toStdString();

    // Only the latest 100 ms count: silence after speech shows at once, and speech after silence.
    input.pushConstant(0, 1600);
    EXPECT_EQ(recorder->currentLevel(), -160.0f);
    input.pushConstant(16384, 800);
    EXPECT_NEAR(recorder->currentLevel(), -9.03f, 0.01);

    recorder->stopRecording();
    EXPECT_EQ(recorder->currentLevel(), -160.0f);
}

TEST_F(AudioRecorderTest, LevelLogOfASilentStartReadsMinus160)
{
    auto recorder = make();
    recorder->startRecording();
    ASSERT_TRUE(testutil::waitUntil([&] { return log.contains("   Microphone level: "); }, 2000));
    EXPECT_TRUE(log.hasLine("   Microphone level: -160.0 dB (should be > -60 if you're speaking)"));
}

}  // namespace
