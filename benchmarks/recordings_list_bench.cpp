// Lists a generated library of 10,000 recordings, each with its text, segments and metadata files, the
// way the app does at start, and prints how long that takes. Goal: under one second.
//   bench_recordings_list [count]
#include "dictation/AudioRecorder.h"
#include "dictation/RecordingFiles.h"
#include "platform/Log.h"
#include "support/FakeAudio.h"

#include "BenchFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

using bench::wavBytes;
using bench::writeFile;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;

    QTemporaryDir docs;
    const QString recordings = docs.filePath("Parlivo/recordings");
    const QString metadata = docs.filePath("Parlivo/metadata");
    QDir().mkpath(recordings);
    QDir().mkpath(metadata);

    QElapsedTimer timer;
    timer.start();
    const QByteArray audio = wavBytes(16000 * 3);
    for (int i = 0; i < count; ++i) {
        const QString path = QDir(recordings).filePath(parlivo::recordingFileName(1700000000 + i * 60));
        const QString text = QString("Recording number %1, a few words of dictated text to count.").arg(i);
        writeFile(path, audio);
        writeFile(parlivo::sideFilePath(path, "txt"), text.toUtf8());
        writeFile(parlivo::sideFilePath(path, "segments"),
                  R"([{"text":"Recording number","start":0,"end":1.2},{"text":"a few words","start":1.2,"end":3}])");
        parlivo::RecordingMetadata meta;
        meta.transcription = text;
        meta.duration = 3;
        meta.title = i % 10 == 0 ? QString("Title %1").arg(i) : QString();
        writeFile(parlivo::metadataFilePath(metadata, path), parlivo::encodeMetadata(meta));
    }
    std::printf("generated %d recordings with side files in %lld ms\n", count, (long long)timer.elapsed());

    // The app's start: list the folder and read every metadata file.
    parlivo::setLogObserver({});
    testutil::FakeAudioInput input;
    testutil::FakeAudioOutput output;
    for (int run = 1; run <= 3; ++run) {
        timer.restart();
        AudioRecorder recorder(&input, &output, docs.path());
        const qint64 listMs = timer.elapsed();
        if (recorder.recordings().size() != count) {
            std::fprintf(stderr, "listed %lld of %d\n", (long long)recorder.recordings().size(), count);
            return 1;
        }
        // What the library page asks of every entry when it builds its rows.
        timer.restart();
        qsizetype chars = 0;
        for (const AudioRecorder::Recording &r : recorder.recordings()) {
            chars += recorder.loadTranscription(r.url).value_or(QString()).size();
            chars += qsizetype(recorder.recordingDuration(r.url));
            chars += recorder.titles().value(r.url).size();
        }
        std::printf("run %d: listed %d recordings in %lld ms; per-entry text, duration and title in %lld ms (%lld)\n",
                    run, count, (long long)listMs, (long long)timer.elapsed(), (long long)chars);
    }
    std::fflush(nullptr);
    _exit(0);
}
