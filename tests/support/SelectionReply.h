#pragma once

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

}  // namespace testutil
