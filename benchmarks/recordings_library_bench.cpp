// The recordings library with 10,000 recordings: building the day groups (done at every change of the
// recorder) and the page's rebuild of its list.
#include "dictation/AudioRecorder.h"
#include "dictation/WhisperTranscriber.h"
#include "pages/recordings/RecordingLibrary.h"
#include "pages/recordings/RecordingsView.h"
#include "platform/WavFile.h"
#include "service/NetworkService.h"
#include "service/UserSession.h"
#include "settings/SettingsManager.h"
#include "support/FakeAudio.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr int kRecordings = 10000;

struct Library
{
    QTemporaryDir docs;
    testutil::FakeAudioInput input;
    testutil::FakeAudioOutput output;
    std::unique_ptr<AudioRecorder> recorder;

    Library()
    {
        const QString folder = docs.path() + "/Parlivo/recordings";
        QDir().mkpath(folder);
        const QVector<qint16> samples(160, 1000);
        for (int i = 0; i < kRecordings; ++i) {
            const QString base = folder + QString("/recording_%1").arg(1700000000 + i * 3600);
            auto writer = WavWriter::create(base + ".wav", nullptr);
            writer->write(samples.constData(), samples.size());
            QFile text(base + ".txt");
            if (text.open(QIODevice::WriteOnly))
                text.write(QByteArray("Dictation number ") + QByteArray::number(i) + " about something or other.");
        }
        recorder = std::make_unique<AudioRecorder>(&input, &output, docs.path());
    }
};

Library &library()
{
    static Library instance;
    return instance;
}

void BM_GroupedRecordings(benchmark::State &state)
{
    AudioRecorder &recorder = *library().recorder;
    recordings::groupedRecordings(recorder, {});  // texts and lengths are cached from here on
    for (auto _ : state)
        benchmark::DoNotOptimize(recordings::groupedRecordings(recorder, {}));
    state.SetLabel(std::to_string(kRecordings) + " recordings");
}
BENCHMARK(BM_GroupedRecordings)->Unit(benchmark::kMillisecond);

void BM_RecordingsPageRebuild(benchmark::State &state)
{
    AudioRecorder &recorder = *library().recorder;
    QTemporaryDir dir;
    SettingsManager settings(std::make_unique<QSettings>(dir.path() + "/settings.ini", QSettings::IniFormat));
    NetworkService network("http://127.0.0.1:9");
    auto store = std::make_unique<QSettings>(dir.path() + "/session.ini", QSettings::IniFormat);
    store->setValue("userId", "9123456");
    UserSession session(std::move(store), network);
    WhisperTranscriber transcriber(QString(), [] { return QString("auto"); });
    std::optional<EnhancedRecording> selected;
    RecordingsView view({&recorder, &transcriber, &settings, &session, &network, &library().output},
                        {[&] { return selected; }, [&](const std::optional<EnhancedRecording> &e) { selected = e; }});
    view.resize(1000, 700);
    view.show();
    QApplication::processEvents();
    for (auto _ : state) {
        emit recorder.objectWillChange();  // what a stored transcription or title sends
        QApplication::processEvents();
    }
}
BENCHMARK(BM_RecordingsPageRebuild)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName("ParlivoBench");
    {
        QElapsedTimer timer;
        timer.start();
        library();
        const qint64 created = timer.restart();
        recordings::groupedRecordings(*library().recorder, {});
        const qint64 first = timer.restart();
        // The next start of the app: texts and lengths come back from the metadata files.
        library().recorder = std::make_unique<AudioRecorder>(&library().input, &library().output, library().docs.path());
        const qint64 reopened = timer.restart();
        recordings::groupedRecordings(*library().recorder, {});
        std::printf("setup %lld ms; first library build (reads every text; lengths are measured in the background) %lld ms;\n"
                    "next start: recorder %lld ms, first library build %lld ms\n",
                    static_cast<long long>(created), static_cast<long long>(first),
                    static_cast<long long>(reopened), static_cast<long long>(timer.elapsed()));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(nullptr);
    _exit(0);
}
