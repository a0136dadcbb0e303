#include "dictation/KeyboardMonitor.h"

#include "support/FakeDesktop.h"
#include "support/TestUtil.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using testutil::FakeClipboard;
using testutil::FakeField;
using testutil::FakeFocusSource;
using testutil::FakeFrontWindow;
using testutil::FakeHotkeySource;
using testutil::FakeKeySender;

constexpr unsigned Alt = HotkeySource::Alt;
constexpr unsigned Super = HotkeySource::Super;
constexpr unsigned Shift = HotkeySource::Shift;
constexpr unsigned Ctrl = HotkeySource::Control;
constexpr unsigned Caps = HotkeySource::CapsLock;

using Desktop = testutil::FakeKeyboardDesktop;

TEST(KeyboardMonitor, HotkeyStateMachine)
{
    struct Case
    {
        const char *name;
        QList<unsigned> states;  // modifiers held after each event
        QString calls;           // P = pressed, R = released
    };
    const Case cases[] = {
        {"Alt then Super", {Alt, Alt | Super}, "P"},
        {"Super then Alt", {Super, Super | Alt}, "P"},
        {"both at once", {Alt | Super}, "P"},
        {"release Alt", {Alt, Alt | Super, Super}, "PR"},
        {"release Super", {Super, Alt | Super, Alt, 0}, "PR"},
        {"Shift added and removed while held", {Alt, Alt | Super, Alt | Super | Shift, Alt | Super, 0}, "PR"},
        {"Ctrl and Caps Lock ignored", {Ctrl | Caps, Ctrl | Caps | Alt | Super, Caps}, "PR"},
        {"Alt alone", {Alt, 0, Alt, 0}, ""},
        {"Super alone", {Super, 0}, ""},
        {"Shift+Alt without Super", {Shift, Shift | Alt, 0}, ""},
        {"repeated events", {Alt | Super, Alt | Super, Alt | Super, Alt, Alt, 0, 0}, "PR"},
        {"twice", {Alt | Super, 0, Super, Super | Alt, Alt}, "PRPR"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Desktop desktop;
        KeyboardMonitor monitor(&desktop.hotkeys, desktop.platform());
        QString calls;
        monitor.setOnHotkeyPressed([&] { calls += 'P'; });
        monitor.setOnHotkeyReleased([&] {
            EXPECT_FALSE(monitor.isHotkeyPressed());
            calls += 'R';
        });
        QSignalSpy changed(&monitor, &KeyboardMonitor::isHotkeyPressedChanged);
        monitor.startMonitoring();
        for (unsigned state : c.states)
            desktop.hotkeys.press(state);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(changed.count(), c.calls.size());
    }
}

TEST(KeyboardMonitor, StartsOnceAndNewestCallbacksWin)
{
    testutil::LogCapture log;
    Desktop desktop;
    KeyboardMonitor monitor(&desktop.hotkeys, desktop.platform());
    int first = 0, second = 0;
    monitor.setOnHotkeyPressed([&] { ++first; });
    monitor.startMonitoring();
    monitor.setOnHotkeyPressed([&] { ++second; });
    monitor.startMonitoring();

    EXPECT_TRUE(log.hasLine("Keyboard monitoring started (Alt+Super)"));
    EXPECT_TRUE(log.hasLine("⚠️ Keyboard monitoring already active, skipping duplicate setup"));
    EXPECT_EQ(desktop.hotkeys.starts, 1);
    EXPECT_EQ(desktop.focus.starts, 1);

    desktop.hotkeys.press(Alt | Super);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);  // one press, though startMonitoring ran twice
}

TEST(KeyboardMonitor, NothingHappensBeforeStartOrAfterStop)
{
    testutil::LogCapture log;
    Desktop desktop;
    KeyboardMonitor monitor(&desktop.hotkeys, desktop.platform());
    int presses = 0;
    monitor.setOnHotkeyPressed([&] { ++presses; });
    desktop.hotkeys.press(Alt | Super);
    EXPECT_EQ(presses, 0);

    desktop.hotkeys.press(0);
    monitor.startMonitoring();
    monitor.stopMonitoring();
    EXPECT_FALSE(monitor.isMonitoring());
    EXPECT_TRUE(log.hasLine("Keyboard monitoring stopped"));
    desktop.hotkeys.press(Alt | Super);
    EXPECT_EQ(presses, 0);
}

// --- Typing into the application in front ---------------------------------------------------------------

class InsertTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        desktop.keys.heldBy = &desktop.hotkeys;
        desktop.front.info = {4242, "gedit Gedit"};
        desktop.clipboard.userCopies(previous);
        monitor.startMonitoring();
        log.clear();
    }

    // Inserts and waits until the clipboard was dealt with (or the insertion gave up).
    void insertAndSettle(const QString &text)
    {
        QSignalSpy done(&monitor.textInserter(), &TextInserter::insertionDone);
        QSignalSpy settled(&monitor.textInserter(), &TextInserter::clipboardSettled);
        monitor.insertText(text);
        ASSERT_TRUE(testutil::waitUntil([&] { return done.count() == 1; }, 3000));
        if (done.at(0).at(0).toBool()) {
            ASSERT_TRUE(testutil::waitUntil([&] { return settled.count() == 1; }, 3000));
        }
    }

    const ClipboardSnapshot previous{{{"text/plain", "before"}, {"text/html", "<b>before</b>"}}};
    Desktop desktop;
    KeyboardMonitor monitor{&desktop.hotkeys, desktop.platform()};
    testutil::LogCapture log;
};

TEST_F(InsertTextTest, AccessibilityWriteKeepsNonAsciiAndRestoresEveryFormat)
{
    const QString before = QString::fromUtf8("Grüße 😀 Ende");
    const QString text = QString::fromUtf8("東京 café 👍🏽 ");
    for (const char *toolkit : {"GTK", "Qt"}) {
        SCOPED_TRACE(toolkit);
        FakeField field(toolkit, before);
        // The caret after "Grüße 😀 " (8 code points, 9 UTF-16 units).
        const qint64 caret = QString(toolkit) == "Qt" ? 9 : 8;
        field.selectionRange = FakeField::Range{caret, caret};
        desktop.focus.field = &field;
        desktop.clipboard.userCopies(previous);
        log.clear();

        QSignalSpy settled(&monitor.textInserter(), &TextInserter::clipboardSettled);
        monitor.insertText(text);
        EXPECT_EQ(field.value, QString::fromUtf8("Grüße 😀 東京 café 👍🏽 Ende"));
        EXPECT_EQ(field.caret, caret + parlivo::lengthIn(text, field.rules().offsets));
        EXPECT_EQ(monitor.lastTypedText(), text);
        EXPECT_TRUE(desktop.keys.sent.isEmpty());
        EXPECT_EQ(log.lines(), (QStringList{"🎯 Attempting to insert: '" + text + "...'",
                                            "✅ Inserted using Accessibility API (instant)",
                                            "✅ Finished inserting text"}));
        // The dictated text is on the clipboard until the restore.
        EXPECT_EQ(desktop.clipboard.text(), text);
        ASSERT_TRUE(testutil::waitUntil([&] { return settled.count() == 1; }, 2000));
        EXPECT_EQ(desktop.clipboard.content, previous);
    }
}

TEST_F(InsertTextTest, SelectionIsReplaced)
{
    FakeField field("GTK", "Hello world");
    field.selectionRange = FakeField::Range{11, 6};  // selected backwards
    desktop.focus.field = &field;
    insertAndSettle("there");
    EXPECT_EQ(field.value, "Hello there");
    EXPECT_EQ(field.caret, 11);
    EXPECT_EQ(field.calls, (QStringList{"delete 6 11", "insert 6 5"}));
}

TEST_F(InsertTextTest, FallsBackToPasteWhenTheFieldCannotTakeTheWrite)
{
    struct Case
    {
        const char *name;
        std::function<void(FakeField &, Desktop &)> setUp;
    };
    const Case cases[] = {
        {"no focused field", [](FakeField &, Desktop &d) { d.focus.field = nullptr; }},
        {"not editable", [](FakeField &f, Desktop &) { f.editable = false; }},
        {"value unreadable", [](FakeField &f, Desktop &) { f.readable = false; }},
        {"no caret", [](FakeField &f, Desktop &) { f.selectionRange.reset(); }},
        {"negative caret", [](FakeField &f, Desktop &) { f.selectionRange = FakeField::Range{-1, -1}; }},
        {"write accepted but ignored", [](FakeField &f, Desktop &) { f.ignoresWrites = true; }},
        {"another window in front", [](FakeField &, Desktop &d) { d.front.info.processId = 777; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeField field("Chromium", "keep");
        field.selectionRange = FakeField::Range{4, 4};
        desktop.focus.field = &field;
        desktop.front.info.processId = 4242;
        desktop.keys.sent.clear();
        desktop.clipboard.userCopies(previous);
        c.setUp(field, desktop);
        log.clear();

        insertAndSettle("hello");
        EXPECT_EQ(field.value, "keep");
        EXPECT_EQ(desktop.keys.sent, QList<KeySender::Chord>{KeySender::Chord::ctrlV});
        EXPECT_EQ(log.lines(), (QStringList{"🎯 Attempting to insert: 'hello...'", "ℹ️  Falling back to Ctrl+V paste",
                                            "✅ Pasted using Ctrl+V", "✅ Finished inserting text"}));
        EXPECT_EQ(desktop.clipboard.content, previous);
    }
}

TEST_F(InsertTextTest, WriteThatLandsWrongIsUndoneBeforeThePaste)
{
    FakeField field("GTK", "abc");
    field.selectionRange = FakeField::Range{1, 1};
    field.mangle = "?";
    desktop.focus.field = &field;
    insertAndSettle("X");
    EXPECT_EQ(field.value, "abc");
    EXPECT_EQ(desktop.keys.sent.size(), 1);
}

TEST_F(InsertTextTest, AReadBackThatTimesOutIsAskedAgainBeforeAnyPaste)
{
    // The write lands while the short read-back times out: the longer one sees the text, nothing is pasted.
    FakeField slow("Qt", "ab");
    slow.selectionRange = FakeField::Range{1, 1};
    slow.lateAfterWrite = true;
    desktop.focus.field = &slow;
    insertAndSettle("X");
    EXPECT_EQ(slow.value, "aXb");
    EXPECT_EQ(slow.caret, 2);
    EXPECT_EQ(slow.waits, QList<int>{TextInserter::kSlowReadBackMs});
    EXPECT_TRUE(desktop.keys.sent.isEmpty());
    EXPECT_TRUE(log.hasLine("✅ Inserted using Accessibility API (instant)"));
    EXPECT_EQ(desktop.clipboard.content, previous);

    // No answer at all: the text may be in the field, so it is not pasted and stays on the clipboard.
    FakeField silent("Qt", "ab");
    silent.selectionRange = FakeField::Range{1, 1};
    silent.lateAfterWrite = silent.silentAfterWrite = true;
    desktop.focus.field = &silent;
    log.clear();
    insertAndSettle("Y");
    EXPECT_EQ(silent.value, "aYb");
    EXPECT_TRUE(desktop.keys.sent.isEmpty());
    EXPECT_EQ(silent.calls, QStringList{"insert 1 1"});
    EXPECT_EQ(log.lines(), (QStringList{"🎯 Attempting to insert: 'Y...'",
                                        "⚠️ The field did not answer after the write: not pasting, the text stays on "
                                        "the clipboard"}));
    testutil::spin(TextInserter::kRestoreDelayMs + 100);
    EXPECT_EQ(desktop.clipboard.text(), "Y");
}

// A terminal types Ctrl+V as a control character: it gets Shift+Insert, with the text both on the clipboard
// and on PRIMARY (xterm and rxvt paste that one), and each is put back afterwards.
TEST_F(InsertTextTest, TerminalsGetShiftInsertWithTheTextInBothSelections)
{
    const ClipboardSnapshot selected{{{"text/plain", "selected earlier"}}};
    QList<QStringList> atSend;  // clipboard and PRIMARY as each key chord went out
    desktop.keys.onSend = [&](KeySender::Chord) { atSend << QStringList{desktop.clipboard.text(), desktop.selection.text()}; };
    struct Case
    {
        const char *name;
        FrontWindowInfo front;
        bool withField;       // a field on the accessibility bus has the focus
        bool terminalField;   // ... with the terminal role
    };
    const Case cases[] = {
        {"xterm", {4242, "xterm XTerm"}, true, false},
        {"urxvt", {4242, "urxvt URxvt"}, false, false},
        {"konsole, no field", {0, "konsole"}, false, false},
        {"terminal known by its role only", {4242, "someterm Someterm"}, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeField field("GTK", "");
        field.terminal = c.terminalField;
        desktop.focus.field = c.withField ? &field : nullptr;
        desktop.front.info = c.front;
        desktop.clipboard.userCopies(previous);
        desktop.selection.userCopies(selected);
        desktop.keys.sent.clear();
        atSend.clear();
        log.clear();

        insertAndSettle("ls");
        EXPECT_EQ(field.value, "");  // never written through the accessibility bus
        EXPECT_EQ(desktop.keys.sent, QList<KeySender::Chord>{KeySender::Chord::shiftInsert});
        EXPECT_EQ(atSend, QList<QStringList>{(QStringList{"ls", "ls"})});
        // The terminal's paste can't be seen from here: the log does not claim it.
        EXPECT_EQ(log.lines(), (QStringList{"🎯 Attempting to insert: 'ls...'", "ℹ️  Falling back to Shift+Insert paste",
                                            "ℹ️  Sent Shift+Insert to the terminal: its paste can't be confirmed",
                                            "✅ Finished inserting text"}));
        EXPECT_EQ(desktop.clipboard.content, previous);
        EXPECT_EQ(desktop.selection.content, selected);
    }
    EXPECT_FALSE(parlivo::isTerminalWindowClass("gedit Gedit"));
    EXPECT_FALSE(parlivo::isTerminalWindowClass(""));
}

TEST_F(InsertTextTest, PrimaryIsPutBackLikeTheClipboard)
{
    const ClipboardSnapshot selected{{{"text/plain", "selected earlier"}}};
    desktop.clipboard.userCopies(previous);
    desktop.selection.userCopies(selected);

    // Other applications paste the clipboard: PRIMARY is left alone.
    insertAndSettle("plain");
    EXPECT_EQ(desktop.selection.sets, 0);

    desktop.front.info = {0, "xterm XTerm"};
    // Nothing selected before: the text stays.
    desktop.selection.userCopies({});
    insertAndSettle("one");
    EXPECT_EQ(desktop.selection.text(), "one");

    // A selection made before the restore is never overwritten.
    desktop.selection.userCopies(selected);
    const ClipboardSnapshot newer{{{"text/plain", "selected meanwhile"}}};
    desktop.keys.onSend = [&](KeySender::Chord) {
        QTimer::singleShot(100, [&] { desktop.selection.userCopies(newer); });
    };
    insertAndSettle("two");
    EXPECT_EQ(desktop.selection.content, newer);
    desktop.keys.onSend = {};

    // Texts queued behind the hotkey each go in with both holding them; PRIMARY from before the first comes
    // back after the last.
    desktop.selection.userCopies(selected);
    QStringList pasted;
    desktop.keys.onSend = [&](KeySender::Chord) { pasted << desktop.selection.text(); };
    QSignalSpy done(&monitor.textInserter(), &TextInserter::insertionDone);
    QSignalSpy settled(&monitor.textInserter(), &TextInserter::clipboardSettled);
    desktop.hotkeys.held = Alt | Super;
    monitor.insertText("three");
    monitor.insertText("four");
    desktop.hotkeys.held = 0;
    ASSERT_TRUE(testutil::waitUntil([&] { return done.count() == 2 && settled.count() == 1; }, 3000));
    EXPECT_EQ(pasted, (QStringList{"three", "four"}));
    EXPECT_EQ(desktop.selection.content, selected);
    desktop.keys.onSend = {};

    // Keys that could not be sent leave the text on both for a paste by hand.
    desktop.keys.sendResult = false;
    log.clear();
    insertAndSettle("five");
    EXPECT_TRUE(log.hasLine("❌ Unable to send Shift+Insert"));
    EXPECT_FALSE(log.contains("Sent"));
    testutil::spin(TextInserter::kRestoreDelayMs + 100);
    EXPECT_EQ(desktop.clipboard.text(), "five");
    EXPECT_EQ(desktop.selection.text(), "five");
}

TEST_F(InsertTextTest, PasteWaitsForAltAndSuperToGoUp)
{
    desktop.hotkeys.held = Super | Shift;
    QTimer::singleShot(150, [&] { desktop.hotkeys.held = Shift; });
    QElapsedTimer clock;
    clock.start();
    insertAndSettle("x");
    ASSERT_EQ(desktop.keys.heldWhenSent.size(), 1);
    EXPECT_EQ(desktop.keys.heldWhenSent.at(0), Shift);
    EXPECT_GE(clock.elapsed(), 150);

    // Held for good: the paste goes out after about a second anyway.
    desktop.hotkeys.held = Alt;
    clock.restart();
    QSignalSpy done(&monitor.textInserter(), &TextInserter::insertionDone);
    monitor.insertText("y");
    ASSERT_TRUE(testutil::waitUntil([&] { return done.count() == 1; }, 3000));
    EXPECT_GE(clock.elapsed(), TextInserter::kKeyReleaseWaitMs);
    EXPECT_EQ(desktop.keys.heldWhenSent.last(), Alt);
}

// The hotkey goes down again between the look at the keys and the paste (the next dictation, pressed at
// once): the key sender finds it held and sends nothing; the paste goes out once it is let go.
TEST_F(InsertTextTest, AHotkeyPressedJustBeforeThePasteHoldsItBack)
{
    desktop.keys.heldAtSend = Alt | Super;
    QSignalSpy done(&monitor.textInserter(), &TextInserter::insertionDone);
    monitor.insertText("first");
    ASSERT_TRUE(testutil::waitUntil([&] { return desktop.keys.refused >= 2; }, 3000));
    EXPECT_TRUE(desktop.keys.sent.isEmpty());
    EXPECT_EQ(done.count(), 0);
    EXPECT_EQ(desktop.clipboard.text(), "first");

    desktop.keys.heldAtSend = 0;
    ASSERT_TRUE(testutil::waitUntil([&] { return done.count() == 1; }, 3000));
    EXPECT_EQ(desktop.keys.sent.size(), 1);
    EXPECT_EQ(desktop.keys.heldWhenSent, QList<unsigned>{0u});
    EXPECT_TRUE(log.hasLine("✅ Pasted using Ctrl+V"));
}

// Texts that arrive while the user holds the hotkey for the next dictation (a queue of transcriptions):
// each is pasted once, in order, after the release, and the clipboard of before comes back.
TEST_F(InsertTextTest, TextsArrivingWhileTheHotkeyIsHeldArePastedInTurnAfterItsRelease)
{
    QStringList pasted;
    desktop.keys.onSend = [&](KeySender::Chord) { pasted << desktop.clipboard.text(); };
    QSignalSpy done(&monitor.textInserter(), &TextInserter::insertionDone);
    QSignalSpy settled(&monitor.textInserter(), &TextInserter::clipboardSettled);
    desktop.hotkeys.held = Alt | Super;
    monitor.insertText("first");
    QTimer::singleShot(100, [&] { monitor.insertText("second"); });
    // Held well past the wait for a single stuck modifier.
    QTimer::singleShot(TextInserter::kKeyReleaseWaitMs + 500, [&] { desktop.hotkeys.held = 0; });
    testutil::spin(TextInserter::kKeyReleaseWaitMs + 300);
    EXPECT_TRUE(desktop.keys.sent.isEmpty());
    ASSERT_TRUE(testutil::waitUntil([&] { return done.count() == 2; }, 3000));
    EXPECT_EQ(pasted, (QStringList{"first", "second"}));
    EXPECT_EQ(desktop.keys.heldWhenSent, (QList<unsigned>{0u, 0u}));
    ASSERT_TRUE(testutil::waitUntil([&] { return settled.count() >= 1; }, 3000));
    EXPECT_EQ(desktop.clipboard.content, previous);

    // A copy made while a paste waits is not pasted in the text's place, and is what comes back.
    const ClipboardSnapshot copied{{{"text/plain", "copied meanwhile"}}};
    pasted.clear();
    desktop.hotkeys.held = Alt | Super;
    monitor.insertText("third");
    QTimer::singleShot(100, [&] { desktop.clipboard.userCopies(copied); });
    QTimer::singleShot(200, [&] { desktop.hotkeys.held = 0; });
    ASSERT_TRUE(testutil::waitUntil([&] { return done.count() == 3; }, 3000));
    EXPECT_EQ(pasted, QStringList{"third"});
    ASSERT_TRUE(testutil::waitUntil([&] { return desktop.clipboard.content == copied; }, 3000));
}

// The application in front asks for the clipboard a moment after it got the keys: a text queued behind a
// paste, or coming just after it, leaves the clipboard to that paste until it has been read.
TEST_F(InsertTextTest, ATextAfterAPasteLeavesItTheClipboardUntilItIsRead)
{
    for (const bool queued : {true, false}) {
        SCOPED_TRACE(queued ? "queued behind the paste" : "coming just after the paste");
        QStringList read;
        int sends = 0;
        desktop.keys.onSend = [&](KeySender::Chord) {
            QTimer::singleShot(50, [&] { read << desktop.clipboard.text(); });
            if (!queued && ++sends == 1)
                QTimer::singleShot(0, [&] { monitor.insertText("second"); });
        };
        desktop.hotkeys.held = Alt | Super;
        monitor.insertText("first");
        if (queued)
            monitor.insertText("second");
        desktop.hotkeys.held = 0;
        ASSERT_TRUE(testutil::waitUntil([&] { return read.size() == 2; }, 3000));
        desktop.keys.onSend = {};
        EXPECT_EQ(read, (QStringList{"first", "second"}));
        ASSERT_TRUE(testutil::waitUntil([&] { return desktop.clipboard.content == previous; }, 3000));
    }
}

TEST_F(InsertTextTest, ClipboardRestore)
{
    // Empty before: the dictated text stays.
    desktop.clipboard.userCopies({});
    insertAndSettle("one");
    EXPECT_EQ(desktop.clipboard.text(), "one");
    EXPECT_EQ(desktop.clipboard.restores, 0);

    // A copy made before the restore is never overwritten.
    desktop.clipboard.userCopies(previous);
    const ClipboardSnapshot copied{{{"image/png", QByteArray("\x89PNG", 4)}}};
    QTimer::singleShot(100, [&] { desktop.clipboard.userCopies(copied); });
    insertAndSettle("two");
    EXPECT_EQ(desktop.clipboard.content, copied);

    // Two insertions inside the restore delay: the content from before the first comes back.
    desktop.clipboard.userCopies(previous);
    QSignalSpy settled(&monitor.textInserter(), &TextInserter::clipboardSettled);
    monitor.insertText("three");
    testutil::spin(100);
    monitor.insertText("four");
    ASSERT_TRUE(testutil::waitUntil([&] { return settled.count() == 1; }, 2000));
    EXPECT_EQ(desktop.clipboard.content, previous);
    testutil::spin(TextInserter::kRestoreDelayMs + 100);
    EXPECT_EQ(settled.count(), 1);
}

TEST_F(InsertTextTest, KeyEventFailuresLeaveTheTextOnTheClipboard)
{
    desktop.keys.available = false;
    insertAndSettle("first");
    EXPECT_EQ(log.lines(), (QStringList{"🎯 Attempting to insert: 'first...'", "ℹ️  Falling back to Ctrl+V paste",
                                        "❌ Unable to create event source"}));

    desktop.keys.available = true;
    desktop.keys.sendResult = false;
    log.clear();
    insertAndSettle("second");
    EXPECT_TRUE(log.hasLine("❌ Unable to send Ctrl+V"));
    EXPECT_FALSE(log.contains("Pasted"));
    EXPECT_FALSE(log.contains("Finished"));

    testutil::spin(TextInserter::kRestoreDelayMs + 100);
    EXPECT_EQ(desktop.clipboard.text(), "second");
    EXPECT_EQ(desktop.clipboard.restores, 0);
}

TEST(InsertTextLog, ShowsTheFirstFiftyCharacters)
{
    const QString thumbs = QString::fromUtf8("👍🏽");  // one character, four UTF-16 units
    EXPECT_EQ(parlivo::firstGraphemes(QString(200, 'a'), 50), QString(50, 'a'));
    EXPECT_EQ(parlivo::firstGraphemes("abc", 50), "abc");
    EXPECT_EQ(parlivo::firstGraphemes(thumbs.repeated(60), 50), thumbs.repeated(50));
    EXPECT_EQ(parlivo::firstGraphemes(QString::fromUtf8("e\u0301x"), 1), QString::fromUtf8("e\u0301"));
}

}  // namespace
