#include "platform/Compositing.h"

#include "platform/X11Connection.h"

#include <QByteArray>
#include <QGuiApplication>

#include <X11/Xlib.h>

namespace parlivo {

bool compositingManagerRunning()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    X11Connection connection;
    if (!connection.isOpen())
        return false;
    Display *display = connection.display();
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.constData(), False);
    return selection != None && XGetSelectionOwner(display, selection) != None;
}

}  // namespace parlivo
