#include "support/ClipboardFighter.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

// After Xlib, whose macros (None, Bool) clash with Qt's names.
#include "support/SelectionReply.h"

#include <chrono>
#include <utility>

#include <poll.h>

namespace testutil {

ClipboardFighter::ClipboardFighter(QByteArray content, int takeBackMs, const char *selection)
    : m_content(std::move(content)), m_takeBackMs(takeBackMs)
{
    Window window = 0;
    Atom atom = 0;
    ownSelection(selection, &m_display, &window, &atom);
    m_window = window;
    m_selection = atom;
    m_thread = std::thread([this] { run(); });
}

ClipboardFighter::~ClipboardFighter()
{
    m_stop = true;
    m_thread.join();
    XCloseDisplay(m_display);
}

void ClipboardFighter::run()
{
    using Clock = std::chrono::steady_clock;
    const Atom targets = XInternAtom(m_display, "TARGETS", False), utf8 = XInternAtom(m_display, "UTF8_STRING", False);
    // When it takes the selection back (the epoch: not lost).
    Clock::time_point takeBackAt{};
    while (!m_stop) {
        if (takeBackAt != Clock::time_point{} && Clock::now() >= takeBackAt) {
            takeBackAt = {};
            XSetSelectionOwner(m_display, m_selection, m_window, CurrentTime);
            XSync(m_display, False);
            ++m_takenBack;
        }
        pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
        poll(&fd, 1, 5);
        while (XPending(m_display) && !m_stop) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == SelectionClear) {
                takeBackAt = Clock::now() + std::chrono::milliseconds(m_takeBackMs);
                continue;
            }
            if (event.type != SelectionRequest)
                continue;
            const XSelectionRequestEvent request = event.xselectionrequest;
            XEvent reply = testutil::selectionNotify(request, request.property);
            if (request.target == targets) {
                offerText(m_display, request, targets, utf8);
            } else if (request.target == utf8) {
                XChangeProperty(m_display, request.requestor, request.property, utf8, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char *>(m_content.constData()), int(m_content.size()));
            } else {
                reply.xselection.property = None;
            }
            XSendEvent(m_display, request.requestor, False, NoEventMask, &reply);
            XFlush(m_display);
        }
    }
}

}  // namespace testutil
