// The main window's first placement under a real window manager, on a screen scaled so that the window's
// size does not fit: the window and its frame (title bar included) lie on the screen.
#include "app/AppDelegate.h"

#include "support/TestUtil.h"
#include "support/WindowManager.h"

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// Waits until the window manager has framed `window` and the frame lies inside `area`.
bool framedInside(const QWidget *window, const QRect &area)
{
    return testutil::waitUntil(
        [&] { return !window->windowHandle()->frameMargins().isNull() && area.contains(window->frameGeometry()); },
        5000);
}

std::string frameText(const QWidget *window, const QRect &area)
{
    const QRect frame = window->frameGeometry();
    return QString("frame %1,%2 %3x%4 in %5x%6")
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .arg(area.width())
        .arg(area.height())
        .toStdString();
}

TEST(MainWindowDesktop, FirstWindowAndItsFrameFitAScaledScreen)
{
    // The harness's 1600 x 1000 screen at scale 1.5 leaves 1066 x 666 for a window of 1200 x 750.
    if (testutil::ranAtScale("1.5"))
        return;
    testutil::WindowManager windowManager;
    ASSERT_TRUE(testutil::WindowManager::running());
    AppDelegate delegate;
    delegate.showClient();
    QMainWindow *window = delegate.window();
    ASSERT_NE(window, nullptr);
    const QRect area = window->screen()->availableGeometry();
    ASSERT_LT(area.height(), AppDelegate::kWindowHeight) << "the screen must be too small for the window";
    // Once the window manager has framed the window, the frame lies inside the free area.
    EXPECT_TRUE(framedInside(window, area)) << frameText(window, area);
    EXPECT_LE(window->minimumHeight(), window->height());
}

// The same while the window manager has no turn when the window maps (a desktop busy at login): however late
// the frame comes, the window is fitted with it.
TEST(MainWindowDesktop, AWindowFramedLateFitsTheScaledScreenAsWell)
{
    if (testutil::ranAtScale("1.5"))
        return;
    testutil::WindowManager windowManager;
    if (!windowManager.startedHere())
        GTEST_SKIP() << "needs a window manager of its own, to stop it";
    ASSERT_TRUE(windowManager.pause());
    AppDelegate delegate;
    delegate.showClient();
    QMainWindow *window = delegate.window();
    ASSERT_NE(window, nullptr);
    const QRect area = window->screen()->availableGeometry();
    // Stopped for longer than any fixed wait for the frame the app once had (2 s).
    testutil::spin(3000);
    ASSERT_TRUE(window->windowHandle()->frameMargins().isNull()) << "framed while the window manager was stopped";
    windowManager.resume();
    EXPECT_TRUE(framedInside(window, area)) << frameText(window, area);
}

// A window the user has moved (through the window manager) stays where the user put it when its frame changes
// later on (maximized and back: the window manager takes its borders away and gives them back), even though
// it no longer lies whole on the screen.
TEST(MainWindowDesktop, AWindowTheUserMovedStaysThereWhenItsFrameChanges)
{
    if (testutil::ranAtScale("1.5"))
        return;
    testutil::WindowManager windowManager;
    ASSERT_TRUE(testutil::WindowManager::running());
    AppDelegate delegate;
    delegate.showClient();
    QMainWindow *window = delegate.window();
    ASSERT_NE(window, nullptr);
    const QRect area = window->screen()->availableGeometry();
    ASSERT_TRUE(framedInside(window, area)) << frameText(window, area);
    // The app has heard of the frame (it looks on the next turns of the event loop) before the user drags.
    for (int turn = 0; turn < 5; ++turn)
        QApplication::processEvents();
    const QMargins framed = window->windowHandle()->frameMargins();
    const QSize size = window->size();

    // The user drags it down and to the right (xdotool asks the window manager, in physical pixels).
    const QPoint moved = window->geometry().topLeft() + QPoint(100, 80);
    const qreal scale = window->devicePixelRatio();
    ASSERT_EQ(QProcess::execute("xdotool", {"windowmove", "--sync", QString::number(window->winId()),
                                            QString::number(qRound(moved.x() * scale)),
                                            QString::number(qRound(moved.y() * scale))}),
              0);
    ASSERT_TRUE(testutil::waitUntil([&] { return window->geometry().topLeft() == moved; }, 5000))
        << window->geometry().x() << "," << window->geometry().y();

    window->showMaximized();
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return window->isMaximized() && window->windowHandle()->frameMargins() != framed; }, 5000));
    window->showNormal();
    ASSERT_TRUE(testutil::waitUntil(
        [&] {
            return !window->isMaximized() && window->windowHandle()->frameMargins() == framed
                && window->size() == size;
        },
        5000));
    // The frame's change has been handled (the follower looks on the next turns of the event loop).
    for (int turn = 0; turn < 5; ++turn)
        QApplication::processEvents();
    EXPECT_EQ(window->geometry().topLeft(), moved);
    EXPECT_FALSE(area.contains(window->frameGeometry()));
}

}  // namespace
