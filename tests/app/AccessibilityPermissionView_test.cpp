#include "app/AccessibilityPermissionView.h"

#include "dictation/PermissionHelper.h"

#include "support/FakeDesktop.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QScrollArea>
#include <QScreen>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>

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
    EXPECT_GE(sheet.width(), std::min(480, sheet.screen()->availableGeometry().width()));
    EXPECT_GE(sheet.height(), std::min(580, sheet.screen()->availableGeometry().height()));
    EXPECT_FALSE(sheet.hasPermission());
    EXPECT_EQ(statusText(), "Permission not granted");
    EXPECT_TRUE(button("checkPermissionButton")->isVisible());
    EXPECT_FALSE(button("continueButton")->isVisible());
    EXPECT_EQ(sheet.findChild<QLabel *>("explanation")->text(),
              "Talvorenne needs Accessibility permission to:\n\n• Detect keyboard shortcuts (Alt+Super)\n"
              "• Type transcribed text into other apps");
    // The steps that make the check pass on this system.
    QStringList steps;
    for (const char *name : {"step1", "step2", "step3", "step4"})
        steps << sheet.findChild<QLabel *>(name)->text();
    EXPECT_EQ(steps, (QStringList{"Click \"Open Accessibility Settings\" below",
                                  "Turn on \"Enable assistive technologies\"",
                                  "No such switch? Install at-spi2-core, the accessibility bus",
                                  "Log out and back in, then start Talvorenne again"}));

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

// Every text of the sheet has the room it needs, nothing overlaps, and the sheet fits its screen.
void expectTheTextFits(AccessibilityPermissionView &sheet)
{
    sheet.show();
    QApplication::processEvents();
    const QRect available = sheet.screen()->availableGeometry();
    EXPECT_LE(sheet.width(), available.width());
    EXPECT_LE(sheet.height(), available.height());
    EXPECT_GE(sheet.width(), std::min(AccessibilityPermissionView::kWidth, available.width()));

    for (QLabel *label : sheet.findChildren<QLabel *>()) {
        if (!label->isVisibleTo(&sheet) || label->text().isEmpty())
            continue;
        const std::string name = label->text().toStdString();
        if (label->wordWrap()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << name;
        } else {
            EXPECT_GE(label->width(), label->sizeHint().width()) << name;
            EXPECT_GE(label->height(), label->sizeHint().height()) << name;
        }
    }
    for (QPushButton *button : sheet.findChildren<QPushButton *>()) {
        if (!button->isVisibleTo(&sheet))
            continue;
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        EXPECT_GE(button->height(), button->minimumSizeHint().height()) << button->text().toStdString();
    }
    // The heading and the steps lie one under the other.
    QList<QRect> lines;
    for (const char *name : {"stepsHeading", "step1", "step2", "step3", "step4"}) {
        auto *label = sheet.findChild<QLabel *>(name);
        ASSERT_NE(label, nullptr) << name;
        lines << QRect(label->mapTo(&sheet, QPoint(0, 0)), label->size());
    }
    for (int i = 1; i < lines.size(); ++i)
        EXPECT_GT(lines[i].top(), lines[i - 1].bottom()) << "step " << i;

    // Scrolling shows all of it.
    auto *content = sheet.findChild<QWidget *>("sheetContent");
    ASSERT_NE(content, nullptr);
    EXPECT_GE(content->height(), content->layout()->totalHeightForWidth(content->width()));
}

TEST_F(PermissionSheetTest, TheTextFitsAtEveryScale)
{
    if (qEnvironmentVariableIsSet("PARLIVO_SHEET_CASE")) {
        expectTheTextFits(sheet);
        const bool roomy = qEnvironmentVariable("PARLIVO_SHEET_CASE") == "scale 1";
        // The raised hand is painted at the screen's pixel ratio: its disc's rim blends over about one device
        // pixel, not over the block of pixels a scaled-up smaller image leaves.
        auto *hand = sheet.findChild<QWidget *>("raisedHand");
        ASSERT_NE(hand, nullptr);
        const qreal ratio = hand->devicePixelRatioF();
        QImage image(hand->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        hand->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        int rim = 0, opaque = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const int alpha = qAlpha(image.pixel(x, y));
                rim += alpha > 0 && alpha < 255;
                opaque += alpha == 255;
            }
        }
        const double diameter = image.width();
        EXPECT_GT(opaque, 0.7 * diameter * diameter);
        EXPECT_LT(rim, 2 * M_PI * diameter) << "at ratio " << ratio;
        if (roomy) {
            // On a screen with room: the sheet's own size, or taller, without scrolling.
            EXPECT_EQ(sheet.width(), AccessibilityPermissionView::kWidth);
            EXPECT_GE(sheet.height(), AccessibilityPermissionView::kHeight);
            EXPECT_EQ(sheet.findChild<QScrollArea *>("sheetScroll")->verticalScrollBar()->maximum(), 0);
        }
        return;
    }
    // Run again on a 1920 by 1080 screen: at scale 1, at scale 2, and with text half as large again.
    struct Case
    {
        const char *name;
        const char *scale;
        int dpi;
    } cases[] = {{"scale 1", "1", 96}, {"scale 2", "2", 96}, {"large text", "1", 144}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QFile config(dir.filePath("screens.json"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(QString(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1920, "height": 1080,)"
                             R"( "logicalDpi": %1, "dpr": 1}]})")
                         .arg(c.dpi)
                         .toUtf8());
        config.close();
        QString output;
        EXPECT_TRUE(testutil::passesInChild({{"QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName()},
                                             {"QT_SCALE_FACTOR", c.scale},
                                             {"PARLIVO_SHEET_CASE", c.name}},
                                            &output))
            << c.name << ":\n" << output.toStdString();
    }
}

}  // namespace
