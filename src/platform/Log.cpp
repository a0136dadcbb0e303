#include "platform/Log.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstdio>

namespace parlivo {

namespace {
QMutex &logMutex()
{
    static QMutex mutex;
    return mutex;
}
std::function<void(const QString &)> &observer()
{
    static std::function<void(const QString &)> fn;
    return fn;
}
}  // namespace

void logLine(const QString &line)
{
    QMutexLocker lock(&logMutex());
    const QByteArray utf8 = line.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (observer())
        observer()(line);
}

void setLogObserver(std::function<void(const QString &)> fn)
{
    QMutexLocker lock(&logMutex());
    observer() = std::move(fn);
}

}  // namespace parlivo
