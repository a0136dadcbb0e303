#include "support/PacedSelectionOwner.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

// After Xlib, whose macros (None, Bool) clash with Qt's names.
#include "support/SelectionReply.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <poll.h>

namespace testutil {

PacedSelectionOwner::PacedSelectionOwner(QByteArray content, AfterPieces after, int pieces, int paceMs,
                                         const char *selection, WhenReplaced whenReplaced)
    : m_content(std::move(content)), m_after(after), m_piecesBefore(pieces), m_paceMs(paceMs),
      m_whenReplaced(whenReplaced)
{
    Window window = 0;
    Atom atom = 0;
    ownSelection(selection, &m_display, &window, &atom);
    m_window = window;
    m_selection = atom;
    m_thread = std::thread([this] { run(); });
}

PacedSelectionOwner::~PacedSelectionOwner()
{
    m_stop = true;
    m_thread.join();
    if (m_display)
        XCloseDisplay(m_display);
}

void PacedSelectionOwner::pause(int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!m_stop && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 5)));
}

void PacedSelectionOwner::run()
{
    const Atom targets = XInternAtom(m_display, "TARGETS", False), utf8 = XInternAtom(m_display, "UTF8_STRING", False),
               incr = XInternAtom(m_display, "INCR", False);
    while (!m_stop) {
        if (m_given >= m_piecesBefore && m_after != AfterPieces::goOn) {
            m_stopped = true;
            if (m_after == AfterPieces::leave) {
                XCloseDisplay(std::exchange(m_display, nullptr));
                return;
            }
            pause(10);
            continue;
        }
        if (m_takeAgain.exchange(false)) {
            XSetSelectionOwner(m_display, m_selection, m_window, CurrentTime);
            XSync(m_display, False);
            m_tookAgain = true;
        }
        pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
        poll(&fd, 1, 10);
        while (XPending(m_display) && !m_stop) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
                // The first transfer to this window and property, whichever request it answers.
                const auto it = std::find_if(m_transfers.begin(), m_transfers.end(), [&](const Transfer &t) {
                    return t.requestor == event.xproperty.window && t.property == event.xproperty.atom;
                });
                if (it == m_transfers.end())
                    continue;
                const QByteArray piece = m_content.mid(it->offset, kPieceBytes);
                XChangeProperty(m_display, it->requestor, it->property, utf8, 8, PropModeAppend,
                                reinterpret_cast<const unsigned char *>(piece.constData()), int(piece.size()));
                XFlush(m_display);
                it->offset += piece.size();
                if (piece.isEmpty()) {
                    m_transfers.erase(it);
                    continue;
                }
                if (++m_given >= m_piecesBefore && m_after != AfterPieces::goOn)
                    break;
                pause(m_paceMs);
                continue;
            }
            if (event.type == SelectionClear) {
                m_replaced = true;
                if (m_whenReplaced == WhenReplaced::dropTransfers)
                    m_transfers.clear();
                continue;
            }
            if (event.type != SelectionRequest)
                continue;
            const XSelectionRequestEvent request = event.xselectionrequest;
            XEvent reply = testutil::selectionNotify(request, request.property);
            if (request.target == targets) {
                offerText(m_display, request, targets, utf8);
            } else if (request.target == utf8) {
                XSelectInput(m_display, request.requestor, PropertyChangeMask);
                long size = long(m_content.size());
                XChangeProperty(m_display, request.requestor, request.property, incr, 32, PropModeReplace,
                                reinterpret_cast<unsigned char *>(&size), 1);
                m_transfers.push_back({request.requestor, request.property, 0});
            } else {
                reply.xselection.property = None;
            }
            XSendEvent(m_display, request.requestor, False, NoEventMask, &reply);
            XFlush(m_display);
        }
    }
}

}  // namespace testutil
