#include "dictation/KeyboardMonitor.h"
#include "dictation/TranscriptionFailureNotice.h"

#include "support/FakeDesktop.h"
#include "support/TestUtil.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using testutil::FakePasteSelections;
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

constexpr Selection Clip = Selection::clipboard;
constexpr Selection Primary = Selection::primary;

SelectionContent formats(std::initializer_list<std::pair<const char *, const char *>> list)
{
    SelectionContent content;
    for (const auto &[target, data] : list)
        content.formats.append({target, target, 8, data});
    return content;
}

// A window of an application whose process was looked at: no terminal.
FrontWindowInfo application(qint64 pid, const char *windowClass)
{
    FrontWindowInfo info{pid, windowClass};
    info.holdsPseudoTerminal = false;
    return info;
}

class InsertTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        desktop.keys.heldBy = &desktop.hotkeys;
        desktop.front.info = application(4242, "gedit Gedit");
        desktop.reader = {0, 4242};
        desktop.selections.userCopies(Clip, previous);
        desktop.selections.userCopies(Primary, selected);
        monitor.startMonitoring();
        log.clear();
    }

    // Inserts and waits until the selections were dealt with.
    void insertAndSettle(const QString &text)
    {
        QSignalSpy settled(&monitor.textInserter(), &TextInserter::clipboardSettled);
        monitor.insertText(text);
        ASSERT_TRUE(testutil::waitUntil([&] { return settled.count() == 1; }, 3000));
    }

    FakePasteSelections &selections() { return desktop.selections; }

    const SelectionContent previous = formats({{"UTF8_STRING", "before"}, {"text/html", "<b>before</b>"}});
    const SelectionContent selected = formats({{"UTF8_STRING", "selected earlier"}});
    Desktop desktop;
    KeyboardMonitor monitor{&desktop.hotkeys, desktop.platform()};
    testutil::LogCapture log;
};

TEST_F(InsertTextTest, AccessibilityWriteKeepsNonAsciiAndLeavesTheSelectionsAlone)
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
        // Nothing was pasted, so the user's clipboard was never taken, let alone read.
        EXPECT_EQ(settled.count(), 1);
        EXPECT_EQ(selections().content(Clip), previous);
        EXPECT_EQ(selections().clipboard.sets + selections().saves, 0);
    }

    // An empty clipboard gets the text, as a paste leaves it.
    FakeField field("GTK", "");
    desktop.focus.field = &field;
    selections().userCopies(Clip, {});
    insertAndSettle("kept");
    EXPECT_EQ(selections().text(Clip), "kept");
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

TEST_F(InsertTextTest, FallsBackToCtrlVWhenTheFieldCannotTakeTheWrite)
{
    struct Case
    {
        const char *name;
        std::function<void(FakeField &, Desktop &)> setUp;
    };
    const Case cases[] = {
        {"no focused field", [](FakeField &, Desktop &d) { d.focus.field = nullptr; }},
        {"no editable-text interface (Chromium)", [](FakeField &f, Desktop &) { f.editable = false; }},
        {"value unreadable", [](FakeField &f, Desktop &) { f.readable = false; }},
        {"no caret", [](FakeField &f, Desktop &) { f.selectionRange.reset(); }},
        {"negative caret", [](FakeField &f, Desktop &) { f.selectionRange = FakeField::Range{-1, -1}; }},
        {"write accepted but ignored", [](FakeField &f, Desktop &) { f.ignoresWrites = true; }},
        {"the field of another window", [](FakeField &f, Desktop &) {
             f.pid = 777;
             f.editableState = false;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeField field("Chromium", "keep");
        field.selectionRange = FakeField::Range{4, 4};
        desktop.focus.field = &field;
        desktop.keys.sent.clear();
        desktop.pasted.clear();
        selections().userCopies(Clip, previous);
        c.setUp(field, desktop);
        log.clear();

        insertAndSettle("hello");
        EXPECT_EQ(field.value, "keep");
        EXPECT_EQ(desktop.keys.sent, QList<KeySender::Chord>{KeySender::Chord::ctrlV});
        EXPECT_EQ(desktop.pasted, QStringList{"hello"});
        EXPECT_EQ(log.lines(), (QStringList{"🎯 Attempting to insert: 'hello...'", "ℹ️  Falling back to Ctrl+V paste",
                                            "✅ Pasted using Ctrl+V", "✅ Finished inserting text"}));
        EXPECT_EQ(selections().content(Clip), previous);
        EXPECT_EQ(selections().content(Primary), selected);  // Ctrl+V reads only the clipboard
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
    EXPECT_EQ(selections().content(Clip), previous);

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
    testutil::spin(TextInserter::kRestoreGraceMs + 100);
    EXPECT_EQ(selections().text(Clip), "Y");
}

TEST(PasteChord, CtrlVForTextFieldsShiftInsertForWhatReadsItsOwnKeys)
{
    using parlivo::FocusedKind;
    using parlivo::WindowKind;
    const struct
    {
        WindowKind window;
        FocusedKind focused;
        KeySender::Chord chord;
    } cases[] = {
        {WindowKind::other, FocusedKind::unknown, KeySender::Chord::ctrlV},
        {WindowKind::other, FocusedKind::textField, KeySender::Chord::ctrlV},
        {WindowKind::other, FocusedKind::terminal, KeySender::Chord::shiftInsert},
        {WindowKind::other, FocusedKind::otherWidget, KeySender::Chord::shiftInsert},
        {WindowKind::terminal, FocusedKind::unknown, KeySender::Chord::shiftInsert},
        {WindowKind::terminal, FocusedKind::textField, KeySender::Chord::shiftInsert},
        // A process that can't be looked at may be a terminal: only a text field it shows rules that out.
        {WindowKind::unknown, FocusedKind::unknown, KeySender::Chord::shiftInsert},
        {WindowKind::unknown, FocusedKind::textField, KeySender::Chord::ctrlV},
        {WindowKind::unknown, FocusedKind::terminal, KeySender::Chord::shiftInsert},
        {WindowKind::unknown, FocusedKind::otherWidget, KeySender::Chord::shiftInsert},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parlivo::pasteChord(c.window, c.focused), c.chord) << int(c.window) << " " << int(c.focused);
}

TEST(PasteChord, AWindowIsATerminalByItsClassOrItsProcess)
{
    using parlivo::WindowKind;
    const auto front = [](const char *windowClass, std::optional<bool> holdsPseudoTerminal) {
        FrontWindowInfo info{4242, windowClass};
        info.holdsPseudoTerminal = holdsPseudoTerminal;
        return info;
    };
    const struct
    {
        FrontWindowInfo front;
        WindowKind kind;
    } cases[] = {
        {front("xterm XTerm", std::nullopt), WindowKind::terminal},
        {front("urxvt URxvt", false), WindowKind::terminal},
        {front("foo Oddterm", true), WindowKind::terminal},
        {front("", true), WindowKind::terminal},
        {front("gedit Gedit", false), WindowKind::other},
        {front("", false), WindowKind::other},
        {front("pterm Pterm", std::nullopt), WindowKind::unknown},
        {front("", std::nullopt), WindowKind::unknown},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parlivo::windowKind(c.front), c.kind) << c.front.windowClass.toStdString();
}

TEST(PasteChord, TheApplicationInFrontIsKnownByItsProcessElseItsConnection)
{
    const struct
    {
        FrontWindowInfo front;
        SelectionReader reader;
        bool front_;
    } cases[] = {
        {{10, "", 0x400000}, {0x400000, 10}, true},
        {{10, "", 0x400000}, {0x600000, 10}, true},   // another connection of the same process (Wine)
        {{10, "", 0x400000}, {0x400000, 11}, false},  // a clipboard manager
        {{0, "", 0x400000}, {0x400000, 11}, true},    // process unknown: the connection tells
        {{0, "", 0x400000}, {0x600000, 0}, false},
        {{0, "", 0}, {0x600000, 11}, true},           // nothing known of the window in front
        {{10, "", 0x400000}, {0, 0}, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parlivo::isFrontReader(c.front, c.reader), c.front_)
            << c.front.processId << " " << c.reader.client << " " << c.reader.processId;
}

// Terminals, and editors that read their own keys (Emacs, gvim: not editable on the accessibility bus), take
// Ctrl+V as a command. They get Shift+Insert, with the text on the clipboard and on PRIMARY (xterm, rxvt
// and gvim paste that one), and each is put back once the text was read.
TEST_F(InsertTextTest, TerminalsAndEditorsOfTheirOwnGetShiftInsertWithTheTextOnBothSelections)
{
    QList<QStringList> atSend;  // clipboard and PRIMARY as each key chord went out
    desktop.keys.onSend = [&](KeySender::Chord) {
        atSend << QStringList{selections().text(Clip), selections().text(Primary)};
    };
    FrontWindowInfo oddterm{4242, "foo Oddterm"};
    oddterm.holdsPseudoTerminal = true;
    struct Case
    {
        const char *name;
        FrontWindowInfo front;
        bool withField;      // a field on the accessibility bus has the focus
        bool terminalField;  // ... with the terminal role
        bool editable;       // ... which says it is editable
        bool pastesPrimary;
    };
    const Case cases[] = {
        {"xterm", {4242, "xterm XTerm"}, true, false, true, true},
        {"urxvt", {4242, "urxvt URxvt"}, false, false, true, true},
        {"konsole, no field", {0, "konsole"}, false, false, true, false},
        {"terminal known by its role only", {4242, "someterm Someterm"}, true, true, true, false},
        {"terminal known by its pseudo-terminal only", oddterm, false, false, true, true},
        // A process that can't be looked at (setgid pterm, another user's) may be a terminal.
        {"a window of unknown kind with no field", {4242, "pterm Pterm"}, false, false, true, true},
        {"emacs", {4242, "emacs Emacs"}, true, false, false, false},
        {"gvim", {4242, "gvim Gvim"}, true, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeField field("GTK", "");
        field.terminal = c.terminalField;
        field.editableState = c.editable;
        desktop.focus.field = c.withField ? &field : nullptr;
        desktop.front.info = c.front;
        desktop.pastesPrimary = c.pastesPrimary;
        selections().userCopies(Clip, previous);
        selections().userCopies(Primary, selected);
        desktop.keys.sent.clear();
        desktop.pasted.clear();
        atSend.clear();
        log.clear();

        insertAndSettle("ls");
        EXPECT_EQ(field.value, "");  // never written through the accessibility bus
        EXPECT_EQ(desktop.keys.sent, QList<KeySender::Chord>{KeySender::Chord::shiftInsert});
        EXPECT_EQ(atSend, QList<QStringList>{(QStringList{"ls", "ls"})});
        EXPECT_EQ(desktop.pasted, QStringList{"ls"});
        EXPECT_EQ(log.lines(), (QStringList{"🎯 Attempting to insert: 'ls...'", "ℹ️  Falling back to Shift+Insert paste",
                                            "✅ Pasted using Shift+Insert", "✅ Finished inserting text"}));
        EXPECT_EQ(selections().content(Clip), previous);
        EXPECT_EQ(selections().content(Primary), selected);
    }
    EXPECT_FALSE(parlivo::isTerminalWindowClass("gedit Gedit"));
    EXPECT_FALSE(parlivo::isTerminalWindowClass(""));
}

// An application that holds a pseudo-terminal for a pane of its own (an editor with a terminal) keeps its
// text field: the write through the accessibility bus is tried first.
TEST_F(InsertTextTest, AWindowWithAPseudoTerminalStillTakesTheWriteInItsTextField)
{
    FakeField field("GTK", "");
    desktop.focus.field = &field;
    desktop.front.info.holdsPseudoTerminal = true;
    insertAndSettle("hello");
    EXPECT_EQ(field.value, "hello");
    EXPECT_TRUE(desktop.keys.sent.isEmpty());
}

// A busy application reads the clipboard long after the keys: the old content goes back only once it has
// been given the text, and "Pasted" is logged only then.
TEST_F(InsertTextTest, TheOldClipboardGoesBackOnlyAfterTheApplicationReadTheText)
{
    desktop.readDelayMs = 1500;
    QSignalSpy done(&monitor.textInserter(), &TextInserter::insertionDone);
    QSignalSpy settled(&monitor.textInserter(), &TextInserter::clipboardSettled);
    // A second after the keys, before the read.
    struct
    {
        QString clipboard;
        bool pastedLogged = true;
        qsizetype done = -1;
    } second;
    desktop.keys.onSend = [&](KeySender::Chord) {
        QTimer::singleShot(1000, [&] {
            second = {selections().text(Clip), log.contains("Pasted"), done.count()};
        });
    };
    monitor.insertText("late");
    ASSERT_TRUE(testutil::waitUntil([&] { return settled.count() == 1; }, 5000));
    EXPECT_EQ(second.clipboard, "late");
    EXPECT_FALSE(second.pastedLogged);
    EXPECT_EQ(second.done, 0);
    EXPECT_EQ(desktop.pasted, QStringList{"late"});
    EXPECT_EQ(done.at(0).at(0).toBool(), true);
    EXPECT_TRUE(log.hasLine("✅ Pasted using Ctrl+V"));
    EXPECT_EQ(selections().content(Clip), previous);

    // Another application reading the text (a clipboard manager) is not the paste.
    desktop.readDelayMs = 600;
    desktop.keys.onSend = [&](KeySender::Chord) {
        QTimer::singleShot(0, [&] { selections().read(Clip, {0x800000, 999}); });
    };
    log.clear();
    monitor.insertText("managed");
    ASSERT_TRUE(testutil::waitUntil([&] { return log.contains("Another application"); }));
    EXPECT_EQ(selections().text(Clip), "managed");
    ASSERT_TRUE(testutil::waitUntil([&] { return settled.count() == 2; }, 5000));
    EXPECT_EQ(desktop.pasted, (QStringList{"late", "managed"}));
    EXPECT_EQ(selections().content(Clip), previous);
}

// A clipboard manager reads the clipboard as soon as it changes, before any paste, and may run in the
// application in front: the keys wait until such reads are over, and a read before the keys is never taken
// for the paste's.
TEST_F(InsertTextTest, AReadBeforeTheKeysIsNotThePaste)
{
    // The watcher reads while the hotkey is still held; the keys go up right after its read.
    qint64 watcherReadAt = 0, sentAt = 0, pastedAt = 0;
    selections().onSet = [&](Selection which) {
        QTimer::singleShot(30, [&, which] {
            selections().read(which, desktop.reader);
            watcherReadAt = selections().of(which).lastRequestAtMs;
            desktop.hotkeys.held = 0;
        });
    };
    desktop.keys.onSend = [&](KeySender::Chord) { sentAt = QDeadlineTimer::current().deadline(); };
    desktop.readDelayMs = 400;
    QObject::connect(&monitor.textInserter(), &TextInserter::insertionDone,
                     [&] { pastedAt = QDeadlineTimer::current().deadline(); });
    desktop.hotkeys.held = Alt | Super;
    insertAndSettle("watched");
    ASSERT_GT(watcherReadAt, 0);
    EXPECT_GE(sentAt, watcherReadAt + TextInserter::kWatchersQuietMs);
    EXPECT_GE(pastedAt, sentAt + 400);
    EXPECT_EQ(desktop.pasted, QStringList{"watched"});
    EXPECT_EQ(selections().content(Clip), previous);
}

// Chromium reads the text as the keys come, and again when its busy page gets to paste: the old clipboard
// comes back for everyone else, while the application that read the text is still given it until the read
// deadline, or until the user presses Ctrl (to paste what they had copied).
TEST_F(InsertTextTest, TheApplicationThatReadTheTextIsStillGivenItWhenItPastesLater)
{
    const SelectionReader other{0x800000, 999};
    QStringList late;
    desktop.keys.onSend = [&](KeySender::Chord) {
        QTimer::singleShot(600, [&] { late << "other: " + selections().read(Clip, other); });
        QTimer::singleShot(1200, [&] { late << "front: " + selections().read(Clip, desktop.reader); });
    };
    insertAndSettle("busy page");
    ASSERT_TRUE(testutil::waitUntil([&] { return late.size() == 2; }));
    EXPECT_EQ(late, (QStringList{"other: before", "front: busy page"}));

    desktop.keys.onSend = {};
    late.clear();
    insertAndSettle("again");
    testutil::spin(TextInserter::kOwnKeysMs);
    desktop.hotkeys.press(Ctrl);
    EXPECT_EQ(selections().forgets, 1);
    EXPECT_EQ(selections().read(Clip, desktop.reader), "before");
}

// An application that never reads the paste: after the deadline the text stays on the clipboard for the
// user, who is told, and the old content never comes back over it (it may still be read).
TEST_F(InsertTextTest, APasteNobodyReadsLeavesTheTextOnTheClipboardAndTellsTheUser)
{
    testutil::FakeNotifier notifier;
    parlivo::notifyInsertions(monitor.textInserter(), notifier);
    desktop.readDelayMs = -1;
    QSignalSpy done(&monitor.textInserter(), &TextInserter::insertionDone);
    QElapsedTimer clock;
    clock.start();
    insertAndSettle("unread");
    EXPECT_GE(clock.elapsed(), TextInserter::kReadDeadlineMs);
    ASSERT_EQ(done.count(), 1);
    EXPECT_FALSE(done.at(0).at(0).toBool());
    EXPECT_EQ(log.lines(),
              (QStringList{"🎯 Attempting to insert: 'unread...'", "ℹ️  Falling back to Ctrl+V paste",
                           "⚠️ The application in front did not read the Ctrl+V paste within 5 s: its paste can't be "
                           "confirmed, and the text stays on the clipboard"}));
    ASSERT_EQ(notifier.shown.size(), 1);
    EXPECT_EQ(notifier.shown.at(0).title, "Text left on the clipboard");
    EXPECT_EQ(selections().text(Clip), "unread");
    EXPECT_EQ(selections().clipboard.restores, 0);

    // Another application reading it (the user pasting it by hand) gets the text; the next dictation's paste
    // puts it back afterwards, not the older one.
    EXPECT_EQ(selections().read(Clip, {0x800000, 999}), "unread");
    desktop.readDelayMs = 10;
    insertAndSettle("next");
    EXPECT_EQ(desktop.pasted, QStringList{"next"});
    EXPECT_EQ(selections().text(Clip), "unread");
}

// The application in front reads the paste after the deadline (it was frozen): that is the paste. It is
// logged as one, the notification is taken back, and what the selections held comes back. A read by another
// application before that changes nothing.
TEST_F(InsertTextTest, AReadAfterTheDeadlineByTheApplicationInFrontIsThePaste)
{
    testutil::FakeNotifier notifier;
    parlivo::notifyInsertions(monitor.textInserter(), notifier);
    desktop.readDelayMs = -1;
    for (const bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "Shift+Insert" : "Ctrl+V");
        desktop.front.info = terminal ? FrontWindowInfo{4242, "xterm XTerm"} : application(4242, "gedit Gedit");
        const Selection pasted = terminal ? Primary : Clip;
        const QString chord = terminal ? "Shift+Insert" : "Ctrl+V";
        insertAndSettle("frozen");
        ASSERT_EQ(notifier.shown.size(), terminal ? 2 : 1);
        EXPECT_EQ(notifier.withdrawn.size(), terminal ? 1 : 0);

        EXPECT_EQ(selections().read(pasted, {0x800000, 999}), "frozen");
        testutil::spin(TextInserter::kRestoreGraceMs + 100);
        EXPECT_FALSE(log.contains("Pasted"));
        EXPECT_EQ(selections().text(Clip), "frozen");

        QSignalSpy settled(&monitor.textInserter(), &TextInserter::clipboardSettled);
        EXPECT_EQ(selections().read(pasted, desktop.reader), "frozen");
        EXPECT_TRUE(log.hasLine("✅ Pasted using " + chord)) << log.lines().join('\n').toStdString();
        ASSERT_EQ(notifier.withdrawn.size(), notifier.shown.size());
        EXPECT_EQ(notifier.withdrawn.last(), DesktopNotifier::Handle(notifier.shown.size()));
        ASSERT_TRUE(testutil::waitUntil([&] { return settled.count() == 1; }, 3000));
        EXPECT_EQ(selections().content(Clip), previous);
        EXPECT_EQ(selections().content(Primary), selected);
        // Once only: the same application reading again is not another paste.
        log.clear();
        selections().read(pasted, desktop.reader);
        EXPECT_FALSE(log.contains("Pasted"));
    }
}

// Dictations after a text was left: a later one puts the left text back after its own paste, and the left
// text's late read still brings back what the user had; a copy the user made meanwhile is never overwritten.
TEST_F(InsertTextTest, ALeftTextStaysThroughLaterDictationsUntilItIsReadOrCopiedOver)
{
    const SelectionReader frozen{0x600000, 777};
    desktop.front.info = application(777, "frozen Frozen");
    desktop.readDelayMs = -1;
    insertAndSettle("left");

    // The next one goes to another application, which reads it at once.
    desktop.front.info = application(4242, "gedit Gedit");
    desktop.readDelayMs = 10;
    insertAndSettle("next");
    EXPECT_EQ(desktop.pasted, QStringList{"next"});
    EXPECT_EQ(selections().text(Clip), "left");
    QSignalSpy settled(&monitor.textInserter(), &TextInserter::clipboardSettled);
    EXPECT_EQ(selections().read(Clip, frozen), "left");
    EXPECT_TRUE(log.hasLine("✅ Pasted using Ctrl+V"));
    ASSERT_TRUE(testutil::waitUntil([&] { return settled.count() == 1; }, 3000));
    EXPECT_EQ(selections().content(Clip), previous);

    // Copied over while left: the copy stays, through the next dictation too.
    desktop.front.info = application(777, "frozen Frozen");
    desktop.readDelayMs = -1;
    insertAndSettle("left again");
    const SelectionContent copied = formats({{"UTF8_STRING", "copied meanwhile"}, {"image/png", "\x89PNG"}});
    selections().userCopies(Clip, copied);
    desktop.front.info = application(4242, "gedit Gedit");
    desktop.readDelayMs = 10;
    insertAndSettle("after the copy");
    EXPECT_EQ(selections().content(Clip), copied);
}

// Quitting while a paste is under way or its text is left on the clipboard: the clipboard gets back what the
// user had before it is handed to a clipboard manager, the log says so, and a notification that the text is
// on the clipboard is taken back. PRIMARY goes with the app and is left as it is.
TEST_F(InsertTextTest, AQuitPutsBackTheClipboardOfAPasteNotReadYet)
{
    struct Case
    {
        const char *name;
        int readDelayMs;      // when the application reads, after the keys (never: -1)
        int quitAfterKeysMs;  // the quit, after the first keys
        bool unconfirmed;
        bool queuedWaits;     // the second text has not gone in yet
    };
    const Case cases[] = {
        {"waiting for the read", -1, 300, true, true},
        // The second text went in at the deadline, and is not read either.
        {"text left on the clipboard", -1, TextInserter::kReadDeadlineMs + 300, true, false},
        {"read, before the old content went back", 10, 100, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TextInserter inserter(desktop.platform());
        testutil::FakeNotifier notifier;
        parlivo::notifyInsertions(inserter, notifier);
        desktop.front.info = {4242, "xterm XTerm"};
        desktop.readDelayMs = c.readDelayMs;
        selections().userCopies(Clip, previous);
        selections().userCopies(Primary, selected);
        bool quit = false;
        int sends = 0;
        desktop.keys.onSend = [&](KeySender::Chord) {
            if (++sends > 1)
                return;
            QTimer::singleShot(c.quitAfterKeysMs, [&] {
                inserter.settleBeforeQuit();
                quit = true;
            });
        };
        log.clear();
        inserter.insert("dictated");
        inserter.insert("queued");
        ASSERT_TRUE(testutil::waitUntil([&] { return quit; }, TextInserter::kReadDeadlineMs + 3000));
        desktop.keys.onSend = {};
        EXPECT_EQ(selections().content(Clip), previous);
        EXPECT_EQ(selections().text(Primary), c.queuedWaits ? "dictated" : "queued");
        EXPECT_EQ(log.hasLine("⚠️ Quitting before the application in front read the Shift+Insert paste: it can't be "
                              "confirmed (the text stays in the recording), and the clipboard is put back as it was"),
                  c.unconfirmed)
            << log.lines().join('\n').toStdString();
        EXPECT_EQ(log.hasLine("⚠️ Quitting before 1 more dictated text(s) could be typed: they stay in their "
                              "recordings"),
                  c.queuedWaits);
        EXPECT_EQ(notifier.withdrawn, notifier.shown.isEmpty() ? QList<DesktopNotifier::Handle>{}
                                                               : QList<DesktopNotifier::Handle>{1});
        // Nothing more happens afterwards.
        testutil::spin(TextInserter::kRestoreGraceMs + 100);
        EXPECT_EQ(desktop.pasted.count("queued"), 0);
        EXPECT_EQ(selections().content(Clip), previous);
    }
}

// A clipboard manager that copies each new PRIMARY into the clipboard (xfce4-clipman can): it copies our text
// when the paste puts it on PRIMARY, and what PRIMARY held before when that goes back. Both selections end as
// they were, and a copy the user makes is never taken for the manager's.
TEST_F(InsertTextTest, AManagerCopyingPrimaryIntoTheClipboardLeavesBothAsTheyWere)
{
    desktop.front.info = {4242, "xterm XTerm"};
    desktop.pastesPrimary = true;
    int managerCopies = 0;
    const auto copyPrimary = [&](Selection which) {
        if (which != Primary)
            return;
        QTimer::singleShot(20, &selections(), [&] {
            ++managerCopies;
            selections().userCopies(Clip, FakePasteSelections::textContent(selections().text(Primary)));
        });
    };
    selections().onSet = copyPrimary;
    selections().onRestore = copyPrimary;
    insertAndSettle("ls -l");
    EXPECT_EQ(desktop.pasted, QStringList{"ls -l"});
    ASSERT_TRUE(testutil::waitUntil([&] { return managerCopies == 2; }));
    testutil::spin(TextInserter::kManagerCopyWatchMs);
    EXPECT_EQ(selections().content(Clip), previous);
    EXPECT_EQ(selections().content(Primary), selected);

    // The user copies something else while the app watches: it stays.
    const SelectionContent copied = formats({{"UTF8_STRING", "copied by the user"}, {"text/html", "<b>c</b>"}});
    selections().onRestore = [&](Selection which) {
        copyPrimary(which);
        if (which == Primary)
            QTimer::singleShot(200, &selections(), [&] { selections().userCopies(Clip, copied); });
    };
    insertAndSettle("pwd");
    testutil::spin(TextInserter::kManagerCopyWatchMs);
    EXPECT_EQ(selections().content(Clip), copied);
    EXPECT_EQ(selections().content(Primary), selected);
}

// What the clipboard held that could not be kept is named in the log and told in a notification once the paste
// goes on over it: an owner that does not answer (which costs the stall limit), formats it stopped sending or
// that pass the size cap, and a put-back that could not take the clipboard. Formats the owner refuses to give
// are no loss: only the log names them.
TEST_F(InsertTextTest, WhatCannotBeKeptIsToldAndTheTextStillArrives)
{
    testutil::FakeNotifier notifier;
    parlivo::notifyInsertions(monitor.textInserter(), notifier);
    struct Case
    {
        const char *name;
        bool ownerHangs = false;
        QStringList stalled, tooLarge, refused;
        bool restoreTakes = true;
        QString logLine;
        QString body;  // of the notification; empty: none
        int ownerChanges = 0;
        bool keptChanging = false;
    };
    const Case cases[] = {
        {"an owner that does not answer", true, {}, {}, {}, true,
         "⚠️ The clipboard's owner did not answer within 1000 ms: its content can't be put back",
         "The application holding the clipboard did not answer: nothing of it could be kept.\n"
         "The dictated text took its place."},
        {"an owner that stopped sending", false, {"image/png", "application/x-openoffice-embed-source-xml"}, {}, {},
         true,
         "⚠️ Not saved from the clipboard (its owner sent nothing for 1000 ms), so not put back: image/png, "
         "application/x-openoffice-embed-source-xml",
         "The application holding the clipboard stopped sending it. Not kept: image and other data.\n"
         "The dictated text took its place."},
        {"over the size cap", false, {}, {"video/mp4"}, {}, true,
         "⚠️ Not saved from the clipboard (over the 256 MB limit), so not put back: video/mp4",
         "The clipboard held more than 256 MB, too much to keep. Not kept: video.\n"
         "The dictated text took its place."},
        {"a refused format", false, {}, {}, {"text/x-moz-url"}, true,
         "ℹ️  Not given by the clipboard's owner, so not put back: text/x-moz-url", ""},
        {"a put-back that fails", false, {}, {}, {}, false, "❌ Unable to put back what the clipboard held before",
         "What the clipboard held before the dictation could not be put back."},
        {"a new copy kept whole", false, {}, {}, {}, true,
         "ℹ️  The clipboard changed hands while it was saved: the save started over with the new copy (1 change)", "",
         1},
        {"a new copy that stalls", false, {"UTF8_STRING"}, {}, {}, true,
         "⚠️ Not saved from the clipboard (its new owner sent nothing for 1000 ms), so not put back: UTF8_STRING",
         "The clipboard changed hands while it was being kept, and the application holding the new copy stopped "
         "sending it. Not kept: text.\nThe dictated text took its place.",
         1},
        {"a clipboard that keeps changing hands", false, {}, {}, {}, true,
         "⚠️ The clipboard changed hands more than 5 times while it was saved: its newest copy can't be put back",
         "The clipboard changed hands again and again while it was being kept: its newest copy could not be kept.\n"
         "The dictated text took its place.",
         6, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        notifier.shown.clear();
        selections().userCopies(Clip, previous);
        selections().ownerHangs = c.ownerHangs;
        selections().stalled = c.stalled;
        selections().tooLarge = c.tooLarge;
        selections().refused = c.refused;
        selections().restoreTakes = c.restoreTakes;
        selections().ownerChanges = c.ownerChanges;
        selections().keptChanging = c.keptChanging;
        desktop.pasted.clear();
        log.clear();
        QElapsedTimer clock;
        clock.start();
        insertAndSettle(c.name);
        EXPECT_LT(clock.elapsed(), TextInserter::kSaveStallMs + 2000);
        EXPECT_EQ(desktop.pasted, QStringList{c.name});
        EXPECT_TRUE(log.hasLine(c.logLine)) << log.lines().join('\n').toStdString();
        if (c.body.isEmpty()) {
            EXPECT_TRUE(notifier.shown.isEmpty());
        } else {
            ASSERT_EQ(notifier.shown.size(), 1);
            EXPECT_EQ(notifier.shown.at(0).title, "Clipboard not kept");
            EXPECT_EQ(notifier.shown.at(0).body, c.body);
        }
        // What was kept comes back; nothing to put back leaves the text.
        EXPECT_EQ(selections().content(Clip), c.ownerHangs || !c.restoreTakes || c.keptChanging
                                                  ? FakePasteSelections::textContent(c.name)
                                                  : previous);
    }
}

// A copy the user makes after the save and before the text takes the clipboard is not gone over: it is saved in
// its turn and comes back, and nothing is told lost. Copies that keep coming are saved a bounded number of times;
// then the text goes over the newest, and that loss is told.
TEST_F(InsertTextTest, ACopyMadeBetweenTheSaveAndThePasteComesBack)
{
    testutil::FakeNotifier notifier;
    parlivo::notifyInsertions(monitor.textInserter(), notifier);
    const SelectionContent newer = formats({{"UTF8_STRING", "copied meanwhile"}});
    for (const int copies : {1, PasteSelections::kMaxOwnerChanges + 1}) {
        SCOPED_TRACE(copies);
        notifier.shown.clear();
        desktop.pasted.clear();
        selections().userCopies(Clip, previous);
        selections().newerCopy = newer;
        selections().newerCopies = copies;
        const int saves = selections().saves;
        insertAndSettle("typed");
        EXPECT_EQ(desktop.pasted, QStringList{"typed"});
        EXPECT_EQ(selections().saves - saves, std::min(copies, PasteSelections::kMaxOwnerChanges) + 1);
        if (copies <= PasteSelections::kMaxOwnerChanges) {
            EXPECT_EQ(selections().content(Clip), newer);
            EXPECT_TRUE(notifier.shown.isEmpty());
            continue;
        }
        EXPECT_EQ(selections().content(Clip), FakePasteSelections::textContent("typed"));
        ASSERT_EQ(notifier.shown.size(), 1);
        EXPECT_EQ(notifier.shown.at(0).body, "The clipboard changed hands again and again while it was being kept: its "
                                             "newest copy could not be kept.\nThe dictated text took its place.");
        selections().newerCopies = 0;
    }
}

// Both selections lost in one paste (Shift+Insert puts the text on both) are told in one notification.
TEST_F(InsertTextTest, LossesOfBothSelectionsAreToldOnce)
{
    testutil::FakeNotifier notifier;
    parlivo::notifyInsertions(monitor.textInserter(), notifier);
    desktop.front.info = {0, "xterm XTerm"};
    desktop.pastesPrimary = true;
    selections().stalled = {"UTF8_STRING"};
    insertAndSettle("ls");
    ASSERT_EQ(notifier.shown.size(), 1);
    EXPECT_EQ(notifier.shown.at(0).title, "Clipboard not kept");
    EXPECT_EQ(notifier.shown.at(0).body,
              "The application holding the primary selection stopped sending it. Not kept: text.\n"
              "The application holding the clipboard stopped sending it. Not kept: text.\n"
              "The dictated text took its place.");
}

TEST_F(InsertTextTest, PrimaryIsPutBackLikeTheClipboard)
{
    // Ctrl+V: PRIMARY is left alone.
    insertAndSettle("plain");
    EXPECT_EQ(selections().primary.sets, 0);

    desktop.front.info = {0, "xterm XTerm"};
    desktop.pastesPrimary = true;
    // Nothing selected before: the text stays.
    selections().userCopies(Primary, {});
    insertAndSettle("one");
    EXPECT_EQ(selections().text(Primary), "one");

    // A selection made before the restore is never overwritten.
    selections().userCopies(Primary, selected);
    const SelectionContent newer = formats({{"UTF8_STRING", "selected meanwhile"}});
    desktop.keys.onSend = [&](KeySender::Chord) {
        QTimer::singleShot(100, [&] { selections().userCopies(Primary, newer); });
    };
    insertAndSettle("two");
    EXPECT_EQ(selections().content(Primary), newer);
    desktop.keys.onSend = {};

    // Texts queued behind the hotkey each go in with both holding them; PRIMARY from before the first comes
    // back after the last.
    selections().userCopies(Primary, selected);
    desktop.pasted.clear();
    QSignalSpy done(&monitor.textInserter(), &TextInserter::insertionDone);
    QSignalSpy settled(&monitor.textInserter(), &TextInserter::clipboardSettled);
    desktop.hotkeys.held = Alt | Super;
    monitor.insertText("three");
    monitor.insertText("four");
    desktop.hotkeys.held = 0;
    ASSERT_TRUE(testutil::waitUntil([&] { return done.count() == 2 && settled.count() == 1; }, 3000));
    EXPECT_EQ(desktop.pasted, (QStringList{"three", "four"}));
    EXPECT_EQ(selections().content(Primary), selected);

    // Keys that could not be sent leave the text on both for a paste by hand.
    desktop.keys.sendResult = false;
    log.clear();
    insertAndSettle("five");
    EXPECT_TRUE(log.hasLine("❌ Unable to send Shift+Insert"));
    EXPECT_FALSE(log.contains("Pasted"));
    EXPECT_EQ(selections().text(Clip), "five");
    EXPECT_EQ(selections().text(Primary), "five");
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
    EXPECT_EQ(selections().text(Clip), "first");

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
    EXPECT_EQ(desktop.pasted, (QStringList{"first", "second"}));
    EXPECT_EQ(desktop.keys.heldWhenSent, (QList<unsigned>{0u, 0u}));
    ASSERT_TRUE(testutil::waitUntil([&] { return settled.count() >= 1; }, 3000));
    EXPECT_EQ(selections().content(Clip), previous);
    EXPECT_EQ(selections().saves, 1);

    // A copy made while a paste waits is not pasted in the text's place, and is what comes back.
    const SelectionContent copied = formats({{"UTF8_STRING", "copied meanwhile"}});
    desktop.pasted.clear();
    desktop.hotkeys.held = Alt | Super;
    monitor.insertText("third");
    QTimer::singleShot(100, [&] { selections().userCopies(Clip, copied); });
    QTimer::singleShot(200, [&] { desktop.hotkeys.held = 0; });
    ASSERT_TRUE(testutil::waitUntil([&] { return done.count() == 3; }, 3000));
    EXPECT_EQ(desktop.pasted, QStringList{"third"});
    ASSERT_TRUE(testutil::waitUntil([&] { return selections().content(Clip) == copied; }, 3000));
}

// A text that comes while a paste waits to be read, queued or just after it, leaves the clipboard to that
// paste until it has been read.
TEST_F(InsertTextTest, ATextAfterAPasteLeavesItTheClipboardUntilItIsRead)
{
    for (const bool queued : {true, false}) {
        SCOPED_TRACE(queued ? "queued behind the paste" : "coming just after the paste");
        desktop.readDelayMs = 800;
        desktop.pasted.clear();
        int sends = 0;
        desktop.keys.onSend = [&](KeySender::Chord) {
            if (!queued && ++sends == 1)
                QTimer::singleShot(0, [&] { monitor.insertText("second"); });
        };
        desktop.hotkeys.held = Alt | Super;
        monitor.insertText("first");
        if (queued)
            monitor.insertText("second");
        desktop.hotkeys.held = 0;
        ASSERT_TRUE(testutil::waitUntil([&] { return desktop.pasted.size() == 2; }, 5000));
        desktop.keys.onSend = {};
        EXPECT_EQ(desktop.pasted, (QStringList{"first", "second"}));
        ASSERT_TRUE(testutil::waitUntil([&] { return selections().content(Clip) == previous; }, 3000));
    }
}

TEST_F(InsertTextTest, ClipboardRestore)
{
    // Empty before: the dictated text stays.
    selections().userCopies(Clip, {});
    insertAndSettle("one");
    EXPECT_EQ(selections().text(Clip), "one");
    EXPECT_EQ(selections().clipboard.restores, 0);

    // A copy made before the restore is never overwritten.
    selections().userCopies(Clip, previous);
    const SelectionContent copied = formats({{"image/png", "\x89PNG"}});
    desktop.keys.onSend = [&](KeySender::Chord) {
        QTimer::singleShot(100, [&] { selections().userCopies(Clip, copied); });
    };
    insertAndSettle("two");
    EXPECT_EQ(selections().content(Clip), copied);
}

TEST_F(InsertTextTest, KeyEventFailuresLeaveTheTextOnTheClipboard)
{
    desktop.keys.available = false;
    insertAndSettle("first");
    EXPECT_EQ(log.lines(), (QStringList{"🎯 Attempting to insert: 'first...'", "ℹ️  Falling back to Ctrl+V paste",
                                        "❌ Unable to create event source"}));
    EXPECT_EQ(selections().text(Clip), "first");

    desktop.keys.available = true;
    desktop.keys.sendResult = false;
    log.clear();
    insertAndSettle("second");
    EXPECT_TRUE(log.hasLine("❌ Unable to send Ctrl+V"));
    EXPECT_FALSE(log.contains("Pasted"));
    EXPECT_FALSE(log.contains("Finished"));
    EXPECT_EQ(selections().text(Clip), "second");
    EXPECT_EQ(selections().clipboard.restores, 0);

    // A clipboard that can't be taken would paste whatever is on it: nothing is sent.
    desktop.keys.sendResult = true;
    desktop.keys.sent.clear();
    selections().takes = false;
    log.clear();
    insertAndSettle("third");
    EXPECT_TRUE(log.hasLine("❌ Unable to put the text on the clipboard"));
    EXPECT_TRUE(desktop.keys.sent.isEmpty());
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
