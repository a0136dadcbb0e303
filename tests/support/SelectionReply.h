#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace testutil {

// The SelectionNotify that answers `request`, naming `property` (None: refused).
inline XEvent selectionNotify(const XSelectionRequestEvent &request, Atom property)
{
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = property;
    return reply;
}

// Takes `selection` from a connection and window of their own, as another program would. The caller closes
// `*display`.
inline void ownSelection(const char *selection, Display **display, Window *window, Atom *atom)
{
    *display = XOpenDisplay(nullptr);
    *window = XCreateSimpleWindow(*display, DefaultRootWindow(*display), 0, 0, 1, 1, 0, 0, 0);
    *atom = XInternAtom(*display, selection, False);
    XSetSelectionOwner(*display, *atom, *window, CurrentTime);
    XSync(*display, False);
}

// Answers a request for TARGETS with `targets` and `text`, the one format offered.
inline void offerText(Display *display, const XSelectionRequestEvent &request, Atom targets, Atom text)
{
    Atom offered[] = {targets, text};
    XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(offered), 2);
}

}  // namespace testutil
