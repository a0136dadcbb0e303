#pragma once

#include "platform/PasteSelections.h"

#include <QString>

typedef struct _XDisplay Display;

// The atoms the selection protocol uses, interned on one connection in one round trip.
struct X11SelectionAtoms
{
    unsigned long clipboard = 0, primary = 0, targets = 0, timestamp = 0, multiple = 0, incr = 0, atomPair = 0,
                  utf8String = 0, string = 0, text = 0, compoundText = 0, plainUtf8 = 0, plain = 0, integer = 0,
                  atom = 0, saveTargets = 0, remove = 0, insertSelection = 0, insertProperty = 0, transfer = 0,
                  clipboardManager = 0;

    explicit X11SelectionAtoms(Display *dpy);
    unsigned long selection(Selection which) const { return which == Selection::clipboard ? clipboard : primary; }
    // Targets that ask about the selection, or ask its owner to act, rather than for content.
    bool isProtocolTarget(unsigned long target) const;
};

namespace parlivo {
// An atom's name; empty when it has none.
QString x11AtomName(Display *dpy, unsigned long atom);
}
