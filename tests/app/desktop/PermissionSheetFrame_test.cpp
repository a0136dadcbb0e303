// The accessibility permission sheet on a screen lower than the sheet (the harness's 1600 x 1000 at scale 2),
// under a real window manager: once framed, the sheet and its title bar end on the screen.
#include "app/AccessibilityPermissionView.h"

#include "dictation/PermissionHelper.h"
#include "support/FakeDesktop.h"
#include "support/TestUtil.h"
#include "support/WindowManager.h"

#include <QApplication>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

TEST(PermissionSheetDesktop, TheShrunkSheetAndItsFrameFitAScaledScreen)
{
    if (testutil::ranAtScale("2"))
        return;
    testutil::WindowManager windowManager;
    ASSERT_TRUE(testutil::WindowManager::running());
    QWidget window;
    window.resize(600, 400);
    window.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !window.windowHandle()->frameMargins().isNull(); }, 5000));

    testutil::FakeAccessibilityStatus status;
    testutil::FakeUrlOpener opener;
    PermissionHelper helper{&status, &opener};
    AccessibilityPermissionView sheet(helper, &window);
    const QRect area = window.screen()->availableGeometry();
    ASSERT_LT(area.height(), AccessibilityPermissionView::kHeight) << "the screen must be too low for the sheet";
    sheet.open();
    EXPECT_TRUE(testutil::waitUntil(
        [&] { return sheet.windowHandle()->frameMargins().top() > 0 && area.contains(sheet.frameGeometry()); }, 5000))
        << "frame " << sheet.frameGeometry().y() << " + " << sheet.frameGeometry().height() << " on "
        << area.height();
}

}  // namespace
