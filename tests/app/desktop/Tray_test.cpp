// The tray icon under a real tray host: it shows up, a left click opens its menu, "Show Client" opens the
// main window.
#include "app/AppDelegate.h"

#include "support/TestUtil.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

namespace {

class TrayHost
{
public:
    TrayHost()
    {
        m_process.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "200",
                                   "--height", "32", "--SetDockType", "true"});
        m_process.waitForStarted(3000);
    }
    ~TrayHost()
    {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
    bool running() const { return m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
};

TEST(TrayDesktop, IconAppearsAndItsMenuOpensTheWindow)
{
    ASSERT_EQ(QApplication::platformName(), "xcb") << "run under scripts/desktop";
    TrayHost host;
    ASSERT_TRUE(host.running());
    ASSERT_TRUE(testutil::waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 5000));

    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(delegate.window(), nullptr) << "with a tray, launch opens no window";
    // The icon is docked once the host has reparented it away from the screen's origin.
    ASSERT_TRUE(testutil::waitUntil([&] {
        const QRect g = delegate.statusItem()->geometry();
        return g.isValid() && g.topLeft() != QPoint(0, 0);
    }, 5000));
    const QRect icon = delegate.statusItem()->geometry();
    EXPECT_GT(icon.width(), 0);

    // A left click on the icon opens the menu.
    const QPoint centre = icon.center();
    QProcess::execute("xdotool", {"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
    ASSERT_TRUE(testutil::waitUntil([&] { return delegate.menu()->isVisible(); }, 3000));

    if (const QByteArray shot = qgetenv("PARLIVO_SCREENSHOT_DIR"); !shot.isEmpty())
        QProcess::execute(testutil::fixtureProgram("parlivo-screenshot"), {QString(shot) + "/tray-menu.png"});

    // Click "Show Client" in the open menu.
    QAction *show = delegate.menu()->actions().at(0);
    const QPoint item = delegate.menu()->mapToGlobal(delegate.menu()->actionGeometry(show).center());
    QProcess::execute("xdotool", {"mousemove", QString::number(item.x()), QString::number(item.y()), "click", "1"});
    ASSERT_TRUE(testutil::waitUntil([&] { return delegate.window() && delegate.window()->isVisible(); }, 3000));
    EXPECT_EQ(delegate.window()->windowTitle(), "Parlivo");

    if (const QByteArray shot = qgetenv("PARLIVO_SCREENSHOT_DIR"); !shot.isEmpty()) {
        testutil::spin(300);
        QProcess::execute(testutil::fixtureProgram("parlivo-screenshot"), {QString(shot) + "/main-window.png"});
    }
}

}  // namespace
