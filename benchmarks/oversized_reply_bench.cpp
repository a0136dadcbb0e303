// What a 100 MB reply costs the client: peak memory (VmHWM) and time until the request ends. The server is a
// child process on 127.0.0.1, so its own buffers don't count; it streams the body with and without a
// Content-Length. A plain main: bench_oversized_reply [MB]
#include "service/NetworkService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

qint64 peakRssKb()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpressionMatch m = QRegularExpression(R"(VmHWM:\s+(\d+) kB)").match(status.readAll());
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

// Serves `connections` requests, each answered with a JSON body of `bodyBytes`, announced or not.
[[noreturn]] void serve(int listener, qint64 bodyBytes, int connections)
{
    std::signal(SIGPIPE, SIG_IGN);
    static char chunk[64 * 1024];
    std::memset(chunk, 'a', sizeof chunk);
    for (int i = 0; i < connections; ++i) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0)
            _exit(1);
        char request[4096];
        (void)::read(fd, request, sizeof request);
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
        if (i % 2 == 0)
            head += "Content-Length: " + QByteArray::number(bodyBytes + 14) + "\r\n";
        head += "\r\n{\"message\":\"";
        (void)::write(fd, head.constData(), size_t(head.size()));
        for (qint64 sent = 0; sent < bodyBytes;) {
            const ssize_t n = ::write(fd, chunk, size_t(qMin<qint64>(sizeof chunk, bodyBytes - sent)));
            if (n <= 0)
                break;  // the client hung up
            sent += n;
        }
        (void)::write(fd, "\"}", 2);
        ::close(fd);
    }
    _exit(0);
}

}  // namespace

int main(int argc, char **argv)
{
    const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 100;
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        std::perror("listen");
        return 1;
    }
    const pid_t server = ::fork();
    if (server == 0)
        serve(listener, megabytes * 1024 * 1024, 2);
    ::close(listener);

    QCoreApplication app(argc, argv);
    NetworkService service(QString("http://127.0.0.1:%1").arg(ntohs(address.sin_port)));
    for (const char *kind : {"with Content-Length", "without Content-Length"}) {
        const qint64 before = peakRssKb();
        QElapsedTimer clock;
        clock.start();
        QString outcome;
        service.emailLogin("e@x", "p", [&](parlivo::Result<parlivo::AuthData> result) {
            outcome = result.ok() ? "success" : result.error().localizedDescription();
            app.quit();
        });
        app.exec();
        std::printf("%lld MB reply %s: ended after %lld ms (%s); peak RSS %lld -> %lld MB\n", (long long)megabytes,
                    kind, (long long)clock.elapsed(), qPrintable(outcome), (long long)before / 1024,
                    (long long)peakRssKb() / 1024);
    }
    ::waitpid(server, nullptr, 0);
    fflush(nullptr);
    _exit(0);
}
