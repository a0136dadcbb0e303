#pragma once

typedef struct _XDisplay Display;

namespace parlivo {

// The X modifier bits the Alt and Super keys are bound to on a display (Mod1 and Mod4 on usual layouts).
struct X11ModifierMasks
{
    unsigned alt = 0;
    unsigned super = 0;
};

// Read through XKB; Mod1 and Mod4 where the layout binds no Alt or Super key.
X11ModifierMasks hotkeyModifierMasks(Display *dpy);

// X modifier state bits as HotkeySource::Modifier bits.
unsigned translateModifiers(unsigned xMods, const X11ModifierMasks &masks);

}  // namespace parlivo
