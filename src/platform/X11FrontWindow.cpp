#include "platform/X11FrontWindow.h"

#include "platform/PseudoTerminal.h"
#include "platform/X11ClientIdentity.h"

#include <QHostInfo>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

QString windowClass(Display *dpy, Window w)
{
    XClassHint hint{nullptr, nullptr};
    if (!XGetClassHint(dpy, w, &hint))
        return {};
    const QString out = QString::fromLocal8Bit(hint.res_name ? hint.res_name : "") + QLatin1Char(' ') +
                        QString::fromLocal8Bit(hint.res_class ? hint.res_class : "");
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return out.trimmed();
}

qint64 windowPid(Display *dpy, Window w)
{
    const Atom pidAtom = XInternAtom(dpy, "_NET_WM_PID", True);
    if (pidAtom == None)
        return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    qint64 pid = 0;
    if (XGetWindowProperty(dpy, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        if (type == XA_CARDINAL && format == 32 && count == 1)
            pid = qint64(*reinterpret_cast<unsigned long *>(data));
        XFree(data);
    }
    return pid;
}

bool hasProperty(Display *dpy, Window w, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    const bool has = XGetWindowProperty(dpy, w, property, 0, 0, False, AnyPropertyType, &type, &format, &count,
                                        &after, &data) == Success &&
                     type != None;
    if (data)
        XFree(data);
    return has;
}

// Whether the window says it runs on this machine (WM_CLIENT_MACHINE).
bool runsHere(Display *dpy, Window w)
{
    XTextProperty property{};
    if (!XGetWMClientMachine(dpy, w, &property) || !property.value)
        return false;
    const QString machine = QString::fromLocal8Bit(reinterpret_cast<const char *>(property.value), int(property.nitems));
    XFree(property.value);
    return machine == QHostInfo::localHostName();
}

// A client's own top-level window: it carries a class, or the state a window manager puts on the windows it
// manages. The window manager's frame around it is another client's.
bool isClientTopLevel(Display *dpy, Window w)
{
    return !windowClass(dpy, w).isEmpty() || hasProperty(dpy, w, XInternAtom(dpy, "WM_STATE", False));
}

// The top-level window that holds `w`: the first client top-level up from it, else the child of the root.
Window topLevelAbove(Display *dpy, Window root, Window w)
{
    Window topmost = None;
    for (int depth = 0; w != None && w != root && depth < 64; ++depth) {
        if (isClientTopLevel(dpy, w))
            return w;
        topmost = w;
        Window rootReturn = None, parent = None, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(dpy, w, &rootReturn, &parent, &children, &count))
            return None;
        if (children)
            XFree(children);
        w = parent;
    }
    return topmost;
}

// The top-level window under the pointer: down from the root to the first client top-level, else the child of
// the root there.
Window topLevelUnderPointer(Display *dpy, Window root)
{
    Window topmost = None;
    Window w = root;
    for (int depth = 0; depth < 8; ++depth) {
        Window rootReturn = None, child = None;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        if (!XQueryPointer(dpy, w, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask) || child == None)
            break;
        w = child;
        if (topmost == None)
            topmost = w;
        if (isClientTopLevel(dpy, w))
            return w;
    }
    return topmost;
}

// The application that made the window, whatever the window carries: the X server names the client, and its
// process for a local one. A pid the window names is only looked up when the window says it runs here.
FrontWindowInfo describe(Display *dpy, Window w)
{
    FrontWindowInfo info;
    info.windowClass = windowClass(dpy, w);
    const parlivo::X11Client client = parlivo::x11ClientOf(dpy, w);
    info.client = client.client;
    const qint64 claimed = windowPid(dpy, w);
    info.processId = client.processId ? client.processId : claimed;
    const qint64 local = client.processId ? client.processId : (claimed && runsHere(dpy, w) ? claimed : 0);
    if (local)
        info.holdsPseudoTerminal = parlivo::runsPseudoTerminal(local);
    return info;
}

}  // namespace

FrontWindowInfo X11FrontWindow::current()
{
    Display *dpy = m_connection.display();
    if (!dpy)
        return {};
    Window focus = None;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    const Window root = DefaultRootWindow(dpy);
    if (focus == None)
        return {};
    // With the focus on the root, or following the pointer, the keys go to the window under the pointer.
    const Window top = focus == PointerRoot || focus == root ? topLevelUnderPointer(dpy, root)
                                                            : topLevelAbove(dpy, root, focus);
    return top == None ? FrontWindowInfo{} : describe(dpy, top);
}
