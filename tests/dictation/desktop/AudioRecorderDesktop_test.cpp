// Records from the harness's virtual microphone while speech is played into it, then plays the result
// on the null speaker.
#include "dictation/AudioRecorder.h"
#include "dictation/CaptureSession.h"
#include "platform/PulseAudioOutput.h"
#include "platform/WavFile.h"
#include "support/CountingInput.h"
#include "support/SoundServer.h"
#include "support/TestUtil.h"

#include <QElapsedTimer>
#include <QSignalSpy>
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

using testutil::CountingInput;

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
    CountingInput input;
    PulseAudioOutput output;
    AudioRecorder recorder(&input, &output, work.filePath("Documents"));
    EXPECT_TRUE(log.hasLine("✅ Microphone permission already granted"));

    QElapsedTimer recorded;
    recorded.start();
    recorder.startRecording();
    ASSERT_TRUE(testutil::waitUntil([&] { return recorder.isRecording(); }, CaptureSession::kStartTimeoutMs));
    const qint64 startMs = recorded.restart();
    ASSERT_TRUE(input.waitForMore(0.5));

    QProcess feed;
    feed.start("paplay", {"--device=mic_feed", speech});
    ASSERT_TRUE(feed.waitForStarted());
    float loudest = -160;
    testutil::waitUntil([&] {
        loudest = std::max(loudest, recorder.currentLevel());
        return feed.state() == QProcess::NotRunning;
    }, 20000);
    ASSERT_EQ(feed.exitCode(), 0) << feed.readAllStandardError().toStdString();
    ASSERT_TRUE(input.waitForMore(0.5));  // the end of the speech, however late the server hands it over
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
    EXPECT_EQ(reader->frames(), input.delivered());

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
    double reached = 0;
    EXPECT_TRUE(testutil::waitUntil([&] {
        reached = std::max(reached, output.position());
        return !recorder.isPlaying();
    }, int(seconds * 1000) + 6000));
    const double playedSeconds = played.nsecsElapsed() / 1e9;
    EXPECT_GT(playedSeconds, reader->durationSeconds() - 0.3);
    // Ended where the server's clock reached the end of the file (the null speaker reports the drained stream
    // up to about two seconds late, later still on a busy machine).
    EXPECT_GT(reached, reader->durationSeconds() - 0.5);
    std::printf("started in %lld ms, recorded %.3f s, file %.3f s, loudest %.1f dB, played %.3f s\n",
                (long long)startMs, seconds, reader->durationSeconds(), double(loudest), playedSeconds);
}

// pactl on the harness's sound server.
int pactl(const QStringList &arguments)
{
    return QProcess::execute("pactl", arguments);
}

// The sound server keeps the microphone suspended: the start gives up after its time limit while the main
// thread goes on, and the stream that opens once the microphone wakes is closed again at once.
TEST(AudioRecorderDesktop, ASuspendedMicrophoneFailsTheStartInTimeAndIsReleasedWhenItWakes)
{
    QTemporaryDir work;
    testutil::LogCapture log;
    CountingInput input;
    PulseAudioOutput output;
    AudioRecorder recorder(&input, &output, work.filePath("Documents"));
    const QStringList streamsBefore = testutil::recordingStreams();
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
    ASSERT_TRUE(testutil::holdsWithin([&] { return started.has_value(); }, CaptureSession::kStartTimeoutMs + 3000));
    const qint64 answeredAfter = clock.elapsed();
    EXPECT_FALSE(*started);
    EXPECT_TRUE(why.contains("did not start within 2 seconds")) << why.toStdString();
    EXPECT_GE(answeredAfter, CaptureSession::kStartTimeoutMs - 50);
    EXPECT_GE(ticks, int(answeredAfter / 50) / 2);  // the main thread kept answering
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(QDir(recorder.recordingsDirectory()).isEmpty());

    // The start given up left no stream behind, none opens when the microphone wakes, and the next start records.
    EXPECT_TRUE(testutil::waitUntil([&] { return testutil::recordingStreams() == streamsBefore; }, 3000));
    wake.dismiss();
    ASSERT_EQ(pactl({"suspend-source", "mic", "0"}), 0);
    testutil::spin(500);
    EXPECT_EQ(testutil::recordingStreams(), streamsBefore);
    started.reset();
    recorder.startRecording([&](bool ok, const QString &) { started = ok; });
    ASSERT_TRUE(testutil::waitUntil([&] { return started.has_value(); }, CaptureSession::kStartTimeoutMs + 1000));
    EXPECT_TRUE(*started);
    ASSERT_TRUE(input.waitForMore(0.3));
    recorder.stopRecording();
    auto reader = WavReader::open(recorder.currentRecordingURL(), nullptr);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->frames(), input.delivered());
    std::printf("suspended start given up after %lld ms, %d heartbeat ticks\n", (long long)answeredAfter, ticks);
}

// Waits until the recorder reports the microphone lost or `timeoutMs` passes; the reason, empty when none.
QString waitForInputLost(QSignalSpy &lost, int timeoutMs)
{
    testutil::waitUntil([&] { return lost.count() > 0; }, timeoutMs);
    return lost.isEmpty() ? QString() : lost.front().front().toString();
}

// Starts a recording and tells whether it runs, and why not.
std::pair<bool, QString> startAndWait(AudioRecorder &recorder)
{
    std::optional<bool> started;
    QString why;
    recorder.startRecording([&](bool ok, const QString &error) {
        started = ok;
        why = error;
    });
    testutil::waitUntil([&] { return started.has_value(); }, CaptureSession::kStartTimeoutMs + 1000);
    return {started.value_or(false), why};
}

// The sound server is killed under a recording and started again: the recording ends there with its audio
// whole, a start while the server is away fails at once saying why, and once it is back recording works again
// in the same process.
TEST(AudioRecorderDesktop, TheSoundServerGoingAwayEndsTheRecordingAndRecordingWorksOnceItIsBack)
{
    testutil::SoundServer server;
    ASSERT_TRUE(server.isValid());
    QTemporaryDir work;
    testutil::LogCapture log;
    CountingInput input;
    PulseAudioOutput output;
    AudioRecorder recorder(&input, &output, work.filePath("Documents"));
    ASSERT_TRUE(startAndWait(recorder).first);
    const QString path = recorder.currentRecordingURL();
    ASSERT_TRUE(input.waitForMore(1.0));
    QSignalSpy lost(&recorder, &AudioRecorder::recordingInputLost);
    QElapsedTimer recorded;
    recorded.start();
    ASSERT_TRUE(server.kill());
    const QString reason = waitForInputLost(lost, 3000);
    EXPECT_EQ(reason, "The connection to the sound server was lost (Connection terminated)")
        << log.lines().join('\n').toStdString();
    EXPECT_LT(recorded.elapsed(), 1000);
    EXPECT_FALSE(recorder.isRecording());
    ASSERT_EQ(recorder.recordings().size(), 1);
    auto reader = WavReader::open(path, nullptr);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->frames(), input.delivered());

    QElapsedTimer refused;
    refused.start();
    const auto [startedWhileAway, why] = startAndWait(recorder);
    EXPECT_FALSE(startedWhileAway);
    EXPECT_EQ(why, "Cannot connect to the sound server (Connection refused)");
    EXPECT_LT(refused.elapsed(), 1000);
    EXPECT_EQ(recorder.recordings().size(), 1);

    ASSERT_TRUE(server.restart());
    ASSERT_TRUE(startAndWait(recorder).first) << log.lines().join('\n').toStdString();
    ASSERT_TRUE(input.waitForMore(0.5));
    recorder.stopRecording();
    reader = WavReader::open(recorder.currentRecordingURL(), nullptr);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->frames(), input.delivered());
    EXPECT_EQ(recorder.recordings().size(), 2);
}

// The server ends our stream (as when its device goes away): the recording ends with what was captured.
TEST(AudioRecorderDesktop, AStreamTheServerEndsEndsTheRecording)
{
    QTemporaryDir work;
    CountingInput input;
    PulseAudioOutput output;
    AudioRecorder recorder(&input, &output, work.filePath("Documents"));
    const QStringList before = testutil::recordingStreams();
    ASSERT_TRUE(startAndWait(recorder).first);
    QStringList ours = testutil::recordingStreams();
    for (const QString &index : before)
        ours.removeAll(index);
    ASSERT_EQ(ours.size(), 1);
    ASSERT_TRUE(input.waitForMore(0.7));
    QSignalSpy lost(&recorder, &AudioRecorder::recordingInputLost);
    ASSERT_TRUE(testutil::killRecordingStream(ours.front()));
    EXPECT_EQ(waitForInputLost(lost, 2000), "The sound server ended the recording stream (Entity killed)");
    EXPECT_FALSE(recorder.isRecording());
    auto reader = WavReader::open(recorder.currentRecordingURL(), nullptr);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->frames(), input.delivered());
    EXPECT_EQ(testutil::recordingStreams(), before);
}

}  // namespace
