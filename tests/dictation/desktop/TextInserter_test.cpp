// Typing into real windows of other processes with the real platform pieces (run inside scripts/desktop).
#include "dictation/TextInserter.h"
#include "dictation/TranscriptionFailureNotice.h"
#include "platform/FreedesktopNotifier.h"
#include "platform/PseudoTerminal.h"

#include "support/DesktopInserter.h"
#include "support/FakeClipboardManager.h"
#include "support/FakeNotificationServer.h"
#include "support/PacedSelectionOwner.h"
#include "support/Terminal.h"
#include "support/TestUtil.h"
#include "support/TextTarget.h"
#include "support/WindowManager.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace {

using testutil::TextTarget;

const QStringList kAccessible{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"};
// No session bus, so no accessibility bus either: only the paste can reach these.
const QStringList kInaccessible{"NO_AT_BRIDGE=1", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};

class TextInserterDesktop : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_desktop = new testutil::DesktopInserter;
        ASSERT_TRUE(s_desktop->started);
        s_inserter = &s_desktop->inserter;
    }

    // Another application owns the clipboard with two formats.
    void SetUp() override
    {
        ASSERT_TRUE(m_owner.waitReady());
        m_owner.copy(m_previous);
    }

    // Inserts and waits until the insertion and the clipboard were dealt with. What arrived is for the
    // test to read from the field: a slow target may take a write whose call timed out.
    void insert(const QString &text)
    {
        QSignalSpy done(s_inserter, &TextInserter::insertionDone);
        QSignalSpy settled(s_inserter, &TextInserter::clipboardSettled);
        s_inserter->insert(text);
        ASSERT_TRUE(testutil::waitUntil([&] { return done.count() == 1; }, 5000));
        if (done.at(0).at(0).toBool()) {
            ASSERT_TRUE(testutil::waitUntil([&] { return settled.count() == 1; }, 3000));
        }
    }

    // The field ends up holding `value`, and no value it reported ever held `text` twice.
    static void expectArrivedOnce(TextTarget &target, const QString &value, const QString &text)
    {
        EXPECT_TRUE(target.waitForValue(value)) << target.value().toStdString();
        // A paste would follow within this.
        testutil::spin(TextInserter::kRestoreGraceMs + 500);
        EXPECT_EQ(target.value().toStdString(), value.toStdString());
        for (const QString &seen : target.valuesSeen())
            EXPECT_LE(seen.count(text), 1) << seen.toStdString();
    }

    // Another client's view of the clipboard follows a change of owner a moment later: poll.
    void expectClipboardRestored()
    {
        QJsonObject back;
        testutil::waitUntil([&] {
            back = m_owner.clipboard();
            return back.value("text/plain") == m_previous.value("text/plain") &&
                   back.value("text/html") == m_previous.value("text/html");
        });
        EXPECT_EQ(back.value("text/plain").toString(), m_previous.value("text/plain").toString());
        EXPECT_EQ(back.value("text/html").toString(), m_previous.value("text/html").toString());
    }

    // The terminal got `expected` once (a second paste, or keys typed after it, would follow within half a
    // second), the paste was confirmed, and the clipboard and PRIMARY (`selected` before) came back.
    void expectPastedOnceIntoTerminal(testutil::Terminal &terminal, const QByteArray &expected,
                                      const QJsonObject &selected)
    {
        EXPECT_TRUE(testutil::waitUntil([&] { return terminal.received() == expected; }))
            << terminal.received().toHex(' ').toStdString();
        testutil::spin(500);
        EXPECT_EQ(terminal.received().toHex(' ').toStdString(), expected.toHex(' ').toStdString());
        EXPECT_TRUE(m_log.hasLine("✅ Pasted using Shift+Insert")) << m_log.lines().join('\n').toStdString();
        expectClipboardRestored();
        QJsonObject primary;
        EXPECT_TRUE(testutil::waitUntil([&] {
            primary = m_owner.clipboard(TextTarget::Selection::primary);
            return primary.value("text/plain") == selected.value("text/plain");
        })) << QJsonDocument(primary).toJson().toStdString();
    }

    // Undoes parlivo::notifyInsertions() on the shared inserter.
    static void unwireNotifications()
    {
        QObject::disconnect(s_inserter, &TextInserter::insertionEnded, nullptr, nullptr);
        QObject::disconnect(s_inserter, &TextInserter::unconfirmedPasteSettled, nullptr, nullptr);
        QObject::disconnect(s_inserter, &TextInserter::selectionsNotKept, nullptr, nullptr);
    }

    static inline testutil::DesktopInserter *s_desktop = nullptr;
    static inline TextInserter *s_inserter = nullptr;

    const QJsonObject m_previous{{"text/plain", "copied earlier"}, {"text/html", "<i>copied earlier</i>"}};
    TextTarget m_owner{TextTarget::Toolkit::qt, {}, kInaccessible};
    testutil::LogCapture m_log;
};

TEST_F(TextInserterDesktop, AccessibilityWriteReplacesTheSelection)
{
    const QString before = QString::fromUtf8("Grüße 😀 Ende");
    const QString text = QString::fromUtf8("東京 café 👍🏽");
    const QString after = QString::fromUtf8("Grüße 東京 café 👍🏽 Ende");
    struct Case
    {
        const char *name;
        TextTarget::Toolkit toolkit;
        QStringList args;
        int selStart, selEnd, caretAfter;  // in the toolkit's own offsets
    };
    // The emoji is one character for GTK and two UTF-16 units for Qt.
    const Case cases[] = {
        {"gtk entry", TextTarget::Toolkit::gtk, {}, 6, 7, 6 + 10},
        {"gtk text view", TextTarget::Toolkit::gtk, {"--multiline"}, 6, 7, 6 + 10},
        {"qt line edit", TextTarget::Toolkit::qt, {}, 6, 8, 6 + 12},
        {"qt plain text edit", TextTarget::Toolkit::qt, {"--multiline"}, 6, 8, 6 + 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_owner.copy(m_previous);
        TextTarget target(c.toolkit, c.args, kAccessible);
        ASSERT_TRUE(target.waitReady());
        target.focus();
        target.setValue(before, c.selStart, c.selEnd);
        m_log.clear();

        insert(text);
        expectArrivedOnce(target, after, text);
        EXPECT_TRUE(m_log.hasLine("✅ Inserted using Accessibility API (instant)")) << m_log.lines().join('\n').toStdString();
        EXPECT_TRUE(testutil::waitUntil([&] { return target.caret() == c.caretAfter; }, 2000)) << target.caret();
        expectClipboardRestored();
    }
}

// An application that answers late (stopped here for a second, longer than the app once waited for an
// answer, as on a busy desktop) is waited for: the text goes over the selection through the bus. Taken for
// "no field", it would get a paste, which takes PRIMARY and with it the field's selection.
TEST_F(TextInserterDesktop, ATargetThatAnswersLateIsWaitedFor)
{
    const QString before = QString::fromUtf8("Grüße 😀 Ende");
    const QString text = QString::fromUtf8("東京 café");
    const QString after = QString::fromUtf8("Grüße 東京 café Ende");
    TextTarget target(TextTarget::Toolkit::gtk, {}, kAccessible);
    ASSERT_TRUE(target.waitReady());
    target.focus();
    target.setValue(before, 6, 7);
    m_log.clear();

    // The app's questions block while they wait: the target goes on from another thread.
    const pid_t pid = pid_t(target.pid());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    std::thread resume([pid] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ::kill(pid, SIGCONT);
    });
    insert(text);
    resume.join();
    expectArrivedOnce(target, after, text);
    EXPECT_TRUE(m_log.hasLine("✅ Inserted using Accessibility API (instant)")) << m_log.lines().join('\n').toStdString();
    expectClipboardRestored();
}

TEST_F(TextInserterDesktop, ASlowTargetGetsTheTextExactlyOnce)
{
    // The target stops for 2.5 s after each change, longer than a question may take: the write times out
    // while the text arrives, and only the read-back, which waits once more, finds it there.
    const QString text = QString::fromUtf8("langsam café");
    for (TextTarget::Toolkit toolkit : {TextTarget::Toolkit::gtk, TextTarget::Toolkit::qt}) {
        SCOPED_TRACE(toolkit == TextTarget::Toolkit::gtk ? "gtk" : "qt");
        m_owner.copy(m_previous);
        TextTarget target(toolkit, {"--slow-change", "2500"}, kAccessible);
        ASSERT_TRUE(target.waitReady());
        target.focus();
        m_log.clear();

        insert(text);
        expectArrivedOnce(target, text, text);
        EXPECT_TRUE(m_log.hasLine("✅ Inserted using Accessibility API (instant)")) << m_log.lines().join('\n').toStdString();
        EXPECT_FALSE(m_log.contains("Pasted"));
        expectClipboardRestored();
    }
}

TEST_F(TextInserterDesktop, PastesWhereTheAccessibilityBusCannotReach)
{
    const QString text = QString::fromUtf8("Grüße 東京 😀");
    for (TextTarget::Toolkit toolkit : {TextTarget::Toolkit::gtk, TextTarget::Toolkit::qt}) {
        SCOPED_TRACE(toolkit == TextTarget::Toolkit::gtk ? "gtk" : "qt");
        m_owner.copy(m_previous);
        TextTarget target(toolkit, {}, kInaccessible);
        ASSERT_TRUE(target.waitReady());
        target.focus();
        m_log.clear();

        insert(text);
        expectArrivedOnce(target, text, text);
        EXPECT_TRUE(m_log.hasLine("✅ Pasted using Ctrl+V")) << m_log.lines().join('\n').toStdString();
        expectClipboardRestored();
        // What came back pastes as before.
        ASSERT_EQ(QProcess::execute("xdotool", {"key", "--clearmodifiers", "ctrl+v"}), 0);
        EXPECT_TRUE(target.waitForValue(text + "copied earlier")) << target.value().toStdString();
    }
}

TEST_F(TextInserterDesktop, PasteWaitsUntilTheHotkeyIsUp)
{
    TextTarget target(TextTarget::Toolkit::qt, {}, kInaccessible);
    ASSERT_TRUE(target.waitReady());
    target.focus();
    // Super still held when the insertion starts: Ctrl+Super+V would not paste.
    ASSERT_EQ(QProcess::execute("xdotool", {"keydown", "super"}), 0);
    QTimer::singleShot(300, [] { QProcess::execute("xdotool", {"keyup", "super"}); });
    insert("held");
    expectArrivedOnce(target, "held", "held");
}

// Terminals as they come take Ctrl+V (and Ctrl+Shift+V) as a control character. Each gets the text exactly
// once, with nothing before or after it, and the clipboard and PRIMARY are put back.
TEST_F(TextInserterDesktop, TerminalsGetTheTextOnceAsTheyCome)
{
    testutil::WindowManager wm;
    const QString text = QString::fromUtf8("echo café");
    const QJsonObject selected{{"text/plain", "selected earlier"}};
    struct Case
    {
        const char *name;
        QString program;
        QStringList options;
    };
    const Case cases[] = {
        // Both paste PRIMARY on Shift+Insert and bind no key to the clipboard.
        {"stock xterm", "xterm", {}},
        {"stock urxvt", "urxvt", {}},
        {"xterm binding Ctrl+Shift+V to the clipboard",
         "xterm",
         {"-xrm", "XTerm*VT100.translations: #override Ctrl Shift <Key>V: insert-selection(CLIPBOARD)"}},
        // As VTE and Konsole may: Shift+Insert pastes the clipboard.
        {"xterm pasting the clipboard on Shift+Insert", "xterm", {"-xrm", "XTerm*selectToClipboard: true"}},
        // A window class no list names: known by its pseudo-terminal.
        {"xterm under another class", "xterm", {"-name", "foo", "-class", "Oddterm"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_owner.copy(m_previous);
        m_owner.copy(selected, TextTarget::Selection::primary);
        testutil::Terminal terminal(c.program, c.options);
        ASSERT_TRUE(terminal.waitReadyAndFocus());
        m_log.clear();

        insert(text);
        expectPastedOnceIntoTerminal(terminal, text.toUtf8(), selected);
    }
}

// Terminals whose process the app can't look into (setgid: not even their own user may list their open files)
// with no accessibility and a class no list names: each is known by the shell it started. At a raw `cat` and
// at a bash prompt, each gets the text once (never a ^V, which quotes the user's next key at a prompt), and both
// selections come back. Run as root, the app could look into every process. (urxvt always names its class
// URxvt: its window's class is taken off.)
TEST_F(TextInserterDesktop, TerminalsWhoseProcessIsHiddenGetTheTextOnce)
{
    testutil::WindowManager wm;
    const QString text = QString::fromUtf8("echo Grüße café");
    const QJsonObject selected{{"text/plain", "selected earlier"}};
    struct Case
    {
        const char *name;
        QString program;
        QStringList options;
        QStringList env;
        bool withClass;
    };
    const Case cases[] = {
        {"pterm without its accessibility bridge", "pterm", {}, {"NO_AT_BRIDGE=1"}, true},
        {"urxvt with no class", "urxvt", {}, {}, false},
    };
    for (const Case &c : cases) {
        for (const testutil::Terminal::Running running :
             {testutil::Terminal::Running::rawCat, testutil::Terminal::Running::bashPrompt}) {
            const bool atPrompt = running == testutil::Terminal::Running::bashPrompt;
            SCOPED_TRACE(std::string(c.name) + (atPrompt ? ", at a bash prompt" : ", at a raw cat"));
            m_owner.copy(m_previous);
            m_owner.copy(selected, TextTarget::Selection::primary);
            testutil::Terminal terminal(c.program, c.options, running, c.env);
            ASSERT_TRUE(terminal.waitReadyAndFocus());
            if (!c.withClass) {
                ASSERT_TRUE(testutil::removeWindowClass(terminal.windowId()));
            }
            // A normal user can't see the terminal's own end of the pseudo-terminal; the shell it started tells.
            if (::geteuid() != 0) {
                EXPECT_EQ(parlivo::holdsPseudoTerminalMaster(terminal.pid()), std::nullopt);
            }
            EXPECT_EQ(s_desktop->front.current().holdsPseudoTerminal, std::optional<bool>(true));
            m_log.clear();

            insert(text);
            // At the prompt the user's Return runs the line.
            if (atPrompt) {
                ASSERT_EQ(QProcess::execute("xdotool", {"key", "Return"}), 0);
            }
            const QByteArray expected = text.toUtf8() + (atPrompt ? "\n" : "");
            expectPastedOnceIntoTerminal(terminal, expected, selected);
        }
    }
}

// A text field of a process the app can't look into, with no accessibility, may as well be a terminal: it gets
// Shift+Insert with the text on both selections, which GTK and Qt fields paste from the clipboard.
TEST_F(TextInserterDesktop, FieldsOfAHiddenProcessPasteOnShiftInsert)
{
    testutil::WindowManager wm;
    const QString text = QString::fromUtf8("Grüße 東京 😀");
    const QJsonObject selected{{"text/plain", "selected earlier"}};
    for (TextTarget::Toolkit toolkit : {TextTarget::Toolkit::gtk, TextTarget::Toolkit::qt}) {
        SCOPED_TRACE(toolkit == TextTarget::Toolkit::gtk ? "gtk" : "qt");
        m_owner.copy(m_previous);
        m_owner.copy(selected, TextTarget::Selection::primary);
        TextTarget target(toolkit, {"--hidden-process"}, kInaccessible);
        ASSERT_TRUE(target.waitReady());
        target.focus();
        m_log.clear();

        insert(text);
        expectArrivedOnce(target, text, text);
        EXPECT_TRUE(m_log.hasLine("✅ Pasted using Shift+Insert")) << m_log.lines().join('\n').toStdString();
        expectClipboardRestored();
        EXPECT_TRUE(testutil::waitUntil([&] {
            return m_owner.clipboard(TextTarget::Selection::primary).value("text/plain") == selected.value("text/plain");
        }));
    }
}

TEST_F(TextInserterDesktop, ACopyMadeBeforeTheRestoreIsKept)
{
    TextTarget target(TextTarget::Toolkit::qt, {}, kInaccessible);
    ASSERT_TRUE(target.waitReady());
    target.focus();
    QSignalSpy settled(s_inserter, &TextInserter::clipboardSettled);
    s_inserter->insert("dictated");
    ASSERT_TRUE(target.waitForValue("dictated"));
    m_owner.copy({{"text/plain", "copied meanwhile"}});
    ASSERT_TRUE(testutil::waitUntil([&] { return settled.count() == 1; }, 3000));
    testutil::spin(200);
    EXPECT_EQ(m_owner.clipboard().value("text/plain").toString(), "copied meanwhile");
}

// A page whose script keeps the browser busy when the keys come pastes long after them: it gets the text,
// never the clipboard from before, though the browser read it once already as the keys came. Other
// applications get the clipboard from before back once the text was read.
TEST_F(TextInserterDesktop, ABusyTargetThatReadsLateGetsTheTextNotTheOldClipboard)
{
    testutil::WindowManager wm;
    const QString text = QString::fromUtf8("spät café");
    // It reads the text as the keys come, and again when it pastes (Chromium does).
    TextTarget target(TextTarget::Toolkit::qt, {"--busy-before-paste", "2000", "--read-as-keys-come"}, kInaccessible);
    ASSERT_TRUE(target.waitReady());
    target.focus();

    insert(text);
    expectArrivedOnce(target, text, text);
    EXPECT_TRUE(m_log.hasLine("✅ Pasted using Ctrl+V")) << m_log.lines().join('\n').toStdString();
    for (const QString &seen : target.valuesSeen()) {
        EXPECT_FALSE(seen.contains("copied earlier")) << seen.toStdString();
    }
    expectClipboardRestored();
}

// An application that never reads the paste: the text stays on the clipboard for the user to paste by hand,
// and the clipboard from before does not come back over it.
TEST_F(TextInserterDesktop, ATargetThatNeverReadsLeavesTheTextOnTheClipboard)
{
    testutil::WindowManager wm;
    TextTarget target(TextTarget::Toolkit::qt, {"--ignore-paste"}, kInaccessible);
    ASSERT_TRUE(target.waitReady());
    target.focus();
    QSignalSpy unconfirmed(s_inserter, &TextInserter::pasteUnconfirmed);

    insert("kept for later");
    EXPECT_EQ(unconfirmed.count(), 1);
    EXPECT_FALSE(m_log.contains("Pasted"));
    testutil::spin(TextInserter::kRestoreGraceMs + 200);
    EXPECT_EQ(m_owner.clipboard().value("text/plain").toString(), "kept for later");
    EXPECT_EQ(target.value(), "");
}

// An application frozen when the keys come (a swapping machine, a hung page) reads the paste only after the
// deadline: the text arrives once, that counts as the paste, the notification that the text was left on the
// clipboard is taken back, and the clipboard from before comes back.
TEST_F(TextInserterDesktop, ATargetFrozenPastTheDeadlineGetsTheTextOnceAndTheClipboardBack)
{
    testutil::WindowManager wm;
    testutil::FakeNotificationServer server;
    ASSERT_TRUE(server.isRegistered());
    FreedesktopNotifier notifier;
    parlivo::notifyInsertions(*s_inserter, notifier);
    const auto unwire = qScopeGuard(unwireNotifications);
    const QString text = QString::fromUtf8("eingefroren café");
    TextTarget target(TextTarget::Toolkit::qt, {}, kInaccessible);
    ASSERT_TRUE(target.waitReady());
    target.focus();
    QSignalSpy unconfirmed(s_inserter, &TextInserter::pasteUnconfirmed);
    QSignalSpy settled(s_inserter, &TextInserter::clipboardSettled);
    ASSERT_EQ(::kill(pid_t(target.pid()), SIGSTOP), 0);
    auto resume = qScopeGuard([&] { ::kill(pid_t(target.pid()), SIGCONT); });

    s_inserter->insert(text);
    ASSERT_TRUE(testutil::waitUntil([&] { return unconfirmed.count() == 1; }, TextInserter::kReadDeadlineMs + 2000));
    ASSERT_TRUE(server.waitForCount(1));
    EXPECT_EQ(server.notifications().at(0).summary, "Text left on the clipboard");
    EXPECT_FALSE(m_log.contains("Pasted"));
    resume.dismiss();
    ASSERT_EQ(::kill(pid_t(target.pid()), SIGCONT), 0);

    expectArrivedOnce(target, text, text);
    EXPECT_TRUE(m_log.hasLine("✅ Pasted using Ctrl+V")) << m_log.lines().join('\n').toStdString();
    EXPECT_TRUE(testutil::waitUntil([&] { return server.closed() == QList<uint>{1}; })) << server.closed().size();
    expectClipboardRestored();
}

// A clipboard manager that copies each new PRIMARY into the clipboard (xfce4-clipman's option): a dictation
// into a terminal, which puts the text on both, ends with the clipboard and PRIMARY holding what they held
// before, every format byte for byte.
TEST_F(TextInserterDesktop, AManagerCopyingPrimaryIntoTheClipboardLeavesBothSelectionsAsTheyWere)
{
    testutil::WindowManager wm;
    testutil::FakeClipboardManager manager(true);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    for (int i = 0; i < 4096; ++i)
        png.append(char(i * 7));
    const QMap<QString, QByteArray> copied{
        {"text/plain", "copied last"}, {"text/html", "<b>copied</b> last"}, {"image/png", png}};
    const QMap<QString, QByteArray> selected{{"text/plain", "selected before"}, {"text/html", "<i>selected</i>"}};
    // The user selected something, then copied something else.
    m_owner.copyBytes(selected, TextTarget::Selection::primary);
    // The manager took the clipboard with it, on the server's side, before the user's copy.
    ASSERT_TRUE(testutil::waitUntil([&] { return manager.primaryCopies() == 1 && manager.ownsClipboard(); }));
    m_owner.copyBytes(copied);
    // Another client sees the protocol's own targets (TARGETS, TIMESTAMP) beside the formats.
    const auto holds = [](const QMap<QString, QByteArray> &seen, const QMap<QString, QByteArray> &formats) {
        for (auto it = formats.begin(); it != formats.end(); ++it)
            if (seen.value(it.key()) != it.value())
                return false;
        return true;
    };
    ASSERT_TRUE(testutil::waitUntil([&] { return holds(m_owner.clipboardBytes(), copied); }));
    testutil::Terminal terminal("xterm");
    ASSERT_TRUE(terminal.waitReadyAndFocus());
    const QString text = QString::fromUtf8("echo café");

    insert(text);
    EXPECT_TRUE(testutil::waitUntil([&] { return terminal.received() == text.toUtf8(); }))
        << terminal.received().toHex(' ').toStdString();
    EXPECT_TRUE(m_log.hasLine("✅ Pasted using Shift+Insert")) << m_log.lines().join('\n').toStdString();
    // It copied our text, and what PRIMARY held when that came back.
    ASSERT_TRUE(testutil::waitUntil([&] { return manager.primaryCopies() >= 3; })) << manager.primaryCopies();
    QMap<QString, QByteArray> clipboard, primary;
    EXPECT_TRUE(testutil::waitUntil([&] {
        clipboard = m_owner.clipboardBytes();
        primary = m_owner.clipboardBytes(TextTarget::Selection::primary);
        return holds(clipboard, copied) && holds(primary, selected);
    })) << clipboard.value("text/plain").toStdString() << " / " << primary.value("text/plain").toStdString() << "\n"
        << m_log.lines().join('\n').toStdString();
    EXPECT_EQ(terminal.received(), text.toUtf8());
}

// A window that carries no class is still known by the client that made it: a clipboard manager polling the
// clipboard (another client) reads the text after the keys, and that is not the paste. The outcome is that of
// any window that never reads.
TEST_F(TextInserterDesktop, AWatchersReadIsNotThePasteOfAWindowWithoutAClass)
{
    testutil::WindowManager wm;
    TextTarget target(TextTarget::Toolkit::qt, {"--ignore-paste"}, kInaccessible);
    ASSERT_TRUE(target.waitReady());
    ASSERT_TRUE(testutil::removeWindowClass(target.windowId()));
    target.focus();
    // As parcellite does every 500 ms.
    QProcess watcher;
    watcher.start("sh", {"-c", "while :; do xclip -o -selection clipboard > /dev/null 2>&1; sleep 0.2; done"});
    ASSERT_TRUE(watcher.waitForStarted());
    QList<qint64> readers;
    QObject readersSeen;
    QObject::connect(&s_desktop->selections, &PasteSelections::textServed, &readersSeen,
                     [&](Selection, const SelectionReader &reader, qint64) { readers << reader.processId; });
    QSignalSpy unconfirmed(s_inserter, &TextInserter::pasteUnconfirmed);

    insert("kept for later");
    watcher.kill();
    watcher.waitForFinished();
    EXPECT_FALSE(readers.isEmpty());
    EXPECT_FALSE(readers.contains(target.pid()));
    EXPECT_EQ(unconfirmed.count(), 1);
    EXPECT_FALSE(m_log.contains("Pasted")) << m_log.lines().join('\n').toStdString();
    testutil::spin(TextInserter::kRestoreGraceMs + 200);
    EXPECT_EQ(m_owner.clipboard().value("text/plain").toString(), "kept for later");
    EXPECT_EQ(target.value(), "");
}

// Saving what the clipboard holds is read off the main thread: an owner that has hung, or a clipboard of
// several megabytes in many formats, never holds the app's thread up, and the text arrives. What could be
// saved comes back afterwards.
TEST_F(TextInserterDesktop, SavingTheClipboardNeverBlocksTheAppAndTheTextArrives)
{
    testutil::WindowManager wm;
    QJsonObject large;
    for (const char *format : {"text/plain", "text/html", "text/rtf", "application/x-office-a",
                               "application/x-office-b", "application/x-office-c"})
        large.insert(format, QString(1024 * 1024, QChar(char16_t(u'a' + large.size()))));
    struct Case
    {
        const char *name;
        QJsonObject clipboard;
        bool ownerHangs;
    };
    const Case cases[] = {
        {"an owner that has hung", m_previous, true},
        {"six formats of a megabyte each", large, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_owner.copy(c.clipboard);
        TextTarget target(TextTarget::Toolkit::qt, {}, kInaccessible);
        ASSERT_TRUE(target.waitReady());
        target.focus();
        if (c.ownerHangs) {
            ASSERT_EQ(::kill(pid_t(m_owner.pid()), SIGSTOP), 0);
        }
        m_log.clear();

        // The longest the main thread went without running its event loop while the insertion went on.
        testutil::EventLoopGaps gaps;
        insert("arrived");
        const qint64 longestGap = gaps.stop();
        EXPECT_TRUE(target.waitForValue("arrived")) << m_log.lines().join('\n').toStdString();
        EXPECT_LT(longestGap, 500);
        if (c.ownerHangs) {
            EXPECT_TRUE(m_log.hasLine("⚠️ The clipboard's owner did not answer within 1000 ms: its content can't be "
                                      "put back"))
                << m_log.lines().join('\n').toStdString();
            ASSERT_EQ(::kill(pid_t(m_owner.pid()), SIGCONT), 0);
            continue;
        }
        // Another client sees the protocol's own targets (TARGETS, TIMESTAMP) beside the formats.
        const auto holdsEveryFormat = [&c](const QJsonObject &seen) {
            for (auto it = c.clipboard.begin(); it != c.clipboard.end(); ++it) {
                if (seen.value(it.key()) != it.value())
                    return false;
            }
            return true;
        };
        QJsonObject back;
        EXPECT_TRUE(testutil::waitUntil([&] {
            back = m_owner.clipboard();
            return holdsEveryFormat(back);
        })) << back.keys().join(' ').toStdString() << "\n" << m_log.lines().join('\n').toStdString();
    }
}

// A large copy whose owner sends it at a steady, slow pace (a busy application: 20 MB in pieces of 64 KB over
// several seconds) is saved whole before the paste and comes back byte for byte; one whose owner stalls part-way
// can't be kept, and a notification says so. The text arrives either way, and the app's thread runs on.
TEST_F(TextInserterDesktop, ALargeCopySentSlowlyComesBackAndOneThatStallsIsTold)
{
    testutil::WindowManager wm;
    testutil::FakeNotificationServer server;
    ASSERT_TRUE(server.isRegistered());
    FreedesktopNotifier notifier;
    parlivo::notifyInsertions(*s_inserter, notifier);
    const auto unwire = qScopeGuard(unwireNotifications);
    // Numbered lines: a piece lost, doubled or out of order shows.
    QByteArray bytes;
    for (int line = 0; bytes.size() < 20 * 1024 * 1024; ++line)
        bytes += "copied line " + QByteArray::number(line) + ", ünïcödé\n";
    using Owner = testutil::PacedSelectionOwner;
    for (const bool stalls : {false, true}) {
        SCOPED_TRACE(stalls ? "stalls part-way" : "steady");
        Owner owner(bytes, stalls ? Owner::AfterPieces::stall : Owner::AfterPieces::goOn, stalls ? 40 : 0, 12);
        TextTarget target(TextTarget::Toolkit::qt, {}, kInaccessible);
        ASSERT_TRUE(target.waitReady());
        target.focus();
        m_log.clear();

        testutil::EventLoopGaps gaps;
        QSignalSpy done(s_inserter, &TextInserter::insertionDone);
        QSignalSpy settled(s_inserter, &TextInserter::clipboardSettled);
        const QString text = stalls ? "after a stalled copy" : "after a large copy";
        s_inserter->insert(text);
        ASSERT_TRUE(testutil::waitUntil([&] { return settled.count() == 1; }, 30000))
            << m_log.lines().join('\n').toStdString();
        const qint64 longestGap = gaps.stop();
        EXPECT_EQ(done.count(), 1);
        EXPECT_TRUE(done.at(0).at(0).toBool());
        EXPECT_TRUE(target.waitForValue(text)) << target.value().toStdString();
        EXPECT_LT(longestGap, 500);
        RecordProperty(stalls ? "longest gap ms, stalls" : "longest gap ms, steady", int(longestGap));
        if (!stalls) {
            EXPECT_GE(owner.given(), int(bytes.size() / Owner::kPieceBytes));
            QProcess xclip;
            xclip.start("xclip", {"-o", "-selection", "clipboard"});
            ASSERT_TRUE(xclip.waitForFinished(testutil::busyMachineMs(10000)));
            const QByteArray back = xclip.readAllStandardOutput();
            EXPECT_TRUE(back == bytes) << back.size() << " bytes back of " << bytes.size() << "\n"
                                       << m_log.lines().join('\n').toStdString();
            EXPECT_TRUE(server.notifications().isEmpty());
            continue;
        }
        EXPECT_TRUE(m_log.hasLine("⚠️ Not saved from the clipboard (its owner sent nothing for 1000 ms), so not put "
                                  "back: UTF8_STRING"))
            << m_log.lines().join('\n').toStdString();
        ASSERT_TRUE(server.waitForCount(1));
        EXPECT_EQ(server.notifications().at(0).summary, "Clipboard not kept");
        EXPECT_EQ(server.notifications().at(0).body,
                  "The application holding the clipboard stopped sending it. Not kept: text.\n"
                  "The dictated text took its place.");
    }
}

}  // namespace
