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
#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <sndfile.h>

#include <gtest/gtest.h>

#include <optional>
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
    recorded.start();
    recorder.startRecording();
    ASSERT_TRUE(testutil::waitUntil([&] { return recorder.isRecording(); }, CaptureSession::kStartTimeoutMs));
    const qint64 startMs = recorded.restart();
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
    std::printf("started in %lld ms, recorded %.3f s, file %.3f s, loudest %.1f dB, played %.3f s\n",
                (long long)startMs, seconds, reader->durationSeconds(), double(loudest), playedSeconds);
}

// pactl on the harness's sound server.
int pactl(const QStringList &arguments)
{
    return QProcess::execute("pactl", arguments);
}

// Our streams recording from the sound server.
int recordingStreams()
{
    QProcess p;
    p.start("pactl", {"list", "short", "source-outputs"});
    p.waitForFinished(5000);
    return int(p.readAllStandardOutput().count('\n'));
}

// The sound server keeps the microphone suspended: the start gives up after its time limit while the main
// thread goes on, and the stream that opens once the microphone wakes is closed again at once.
TEST(AudioRecorderDesktop, ASuspendedMicrophoneFailsTheStartInTimeAndIsReleasedWhenItWakes)
{
    QTemporaryDir work;
    testutil::LogCapture log;
    QtAudioInput input;
    QtAudioOutput output;
    AudioRecorder recorder(&input, &output, work.filePath("Documents"));
    const int streamsBefore = recordingStreams();
    ASSERT_EQ(pactl({"suspend-source", "mic", "1"}), 0);
    auto wake = qScopeGuard([] { pactl({"suspend-source", "mic", "0"}); });

    int ticks = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { ++ticks; });
    heartbeat.start(50);
    std::optional<bool> started;
    QString why;
    QElapsedTimer clock;
    clock.start();
    recorder.startRecording([&](bool ok, const QString &error) {
        started = ok;
        why = error;
    });
    EXPECT_LT(clock.elapsed(), 500);
    ASSERT_TRUE(testutil::waitUntil([&] { return started.has_value(); }, CaptureSession::kStartTimeoutMs + 3000));
    const qint64 answeredAfter = clock.elapsed();
    EXPECT_FALSE(*started);
    EXPECT_TRUE(why.contains("did not start within 2 seconds")) << why.toStdString();
    EXPECT_GE(answeredAfter, CaptureSession::kStartTimeoutMs - 50);
    EXPECT_GE(ticks, int(answeredAfter / 50) / 2);  // the main thread kept answering
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(QDir(recorder.recordingsDirectory()).isEmpty());

    // The microphone wakes: the late stream is closed, and the next start records.
    wake.dismiss();
    ASSERT_EQ(pactl({"suspend-source", "mic", "0"}), 0);
    EXPECT_TRUE(testutil::waitUntil([&] { return log.contains("⚠️ The microphone opened after its start was given up"); }, 5000))
        << log.lines().join('\n').toStdString();
    EXPECT_TRUE(testutil::waitUntil([&] { return recordingStreams() == streamsBefore; }, 3000));
    started.reset();
    recorder.startRecording([&](bool ok, const QString &) { started = ok; });
    ASSERT_TRUE(testutil::waitUntil([&] { return started.has_value(); }, CaptureSession::kStartTimeoutMs + 1000));
    EXPECT_TRUE(*started);
    testutil::spin(300);
    recorder.stopRecording();
    auto reader = WavReader::open(recorder.currentRecordingURL(), nullptr);
    ASSERT_TRUE(reader);
    EXPECT_GT(reader->frames(), 16000 / 10);
    std::printf("suspended start given up after %lld ms, %d heartbeat ticks\n", (long long)answeredAfter, ticks);
}

}  // namespace
