/*
 * Turns an X modifier state into HotkeySource bits, using the Alt and Super bits that XKB reports
 * for the display, or Mod1 and Mod4 when no key gives them.
 */
#include "platform/X11Modifiers.h"

#include "platform/HotkeySource.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace parlivo {

X11ModifierMasks hotkeyModifierMasks(Display *dpy)
{
    X11ModifierMasks masks;
    masks.alt = XkbKeysymToModifiers(dpy, XK_Alt_L) | XkbKeysymToModifiers(dpy, XK_Alt_R);
    if (!masks.alt)
        masks.alt = Mod1Mask;
    masks.super = XkbKeysymToModifiers(dpy, XK_Super_L) | XkbKeysymToModifiers(dpy, XK_Super_R);
    if (!masks.super)
        masks.super = Mod4Mask;
    return masks;
}

unsigned translateModifiers(unsigned mods, const X11ModifierMasks &masks)
{
    unsigned out = 0;
    if (mods & ShiftMask)
        out |= HotkeySource::Shift;
    if (mods & ControlMask)
        out |= HotkeySource::Control;
    if (mods & LockMask)
        out |= HotkeySource::CapsLock;
    if (mods & masks.alt)
        out |= HotkeySource::Alt;
    if (mods & masks.super)
        out |= HotkeySource::Super;
    // Mod2 counts as NumLock only when Alt or Super doesn't use it; where Super is on Mod2, that
    // bit gives Super alone.
    if (mods & Mod2Mask && !(Mod2Mask & (masks.alt | masks.super)))
        out |= HotkeySource::NumLock;
    const unsigned known = ShiftMask | ControlMask | LockMask | Mod2Mask | masks.alt | masks.super;
    // The 0xff keeps the eight modifier bits and drops the pointer-button bits above them, so a
    // set Mod3Mask, for instance, gives OtherModifier.
    if (mods & ~known & 0xff)
        out |= HotkeySource::OtherModifier;
    return out;
}

}  // namespace parlivo
