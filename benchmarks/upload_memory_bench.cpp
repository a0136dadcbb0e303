// Uploading a 2-hour long recording (16 kHz mono 16-bit, about 230 MB) to the local test service server,
// which counts the body and drops it: the client's peak memory above what it held before the upload.
//   bench_upload_memory [minutes]   (default 120)
#include "fixtures/test_service_server/TestServiceServer.h"
#include "service/NetworkService.h"
#include "support/TestUtil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

namespace {

bool writeWav(const QString &path, qint64 dataBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); };
    auto le16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char *>(&v), 2); };
    QByteArray header = "RIFF" + le32(quint32(36 + dataBytes)) + "WAVEfmt " + le32(16) + le16(1) + le16(1) +
                        le32(16000) + le32(32000) + le16(2) + le16(16) + "data" + le32(quint32(dataBytes));
    file.write(header);
    QByteArray block(1 << 20, '\0');
    for (int i = 0; i < block.size(); ++i)
        block[i] = char((i * 7919) & 0xff);
    for (qint64 left = dataBytes; left > 0; left -= block.size())
        if (file.write(block.constData(), qMin<qint64>(left, block.size())) < 0)
            return false;
    return file.flush();
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int minutes = argc > 1 ? std::atoi(argv[1]) : 120;
    const qint64 dataBytes = qint64(minutes) * 60 * 16000 * 2;

    QTemporaryDir dir;
    const QString path = dir.filePath("recording_1714550000.wav");
    if (!writeWav(path, dataBytes)) {
        std::fprintf(stderr, "Could not write %s\n", qPrintable(path));
        return 1;
    }
    const qint64 fileSize = QFile(path).size();

    testserver::TestServiceServer server;
    server.setKeepsBodies(false);
    server.setReply("upload_sound_text.php", testserver::Reply::json(R"({"success":true,"sound_id":1})"));
    if (!server.listen()) {
        std::fprintf(stderr, "The test server could not listen\n");
        return 1;
    }
    NetworkService service(server.baseAddress());

    // Warm up the network stack with a small upload, so the measured one pays only for its own data.
    QFile small(dir.filePath("small.wav"));
    small.open(QIODevice::WriteOnly);
    small.write(QByteArray(1000, 'a'));
    small.close();
    bool done = false;
    service.uploadRecording("1", small.fileName(), [&](auto) { done = true; });
    while (!done)
        app.processEvents(QEventLoop::WaitForMoreEvents);

    const qint64 before = testutil::statusKb("VmRSS");
    const bool peakReset = testutil::resetPeakMemory();
    QElapsedTimer clock;
    clock.start();
    done = false;
    bool ok = false;
    service.uploadRecording("1", path, [&](parlivo::Result<NetworkService::UploadResponse> result) {
        ok = result.ok() && result.value().success;
        done = true;
    });
    while (!done)
        app.processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 ms = clock.elapsed();
    const qint64 peak = testutil::statusKb("VmHWM");

    const qint64 received = server.requests().last().bodySize;
    std::printf("upload of %d min (%.1f MB file): %s, %.1f MB received by the server in %lld ms\n", minutes,
                fileSize / 1e6, ok ? "ok" : "FAILED", received / 1e6, static_cast<long long>(ms));
    std::printf("resident before: %.1f MB, peak during the upload: %.1f MB%s\n", before / 1024.0, peak / 1024.0,
                peakReset ? "" : " (peak not reset: includes the time before)");
    std::printf("peak extra memory: %.1f MB (goal: under 20 MB)\n", (peak - before) / 1024.0);
    std::fflush(nullptr);
    _exit(ok && received > fileSize ? 0 : 1);
}
