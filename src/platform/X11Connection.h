#pragma once

#include <QDeadlineTimer>

#include <atomic>
#include <mutex>

struct _XDisplay;
union _XEvent;

// One Xlib connection of our own to the X server named by $DISPLAY. Protocol errors are counted, never fatal
// (a window can vanish while we look at it). The server going away never ends the process from here: the
// connection is marked lost, every later call on it fails at once, and X11ConnectionLoss is told.
class X11Connection
{
public:
    X11Connection();
    ~X11Connection();
    X11Connection(const X11Connection &) = delete;
    X11Connection &operator=(const X11Connection &) = delete;

    _XDisplay *display() const { return m_display; }
    bool isOpen() const { return m_display != nullptr; }
    // The connection broke (the server went away): nothing will come from it any more.
    bool isLost() const { return m_lost.load(); }

    // Waits for an event that `match` accepts, taking it out of the queue; false at the deadline or when the
    // connection is lost (Xlib's own waits, XIfEvent and XWindowEvent, never return then).
    using EventMatch = int (*)(_XDisplay *, _XEvent *, char *);
    bool waitForEvent(QDeadlineTimer deadline, EventMatch match, void *arg, _XEvent *event);

    // Protocol errors seen on any of our connections so far.
    static unsigned long errorCount();
    // Held while one of our connections opens. Opening waits for the server while holding Xlib's global lock,
    // which a thread of ours that holds the server grabbed may need (XFixes' events take it): that thread holds
    // this for its grab, so that no connection of ours opens meanwhile.
    static std::mutex &openingMutex();

private:
    static void onLost(_XDisplay *display, void *connection);

    _XDisplay *m_display = nullptr;
    std::atomic<bool> m_lost{false};
};
