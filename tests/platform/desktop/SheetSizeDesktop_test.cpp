// A sheet too high for the screen under a real window manager, which frames windows only after they are
// mapped: the sheet and its frame (title bar included) end on the screen, at scale 1 and 2.
#include "platform/widgets/SheetSize.h"

#include "support/TestUtil.h"
#include "support/WindowManager.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

QString describe(const QRect &r)
{
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

TEST(SheetSizeDesktop, AShrunkSheetEndsOnTheScreenWithItsFrame)
{
    ASSERT_EQ(QApplication::platformName(), "xcb") << "run under scripts/desktop";
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) {
        // One window manager for both runs (a stopped openbox leaves its mark on the root window behind).
        testutil::WindowManager windowManager;
        for (const char *scale : {"1", "2"}) {
            QString output;
            EXPECT_TRUE(testutil::passesAtScale(scale, &output)) << "scale " << scale << ":\n" << output.toStdString();
        }
        return;
    }
    testutil::WindowManager windowManager;
    ASSERT_TRUE(testutil::WindowManager::running());
    QWidget window;
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !window.windowHandle()->frameMargins().isNull(); }, 5000));

    QDialog sheet(&window);
    auto *layout = new QVBoxLayout(&sheet);
    layout->addWidget(new QListWidget(&sheet));
    const QRect area = window.screen()->availableGeometry();
    setSheetSize(&sheet, QSize(450, area.height() + 200));
    for (int showing = 1; showing <= 2; ++showing) {
        SCOPED_TRACE(showing);
        sheet.open();
        // Framed, the frame lies on the free area, giving up no more height than it takes.
        EXPECT_TRUE(testutil::waitUntil(
            [&] {
                const QMargins frame = sheet.windowHandle()->frameMargins();
                return frame.top() > 0 && frame.bottom() >= 0 && area.contains(sheet.frameGeometry())
                    && sheet.frameGeometry().height() == area.height();
            },
            5000))
            << "frame " << describe(sheet.frameGeometry()).toStdString() << " on " << describe(area).toStdString();
        EXPECT_EQ(sheet.width(), 450);
        sheet.hide();
    }
}

// The same while the window manager has no turn when the window and then its sheet map (a desktop busy at
// login, when the app opens its window and a sheet over it): however late the frames come, the sheet is fitted
// and moved with its own.
TEST(SheetSizeDesktop, ASheetFramedLateEndsOnTheScreenWithItsFrame)
{
    if (testutil::ranAtScale("2"))
        return;
    testutil::WindowManager windowManager;
    if (!windowManager.startedHere())
        GTEST_SKIP() << "needs a window manager of its own, to stop it";
    ASSERT_TRUE(windowManager.pause());
    QWidget window;
    window.resize(400, 300);
    window.show();
    QDialog sheet(&window);
    auto *layout = new QVBoxLayout(&sheet);
    layout->addWidget(new QListWidget(&sheet));
    const QRect area = window.screen()->availableGeometry();
    setSheetSize(&sheet, QSize(450, area.height() + 200));
    sheet.open();
    // Stopped for longer than any fixed wait for the frame the app once had (2 s).
    testutil::spin(3000);
    ASSERT_TRUE(sheet.windowHandle()->frameMargins().isNull()) << "framed while the window manager was stopped";
    windowManager.resume();
    EXPECT_TRUE(testutil::waitUntil(
        [&] {
            const QMargins frame = sheet.windowHandle()->frameMargins();
            return frame.top() > 0 && frame.bottom() >= 0 && area.contains(sheet.frameGeometry());
        },
        5000))
        << "frame " << describe(sheet.frameGeometry()).toStdString() << " on " << describe(area).toStdString();
}

}  // namespace
