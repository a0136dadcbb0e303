/*
 * Interns the selection atoms with a single XInternAtoms call and copies each result into its
 * field, and fills in the atoms X predefines straight from Xatom.h. x11AtomName turns an atom back
 * into its name.
 */
#include "platform/X11SelectionAtoms.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

X11SelectionAtoms::X11SelectionAtoms(Display *dpy)
{
    // With no display, every field stays 0.
    if (!dpy)
        return;
    const char *names[] = {"CLIPBOARD", "TARGETS", "TIMESTAMP", "MULTIPLE", "INCR", "ATOM_PAIR", "UTF8_STRING",
                           "TEXT", "COMPOUND_TEXT", "text/plain;charset=utf-8", "text/plain", "SAVE_TARGETS",
                           "DELETE", "INSERT_SELECTION", "INSERT_PROPERTY", "_PARLIVO_SELECTION", "CLIPBOARD_MANAGER"};
    constexpr int count = int(sizeof names / sizeof names[0]);
    Atom atoms[count] = {};
    XInternAtoms(dpy, const_cast<char **>(names), count, False, atoms);
    // This list must follow the order of names, entry by entry: "DELETE" goes into remove and
    // "_PARLIVO_SELECTION" into transfer.
    unsigned long *fields[count] = {&clipboard, &targets, &timestamp, &multiple, &incr, &atomPair, &utf8String,
                                   &text, &compoundText, &plainUtf8, &plain, &saveTargets,
                                   &remove, &insertSelection, &insertProperty, &transfer, &clipboardManager};
    for (int i = 0; i < count; ++i)
        *fields[i] = atoms[i];
    // These atoms are predefined constants and need no request.
    primary = XA_PRIMARY;
    string = XA_STRING;
    integer = XA_INTEGER;
    atom = XA_ATOM;
}

bool X11SelectionAtoms::isProtocolTarget(unsigned long target) const
{
    return target == targets || target == timestamp || target == multiple || target == saveTargets ||
           target == remove || target == insertSelection || target == insertProperty;
}

namespace parlivo {

QString x11AtomName(Display *dpy, unsigned long atom)
{
    if (!dpy || atom == None)
        return {};
    char *name = XGetAtomName(dpy, atom);
    // A null name reads as empty, and the bytes are taken as Latin-1.
    const QString out = QString::fromLatin1(name ? name : "");
    if (name)
        XFree(name);
    return out;
}

}  // namespace parlivo
