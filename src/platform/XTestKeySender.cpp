#include "platform/XTestKeySender.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <vector>

XTestKeySender::XTestKeySender() = default;

bool XTestKeySender::isAvailable()
{
    Display *dpy = m_connection.display();
    if (!dpy)
        return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    return XTestQueryExtension(dpy, &eventBase, &errorBase, &major, &minor);
}

bool XTestKeySender::send(Chord chord)
{
    Display *dpy = m_connection.display();
    if (!dpy)
        return false;
    const std::vector<KeySym> keys =
        chord == Chord::shiftInsert ? std::vector<KeySym>{XK_Shift_L, XK_Insert} : std::vector<KeySym>{XK_Control_L, XK_v};

    std::vector<KeyCode> codes;
    for (KeySym sym : keys) {
        const KeyCode code = XKeysymToKeycode(dpy, sym);
        if (!code)
            return false;
        codes.push_back(code);
    }

    const unsigned long errorsBefore = X11Connection::errorCount();
    bool sent = true;
    for (KeyCode code : codes)
        sent = XTestFakeKeyEvent(dpy, code, True, CurrentTime) && sent;
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
        sent = XTestFakeKeyEvent(dpy, *it, False, CurrentTime) && sent;
    XSync(dpy, False);
    return sent && X11Connection::errorCount() == errorsBefore;
}
