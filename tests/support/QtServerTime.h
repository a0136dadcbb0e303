#pragma once

// Qt (xcb) gives every selection it takes the server time of the last event it handled. A process that handled
// no event since another client took the selection names a time before that change, and the server silently
// ignores the take ("Cannot set X11 selection owner"). A user's click or key brings the time up to date; a test
// or a stand-in program that copies with no user event calls catchUpServerTime() first.
// Header only: the stand-in programs of tests/fixtures use it too.

#include <QAbstractNativeEventFilter>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

namespace testutil {

// Changes a property on a window of this process and runs the event loop until Qt has handled the
// notification, whose time is the server's now: Qt's next take of a selection names a time no earlier than
// any change made before this call. False when no notification came within timeoutMs (or not on xcb).
inline bool catchUpServerTime(int timeoutMs)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return false;
    xcb_connection_t *connection = x11->connection();
    QWindow window;  // never shown: only its notifications matter
    window.create();
    const auto id = xcb_window_t(window.winId());
    static const char name[] = "_PARLIVO_TEST_TIME";
    xcb_intern_atom_reply_t *interned =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, false, sizeof name - 1, name), nullptr);
    if (!interned)
        return false;
    const xcb_atom_t atom = interned->atom;
    std::free(interned);

    struct Filter : QAbstractNativeEventFilter
    {
        xcb_window_t window;
        xcb_atom_t atom;
        QEventLoop loop;
        bool seen = false;
        bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
        {
            if (type != "xcb_generic_event_t")
                return false;
            const auto *event = static_cast<const xcb_generic_event_t *>(message);
            if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                return false;
            const auto *change = static_cast<const xcb_property_notify_event_t *>(message);
            if (change->window == window && change->atom == atom && !seen) {
                seen = true;
                // Qt handles the event (and takes its time) once this returns; the loop ends after that.
                loop.quit();
            }
            return false;
        }
    } filter;
    filter.window = id;
    filter.atom = atom;
    qGuiApp->installNativeEventFilter(&filter);
    // Appending nothing changes nothing but still notifies.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, atom, XCB_ATOM_INTEGER, 32, 0, nullptr);
    xcb_flush(connection);
    QTimer::singleShot(timeoutMs, &filter.loop, &QEventLoop::quit);
    if (!filter.seen)
        filter.loop.exec(QEventLoop::ExcludeUserInputEvents);
    qGuiApp->removeNativeEventFilter(&filter);
    return filter.seen;
}

}  // namespace testutil
