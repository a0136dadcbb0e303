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

FrontWindowInfo describe(Display *dpy, Window w, const QString &cls)
{
    FrontWindowInfo info;
    info.windowClass = cls;
    // The server knows the process of a local client whatever the window claims; a pid the window names is
    // only looked up here when the window says it runs on this machine.
    const parlivo::X11Client client = parlivo::x11ClientOf(dpy, w);
    info.client = client.client;
    const qint64 claimed = windowPid(dpy, w);
    info.processId = client.processId ? client.processId : claimed;
    const qint64 local = client.processId ? client.processId : (claimed && runsHere(dpy, w) ? claimed : 0);
    if (local)
        info.holdsPseudoTerminal = parlivo::holdsPseudoTerminalMaster(local);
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
    if (focus == PointerRoot) {
        // Keyboard follows the pointer: go down the windows under it to the first one with a class.
        Window w = root;
        for (int depth = 0; depth < 8; ++depth) {
            Window rootReturn = None, child = None;
            int rx = 0, ry = 0, wx = 0, wy = 0;
            unsigned mask = 0;
            if (!XQueryPointer(dpy, w, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask) || child == None)
                break;
            w = child;
            const QString cls = windowClass(dpy, w);
            if (!cls.isEmpty())
                return describe(dpy, w, cls);
        }
        return {};
    }
    // Up from the focused window to the first one that carries a class.
    for (Window w = focus; w != None && w != root;) {
        const QString cls = windowClass(dpy, w);
        if (!cls.isEmpty())
            return describe(dpy, w, cls);
        Window rootReturn = None, parent = None, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(dpy, w, &rootReturn, &parent, &children, &count))
            break;
        if (children)
            XFree(children);
        w = parent;
    }
    return {};
}
