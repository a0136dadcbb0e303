// Records from the harness's virtual microphone while speech is played into it, then plays the result
// on the null speaker.
#include "dictation/AudioRecorder.h"
#include "dictation/CaptureSession.h"
#include "platform/QtAudioInput.h"
#include "platform/QtAudioOutput.h"
#include "platform/WavFile.h"
#include "support/TestUtil.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <sndfile.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Power of each 100 ms stretch of a mono file.
std::vector<float> windowLevels(const QString &path)
{
    auto reader = WavReader::open(path, nullptr);
    std::vector<float> levels;
    if (!reader)
        return levels;
    std::vector<qint16> window(1600);
    while (const qint64 got = reader->read(window.data(), qint64(window.size())))
        levels.push_back(parlivo::averagePowerDb(window.data(), got));
    return levels;
}

TEST(AudioRecorderDesktop, RecordsSpeechFromTheMicrophoneAndPlaysItBack)
{
    QTemporaryDir work;
    const QString speech = work.filePath("speech.wav");
    ASSERT_EQ(QProcess::execute("espeak-ng", {"-w", speech, "Parlivo is listening to this sentence, "
                                                            "spoken into the virtual microphone."}),
              0);

    testutil::LogCapture log;
    QtAudioInput input;
    QtAudioOutput output;
    AudioRecorder recorder(&input, &output, work.filePath("Documents"));
    EXPECT_TRUE(log.hasLine("✅ Microphone permission already granted"));

    QElapsedTimer recorded;
    recorder.startRecording();
    recorded.start();
    ASSERT_TRUE(recorder.isRecording());
    testutil::spin(500);

    QProcess feed;
    feed.start("paplay", {"--device=mic_feed", speech});
    ASSERT_TRUE(feed.waitForStarted());
    float loudest = -160;
    testutil::waitUntil([&] {
        loudest = std::max(loudest, recorder.currentLevel());
        return feed.state() == QProcess::NotRunning;
    }, 20000);
    ASSERT_EQ(feed.exitCode(), 0) << feed.readAllStandardError().toStdString();
    testutil::spin(500);
    recorder.stopRecording();
    const double seconds = recorded.nsecsElapsed() / 1e9;

    EXPECT_GT(loudest, -60.0f);
    EXPECT_TRUE(log.contains("   Microphone level: "));

    const QString path = recorder.currentRecordingURL();
    auto reader = WavReader::open(path, nullptr);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->sampleRate(), 16000);
    EXPECT_EQ(reader->channels(), 1);
    EXPECT_EQ(reader->format(), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_NEAR(reader->durationSeconds(), seconds, 0.3);

    const std::vector<float> levels = windowLevels(path);
    ASSERT_GT(levels.size(), 10u);
    EXPECT_LT(levels[1], -60.0f);  // before the speech
    EXPECT_GT(*std::max_element(levels.begin(), levels.end()), -30.0f);

    // Playback runs to the end of the file on the null speaker.
    ASSERT_EQ(recorder.recordings().size(), 1);
    QElapsedTimer played;
    played.start();
    recorder.playRecording(recorder.recordings().front());
    ASSERT_TRUE(recorder.isPlaying());
    EXPECT_TRUE(testutil::waitUntil([&] { return !recorder.isPlaying(); }, int(seconds * 1000) + 6000));
    const double playedSeconds = played.nsecsElapsed() / 1e9;
    EXPECT_GT(playedSeconds, reader->durationSeconds() - 0.3);
    // The null speaker reports the drained stream up to about two seconds late.
    EXPECT_LT(playedSeconds, reader->durationSeconds() + 3.0);
    std::printf("recorded %.3f s, file %.3f s, loudest %.1f dB, played %.3f s\n", seconds,
                reader->durationSeconds(), double(loudest), playedSeconds);
}

}  // namespace
