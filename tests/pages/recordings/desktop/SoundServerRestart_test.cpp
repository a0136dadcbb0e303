// The long-recording sheet and the detail pane's playback against the harness's real sound server, which is
// killed and started again under them, or ends their stream.
#include "pages/recordings/LongRecordingView.h"
#include "pages/recordings/RecordingPlayback.h"
#include "platform/PulseAudioOutput.h"
#include "platform/WavFile.h"
#include "pages/recordings/RecordingsStyle.h"
#include "support/CountingInput.h"
#include "support/SoundServer.h"

#include "../RecordingsTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Phase = LongRecordingController::Phase;

// The recordings services with the real microphone.
struct LiveServices : recordingstest::Services
{
    testutil::CountingInput microphone;
    PulseAudioOutput speaker;
    LiveServices() : Services("")
    {
        recorder.reset();
        recorder = std::make_unique<AudioRecorder>(&microphone, &speaker, docs.path());
    }
    ~LiveServices() { recorder.reset(); }
};

// Opens the sheet and records until its clock has run `ticks` ticks, with a tone played into the microphone
// (silence is no speech to transcribe).
std::unique_ptr<LongRecordingView> openAndRecord(LiveServices &s, int ticks)
{
    const QString tone = s.dir.filePath("tone.wav");
    if (!QFileInfo::exists(tone)) {
        auto writer = WavWriter::create(tone, nullptr);
        QVector<qint16> samples(3 * WavWriter::kSampleRate);
        for (int i = 0; i < samples.size(); ++i)
            samples[i] = qint16((i % 40 < 20) ? 6000 : -6000);
        writer->write(samples.constData(), samples.size());
        writer->close();
    }
    auto sheet = std::make_unique<LongRecordingView>(*s.recorder, *s.transcriber, *s.session, *s.network, *s.settings);
    sheet->open();
    QTest::mouseClick(sheet->startButton(), Qt::LeftButton);
    QProcess::startDetached("paplay", {"--device=mic_feed", tone});
    testutil::waitUntil([&] { return sheet->controller().elapsedTicks() >= ticks; }, 5000);
    return sheet;
}

// Saves what the sheet kept after the microphone was lost; true once the sheet closed with the text stored.
bool saveLostRecording(LongRecordingView &sheet, const QString &url)
{
    bool closed = false;
    QObject::connect(&sheet, &QDialog::finished, [&] { closed = true; });
    QTest::mouseClick(sheet.saveRecordingButton(), Qt::LeftButton);
    return testutil::waitUntil([&] { return closed; }, 15000)
           && recordingstest::readFile(recordingstest::sidePath(url, "txt")) == "Hello from the fake whisper.";
}

TEST(SoundServerRestart, TheLongRecordingSheetSaysTheMicrophoneWasLostAndSavesWhatWasRecorded)
{
    testutil::SoundServer server;
    ASSERT_TRUE(server.isValid());
    LiveServices s;
    auto sheet = openAndRecord(s, 10);
    ASSERT_EQ(sheet->controller().phase(), Phase::recording);
    const QString url = sheet->controller().recordingURL();

    ASSERT_TRUE(server.kill());
    ASSERT_TRUE(testutil::waitUntil([&] { return sheet->controller().phase() == Phase::inputLost; }, 3000));
    EXPECT_EQ(sheet->statusLabel()->text(), "The microphone was lost");
    EXPECT_TRUE(sheet->inputLostLabel()->text().startsWith(
        "The microphone was lost: The connection to the sound server was lost (Connection terminated)"))
        << sheet->inputLostLabel()->text().toStdString();
    const QString frozen = sheet->timeLabel()->text();
    testutil::spin(3000);  // the server comes back 3 s later
    ASSERT_TRUE(server.restart());
    EXPECT_EQ(sheet->timeLabel()->text(), frozen);

    // The file holds all that was captured.
    auto reader = WavReader::open(url, nullptr);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->frames(), s.microphone.delivered());
    EXPECT_TRUE(saveLostRecording(*sheet, url));
    EXPECT_EQ(s.recorder->recordings().size(), 1);

    // The next long recording works without anything started again.
    sheet = openAndRecord(s, 5);
    EXPECT_EQ(sheet->controller().phase(), Phase::recording);
    QTest::qWait(LongRecordingView::kClickGuardMs);
    QTest::mouseClick(sheet->stopButton(), Qt::LeftButton);
    ASSERT_TRUE(testutil::waitUntil([&] { return !sheet->isVisible(); }, 15000));
    EXPECT_EQ(s.recorder->recordings().size(), 2);
}

TEST(SoundServerRestart, AStreamTheServerEndsLeavesRecordingAndIsSaved)
{
    LiveServices s;
    const QStringList before = testutil::recordingStreams();
    auto sheet = openAndRecord(s, 8);
    QStringList ours = testutil::recordingStreams();
    for (const QString &index : before)
        ours.removeAll(index);
    ASSERT_EQ(ours.size(), 1);
    const QString url = sheet->controller().recordingURL();
    ASSERT_TRUE(testutil::killRecordingStream(ours.front()));
    ASSERT_TRUE(testutil::waitUntil([&] { return sheet->controller().phase() == Phase::inputLost; }, 2000));
    EXPECT_NE(sheet->statusLabel()->text(), "Recording");
    EXPECT_TRUE(sheet->inputLostLabel()->text().startsWith(
        "The microphone was lost: The sound server ended the recording stream (Entity killed)"))
        << sheet->inputLostLabel()->text().toStdString();
    EXPECT_TRUE(saveLostRecording(*sheet, url));
    EXPECT_GT(s.microphone.delivered(), 0);
    EXPECT_EQ(WavReader::open(url, nullptr)->frames(), s.microphone.delivered());
}

// The detail pane's playback: the server going away ends it, and once it is back it plays again.
TEST(SoundServerRestart, PlaybackEndsWhenTheServerGoesAndPlaysAgainOnceItIsBack)
{
    testutil::SoundServer server;
    ASSERT_TRUE(server.isValid());
    recordingstest::Store store;
    const QString path = store.record(QDateTime::currentDateTime(), 2.0);
    PulseAudioOutput speaker;
    RecordingPlayback playback(&speaker, path, 2.0);

    playback.startPlayback();
    ASSERT_TRUE(playback.isPlaying());
    ASSERT_TRUE(testutil::waitUntil([&] { return playback.currentTime() > 0.3; }, 5000));
    ASSERT_TRUE(server.kill());
    EXPECT_TRUE(testutil::waitUntil([&] { return !playback.isPlaying(); }, 2000));
    testutil::spin(3500);  // longer than a client library's retry
    ASSERT_TRUE(server.restart());

    playback.startPlayback();
    ASSERT_TRUE(playback.isPlaying());
    EXPECT_TRUE(testutil::waitUntil([&] { return playback.currentTime() > 0.5; }, 5000));
    EXPECT_TRUE(testutil::waitUntil([&] { return !playback.isPlaying(); }, 6000));
}

}  // namespace
