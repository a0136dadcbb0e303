#include "support/FakeClipboardManager.h"

#include "platform/X11SelectionReader.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include "support/SelectionReply.h"

#include <poll.h>

namespace testutil {

FakeClipboardManager::FakeClipboardManager(bool copiesPrimary) : m_copiesPrimary(copiesPrimary)
{
    m_display = XOpenDisplay(nullptr);
    if (!m_display)
        return;
    m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(m_display, XInternAtom(m_display, "CLIPBOARD_MANAGER", False), m_window, CurrentTime);
    int fixesError = 0;
    if (m_copiesPrimary && XFixesQueryExtension(m_display, &m_fixesEvent, &fixesError))
        XFixesSelectSelectionInput(m_display, m_window, XA_PRIMARY, XFixesSetSelectionOwnerNotifyMask);
    XSync(m_display, False);
    m_query = XOpenDisplay(nullptr);
    m_thread = std::thread([this] { run(); });
}

FakeClipboardManager::~FakeClipboardManager()
{
    if (!m_display)
        return;
    m_stop = true;
    m_thread.join();
    XCloseDisplay(m_display);
    if (m_query)
        XCloseDisplay(m_query);
}

bool FakeClipboardManager::ownsClipboard() const
{
    return m_query && XGetSelectionOwner(m_query, XInternAtom(m_query, "CLIPBOARD", False)) == m_window;
}

SelectionContent FakeClipboardManager::saved() const
{
    QMutexLocker lock(&m_mutex);
    return m_saved;
}

void FakeClipboardManager::run()
{
    const Atom saveTargets = XInternAtom(m_display, "SAVE_TARGETS", False);
    while (!m_stop) {
        pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
        poll(&fd, 1, 50);
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (m_fixesEvent && event.type == m_fixesEvent + XFixesSelectionNotify) {
                const auto &change = reinterpret_cast<const XFixesSelectionNotifyEvent &>(event);
                if (change.owner != None && change.owner != m_window)
                    copyPrimary();
            } else if (event.type == SelectionRequest && event.xselectionrequest.target == saveTargets) {
                keepClipboard(event);
            } else if (event.type == SelectionRequest) {
                answer(event);
            }
        }
    }
}

void FakeClipboardManager::keepClipboard(const _XEvent &event)
{
    const XSelectionRequestEvent request = event.xselectionrequest;
    const SelectionContent saved = X11SelectionReader().read(Selection::clipboard, 5000).content;
    {
        QMutexLocker lock(&m_mutex);
        m_saved = saved;
    }
    // Told before the answer goes out: the owner may look as soon as it has it.
    m_answered = true;
    XEvent reply = selectionNotify(request, request.property);
    XSendEvent(m_display, request.requestor, False, NoEventMask, &reply);
    XFlush(m_display);
}

void FakeClipboardManager::copyPrimary()
{
    const QString text = X11SelectionReader().read(Selection::primary, 5000).content.text();
    if (text.isEmpty())
        return;
    m_clipboardText = text.toUtf8();
    XSetSelectionOwner(m_display, XInternAtom(m_display, "CLIPBOARD", False), m_window, CurrentTime);
    // Counted once the server has made it the owner (a flushed request may still wait behind other clients').
    XSync(m_display, False);
    ++m_primaryCopies;
}

void FakeClipboardManager::answer(const _XEvent &event)
{
    const XSelectionRequestEvent &request = event.xselectionrequest;
    const Atom targets = XInternAtom(m_display, "TARGETS", False);
    const Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
    const Atom plain = XInternAtom(m_display, "text/plain;charset=utf-8", False);
    XEvent reply = selectionNotify(request, None);
    if (request.selection == XInternAtom(m_display, "CLIPBOARD", False) && !m_clipboardText.isEmpty() &&
        request.property != None) {
        if (request.target == targets) {
            Atom offered[] = {targets, utf8, plain};
            XChangeProperty(m_display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char *>(offered), 3);
            reply.xselection.property = request.property;
        } else if (request.target == utf8 || request.target == plain) {
            XChangeProperty(m_display, request.requestor, request.property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(m_clipboardText.constData()),
                            int(m_clipboardText.size()));
            reply.xselection.property = request.property;
        }
    }
    XSendEvent(m_display, request.requestor, False, NoEventMask, &reply);
    XFlush(m_display);
}

}  // namespace testutil
