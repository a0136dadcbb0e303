// The tone bar's panel on a real X server with a window manager: it shows up near the pointer without taking
// the keyboard from the window in front, clicks on its buttons leave the keyboard where it is, a click into
// its editor lets the user type there, and Copy reaches other applications. With PARLIVO_SCREENSHOT_DIR set,
// the collapsed bar and each panel are photographed.
#include "../ToneBarTestSupport.h"

#include "platform/QtClipboard.h"
#include "support/FakeCompositor.h"
#include "support/WindowManager.h"
#include "tonebar/EditableTextView.h"
#include "tonebar/RephraseExpandedView.h"
#include "tonebar/ToneBarButtons.h"
#include "tonebar/ToneBarView.h"
#include "tonebar/TranslationExpandedView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QWindow>

namespace {

// Runs xdotool and waits for it, failing on a non-zero exit with the arguments in the message. A
// fatal assertion here returns only from this helper, so the calling test goes on.
void xdotool(const QStringList &args)
{
    ASSERT_EQ(QProcess::execute("xdotool", args), 0) << args.join(' ').toStdString();
}

// The pointer is moved first because `xdotool click` presses at wherever the pointer is.
void clickAt(const QPoint &global)
{
    xdotool({"mousemove", QString::number(global.x()), QString::number(global.y())});
    xdotool({"click", "1"});
}

void clickWidget(QWidget *widget)
{
    ASSERT_NE(widget, nullptr);
    // For a widget at global (560, 390) sized 480×60, `rect().center()` is (239, 29), so the click
    // lands at (799, 419).
    clickAt(widget->mapToGlobal(widget->rect().center()));
}

QString focusedXWindow()
{
    QProcess p;
    p.start("xdotool", {"getwindowfocus"});
    // If xdotool has not finished within 3 s, whatever was read so far is returned. An empty
    // result never equals a window id.
    p.waitForFinished(3000);
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

void screenshot(const QString &name)
{
    const QByteArray dir = qgetenv("PARLIVO_SCREENSHOT_DIR");
    // Without the variable, no photo is taken.
    if (dir.isEmpty())
        return;
    // Waits 250 ms so the panel can repaint before the external program captures it. Its exit code
    // is ignored, so a failed capture does not fail the test.
    testutil::spin(250);
    QProcess::execute(testutil::fixtureProgram("parlivo-screenshot"), {QString(dir) + "/" + name});
}

// What another application reads from the clipboard; the event loop runs meanwhile, so we can answer.
QString clipboardSeenByAnotherProcess()
{
    QProcess xclip;
    xclip.start("xclip", {"-o", "-selection", "clipboard"});
    // After 5 s the reader is killed. A marker string is returned that never equals the expected
    // text, so a polling caller simply tries again.
    if (!testutil::waitUntil([&] { return xclip.state() == QProcess::NotRunning; }, 5000)) {
        xclip.kill();
        return "<no answer>";
    }
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

class ToneBarDesktop : public ToneBarTest
{
protected:
    static void SetUpTestSuite() { windowManager = std::make_unique<testutil::WindowManager>(); }
    static void TearDownTestSuite() { windowManager.reset(); }

    void SetUp() override
    {
        ASSERT_EQ(QApplication::platformName(), "xcb") << "run under scripts/desktop";
        ASSERT_TRUE(testutil::WindowManager::running()) << "focus is only tested with a window manager";
        systemClipboard = std::make_unique<QtClipboard>();
        ToneBarTest::SetUp();
        // Answers come from the test server. `front` is a 400×120 window at (100, 100) whose line
        // edit has the keyboard, which the tone bar must leave in place.
        local->loaded = false;  // answers come from the test server
        front.setWindowTitle("Front");
        front.resize(400, 120);
        front.move(100, 100);
        front.show();
        edit.setFocus();
        // Asked again now and then: a window manager may still be busy with the window's mapping.
        QElapsedTimer asked;
        // `activateWindow` is asked again at most every 500 ms until Qt reports `front` as its
        // focus window. The timer starts invalid, so the first poll asks at once.
        ASSERT_TRUE(testutil::waitUntil([&] {
            if (!asked.isValid() || asked.elapsed() > 500) {
                front.activateWindow();
                asked.start();
            }
            return QGuiApplication::focusWindow() == front.windowHandle();
        }));
        // `winId` is printed in decimal, the same form `xdotool getwindowfocus` prints. The second
        // wait confirms that the X server agrees with Qt, not just Qt.
        frontXWindow = QString::number(front.winId());
        ASSERT_TRUE(testutil::waitUntil([&] { return focusedXWindow() == frontXWindow; }));
    }

    // Started once per suite in `SetUpTestSuite` and reset in `TearDownTestSuite`, so every test
    // shares one window manager.
    static std::unique_ptr<testutil::WindowManager> windowManager;
    QWidget front;
    QLineEdit edit{&front};
    QString frontXWindow;
};

std::unique_ptr<testutil::WindowManager> ToneBarDesktop::windowManager;

TEST_F(ToneBarDesktop, ShowsAbovePointerWithoutTakingKeyboardUntilEditorIsClicked)
{
    // Waits until Qt reads the pointer at (800, 500), since `showToneBar` with an empty point is
    // placed from it: the position becomes (800, 450).
    xdotool({"mousemove", "800", "500"});
    ASSERT_TRUE(testutil::waitUntil([] { return QCursor::pos() == QPoint(800, 500); }));
    manager->showToneBar("Hello there, how are you", QPointF(), true);
    EXPECT_EQ(manager->currentPosition(), QPointF(800, 450));
    // For the 480×60 frame, x is 800 − 240 = 560 and its bottom edge sits at 450, so the top is
    // 450 − 60 = 390.
    ASSERT_TRUE(testutil::waitUntil([&] { return manager->toneBarWindow() && manager->toneBarWindow()->isVisible(); }));
    KeyablePanel *panel = manager->toneBarWindow();
    ASSERT_TRUE(testutil::waitUntil([&] { return panel->windowHandle()->isExposed(); }));
    // Centred on the pointer, its bottom edge 50 px above it.
    EXPECT_EQ(panel->frame(), QRect(560, 390, 480, 60));
    // Gives the window manager 200 ms to move focus if it were going to, then checks the focus
    // both in Qt and on the X server.
    testutil::spin(200);
    EXPECT_EQ(QGuiApplication::focusWindow(), front.windowHandle());
    EXPECT_EQ(focusedXWindow(), frontXWindow);
    screenshot("tonebar-collapsed.png");

    // Buttons work without taking the keyboard.
    auto *view = manager->hostingView();
    clickWidget(view->translateButton());
    ASSERT_TRUE(testutil::waitUntil([&] { return manager->expansionMode() == ExpansionMode::translate; }));
    // The height goes from 60 to 280 while the top stays at 390.
    EXPECT_EQ(panel->frame(), QRect(560, 390, 480, 280)) << "grows downwards from a fixed top edge";
    testutil::spin(200);
    EXPECT_EQ(focusedXWindow(), frontXWindow);
    // The panel does not accept focus until its editor is clicked.
    EXPECT_FALSE(panel->acceptsFocus());

    // A click into the editor lets the panel take the keyboard; typing lands in the source text.
    auto *translateView = qobject_cast<TranslationExpandedView *>(view->expandedView());
    ASSERT_NE(translateView, nullptr);
    EditableTextView *editor = translateView->sourceBlock()->editor();
    clickWidget(editor);
    ASSERT_TRUE(testutil::waitUntil([&] { return QGuiApplication::focusWindow() == panel->windowHandle(); }));
    EXPECT_TRUE(panel->acceptsFocus());
    // Ctrl+End puts the cursor after "you", so the typed " today" is appended to the source text.
    xdotool({"key", "ctrl+End"});
    xdotool({"type", "--delay", "20", " today"});
    EXPECT_TRUE(testutil::waitUntil([&] { return manager->editableSourceText() == "Hello there, how are you today"; }))
        << manager->editableSourceText().toStdString();

    // Closing removes the panel.
    clickWidget(view->closeButton());
    // Both the window and the manager's visibility must be gone.
    EXPECT_TRUE(testutil::waitUntil([&] { return manager->toneBarWindow() == nullptr && !manager->isVisible(); }));
}

TEST_F(ToneBarDesktop, CopyPutsTheTextOnTheClipboardForOtherApplications)
{
    // Umlauts, a dash, CJK and an emoji test that the text survives the UTF-8 round trip through
    // another process.
    const QString text = u"Grüße aus Köln — 東京で会いましょう 😀"_qs;
    // The position is given, so the frame is placed from (800, 300) rather than from the pointer.
    showBar(text, QPointF(800, 300));
    KeyablePanel *panel = manager->toneBarWindow();
    ASSERT_TRUE(testutil::waitUntil([&] { return panel->windowHandle()->isExposed(); }));
    clickWidget(manager->hostingView()->rephraseButton());
    ASSERT_TRUE(testutil::waitUntil([&] { return manager->expansionMode() == ExpansionMode::rephrase; }));
    auto *rephraseView = qobject_cast<RephraseExpandedView *>(manager->hostingView()->expandedView());
    ASSERT_NE(rephraseView, nullptr);
    ASSERT_TRUE(testutil::waitUntil([&] { return rephraseView->toneButton(ToneOption::polite)->isVisible(); }));
    // After the tone buttons become visible, 200 ms passes before the click so that it lands on
    // the settled button.
    testutil::spin(200);
    clickWidget(rephraseView->toneButton(ToneOption::polite));
    ASSERT_TRUE(testutil::waitUntil([&] { return manager->expandedTone() == ToneOption::polite; }));
    ASSERT_TRUE(testutil::waitUntil([&] { return rephraseView->copyButton()->isVisible(); }));
    testutil::spin(100);

    clickWidget(rephraseView->copyButton());
    // The expected copy is the text with "[polite] " in front, the polite rewrite this test
    // expects back.
    const QString expected = "[polite] " + text;
    // Polled because the clipboard hand-off to another process is asynchronous. On failure the
    // message shows one more read.
    EXPECT_TRUE(testutil::waitUntil([&] { return clipboardSeenByAnotherProcess() == expected; }))
        << clipboardSeenByAnotherProcess().toStdString();
    EXPECT_EQ(focusedXWindow(), frontXWindow) << "copying leaves the keyboard where it was";

    // The text stays on the clipboard after the bar is closed.
    clickWidget(manager->hostingView()->closeButton());
    ASSERT_TRUE(testutil::waitUntil([&] { return manager->toneBarWindow() == nullptr; }));
    testutil::spin(100);
    // Another process still reads the text after the panel is gone, so the clipboard content
    // outlives the bar.
    EXPECT_EQ(clipboardSeenByAnotherProcess(), expected);
}

// The window system confirms a resize a moment later (and on a busy machine an earlier size's confirmation
// can arrive first): wait for the size asked for.
bool settlesAtHeight(QWidget *panel, int height)
{
    // The wait gives up after 5 s; the result tells whether the height was reached.
    return testutil::waitUntil([&] { return panel->height() == height; }, 5000);
}

bool settlesAtFrame(KeyablePanel *panel, const QRect &frame)
{
    return testutil::waitUntil([&] { return panel->frame() == frame; }, 5000);
}

// Without a compositor the panel is opaque and shaped by a non-empty mask. With the fake
// compositor it is translucent and unmasked, and its geometry is the frame plus the shadow
// margins.
TEST_F(ToneBarDesktop, TranslucentOnlyWhereACompositorRuns)
{
    showBar("plain");
    EXPECT_FALSE(manager->toneBarWindow()->isTranslucent());
    EXPECT_FALSE(manager->toneBarWindow()->mask().isEmpty());

    // The compositor exists until the end of this test, so only the second bar sees it.
    testutil::FakeCompositor compositor;
    ASSERT_TRUE(compositor.owns());
    showBar("see-through", QPointF(800, 300));
    KeyablePanel *panel = manager->toneBarWindow();
    EXPECT_TRUE(panel->isTranslucent());
    EXPECT_TRUE(panel->mask().isEmpty());
    // Shown at (800, 300), the 60 px frame's top is 300 − 60 = 240, with x again 800 − 240 = 560.
    EXPECT_TRUE(settlesAtFrame(panel, QRect(560, 240, 480, 60)));
    EXPECT_EQ(panel->geometry(), panel->frame().marginsAdded(panel->shadowMargins()));
    manager->toggleTranslate();
    // Translate grows the frame to 280 from the same top edge of 240.
    EXPECT_TRUE(settlesAtFrame(panel, QRect(560, 240, 480, 280)));
}

TEST_F(ToneBarDesktop, PanelsAsDrawn)
{
    showBar("Hey can you send me the report by friday, thanks", QPointF(800, 300));
    KeyablePanel *panel = manager->toneBarWindow();
    ASSERT_TRUE(testutil::waitUntil([&] { return panel->windowHandle()->isExposed(); }));

    manager->toggleRephrase();
    screenshot("tonebar-rephrase.png");
    manager->selectTone(ToneOption::formal);
    ASSERT_TRUE(testutil::waitUntil([&] { return manager->expandedTone() == ToneOption::formal; }));
    // With the formal rewrite shown, the rephrase panel settles at 360 px.
    EXPECT_TRUE(settlesAtHeight(panel, 360)) << panel->height();
    screenshot("tonebar-rephrase-expanded.png");

    // A long rewrite is cut to 200 characters plus "..." on screen.
    server.setReply("get_mobile_answer.php",
                    testserver::Reply::json(QJsonObject{{"success", true}, {"grammar", QString("Long text. ").repeated(30)}}));
    // Closing and reopening the rephrase panel lets the grammar tone be chosen again with the new
    // long reply in place.
    manager->toggleRephrase();
    manager->toggleRephrase();
    manager->selectTone(ToneOption::grammar);
    ASSERT_TRUE(testutil::waitUntil([&] { return manager->expandedTone() == ToneOption::grammar; }));
    screenshot("tonebar-rephrase-long.png");

    manager->toggleTranslate();
    screenshot("tonebar-translate.png");
    manager->translate();
    ASSERT_TRUE(testutil::waitUntil([&] { return !manager->translatedText().isEmpty(); }));
    // With a translation shown, the translate panel settles at 280 px.
    EXPECT_TRUE(settlesAtHeight(panel, 280)) << panel->height();
    screenshot("tonebar-translate-result.png");

    auto *translateView = qobject_cast<TranslationExpandedView *>(manager->hostingView()->expandedView());
    ASSERT_NE(translateView, nullptr);
    translateView->dropdownButton()->click();
    EXPECT_TRUE(settlesAtHeight(panel, 400)) << panel->height();
    screenshot("tonebar-translate-dropdown.png");

    server.setReply("translate.php", testserver::Reply::json(QJsonObject{
        {"success", true}, {"translated_text", QString("Ein sehr langer übersetzter Text. ").repeated(12)}}));
    translateView->dropdownButton()->click();
    manager->translate();
    // Waits for the reply that starts with "Ein", so the photo shows the long German text rather
    // than an earlier answer.
    ASSERT_TRUE(testutil::waitUntil([&] { return manager->translatedText().startsWith("Ein"); }));
    screenshot("tonebar-translate-long.png");
}

}  // namespace
