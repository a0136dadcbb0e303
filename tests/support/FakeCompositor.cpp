/*
 * Claims the compositing-manager selection for the default screen on its own X connection when
 * built, and gives it up by destroying its window when destroyed. owns() asks the server whether
 * that window still holds the selection, and is false when no display was opened.
 */
#include "support/FakeCompositor.h"

#include <QByteArray>

#include <X11/Xlib.h>

namespace testutil {

FakeCompositor::FakeCompositor()
{
    Display *display = m_connection.display();
    if (!display)
        return;
    const int screen = DefaultScreen(display);
    // A 1x1 window on the root serves only as the selection's owner.
    m_window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 1, 1, 0, 0, 0);
    m_selection = XInternAtom(display, ("_NET_WM_CM_S" + QByteArray::number(screen)).constData(), False);
    XSetSelectionOwner(display, m_selection, m_window, CurrentTime);
    // Flushes the claim so the server has applied it before any owns() check.
    XSync(display, False);
}

FakeCompositor::~FakeCompositor()
{
    Display *display = m_connection.display();
    if (!display || !m_window)
        return;
    XDestroyWindow(display, m_window);  // gives up the selection
    XSync(display, False);
}

bool FakeCompositor::owns() const
{
    Display *display = m_connection.display();
    return display && m_window && XGetSelectionOwner(display, m_selection) == m_window;
}

}  // namespace testutil
