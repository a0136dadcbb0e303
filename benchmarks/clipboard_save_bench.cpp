// Large clipboards in many formats, both ways:
//   Save   - X11SelectionReader::read of what another process (the Qt text target) owns, as a save before a
//            paste does it (connection and all). A paste lets the owner stall 1 s per answer or piece.
//   Serve  - another process reading, with the same reader, content we put back with X11Selections::restore
//            (the time it measures itself).
// Each with 10 formats of 512 KB and 3 of 4 MB; every format goes piece by piece (INCR).
//
// Run inside the test desktop (the Qt text target is built with the desktop tests):
//   scripts/desktop ./build/bin/bench_clipboard_save [--benchmark_repetitions=N ...]
#include "platform/X11SelectionReader.h"
#include "platform/X11Selections.h"

#include "support/TestUtil.h"
#include "support/TextTarget.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr int kStallMs = 60000;

QMap<QString, QByteArray> formats(int count, qsizetype bytes)
{
    QMap<QString, QByteArray> out;
    QRandomGenerator random(quint32(count * 7919 + bytes));
    for (int i = 0; i < count; ++i) {
        QByteArray data(bytes, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32 *>(data.data()), bytes / 4);
        out.insert(QString("application/x-parlivo-bench-%1").arg(i), data);
    }
    return out;
}

// The other process for the save: owns the clipboard with what the benchmark asks for.
testutil::TextTarget &owner()
{
    static std::unique_ptr<testutil::TextTarget> target = [] {
        auto t = std::make_unique<testutil::TextTarget>(testutil::TextTarget::Toolkit::qt);
        if (!t->waitReady()) {
            std::fprintf(stderr, "the Qt text target did not start (build qt_text_target)\n");
            _exit(2);
        }
        return t;
    }();
    return *target;
}

// The other process for serving: this program with --read-clipboard, reading on each line it is sent.
class ClipboardReaderProcess
{
public:
    ClipboardReaderProcess()
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(), {"--read-clipboard"});
        m_process.waitForStarted();
    }
    ~ClipboardReaderProcess()
    {
        m_process.closeWriteChannel();
        m_process.waitForFinished(5000);
    }
    // Bytes read and the seconds the read took; bytes is -1 when no answer came.
    std::pair<qint64, double> read()
    {
        m_process.write("read\n");
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(kStallMs))
                return {-1, 0};
        const QList<QByteArray> fields = m_process.readLine().trimmed().split(' ');
        return {fields.value(0).toLongLong(), fields.value(1).toLongLong() / 1e9};
    }

private:
    QProcess m_process;
};

qint64 bytesOf(const QMap<QString, QByteArray> &content)
{
    qint64 total = 0;
    for (const QByteArray &data : content)
        total += data.size();
    return total;
}

void Save(benchmark::State &state)
{
    const QMap<QString, QByteArray> content = formats(int(state.range(0)), state.range(1));
    owner().copyBytes(content);
    const qint64 expected = bytesOf(content);
    for (auto _ : state) {
        X11SelectionReader reader;
        const SavedSelection saved = reader.read(Selection::clipboard, kStallMs);
        if (saved.content.size() != expected || !saved.unsaved().isEmpty()) {
            state.SkipWithError("the save missed formats");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * expected);
}

void Serve(benchmark::State &state)
{
    static X11Selections selections;
    static ClipboardReaderProcess reader;
    SelectionContent content;
    const QMap<QString, QByteArray> data = formats(int(state.range(0)), state.range(1));
    for (auto it = data.begin(); it != data.end(); ++it)
        content.formats.append({it.key(), it.key(), 8, it.value()});
    selections.restore(Selection::clipboard, content);
    for (auto _ : state) {
        const auto [bytes, seconds] = reader.read();
        if (bytes != content.size()) {
            state.SkipWithError("the other process missed formats");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(state.iterations() * content.size());
}

BENCHMARK(Save)->Args({10, 512 * 1024})->Args({3, 4 * 1024 * 1024})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Serve)->Args({10, 512 * 1024})->Args({3, 4 * 1024 * 1024})->Unit(benchmark::kMillisecond)->UseManualTime();

// --read-clipboard: reads the whole clipboard for every line on stdin, answering "<bytes> <nanoseconds>".
int readClipboardLoop()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        QElapsedTimer clock;
        clock.start();
        X11SelectionReader reader;
        const SavedSelection saved = reader.read(Selection::clipboard, kStallMs);
        std::printf("%lld %lld\n", qlonglong(saved.content.size()), qlonglong(clock.nsecsElapsed()));
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--read-clipboard") == 0)
        return readClipboardLoop();
    QCoreApplication app(argc, argv);
    if (Display *dpy = XOpenDisplay(nullptr))
        XCloseDisplay(dpy);
    else {
        std::fprintf(stderr, "needs an X display: run it through scripts/desktop\n");
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(nullptr);
    _exit(0);
}
