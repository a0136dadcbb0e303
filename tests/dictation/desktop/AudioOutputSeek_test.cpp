// PulseAudioOutput against the harness's PulseAudio null sink: starting part-way into a file and reporting the
// position played.
#include "platform/PulseAudioOutput.h"
#include "platform/WavFile.h"
#include "support/TestUtil.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString writeTone(const QString &dir, double seconds)
{
    const QString path = dir + "/tone.wav";
    QString error;
    auto writer = WavWriter::create(path, &error);
    EXPECT_TRUE(writer) << error.toStdString();
    QVector<qint16> samples(int(seconds * WavWriter::kSampleRate));
    for (int i = 0; i < samples.size(); ++i)
        samples[i] = qint16((i % 40 < 20) ? 3000 : -3000);
    writer->write(samples.constData(), samples.size());
    writer->close();
    return path;
}

TEST(PulseAudioOutputSeek, PlaysFromTheGivenPointAndReportsWhereItIs)
{
    QTemporaryDir dir;
    const QString tone = writeTone(dir.path(), 1.0);
    PulseAudioOutput output;
    bool finished = false;
    ASSERT_TRUE(output.playFrom(tone, 0.6, 1.0f, [&] { finished = true; }));
    EXPECT_GE(output.position(), 0.6);
    // The sound device may take a while to wake up; from the moment the position moves only the 0.4 s
    // left in the file remain.
    QElapsedTimer clock;
    clock.start();
    qint64 moved = -1;
    double lowest = 10, highest = 0;
    while (!finished && clock.elapsed() < 8000) {
        testutil::spin(10);
        if (finished)
            break;
        const double p = output.position();
        lowest = qMin(lowest, p);
        highest = qMax(highest, p);
        if (moved < 0 && p > 0.62)
            moved = clock.elapsed();
    }
    ASSERT_TRUE(finished);
    ASSERT_GE(moved, 0);
    EXPECT_LT(clock.elapsed() - moved, 700);
    EXPECT_GE(lowest, 0.6);
    EXPECT_LE(highest, 1.0);
    EXPECT_DOUBLE_EQ(output.position(), 0.0);
}

TEST(PulseAudioOutputSeek, StartAtOrPastTheEndFinishesAtOnce)
{
    QTemporaryDir dir;
    const QString tone = writeTone(dir.path(), 0.5);
    PulseAudioOutput output;
    int finished = 0;
    ASSERT_TRUE(output.playFrom(tone, 7.0, 1.0f, [&] { ++finished; }));
    EXPECT_TRUE(testutil::waitUntil([&] { return finished == 1; }, 1000));
    // A stop before the deferred end cancels it.
    ASSERT_TRUE(output.playFrom(tone, 0.5, 1.0f, [&] { ++finished; }));
    output.stop();
    testutil::spin(50);
    EXPECT_EQ(finished, 1);
}

TEST(PulseAudioOutputSeek, MissingFileDoesNotPlay)
{
    PulseAudioOutput output;
    EXPECT_FALSE(output.playFrom("/nonexistent/tone.wav", 0, 1.0f, [] {}));
    EXPECT_DOUBLE_EQ(output.position(), 0.0);
}

}  // namespace
