#include "support/WindowManager.h"

#include "platform/X11Connection.h"
#include "support/TestUtil.h"

#include <QFile>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <signal.h>

namespace testutil {

WindowManager::WindowManager()
{
    if (running())
        return;
    m_process.start("openbox", {"--sm-disable"});
    m_process.waitForStarted(busyMachineMs(3000));
    // It announces itself before it has taken over the screen's windows: give it a moment after that.
    if (waitUntil([] { return running(); }, 5000))
        spin(500);
}

WindowManager::~WindowManager()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    resume();
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
    // openbox leaves its announcement on the root window: a later test would take it for a running one.
    X11Connection connection;
    if (connection.isOpen()) {
        Display *display = connection.display();
        XDeleteProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False));
        XSync(display, False);
    }
}

bool WindowManager::pause()
{
    if (!startedHere())
        return false;
    const qint64 pid = m_process.processId();
    if (::kill(pid, SIGSTOP) != 0)
        return false;
    // Stopped once the kernel says so ("T" after the name in /proc/<pid>/stat).
    return waitUntil([pid] {
        QFile stat(QString("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        const int end = line.lastIndexOf(')');
        return end > 0 && line.mid(end + 2, 1) == "T";
    });
}

void WindowManager::resume()
{
    if (startedHere())
        ::kill(m_process.processId(), SIGCONT);
}

bool WindowManager::running()
{
    X11Connection connection;
    if (!connection.isOpen())
        return false;
    Display *display = connection.display();
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char *data = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &count, &remaining, &data);
    const bool found = status == Success && type == XA_WINDOW && count == 1;
    if (data)
        XFree(data);
    return found;
}

}  // namespace testutil
