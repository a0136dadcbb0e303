#include "platform/X11Connection.h"

#include <X11/Xlib.h>

#include <QtGlobal>

#include <atomic>
#include <mutex>

namespace {

std::atomic<unsigned long> g_errors{0};

int countError(Display *, XErrorEvent *)
{
    ++g_errors;
    return 0;
}

}  // namespace

X11Connection::X11Connection()
{
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        XSetErrorHandler(countError);
    });
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    m_display = XOpenDisplay(nullptr);
}

X11Connection::~X11Connection()
{
    if (m_display)
        XCloseDisplay(m_display);
}

unsigned long X11Connection::errorCount()
{
    return g_errors.load();
}
