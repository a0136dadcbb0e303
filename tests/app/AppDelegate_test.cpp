/*
 * Tests the tray menu that the app delegate builds at launch, the single main window that
 * showClient creates, restores or rebuilds, and that window's size on several screens. They also
 * cover quitting from the menu and with Ctrl+Q, and MainView's sidebar page switching. Each
 * AppDelegateTest gets a fresh delegate that has already finished launching. The geometry test
 * runs itself again in child processes, one per screen, and passes the expected sizes through an
 * environment variable. The quit tests run QApplication::exec under a 3-second guard that exits
 * with 1, so a quit that never comes fails instead of hanging.
 */
#include "app/AppDelegate.h"
#include "app/MainView.h"
#include "chat/ChatAIView.h"
#include "pages/NavigationItem.h"
#include "pages/sidebar/SidebarView.h"
#include "service/UserSession.h"

#include "support/TestUtil.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Fixes the order of the pages and their raw values; the lookup is exact and case-sensitive, and
// an empty string finds nothing.
TEST(NavigationItem, RawValuesAndOrder)
{
    QStringList raws;
    for (NavigationItem item : allNavigationItems())
        raws << rawValue(item);
    EXPECT_EQ(raws, (QStringList{"Recordings", "Chat AI", "Settings", "Account"}));
    EXPECT_EQ(navigationItemFromRawValue("Chat AI"), NavigationItem::chatAI);
    EXPECT_FALSE(navigationItemFromRawValue("chat ai").has_value());
    EXPECT_FALSE(navigationItemFromRawValue("").has_value());
}

class AppDelegateTest : public ::testing::Test
{
protected:
    // Launching in SetUp means every test starts with the menu and tray item already built.
    void SetUp() override { delegate.applicationDidFinishLaunching(); }
    AppDelegate delegate;
};

TEST_F(AppDelegateTest, MenuHasShowClientSeparatorQuit)
{
    ASSERT_NE(delegate.menu(), nullptr);
    const auto actions = delegate.menu()->actions();
    // Exactly three entries; QuitEndsTheEventLoop relies on Quit being at index 2.
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), "Show Client");
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), "Quit");
    EXPECT_EQ(actions[2]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(delegate.statusItem()->toolTip(), "Parlivo");
    EXPECT_FALSE(delegate.statusItem()->icon().isNull());
}

TEST_F(AppDelegateTest, ShowClientTwiceGivesOneWindow)
{
    // The offscreen platform has no tray, so launch already opened the window.
    delegate.showClient();
    QMainWindow *first = delegate.window();
    ASSERT_NE(first, nullptr);
    delegate.showClient();
    EXPECT_EQ(delegate.window(), first);
    // Only visible QMainWindows are counted, so a second window that was built but hidden would
    // not fail this check.
    int windows = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow *>(w) && w->isVisible())
            ++windows;
    EXPECT_EQ(windows, 1);
}

// Runs this test again in a child process whose one screen is `screen` pixels large at `scale`; the child
// expects the window's first size and minimum given in `expected` ("WxH WxH", "fill" for as large as the
// screen's free area allows).
void runOnScreen(const QSize &screen, const char *scale, const char *expected)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile config(dir.filePath("screens.json"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // The offscreen platform's config file describes one screen at the origin with 96 dpi and a
    // device pixel ratio of 1, so scaling comes only from QT_SCALE_FACTOR.
    config.write(QString(R"({"screens": [{"name": "only", "x": 0, "y": 0, "width": %1, "height": %2,
                                          "logicalDpi": 96, "dpr": 1}]})")
                     .arg(screen.width())
                     .arg(screen.height())
                     .toUtf8());
    config.close();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName());
    env.insert("QT_SCALE_FACTOR", scale);
    // A non-empty value makes the child take the checking branch of the test instead of starting
    // children of its own.
    env.insert("PARLIVO_TEST_EXPECTED_WINDOW", expected);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The child is this same test binary, filtered to the geometry test alone.
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=AppDelegateTest.WindowGeometryTitleAndMinimum"});
    // Waits at most 60 s; a child that hangs fails here.
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << "screen " << screen.width() << "x" << screen.height() << " at " << scale
                                   << ":\n" << output.toStdString();
    // Exit code 0 alone would also fit a filter that matched no test; the summary line shows that
    // exactly one test ran and passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test"));
}

TEST_F(AppDelegateTest, WindowGeometryTitleAndMinimum)
{
    const QString expected = qEnvironmentVariable("PARLIVO_TEST_EXPECTED_WINDOW");
    if (expected.isEmpty()) {
        // Screens in pixels and their scale: the window and its minimum fit the free area.
        runOnScreen({1920, 1080}, "1", "1200x750 1100x650");
        runOnScreen({1920, 1080}, "1.5", "1200xfill 1100x650");  // 1280 x 720 free
        runOnScreen({1366, 768}, "1.5", "fillxfill fillxfill");
        runOnScreen({1920, 1080}, "2", "fillxfill fillxfill");  // 960 x 540: less than the content needs
        runOnScreen({1600, 1000}, "2", "fillxfill fillxfill");
        return;
    }
    // E.g. "1200xfill 1100x650" gives size {"1200", "fill"} and minimum {"1100", "650"}.
    const QStringList sizes = expected.split(' ');
    ASSERT_EQ(sizes.size(), 2);
    const QStringList size = sizes[0].split('x');
    const QStringList minimum = sizes[1].split('x');
    ASSERT_EQ(size.size(), 2);
    ASSERT_EQ(minimum.size(), 2);
    // A long name, so that the sidebar's name label has to wrap; the wrapping is checked further
    // down.
    UserSession::shared().login("4711", "Maximilian Alexander Konstantin von Habsburg-Lothringen", "max@example.test");
    delegate.showClient();
    QMainWindow *w = delegate.window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Parlivo");
    const QRect area = w->screen()->availableGeometry();
    const QRect frame = w->frameGeometry();
    // For "fill" the frame, decorations included, must span the free area; otherwise the client
    // width must equal the number.
    EXPECT_EQ(size[0] == "fill" ? frame.width() : w->width(), size[0] == "fill" ? area.width() : size[0].toInt());
    EXPECT_EQ(size[1] == "fill" ? frame.height() : w->height(), size[1] == "fill" ? area.height() : size[1].toInt());
    // A "fill" minimum means the minimum has shrunk to the window's own size.
    EXPECT_EQ(w->minimumWidth(), minimum[0] == "fill" ? w->width() : minimum[0].toInt());
    EXPECT_EQ(w->minimumHeight(), minimum[1] == "fill" ? w->height() : minimum[1].toInt());
    EXPECT_TRUE(area.contains(frame)) << "frame past the screen's free area";
    // Centred: the space left and right (above and below) differs by a pixel at most.
    EXPECT_LE(qAbs((frame.left() - area.left()) - (area.right() - frame.right())), 1);
    EXPECT_LE(qAbs((frame.top() - area.top()) - (area.bottom() - frame.bottom())), 1);
    // The content is never squeezed below what its layouts need: where the window is smaller, it scrolls.
    auto *view = w->findChild<MainView *>();
    ASSERT_NE(view, nullptr);
    testutil::spin(50);  // the layouts settle over a few turns of the event loop
    // Takes the larger of the hint and the explicit minimum in each dimension.
    const QSize needed = view->minimumSizeHint().expandedTo(view->minimumSize());
    EXPECT_GE(view->width(), needed.width());
    EXPECT_GE(view->height(), needed.height());
    auto *scroll = w->findChild<QScrollArea *>("mainScroll");
    ASSERT_NE(scroll, nullptr);
    // A scroll bar has a range exactly when the view is larger than the viewport along that axis.
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum() > 0, view->width() > scroll->viewport()->width());
    EXPECT_EQ(scroll->verticalScrollBar()->maximum() > 0, view->height() > scroll->viewport()->height());
    if (size[0] != "fill") {
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << "no scrolling where the window has room";
    }
    // The user box makes room for a name of two lines: the avatar ends above it, and it has both lines.
    auto *sidebar = view->findChild<SidebarView *>();
    ASSERT_NE(sidebar, nullptr);
    const QWidget *avatar = sidebar->findChild<QWidget *>("avatar");
    const QLabel *name = sidebar->nameLabel();
    // Needs more than 1.5 line spacings, i.e. at least two lines: with a line spacing of 17 the
    // height must exceed 25.
    ASSERT_GT(name->heightForWidth(name->width()), name->fontMetrics().lineSpacing() * 3 / 2) << "two lines";
    // The avatar's bottom edge and the label's top edge, both in sidebar coordinates.
    EXPECT_LE(avatar->mapTo(sidebar, QPoint(0, avatar->height())).y(), name->mapTo(sidebar, QPoint(0, 0)).y());
    EXPECT_GE(name->height(), name->heightForWidth(name->width()));

    const QSize firstMinimum = w->minimumSize();
    // A resize below the minimum is clamped to the minimum.
    w->resize(300, 200);
    EXPECT_EQ(w->size(), firstMinimum);
}

TEST_F(AppDelegateTest, CloseThenShowBuildsANewWindow)
{
    delegate.showClient();
    QPointer<QMainWindow> first = delegate.window();
    const QSize firstSize = first->size();
    first->close();
    // The window may be deleted on a later turn of the event loop, so the QPointer is polled until
    // it turns null.
    ASSERT_TRUE(testutil::waitUntil([&] { return first.isNull(); }));
    EXPECT_EQ(delegate.window(), nullptr);
    delegate.showClient();
    ASSERT_NE(delegate.window(), nullptr);
    // The rebuilt window comes back at the first window's size.
    EXPECT_EQ(delegate.window()->size(), firstSize);
    EXPECT_TRUE(delegate.window()->isVisible());
}

TEST_F(AppDelegateTest, MinimisedWindowIsRestoredNotDuplicated)
{
    delegate.showClient();
    QMainWindow *first = delegate.window();
    first->showMinimized();
    delegate.showClient();
    EXPECT_EQ(delegate.window(), first);
    EXPECT_FALSE(first->isMinimized());
    EXPECT_TRUE(first->isVisible());
}

TEST_F(AppDelegateTest, QuitEndsTheEventLoop)
{
    QAction *quit = delegate.menu()->actions().at(2);
    // A zero-delay shot fires only once exec below is running, so the quit happens inside a live
    // event loop.
    QTimer::singleShot(0, quit, &QAction::trigger);
    QTimer guard;
    guard.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        // Exiting with 1 makes a missed quit show up as exec returning 1 instead of hanging.
        QApplication::exit(1);
    });
    guard.start(3000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(timedOut);
}

// Where no tray shows the menu, Ctrl+Q in the main window quits, also with the focus in a text field; a
// plain "q" is only typed.
TEST_F(AppDelegateTest, CtrlQInTheMainWindowQuits)
{
    delegate.showClient();
    QMainWindow *window = delegate.window();
    ASSERT_NE(window, nullptr);
    auto *view = window->findChild<MainView *>();
    ASSERT_NE(view, nullptr);
    // Switches to the Chat AI page so that its text field can take the focus.
    qobject_cast<SidebarView *>(view->sidebar())->pageButton(NavigationItem::chatAI)->click();
    auto *chat = qobject_cast<ChatAIView *>(view->currentPage());
    ASSERT_NE(chat, nullptr);
    window->activateWindow();
    // Key events go to the active window, so the window must be active before keys are sent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    chat->inputField()->setFocus();
    QSignalSpy quits(delegate.quitAction(), &QAction::triggered);
    QTest::keyClick(chat->inputField(), Qt::Key_Q);
    EXPECT_EQ(quits.count(), 0);
    EXPECT_EQ(chat->inputField()->text(), "q");

    // Sent from inside the running loop, because a quit can only end an exec that is already
    // running.
    QTimer::singleShot(0, chat->inputField(), [&] { QTest::keyClick(chat->inputField(), Qt::Key_Q, Qt::ControlModifier); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QApplication::exit(1); });
    guard.start(3000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(quits.count(), 1);
}

TEST(MainViewLayout, SidebarListsPagesAndSelectsThem)
{
    MainView view;
    // The same size that the geometry test expects as the first window size on a roomy screen.
    view.resize(1200, 750);
    view.show();
    auto *sidebar = qobject_cast<SidebarView *>(view.sidebar());
    ASSERT_NE(sidebar, nullptr);
    EXPECT_EQ(view.selectedItem(), NavigationItem::recordings);
    EXPECT_GE(sidebar->width(), MainView::kSidebarMinWidth);
    EXPECT_LE(sidebar->width(), MainView::kSidebarMaxWidth);
    for (NavigationItem item : {NavigationItem::chatAI, NavigationItem::settings, NavigationItem::account,
                                NavigationItem::recordings}) {
        // A QPointer, so that a page deleted by the switch reads as null instead of dangling.
        QPointer<QWidget> before = view.currentPage();
        sidebar->pageButton(item)->click();
        EXPECT_EQ(view.selectedItem(), item);
        EXPECT_EQ(sidebar->selectedItem(), item);
        ASSERT_NE(view.currentPage(), nullptr);
        EXPECT_EQ(view.currentPage()->objectName(), rawValue(item));
        EXPECT_NE(view.currentPage(), before.data()) << "each choice builds the page anew";
    }
    EXPECT_NE(qobject_cast<ChatAIView *>(view.findChild<ChatAIView *>()), nullptr);
    // Even at 3000 px wide the sidebar stays within its maximum.
    view.resize(3000, 750);
    EXPECT_LE(sidebar->width(), MainView::kSidebarMaxWidth);
}

}  // namespace
