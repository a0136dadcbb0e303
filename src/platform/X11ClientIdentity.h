#pragma once

#include <QtGlobal>

typedef struct _XDisplay Display;

namespace parlivo {

// The X client that made a window: its connection (the resource base of its ids) and, for a client on this
// machine, its process, as the X server knows them. Zero where the server can't tell.
struct X11Client
{
    quint64 client = 0;
    qint64 processId = 0;
};

X11Client x11ClientOf(Display *dpy, unsigned long window);

}  // namespace parlivo
