#include "app/AccessibilityPermissionView.h"

#include "dictation/PermissionHelper.h"

#include "support/FakeDesktop.h"
#include "support/TestUtil.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class PermissionSheetTest : public ::testing::Test
{
protected:
    void SetUp() override { status.bus = false; }

    QPushButton *button(const char *name) { return sheet.findChild<QPushButton *>(name); }
    QString statusText() { return sheet.findChild<QLabel *>("statusLabel")->text(); }

    testutil::FakeAccessibilityStatus status;
    testutil::FakeUrlOpener opener;
    PermissionHelper helper{&status, &opener};
    AccessibilityPermissionView sheet{helper};
};

TEST_F(PermissionSheetTest, ShowsTheMissingPermissionAndNoticesTheGrantWithoutAClick)
{
    sheet.show();
    EXPECT_EQ(sheet.size(), QSize(480, 580));
    EXPECT_FALSE(sheet.hasPermission());
    EXPECT_EQ(statusText(), "Permission not granted");
    EXPECT_TRUE(button("checkPermissionButton")->isVisible());
    EXPECT_FALSE(button("continueButton")->isVisible());
    EXPECT_EQ(sheet.findChild<QLabel *>("explanation")->text(),
              "Talvorenne needs Accessibility permission to:\n\n• Detect keyboard shortcuts (Alt+Super)\n"
              "• Type transcribed text into other apps");
    EXPECT_EQ(sheet.findChild<QLabel *>("step1")->text(), "Click \"Open Accessibility Settings\" below");
    EXPECT_EQ(sheet.findChild<QLabel *>("step3")->text(), "Find Talvorenne in the list");

    QSignalSpy changed(&sheet, &AccessibilityPermissionView::hasPermissionChanged);
    status.bus = true;
    ASSERT_TRUE(testutil::waitUntil([&] { return sheet.hasPermission(); }, 1500));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(statusText(), "Permission granted");
    EXPECT_TRUE(button("continueButton")->isVisible());
    EXPECT_FALSE(button("checkPermissionButton")->isVisible());
    EXPECT_TRUE(sheet.isVisible());  // never closes by itself

    // Withdrawn while shown: back to the missing state.
    status.bus = false;
    ASSERT_TRUE(testutil::waitUntil([&] { return !sheet.hasPermission(); }, 1500));
    EXPECT_TRUE(button("checkPermissionButton")->isVisible());
}

TEST_F(PermissionSheetTest, CheckPermissionAsksAtOnce)
{
    sheet.show();
    status.bus = true;
    button("checkPermissionButton")->click();
    EXPECT_TRUE(sheet.hasPermission());
    button("continueButton")->click();
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

TEST_F(PermissionSheetTest, SkipClosesAndStopsTheChecks)
{
    sheet.show();
    EXPECT_TRUE(sheet.isPolling());
    button("skipButton")->click();
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_FALSE(sheet.isPolling());
    const int checks = status.checks;
    testutil::spin(1200);
    EXPECT_EQ(status.checks, checks);
}

TEST_F(PermissionSheetTest, OpenSettingsStartsTheDesktopsAccessibilitySettings)
{
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    opener.installed.insert("gnome-control-center", "/usr/bin/gnome-control-center");
    sheet.show();
    button("openSettingsButton")->click();
    EXPECT_EQ(opener.started, (QList<QStringList>{{"/usr/bin/gnome-control-center", "universal-access"}}));
    for (QPushButton *b : sheet.findChildren<QPushButton *>())
        EXPECT_FALSE(b->autoDefault()) << b->objectName().toStdString();
}

}  // namespace
