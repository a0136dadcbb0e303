// The client's peak memory while a reply of no declared length (chunked, 1 GB by default) comes in, for the
// chat request, the user-id request and the tone bar's rewrite request. The test service server streams the
// reply from a thread of its own and never holds more than a few hundred kB of it. Once the request has
// reached the server, the main thread is busy for a while (as when it lays out a long page), so the reply
// comes in faster than the main thread looks at it.
//   bench_chunked_reply [MB] [busy ms] [chunk bytes]   (default 1024 MB, 1000 ms, chunks of 64 kB)
#include "fixtures/test_service_server/TestServiceServer.h"
#include "service/NetworkService.h"
#include "support/TestUtil.h"
#include "tonebar/ToneBarServerRequests.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Done = std::function<void(const QString &outcome)>;

// One request in a process of its own, so that memory an earlier one left behind can't hide this one's peak.
[[noreturn]] void measure(int argc, char **argv, int which, qint64 megabytes, int busyMs, int chunkSize)
{
    QCoreApplication app(argc, argv);
    const qint64 fillBytes = megabytes * 1024 * 1024;
    static std::atomic<bool> requestArrived{false};
    testserver::ServerThread server([fillBytes, chunkSize](testserver::TestServiceServer &s) {
        QObject::connect(&s, &testserver::TestServiceServer::requestReceived, [] { requestArrived = true; });
        const auto huge = [fillBytes, chunkSize](const QByteArray &head, const QByteArray &tail) {
            return testserver::Reply::chunked(head, fillBytes, tail, chunkSize);
        };
        s.setReply("chat_qwen.php", huge(R"({"success":true,"reply":")", R"("})"));
        s.setReply("open_app.php", huge(R"({"success":true,"data":{"user_id":")", R"("}})"));
        s.setReply("get_mobile_answer.php", huge(R"({"success":true,"grammar":")", R"("})"));
    });
    if (server.baseAddress().isEmpty()) {
        std::fprintf(stderr, "The test server could not listen\n");
        _exit(1);
    }
    NetworkService service(server.baseAddress());
    ToneBarServerRequests toneBar(server.baseAddress());

    const auto describe = [](const auto &result) {
        return result.ok() ? QStringLiteral("success") : result.error().localizedDescription();
    };
    const std::pair<const char *, std::function<void(Done)>> requests[] = {
        {"chat", [&](Done done) {
             service.sendChatMessage("1", "hi", [=](parlivo::Result<parlivo::ChatResponse> r) { done(describe(r)); });
         }},
        {"user id", [&](Done done) {
             service.openApp([=](parlivo::Result<parlivo::OpenAppData> r) { done(describe(r)); });
         }},
        {"tone bar", [&](Done done) {
             toneBar.requestToneOptions("1", "hi", [=](const ToneBarServerReply &r) {
                 done(r.error ? r.error->localizedDescription() : QString("%1 bytes").arg(r.body.size()));
             });
         }},
    };
    const auto &[name, request] = requests[which];
    const qint64 before = testutil::statusKb("VmRSS");
    testutil::resetPeakMemory();
    QElapsedTimer clock;
    clock.start();
    QString outcome;
    bool done = false;
    request([&](const QString &text) {
        outcome = text;
        done = true;
    });
    while (!requestArrived)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(busyMs);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("%-8s %lld MB chunked reply (chunks of %d bytes, main thread busy %d ms): ended after %lld ms "
                "(%s); peak extra memory %lld MB, %lld MB still held after\n",
                name, (long long)megabytes, chunkSize, busyMs, (long long)clock.elapsed(), qPrintable(outcome),
                (testutil::statusKb("VmHWM") - before) / 1024, (testutil::statusKb("VmRSS") - before) / 1024);
    fflush(nullptr);
    _exit(0);
}

}  // namespace

int main(int argc, char **argv)
{
    const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 1024;
    const int busyMs = argc > 2 ? std::atoi(argv[2]) : 1000;
    const int chunkSize = argc > 3 ? std::atoi(argv[3]) : 64 * 1024;
    for (int which = 0; which < 3; ++which) {
        const pid_t child = ::fork();
        if (child == 0)
            measure(argc, argv, which, megabytes, busyMs, chunkSize);
        ::waitpid(child, nullptr, 0);
    }
    return 0;
}
