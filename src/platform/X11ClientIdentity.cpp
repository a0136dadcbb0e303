#include "platform/X11ClientIdentity.h"

#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

namespace parlivo {

X11Client x11ClientOf(Display *dpy, unsigned long window)
{
    X11Client out;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // Client ids came with version 1.2 of the extension.
    if (!dpy || window == None || !XResQueryExtension(dpy, &eventBase, &errorBase) ||
        !XResQueryVersion(dpy, &major, &minor) || (major < 1 || (major == 1 && minor < 2)))
        return out;
    XResClientIdSpec query{window, XRES_CLIENT_ID_XID_MASK | XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue *ids = nullptr;
    if (XResQueryClientIds(dpy, 1, &query, &count, &ids) != Success)
        return out;
    for (long i = 0; i < count; ++i) {
        switch (XResGetClientIdType(&ids[i])) {
        case XRES_CLIENT_ID_XID: {
            // The value names the client by the id it was asked about: its resource base.
            const auto &[id, length, value] = ids[i];
            out.client = id.client;
            break;
        }
        case XRES_CLIENT_ID_PID:
            out.processId = qMax<pid_t>(XResGetClientPid(&ids[i]), 0);
            break;
        default:
            break;
        }
    }
    XResClientIdsDestroy(count, ids);
    return out;
}

}  // namespace parlivo
