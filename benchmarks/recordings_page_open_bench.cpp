// Opens the recordings page the way a first launch does (the recorder reads the store, the page is built
// and shown) over a library of 10,000 recordings whose length is not stored: once with metadata files
// that hold duration 0, once with no metadata files at all. Prints the time until the page is shown and
// answers events (goal: under 1 s), the times until every length is known and written back, and the
// time of the rebuild that one new dictation then causes (goal: under 50 ms).
//   bench_recordings_page_open [count]
#include "dictation/AudioRecorder.h"
#include "dictation/RecordingFiles.h"
#include "pages/recordings/RecordingListModel.h"
#include "pages/recordings/RecordingsView.h"
#include "platform/Log.h"
#include "service/NetworkService.h"
#include "service/UserSession.h"
#include "settings/SettingsManager.h"
#include "support/FakeAudio.h"

#include "BenchFiles.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

using bench::wavBytes;
using bench::writeFile;

enum class Metadata { zeroDuration, none };

void generate(const QString &docs, int count, Metadata metadata)
{
    const QString recordings = docs + "/Parlivo/recordings";
    const QString metadataDir = docs + "/Parlivo/metadata";
    QDir().mkpath(recordings);
    QDir().mkpath(metadataDir);
    const QByteArray audio = wavBytes(16000 * 2);
    for (int i = 0; i < count; ++i) {
        const QString path = QDir(recordings).filePath(parlivo::recordingFileName(1700000000 + i * 600));
        const QString text = QString("Dictation number %1, a few words about something or other.").arg(i);
        writeFile(path, audio);
        writeFile(parlivo::sideFilePath(path, "txt"), text.toUtf8());
        if (metadata == Metadata::zeroDuration) {
            parlivo::RecordingMetadata meta;
            meta.transcription = text;
            writeFile(parlivo::metadataFilePath(metadataDir, path), parlivo::encodeMetadata(meta));
        }
    }
}

bool allDurationsKnown(RecordingsView &page)
{
    for (const RecordingGroup &group : page.listModel()->groups())
        for (const EnhancedRecording &entry : group.recordings)
            if (entry.duration <= 0)
                return false;
    return true;
}

void run(const char *name, int count, Metadata metadata)
{
    QTemporaryDir docs;
    generate(docs.path(), count, metadata);
    QTemporaryDir dir;
    testutil::FakeAudioInput input;
    testutil::FakeAudioOutput output;
    SettingsManager settings(std::make_unique<QSettings>(dir.path() + "/settings.ini", QSettings::IniFormat));
    NetworkService network("http://127.0.0.1:9");
    auto store = std::make_unique<QSettings>(dir.path() + "/session.ini", QSettings::IniFormat);
    store->setValue("userId", "9123456");
    UserSession session(std::move(store), network);
    std::optional<EnhancedRecording> selected;

    // What the app does at launch with the window open: make the recorder, then build and show the page.
    QElapsedTimer timer;
    timer.start();
    AudioRecorder recorder(&input, &output, docs.path());
    const qint64 recorderMs = timer.elapsed();
    auto page = std::make_unique<RecordingsView>(
        RecordingsServices{&recorder, nullptr, &settings, &session, &network, &output},
        RecordingSelection{[&] { return selected; }, [&](const std::optional<EnhancedRecording> &e) { selected = e; }});
    page->resize(1200, 750);
    page->show();
    // Responsive: an event posted now is handled.
    bool answered = false;
    QTimer::singleShot(0, page.get(), [&] { answered = true; });
    while (!answered)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 shownMs = timer.elapsed();

    QElapsedTimer waited;
    waited.start();
    while (!allDurationsKnown(*page) && waited.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 knownMs = timer.elapsed();
    const bool known = allDurationsKnown(*page);
    while (recorder.isMeasuringDurations() && waited.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 writtenMs = timer.elapsed();
    QApplication::processEvents();

    // One new dictation: the recorder adds it, the page rebuilds.
    qint64 rebuildUs[5] = {};
    for (qint64 &us : rebuildUs) {
        recorder.startRecording();
        input.pushConstant(1000, 8000);
        QElapsedTimer rebuild;
        rebuild.start();
        recorder.stopRecording();
        QApplication::processEvents();
        us = rebuild.nsecsElapsed() / 1000;
    }
    std::sort(std::begin(rebuildUs), std::end(rebuildUs));
    std::printf("%s, %d recordings: recorder %lld ms; page shown and answering %lld ms; every length known %s %lld ms, "
                "written back at %lld ms; rebuild after a new dictation (median of 5) %.1f ms\n",
                name, count, (long long)recorderMs, (long long)shownMs, known ? "at" : "NOT by", (long long)knownMs,
                (long long)writtenMs, rebuildUs[2] / 1000.0);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    parlivo::setLogObserver({});
    run("metadata with duration 0", count, Metadata::zeroDuration);
    run("no metadata", count, Metadata::none);
    std::fflush(nullptr);
    _exit(0);
}
