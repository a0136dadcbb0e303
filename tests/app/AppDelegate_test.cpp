#include "app/AppDelegate.h"
#include "app/MainView.h"
#include "chat/ChatAIView.h"
#include "pages/NavigationItem.h"
#include "pages/sidebar/SidebarView.h"

#include "support/TestUtil.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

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
    void SetUp() override { delegate.applicationDidFinishLaunching(); }
    AppDelegate delegate;
};

TEST_F(AppDelegateTest, MenuHasShowClientSeparatorQuit)
{
    ASSERT_NE(delegate.menu(), nullptr);
    const auto actions = delegate.menu()->actions();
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
    int windows = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow *>(w) && w->isVisible())
            ++windows;
    EXPECT_EQ(windows, 1);
}

TEST_F(AppDelegateTest, WindowGeometryTitleAndMinimum)
{
    delegate.showClient();
    QMainWindow *w = delegate.window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Parlivo");
    EXPECT_EQ(w->size(), QSize(1200, 750));
    EXPECT_EQ(w->minimumSize(), QSize(1100, 650));
    w->resize(300, 200);
    EXPECT_EQ(w->size(), QSize(1100, 650));
}

TEST_F(AppDelegateTest, CloseThenShowBuildsANewWindow)
{
    delegate.showClient();
    QPointer<QMainWindow> first = delegate.window();
    first->close();
    ASSERT_TRUE(testutil::waitUntil([&] { return first.isNull(); }));
    EXPECT_EQ(delegate.window(), nullptr);
    delegate.showClient();
    ASSERT_NE(delegate.window(), nullptr);
    EXPECT_EQ(delegate.window()->size(), QSize(1200, 750));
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
    QTimer::singleShot(0, quit, &QAction::trigger);
    QTimer guard;
    guard.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        QApplication::exit(1);
    });
    guard.start(3000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(timedOut);
}

TEST(MainViewLayout, SidebarListsPagesAndSelectsThem)
{
    MainView view;
    view.resize(1200, 750);
    view.show();
    auto *sidebar = qobject_cast<SidebarView *>(view.sidebar());
    ASSERT_NE(sidebar, nullptr);
    EXPECT_EQ(view.selectedItem(), NavigationItem::recordings);
    EXPECT_GE(sidebar->width(), MainView::kSidebarMinWidth);
    EXPECT_LE(sidebar->width(), MainView::kSidebarMaxWidth);
    for (NavigationItem item : {NavigationItem::chatAI, NavigationItem::settings, NavigationItem::account,
                                NavigationItem::recordings}) {
        QPointer<QWidget> before = view.currentPage();
        sidebar->pageButton(item)->click();
        EXPECT_EQ(view.selectedItem(), item);
        EXPECT_EQ(sidebar->selectedItem(), item);
        ASSERT_NE(view.currentPage(), nullptr);
        EXPECT_EQ(view.currentPage()->objectName(), rawValue(item));
        EXPECT_NE(view.currentPage(), before.data()) << "each choice builds the page anew";
    }
    EXPECT_NE(qobject_cast<ChatAIView *>(view.findChild<ChatAIView *>()), nullptr);
    view.resize(3000, 750);
    EXPECT_LE(sidebar->width(), MainView::kSidebarMaxWidth);
}

}  // namespace
