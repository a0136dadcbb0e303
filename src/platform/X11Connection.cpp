#include "platform/X11Connection.h"

#include "platform/X11ConnectionLoss.h"

#include <X11/Xlib.h>
#include <X11/Xlibint.h>

#include <QtGlobal>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <mutex>
#include <set>

namespace {

std::atomic<unsigned long> g_errors{0};

int countError(Display *, XErrorEvent *)
{
    ++g_errors;
    return 0;
}

// Xlib's I/O error handler is one for the whole process, and the one it had before ours (Xlib's own, or Qt's
// for its connection) ends the process from whichever thread hit the error. Our connections return from it, so
// that their own exit handler (onLost) runs instead; any other connection keeps the handler it had.
// Never destroyed: a thread may still meet its broken connection while another one runs exit()'s destructors.
std::mutex g_oursMutex;
std::multiset<Display *> &ours()
{
    static auto *displays = new std::multiset<Display *>;
    return *displays;
}
XIOErrorHandler g_previousIOErrorHandler = nullptr;

bool isOurs(Display *display)
{
    std::lock_guard lock(g_oursMutex);
    return ours().count(display) > 0;
}

int onIOError(Display *display)
{
    if (isOurs(display) || !g_previousIOErrorHandler)
        return 0;
    return g_previousIOErrorHandler(display);
}

}  // namespace

X11Connection::X11Connection()
{
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        XSetErrorHandler(countError);
        g_previousIOErrorHandler = XSetIOErrorHandler(onIOError);
    });
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    {
        std::lock_guard opening(openingMutex());
        m_display = XOpenDisplay(nullptr);
    }
    if (!m_display)
        return;
    {
        std::lock_guard lock(g_oursMutex);
        ours().insert(m_display);
    }
    XSetIOErrorExitHandler(m_display, &X11Connection::onLost, this);
}

X11Connection::~X11Connection()
{
    if (!m_display)
        return;
    // Also when the connection is lost: Xlib then only frees what it holds.
    XCloseDisplay(m_display);
    std::lock_guard lock(g_oursMutex);
    ours().erase(ours().find(m_display));
}

void X11Connection::onLost(Display *display, void *connection)
{
    // In the thread whose call found the connection broken; returning makes that call, and every later one on
    // this connection, fail at once. Xlib took the display's user lock for the exit it expected: without letting
    // go of it, a call from any other thread (closing it, say) would wait forever. It also let go of the inner
    // lock that the failing call holds, and that call lets go of it again on its way out: taken again here, so
    // that it is released once.
    XUnlockDisplay(display);
    LockDisplay(display);
    static_cast<X11Connection *>(connection)->m_lost = true;
    X11ConnectionLoss::report();
}

bool X11Connection::waitForEvent(QDeadlineTimer deadline, EventMatch match, void *arg, _XEvent *event)
{
    Display *dpy = m_display;
    if (!dpy)
        return false;
    for (;;) {
        // Looks through the queue and whatever the connection already has, without blocking.
        if (XCheckIfEvent(dpy, event, match, reinterpret_cast<XPointer>(arg)))
            return true;
        if (isLost())
            return false;
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            return false;
        pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
        const int ready = poll(&fd, 1, left < 0 ? -1 : int(std::min<qint64>(left, INT_MAX)));
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready > 0 && (fd.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            // Let Xlib see the broken connection, so that it is marked lost.
            XPending(dpy);
            return false;
        }
    }
}

std::mutex &X11Connection::openingMutex()
{
    static std::mutex mutex;
    return mutex;
}

unsigned long X11Connection::errorCount()
{
    return g_errors.load();
}
