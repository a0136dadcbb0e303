#include "platform/X11InstanceMark.h"

#include "platform/Log.h"

#include <QSocketNotifier>
#include <QSysInfo>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// An 8-bit property's text; empty when the window has none (or is gone).
QByteArray textProperty(Display *dpy, Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    QByteArray text;
    if (XGetWindowProperty(dpy, window, property, 0, 256, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success
        && data && format == 8)
        text = QByteArray(reinterpret_cast<const char *>(data), int(count));
    if (data)
        XFree(data);
    return text;
}

qint64 cardinalProperty(Display *dpy, Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    qint64 value = -1;
    if (XGetWindowProperty(dpy, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success
        && data && type == XA_CARDINAL && format == 32 && count == 1)
        value = qint64(*reinterpret_cast<const unsigned long *>(data));  // 32-bit items come as longs
    if (data)
        XFree(data);
    return value;
}

Bool isPropertyChangeOf(Display *, XEvent *event, XPointer window)
{
    return event->type == PropertyNotify && event->xproperty.window == *reinterpret_cast<const Window *>(window);
}

void setText(Display *dpy, Window window, Atom property, const QByteArray &text)
{
    XChangeProperty(dpy, window, property, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(text.constData()), int(text.size()));
}

}  // namespace

X11InstanceMark::X11InstanceMark(uid_t user, QObject *parent) : QObject(parent), m_user(user) {}

X11InstanceMark::~X11InstanceMark()
{
    delete m_notifier;
    if (m_window)
        XDestroyWindow(m_connection->display(), m_window);
    // Closing the connection gives the selection up.
}

QByteArray X11InstanceMark::selectionName(uid_t user)
{
    return "_PARLIVO_INSTANCE_U" + QByteArray::number(user);
}

bool X11InstanceMark::open()
{
    if (m_connection)
        return m_window != 0;
    m_connection = std::make_unique<X11Connection>();
    Display *dpy = m_connection->display();
    if (!dpy)
        return false;
    m_selection = XInternAtom(dpy, selectionName(m_user).constData(), False);
    m_socketProperty = XInternAtom(dpy, "_PARLIVO_INSTANCE_SOCKET", False);
    m_pidProperty = XInternAtom(dpy, "_NET_WM_PID", False);

    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    // Our own property changes give the timestamp the selection is taken with.
    attributes.event_mask = PropertyChangeMask;
    m_window = XCreateWindow(dpy, DefaultRootWindow(dpy), -1, -1, 1, 1, 0, CopyFromParent, InputOnly,
                             CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
    setText(dpy, m_window, XA_WM_CLIENT_MACHINE, QSysInfo::machineHostName().toUtf8());
    const long pid = long(::getpid());
    XChangeProperty(dpy, m_window, m_pidProperty, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&pid), 1);
    XSync(dpy, False);

    // The server must never queue for us forever: requests for the selection's content are answered.
    m_notifier = new QSocketNotifier(ConnectionNumber(dpy), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11InstanceMark::readEvents);
    readEvents();
    return true;
}

InstanceMark::Result X11InstanceMark::take(const QString &socketName, Holder *holder)
{
    if (m_owned)
        return Result::Taken;
    if (!open())
        return Result::Unavailable;
    Display *dpy = m_connection->display();
    readEvents();

    // Naming the socket first, so whoever sees us own the selection finds it; the change's notification
    // carries the server time the selection is set with.
    setText(dpy, m_window, m_socketProperty, socketName.toUtf8());
    XFlush(dpy);
    XEvent changed;
    if (!m_connection->waitForEvent(QDeadlineTimer::Forever, isPropertyChangeOf, &m_window, &changed))
        return Result::Unavailable;

    // Nobody else's request runs between looking and setting.
    XGrabServer(dpy);
    Window owner = XGetSelectionOwner(dpy, m_selection);
    if (owner == None) {
        XSetSelectionOwner(dpy, m_selection, m_window, changed.xproperty.time);
        owner = XGetSelectionOwner(dpy, m_selection);
    }
    XUngrabServer(dpy);
    XFlush(dpy);
    if (owner == m_window) {
        m_owned = true;
        return Result::Taken;
    }
    if (holder)
        *holder = owner == None ? Holder{} : readHolder(owner);
    return Result::Held;
}

InstanceMark::Holder X11InstanceMark::readHolder(unsigned long window)
{
    // The window may be gone by now: its properties then read as empty (the error is only counted).
    Display *dpy = m_connection->display();
    Holder holder;
    holder.socketName = QString::fromUtf8(textProperty(dpy, window, m_socketProperty));
    holder.host = QString::fromUtf8(textProperty(dpy, window, XA_WM_CLIENT_MACHINE));
    holder.pid = cardinalProperty(dpy, window, m_pidProperty);
    return holder;
}

void X11InstanceMark::readEvents()
{
    if (!m_window)
        return;
    Display *dpy = m_connection->display();
    while (!m_connection->isLost() && XPending(dpy)) {
        XEvent event;
        XNextEvent(dpy, &event);
        if (event.type == SelectionRequest) {
            // The selection holds no data: every conversion is refused.
            const XSelectionRequestEvent &request = event.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.property = None;
            reply.xselection.time = request.time;
            XSendEvent(dpy, request.requestor, False, NoEventMask, &reply);
        } else if (event.type == SelectionClear && event.xselectionclear.selection == m_selection) {
            m_owned = false;
            parlivo::logLine(QStringLiteral("⚠️ Another program took this instance's mark on the X server: a "
                                            "launch through another display name may start a second Parlivo"));
        }
    }
    XFlush(dpy);
    // The socket stays readable once broken: reading it again would only spin.
    if (m_connection->isLost() && m_notifier)
        m_notifier->setEnabled(false);
}
