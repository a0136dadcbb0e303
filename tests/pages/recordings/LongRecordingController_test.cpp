#include "pages/recordings/LongRecordingController.h"

#include "RecordingsTestSupport.h"

#include "dictation/CaptureSession.h"
#include "platform/WavFile.h"
#include "support/FakeDesktop.h"
#include "support/FullDisk.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using recordingstest::Services;
using Phase = LongRecordingController::Phase;

namespace {

TEST(LongRecordingFormat, TimeHasHundredthsAndHoursFromAnHour)
{
    const std::pair<double, const char *> cases[] = {
        {0, "00:00.00"},      {61.25, "01:01.25"},       {3599.75, "59:59.75"},
        {3600, "01:00:00.00"}, {3725.5, "01:02:05.50"}, {360000, "100:00:00.00"},
    };
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(LongRecordingController::formatTime(seconds), text) << seconds;
}

TEST(LongRecordingFormat, ClockCountsWholeTicks)
{
    const std::pair<qint64, const char *> cases[] = {
        {0, "00:00.00"}, {1, "00:00.10"}, {10, "00:01.00"}, {599, "00:59.90"}, {36000, "01:00:00.00"},
    };
    for (const auto &[ticks, text] : cases)
        EXPECT_EQ(LongRecordingController::formatTicks(ticks), text) << ticks;
    // A second summed from tenths falls just short of 1.0; it still reads as one second.
    double summed = 0;
    for (int i = 0; i < 10; ++i)
        summed += 0.1;
    EXPECT_EQ(LongRecordingController::formatTime(summed), "00:01.00");
}

TEST(LongRecordingFormat, WordsAreSeparatedBySpacesAndTabsOnly)
{
    const std::pair<const char *, qsizetype> cases[] = {
        {"", 0}, {"one two  three", 3}, {" lead\ttab ", 2}, {"two\nlines", 1}, {"no\u00a0break", 2},
    };
    for (const auto &[text, count] : cases)
        EXPECT_EQ(LongRecordingController::wordCount(QString::fromUtf8(text)), count) << text;
}

class LongRecordingTest : public ::testing::Test
{
protected:
    std::shared_ptr<LongRecordingController> make(Services &s)
    {
        auto c = LongRecordingController::create(*s.recorder, *s.transcriber, *s.session, *s.network, *s.settings);
        QObject::connect(c.get(), &LongRecordingController::dismissRequested, [this] { ++dismissals; });
        return c;
    }
    // Starts, records `samples` of sound and stops: the transcription is under way.
    QString recordAndStop(Services &s, LongRecordingController &c, int samples = 16000)
    {
        c.startRecording();
        s.input.pushConstant(2000, samples);
        const QString url = c.recordingURL();
        c.stopAndSave();
        return url;
    }

    int dismissals = 0;
    testutil::LogCapture log;
};

TEST_F(LongRecordingTest, LevelsScrollLeftWithinTheFloorAndTheTop)
{
    Services s;
    auto c = make(s);
    ASSERT_EQ(c->audioLevels(), QList<double>(50, 0.1));
    const struct
    {
        float level;
        double low, high;
    } cases[] = {{-160, 0.1, 0.1}, {-50, 0.1, 0.1}, {-25, 0.4, 0.6}, {0, 0.9, 1.0}, {20, 1.0, 1.0}};
    for (const double jitter : {-0.1, 0.1}) {
        c->setJitterSource([jitter] { return jitter; });
        for (const auto &k : cases) {
            c->updateAudioLevels(k.level);
            ASSERT_EQ(c->audioLevels().size(), 50);
            EXPECT_GE(c->audioLevels().last(), k.low - 1e-9) << k.level;
            EXPECT_LE(c->audioLevels().last(), k.high + 1e-9) << k.level;
        }
    }
    // The newest bar is at the end; the oldest dropped off the front.
    c->setJitterSource([] { return 0.0; });
    c->updateAudioLevels(-25);
    EXPECT_DOUBLE_EQ(c->audioLevels().last(), 0.5);
    EXPECT_DOUBLE_EQ(c->audioLevels().at(48), 1.0);
}

TEST_F(LongRecordingTest, RecordsTranscribesStoresAndUploads)
{
    Services s;
    s.settings->setAutoUploadEnabled(true);
    auto c = make(s);
    EXPECT_EQ(c->phase(), Phase::idle);

    c->startRecording();
    EXPECT_EQ(c->phase(), Phase::recording);
    EXPECT_TRUE(s.recorder->isRecording());
    const QString url = c->recordingURL();
    EXPECT_EQ(url, s.recorder->currentRecordingURL());
    s.input.pushConstant(2000, 16000);
    ASSERT_TRUE(testutil::waitUntil([&] { return c->elapsedTime() >= 0.29; }, 3000));
    // The meter follows the microphone.
    ASSERT_TRUE(testutil::waitUntil([&] { return c->audioLevels().last() > 0.5; }, 3000));

    QList<Phase> phases;
    QObject::connect(c.get(), &LongRecordingController::changed, [&] {
        if (phases.isEmpty() || phases.last() != c->phase())
            phases << c->phase();
    });
    c->stopAndSave();
    EXPECT_FALSE(s.recorder->isRecording());
    EXPECT_EQ(c->phase(), Phase::transcribing);
    EXPECT_EQ(c->audioLevels(), QList<double>(50, 0.1));
    ASSERT_TRUE(testutil::waitUntil([&] { return dismissals == 1; }, 15000));

    EXPECT_EQ(phases, (QList<Phase>{Phase::recording, Phase::transcribing, Phase::saving, Phase::idle}));
    EXPECT_EQ(c->transcribedText(), "Hello from the fake whisper.");
    EXPECT_EQ(recordingstest::readFile(recordingstest::sidePath(url, "txt")), "Hello from the fake whisper.");
    EXPECT_EQ(s.recorder->recordings().size(), 1);
    const auto uploads = s.server.requestsTo("upload_sound_text.php");
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_TRUE(uploads[0].body.contains("9123456"));
    EXPECT_TRUE(log.hasLine("✅ Uploaded long recording: 1"));
}

// With "Auto Upload" off (as it starts), the recording and its text stay here: nothing is sent, as Guest or
// signed in, and the sheet closes once the text is stored.
TEST_F(LongRecordingTest, WithAutoUploadOffNothingIsSent)
{
    for (const bool signedIn : {false, true}) {
        SCOPED_TRACE(signedIn ? "signed in" : "guest");
        Services s;
        ASSERT_FALSE(s.settings->autoUploadEnabled());
        if (signedIn)
            s.session->login("5151", "Bea", "bea@example.com");
        auto c = make(s);
        dismissals = 0;
        log.clear();
        bool saved = false;
        QObject::connect(c.get(), &LongRecordingController::changed, [&] { saved = saved || c->isSaving(); });
        const QString url = recordAndStop(s, *c);
        ASSERT_TRUE(testutil::waitUntil([&] { return dismissals == 1; }, 15000));
        EXPECT_FALSE(saved);
        EXPECT_EQ(recordingstest::readFile(recordingstest::sidePath(url, "txt")), "Hello from the fake whisper.");
        EXPECT_TRUE(log.hasLine("☁️ Auto Upload is off: the long recording stays on this machine"));
        testutil::spin(100);
        EXPECT_TRUE(s.server.requestsTo("upload_sound_text.php").isEmpty());
    }
}

TEST_F(LongRecordingTest, WithoutUserIdTheTextStaysLocalAndTheSheetCloses)
{
    Services s("");
    s.settings->setAutoUploadEnabled(true);
    ASSERT_TRUE(s.session->userId().isEmpty());
    auto c = make(s);
    bool saved = false;
    QObject::connect(c.get(), &LongRecordingController::changed, [&] { saved = saved || c->isSaving(); });
    const QString url = recordAndStop(s, *c);
    ASSERT_TRUE(testutil::waitUntil([&] { return dismissals == 1; }, 15000));
    EXPECT_FALSE(saved);
    EXPECT_TRUE(log.hasLine("⚠️ No user_id for cloud upload"));
    EXPECT_TRUE(QFileInfo::exists(recordingstest::sidePath(url, "txt")));
    EXPECT_TRUE(s.server.requestsTo("upload_sound_text.php").isEmpty());
}

TEST_F(LongRecordingTest, UploadOutcomesAreLoggedAndTheSheetClosesAnyway)
{
    using testserver::Reply;
    const std::pair<Reply, QString> cases[] = {
        {Reply::json(QJsonObject{{"success", false}, {"message", "Quota reached"}}), "⚠️ Upload failed: Quota reached"},
        {Reply::json(QJsonObject{{"success", false}}), "⚠️ Upload failed: Unknown error"},
        {Reply::json(QJsonObject{{"success", true}}), "✅ Uploaded long recording: 0"},
        {Reply::drop(), "❌ Upload error: "},
    };
    for (const auto &[reply, line] : cases) {
        Services s;
        s.settings->setAutoUploadEnabled(true);
        s.server.setReply("upload_sound_text.php", reply);
        auto c = make(s);
        dismissals = 0;
        log.clear();
        const QString url = recordAndStop(s, *c);
        ASSERT_TRUE(testutil::waitUntil([&] { return dismissals == 1; }, 15000)) << line.toStdString();
        EXPECT_TRUE(log.contains(line)) << line.toStdString();
        // The local recording and its text stay.
        EXPECT_TRUE(QFileInfo::exists(url));
        EXPECT_TRUE(QFileInfo::exists(recordingstest::sidePath(url, "txt")));
    }
}

TEST_F(LongRecordingTest, AnUploadAnswerAfterAnotherUserSignedInIsDroppedAndTheSheetCloses)
{
    using testserver::Reply;
    Services s;
    s.settings->setAutoUploadEnabled(true);
    s.server.setReply("upload_sound_text.php", Reply::hold());
    auto c = make(s);
    recordAndStop(s, *c);
    ASSERT_TRUE(testutil::waitUntil([&] { return s.server.heldCount("upload_sound_text.php") == 1; }, 15000));
    EXPECT_TRUE(c->isSaving());
    s.session->login("5151", "Bea", "bea@example.com");
    ASSERT_TRUE(s.server.releaseHeld("upload_sound_text.php", Reply::json(QJsonObject{{"success", true}, {"sound_id", 17}})));
    ASSERT_TRUE(testutil::waitUntil([&] { return dismissals == 1; }, 5000));
    EXPECT_FALSE(c->isSaving());
    EXPECT_TRUE(log.hasLine("⚠️ Dropped an upload answer meant for user_id 9123456"));
    EXPECT_FALSE(log.contains("Uploaded long recording"));
}

TEST_F(LongRecordingTest, FailedTranscriptionKeepsTheRecording)
{
    Services s;
    qputenv("FAKE_WHISPER_EXIT", "3");
    auto c = make(s);
    testutil::FakeNotifier notifier;
    c->setNotifier(&notifier);
    const QString url = recordAndStop(s, *c);
    ASSERT_TRUE(testutil::waitUntil([&] { return dismissals == 1; }, 15000));
    EXPECT_TRUE(log.contains("❌ Transcription error: "));
    // The user is told why, not only the log.
    ASSERT_EQ(notifier.shown.size(), 1);
    EXPECT_EQ(notifier.shown[0].title, "Transcription failed");
    EXPECT_TRUE(notifier.shown[0].body.startsWith("Transcription failed: ")) << notifier.shown[0].body.toStdString();
    EXPECT_EQ(c->phase(), Phase::idle);
    EXPECT_TRUE(QFileInfo::exists(url));
    ASSERT_EQ(s.recorder->recordings().size(), 1);
    EXPECT_EQ(s.recorder->recordings()[0].url, url);
    EXPECT_TRUE(s.server.requestsTo("upload_sound_text.php").isEmpty());
}

TEST_F(LongRecordingTest, AFullDiskEndsTheRecordingAndSavesWhatWasKept)
{
    Services s;
    testutil::FullDisk disk(s.docs.path() + "/Parlivo/recordings");
    SKIP_WITHOUT_FULL_DISK(disk);
    auto c = make(s);
    c->startRecording();
    const QString url = c->recordingURL();
    ASSERT_FALSE(url.isEmpty());
    s.input.pushConstant(2000, 16000);
    disk.fill();
    s.input.pushConstant(2000, 16000);
    // The sheet leaves the recording phase at once: no clock runs on over audio that is not kept.
    ASSERT_TRUE(testutil::waitUntil([&] { return c->phase() != Phase::recording; }, 2000));
    EXPECT_FALSE(s.recorder->isRecording());
    disk.release();
    ASSERT_TRUE(testutil::waitUntil([&] { return dismissals == 1; }, 15000));
    EXPECT_EQ(recordingstest::readFile(recordingstest::sidePath(url, "txt")), "Hello from the fake whisper.");
    ASSERT_EQ(s.recorder->recordings().size(), 1);
}

TEST_F(LongRecordingTest, PauseFreezesTheClockAndResumeGoesOn)
{
    Services s;
    auto c = make(s);
    c->startRecording();
    ASSERT_TRUE(testutil::waitUntil([&] { return c->elapsedTime() >= 0.19; }, 3000));
    c->togglePause();
    EXPECT_EQ(c->phase(), Phase::paused);
    EXPECT_TRUE(s.recorder->isRecording());
    EXPECT_TRUE(log.hasLine("⏸️ Recording paused"));
    EXPECT_EQ(c->audioLevels(), QList<double>(50, 0.1));
    const double frozen = c->elapsedTime();
    testutil::spin(350);
    EXPECT_DOUBLE_EQ(c->elapsedTime(), frozen);
    EXPECT_EQ(c->audioLevels(), QList<double>(50, 0.1));

    c->togglePause();
    EXPECT_EQ(c->phase(), Phase::recording);
    EXPECT_TRUE(log.hasLine("▶️ Recording resumed"));
    ASSERT_TRUE(testutil::waitUntil([&] { return c->elapsedTime() > frozen + 0.05; }, 3000));
    EXPECT_LT(c->elapsedTime(), frozen + 0.35);
}

TEST_F(LongRecordingTest, ResumeThatCannotCaptureStaysPausedAndKeepsWhatWasRecorded)
{
    Services s("");
    auto c = make(s);
    c->startRecording();
    s.input.pushConstant(2000, 8000);
    c->togglePause();
    s.input.failStart = true;
    c->togglePause();
    EXPECT_EQ(c->phase(), Phase::paused);
    EXPECT_TRUE(c->startFailed());
    EXPECT_TRUE(log.hasLine("❌ Failed to resume recording"));
    const qint64 ticks = c->elapsedTicks();
    testutil::spin(250);
    EXPECT_EQ(c->elapsedTicks(), ticks);
    EXPECT_EQ(c->audioLevels(), QList<double>(50, 0.1));

    // A later Resume that works goes on; then Stop saves all that was captured.
    s.input.failStart = false;
    c->togglePause();
    EXPECT_EQ(c->phase(), Phase::recording);
    EXPECT_FALSE(c->startFailed());
    s.input.pushConstant(2000, 4000);
    c->togglePause();
    s.input.failStart = true;
    c->togglePause();
    ASSERT_EQ(c->phase(), Phase::paused);
    const QString url = c->recordingURL();
    c->stopAndSave();
    ASSERT_TRUE(testutil::waitUntil([&] { return dismissals == 1; }, 15000));
    ASSERT_EQ(s.recorder->recordings().size(), 1);
    EXPECT_EQ(s.recorder->recordings()[0].url, url);
    EXPECT_EQ(WavReader::open(url, nullptr)->frames(), 12000);
    EXPECT_TRUE(QFileInfo::exists(recordingstest::sidePath(url, "txt")));
}

TEST_F(LongRecordingTest, RefusesToStartWhileADictationRecords)
{
    Services s;
    s.recorder->startRecording();  // as the hotkey does
    const QString dictation = s.recorder->currentRecordingURL();
    s.input.pushConstant(2000, 4000);
    auto c = make(s);
    c->startRecording();
    EXPECT_EQ(c->phase(), Phase::idle);
    EXPECT_TRUE(c->startFailed());
    EXPECT_TRUE(c->recordingURL().isEmpty());
    EXPECT_TRUE(s.recorder->isRecording());
    EXPECT_EQ(s.recorder->currentRecordingURL(), dictation);
    s.input.pushConstant(2000, 4000);
    s.recorder->stopRecording();
    EXPECT_EQ(WavReader::open(dictation, nullptr)->frames(), 8000);
    EXPECT_EQ(s.recorder->recordings().size(), 1);
}

// A dictation whose microphone has not answered yet also holds the recorder. The refusal lasts while the
// dictation does: it clears when that start fails or is given up, and stays when the start goes on to record.
TEST_F(LongRecordingTest, RefusalDuringADictationStartClearsWhenTheStartEnds)
{
    enum class End { fails, givenUp, records };
    for (const End end : {End::fails, End::givenUp, End::records}) {
        SCOPED_TRACE(int(end));
        Services s;
        s.input.holdStarts = true;
        s.recorder->startRecording();  // as the hotkey does
        ASSERT_TRUE(s.recorder->isStarting());
        auto c = make(s);
        int changes = 0;
        QObject::connect(c.get(), &LongRecordingController::changed, [&] { ++changes; });
        c->startRecording();
        EXPECT_EQ(c->startFailure(), LongRecordingController::StartFailure::dictationRecording);
        switch (end) {
        case End::fails:
            s.input.failStart = true;
            s.input.answerStart();
            break;
        case End::givenUp:
            s.recorder->cancelRecording();  // the keys went up before the microphone answered
            break;
        case End::records:
            s.input.answerStart();
            ASSERT_TRUE(s.recorder->isRecording());
            break;
        }
        if (end == End::records) {
            EXPECT_EQ(c->startFailure(), LongRecordingController::StartFailure::dictationRecording);
            s.recorder->stopRecording();
        }
        EXPECT_FALSE(c->startFailed());
        EXPECT_EQ(changes, 2);  // the refusal, and its end
    }
}

TEST_F(LongRecordingTest, CleanupStopsTheRecorderOnceWithoutTranscribing)
{
    Services s;
    auto c = make(s);
    c->startRecording();
    s.input.pushConstant(2000, 8000);
    c->cleanup();
    c->cleanup();
    EXPECT_FALSE(s.recorder->isRecording());
    EXPECT_EQ(c->phase(), Phase::idle);
    ASSERT_EQ(s.recorder->recordings().size(), 1);
    testutil::spin(300);
    EXPECT_FALSE(s.transcriber->isTranscribing());
    EXPECT_FALSE(QFileInfo::exists(recordingstest::sidePath(s.recorder->recordings()[0].url, "txt")));
    EXPECT_EQ(dismissals, 0);
}

TEST_F(LongRecordingTest, WorkGoesOnAfterTheSheetLetsGo)
{
    Services s;
    s.settings->setAutoUploadEnabled(true);
    QString url;
    {
        auto c = make(s);
        url = recordAndStop(s, *c);
    }  // the sheet closed while transcribing
    ASSERT_TRUE(testutil::waitUntil([&] { return !s.server.requestsTo("upload_sound_text.php").isEmpty(); }, 15000));
    EXPECT_TRUE(QFileInfo::exists(recordingstest::sidePath(url, "txt")));
    ASSERT_TRUE(testutil::waitUntil([&] { return log.contains("✅ Uploaded long recording: "); }, 5000));
}

TEST_F(LongRecordingTest, MicrophoneThatWillNotStartLeavesTheSheetIdle)
{
    Services s;
    s.input.failStart = true;
    auto c = make(s);
    c->startRecording();
    EXPECT_EQ(c->phase(), Phase::idle);
    EXPECT_TRUE(c->startFailed());
    testutil::spin(250);
    EXPECT_DOUBLE_EQ(c->elapsedTime(), 0);
    EXPECT_TRUE(s.recorder->recordings().isEmpty());

    s.input.failStart = false;
    c->startRecording();
    EXPECT_EQ(c->phase(), Phase::recording);
    EXPECT_FALSE(c->startFailed());
    c->cleanup();
}

// A microphone that never answers (a suspended source): Start and Resume wait without holding the main thread,
// fail after the time limit, and the device's late answer changes nothing.
TEST_F(LongRecordingTest, StartAndResumeThatTheMicrophoneNeverAnswersFailInTime)
{
    Services s;
    s.input.holdStarts = true;
    auto c = make(s);
    c->startRecording();
    EXPECT_TRUE(c->isStarting());
    EXPECT_EQ(c->phase(), Phase::idle);
    c->startRecording();  // a second click adds no start
    ASSERT_TRUE(testutil::holdsWithin([&] { return c->startFailed(); }, CaptureSession::kStartTimeoutMs + 2000));
    EXPECT_FALSE(c->isStarting());
    EXPECT_EQ(c->phase(), Phase::idle);
    EXPECT_EQ(s.input.abandonedStarts, 1);
    s.input.answerAbandonedStart();
    testutil::spin(150);
    EXPECT_EQ(c->phase(), Phase::idle);
    EXPECT_DOUBLE_EQ(c->elapsedTime(), 0);
    EXPECT_FALSE(s.recorder->isRecording());
    EXPECT_TRUE(s.recorder->recordings().isEmpty());
    EXPECT_TRUE(QDir(s.recorder->recordingsDirectory()).isEmpty());

    // Recording, paused, then a Resume that never gets an answer: paused with what was kept, ready to save.
    s.input.holdStarts = false;
    c->startRecording();
    ASSERT_EQ(c->phase(), Phase::recording);
    s.input.pushConstant(2000, 8000);
    c->togglePause();
    s.input.holdStarts = true;
    c->togglePause();
    EXPECT_TRUE(c->isResuming());
    c->togglePause();  // ignored while the resume waits
    EXPECT_EQ(c->phase(), Phase::paused);
    ASSERT_TRUE(testutil::holdsWithin([&] { return c->startFailed(); }, CaptureSession::kStartTimeoutMs + 2000));
    EXPECT_FALSE(c->isResuming());
    EXPECT_EQ(c->phase(), Phase::paused);
    s.input.answerAbandonedStart();
    s.input.pushConstant(2000, 4000);  // nothing captures it
    EXPECT_FALSE(s.input.isRunning());
    const QString url = c->recordingURL();
    c->stopAndSave();
    ASSERT_TRUE(testutil::waitUntil([&] { return dismissals == 1; }, 15000));
    ASSERT_EQ(s.recorder->recordings().size(), 1);
    EXPECT_EQ(WavReader::open(url, nullptr)->frames(), 8000);
}

// Closing the sheet while its start waits gives the start up: nothing is recorded, nothing left behind.
TEST_F(LongRecordingTest, CleanupWhileTheMicrophoneStartsGivesTheStartUp)
{
    Services s;
    s.input.holdStarts = true;
    auto c = make(s);
    c->startRecording();
    ASSERT_TRUE(s.recorder->isStarting());
    c->cleanup();
    EXPECT_FALSE(c->isStarting());
    EXPECT_FALSE(s.recorder->isStarting());
    EXPECT_FALSE(s.input.isStartHeld());
    s.input.answerAbandonedStart();
    testutil::spin(CaptureSession::kStartTimeoutMs + 200);
    EXPECT_FALSE(s.recorder->isRecording());
    EXPECT_FALSE(c->startFailed());
    EXPECT_TRUE(QDir(s.recorder->recordingsDirectory()).isEmpty());
}

}  // namespace
