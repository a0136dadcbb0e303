#include "platform/XkbHotkeySource.h"

#include <QSocketNotifier>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

XkbHotkeySource::XkbHotkeySource(QObject *parent) : HotkeySource(parent) {}

XkbHotkeySource::~XkbHotkeySource()
{
    stop();
}

bool XkbHotkeySource::start()
{
    if (m_notifier)
        return true;
    auto connection = std::make_unique<X11Connection>();
    Display *dpy = connection->display();
    if (!dpy)
        return false;
    int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(dpy, &opcode, &m_xkbEventBase, &error, &major, &minor))
        return false;
    if (!XkbSelectEventDetails(dpy, XkbUseCoreKbd, XkbStateNotify, XkbModifierStateMask, XkbModifierStateMask))
        return false;

    m_masks = parlivo::hotkeyModifierMasks(dpy);

    XkbStateRec state;
    if (XkbGetState(dpy, XkbUseCoreKbd, &state) == Success)
        m_modifiers = translate(state.mods);

    m_connection = std::move(connection);
    m_notifier = new QSocketNotifier(ConnectionNumber(dpy), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &XkbHotkeySource::readEvents);
    XFlush(dpy);
    readEvents();
    return true;
}

void XkbHotkeySource::stop()
{
    delete m_notifier;
    m_notifier = nullptr;
    m_connection.reset();
}

unsigned XkbHotkeySource::currentModifiers()
{
    if (!m_connection)
        return m_modifiers;
    // Ask the server, so a caller polling for a key release sees it even before the notification is read.
    Display *dpy = m_connection->display();
    XkbStateRec state;
    const bool ok = XkbGetState(dpy, XkbUseCoreKbd, &state) == Success;
    // Notifications read along with the reply wait in Xlib's queue, where the socket notifier can't see them.
    if (XEventsQueued(dpy, QueuedAlready) > 0)
        QMetaObject::invokeMethod(this, &XkbHotkeySource::readEvents, Qt::QueuedConnection);
    return ok ? translate(state.mods) : m_modifiers;
}

void XkbHotkeySource::readEvents()
{
    if (!m_connection)
        return;
    Display *dpy = m_connection->display();
    // Xlib may already hold events read along with a reply: drain its queue, not only the socket.
    while (!m_connection->isLost() && XPending(dpy)) {
        XEvent event;
        XNextEvent(dpy, &event);
        if (event.type != m_xkbEventBase)
            continue;
        const auto *xkb = reinterpret_cast<const XkbEvent *>(&event);
        if (xkb->any.xkb_type != XkbStateNotify)
            continue;
        m_modifiers = translate(xkb->state.mods);
        emit modifiersChanged(m_modifiers);
    }
    // The socket stays readable once broken: reading it again would only spin.
    if (m_connection->isLost() && m_notifier)
        m_notifier->setEnabled(false);
}

unsigned XkbHotkeySource::translate(unsigned mods) const
{
    return parlivo::translateModifiers(mods, m_masks);
}
