#include "platform/X11ConnectionLoss.h"

#include <mutex>

namespace {

std::mutex g_mutex;
X11ConnectionLoss *g_current = nullptr;
bool g_reported = false;

}  // namespace

X11ConnectionLoss::X11ConnectionLoss(QObject *parent) : QObject(parent)
{
    std::lock_guard lock(g_mutex);
    g_current = this;
    g_reported = false;
}

X11ConnectionLoss::~X11ConnectionLoss()
{
    std::lock_guard lock(g_mutex);
    if (g_current == this)
        g_current = nullptr;
}

void X11ConnectionLoss::report()
{
    std::lock_guard lock(g_mutex);
    if (!g_current || g_reported)
        return;
    g_reported = true;
    // Dropped with the object when it goes first.
    QMetaObject::invokeMethod(g_current, [loss = g_current] { emit loss->lost(); }, Qt::QueuedConnection);
}
