#include "platform/XTestKeySender.h"

#include <X11/XKBlib.h>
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

KeySender::Result XTestKeySender::send(Chord chord, const MayPress &mayPress)
{
    Display *dpy = m_connection.display();
    if (!dpy)
        return Result::failed;
    const std::vector<KeySym> keys =
        chord == Chord::shiftInsert ? std::vector<KeySym>{XK_Shift_L, XK_Insert} : std::vector<KeySym>{XK_Control_L, XK_v};

    std::vector<KeyCode> codes;
    for (KeySym sym : keys) {
        const KeyCode code = XKeysymToKeycode(dpy, sym);
        if (!code)
            return Result::failed;
        codes.push_back(code);
    }
    if (!m_masks)
        m_masks = parlivo::hotkeyModifierMasks(dpy);

    const unsigned long errorsBefore = X11Connection::errorCount();
    // Under a server grab no other client's key press (the user's next hotkey, say) can come between the look
    // at the modifiers and the chord, where it would turn Ctrl+V into Ctrl+Alt+Super+V.
    XGrabServer(dpy);
    if (mayPress) {
        XkbStateRec state;
        const unsigned held =
            XkbGetState(dpy, XkbUseCoreKbd, &state) == Success ? parlivo::translateModifiers(state.mods, *m_masks) : 0u;
        if (!mayPress(held)) {
            XUngrabServer(dpy);
            XSync(dpy, False);
            return Result::keysHeld;
        }
    }
    bool sent = true;
    for (KeyCode code : codes)
        sent = XTestFakeKeyEvent(dpy, code, True, CurrentTime) && sent;
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
        sent = XTestFakeKeyEvent(dpy, *it, False, CurrentTime) && sent;
    XUngrabServer(dpy);
    XSync(dpy, False);
    return sent && X11Connection::errorCount() == errorsBefore ? Result::sent : Result::failed;
}
