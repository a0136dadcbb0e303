#pragma once

#include <QProcess>

namespace testutil {

// Makes sure a window manager runs on the test display: starts openbox unless one runs already (e.g. one
// that scripts/desktop started with PARLIVO_WM=1), and stops the one it started. Without a window manager
// X never gives the focus to a newly mapped window, so focus tests could not fail.
class WindowManager
{
public:
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;

    // Whether a window manager has announced itself (_NET_SUPPORTING_WM_CHECK on the root window).
    static bool running();

    // Whether this object started the window manager that runs (and so can stop it for a while).
    bool startedHere() const { return m_process.state() == QProcess::Running; }
    // Stops the window manager this object started (SIGSTOP), as a desktop busy elsewhere leaves it without
    // a turn; true once it is stopped. resume() lets it go on.
    bool pause();
    void resume();

private:
    QProcess m_process;
};

}  // namespace testutil
