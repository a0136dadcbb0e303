#pragma once

// Shared by the recorder's tests: an AudioRecorder over fake audio devices, a temporary documents folder and
// a clock the test sets.

#include "dictation/AudioRecorder.h"
#include "support/FakeAudio.h"
#include "support/TestUtil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace testutil {

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(data);
}

// Resumes and tells whether capture runs again, with an input that answers at once.
inline bool resumeNow(AudioRecorder &recorder)
{
    bool resumed = false;
    recorder.resumeRecording([&resumed](bool started, const QString &) { resumed = started; });
    return resumed;
}

class RecorderFixture : public ::testing::Test
{
protected:
    explicit RecorderFixture(const QDateTime &start) : now(start) {}

    std::unique_ptr<AudioRecorder> make()
    {
        return std::make_unique<AudioRecorder>(&input, &output, docs.path(), [this] { return now; });
    }
    QString recDir() const { return docs.path() + "/Parlivo/recordings"; }
    QString metaDir() const { return docs.path() + "/Parlivo/metadata"; }

    QTemporaryDir docs;
    FakeAudioInput input;
    FakeAudioOutput output;
    QDateTime now;
    LogCapture log;
};

}  // namespace testutil
