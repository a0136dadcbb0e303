// The paste's phases (save, take, keys, read, put-back) against what another program does meanwhile: each row is
// one way through the phases, and says what the application in front typed, what both selections hold at the
// end, and the one notification (or none) the user gets.
#include "dictation/KeyboardMonitor.h"
#include "dictation/TranscriptionFailureNotice.h"

#include "support/FakeDesktop.h"
#include "support/TestUtil.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using testutil::FakePasteSelections;

constexpr Selection Clip = Selection::clipboard;
constexpr Selection Primary = Selection::primary;

SelectionContent text(const char *s)
{
    return FakePasteSelections::textContent(s);
}

FrontWindowInfo application(qint64 pid, const char *windowClass)
{
    FrontWindowInfo info{pid, windowClass};
    info.holdsPseudoTerminal = false;
    return info;
}

struct World
{
    testutil::FakeKeyboardDesktop desktop;
    KeyboardMonitor monitor{&desktop.hotkeys, desktop.platform()};
    testutil::FakeNotifier notifier;
    FakePasteSelections &selections = desktop.selections;
};

struct Row
{
    const char *name;  // the phase, and what another program does in it
    bool terminal;     // Shift+Insert, with the text on both selections (xterm)
    std::function<void(World &)> act;
    QStringList typed;  // what the application in front read as the paste
    SelectionContent clipboard, primary;  // at the end
    QString title, body;  // of the notification; empty: none
};

const QString kKept = "It is kept in the recordings page.";

TEST(PastePhases, EveryDictationEndsTypedOnceOrToldOnceAndBothSelectionsKeepTheNewestCopy)
{
    const SelectionContent before = text("copied before"), selected = text("selected before");
    const SelectionContent copied = text("copied meanwhile"), selectedNow = text("selected meanwhile");
    const SelectionContent fighter = text("a fighter's copy");
    const Row rows[] = {
        {"save: the server held past the bound", false, [](World &w) { w.selections.serverHeldPastBound = true; },
         {}, before, selected, "Dictation not typed",
         "Another program held the X server for more than 30 s, so nothing could be pasted.\n" + kKept},
        {"take: the server held past the bound", false, [](World &w) { w.selections.takeServerHeld = true; }, {},
         before, selected, "Dictation not typed",
         "Another program held the X server for more than 30 s, so nothing could be pasted.\n" + kKept},
        {"take: a new copy, and a new selection while that copy is saved (terminal)", true,
         [&](World &w) {
             // PRIMARY is taken first: the user copies before the clipboard is taken, and selects anew while
             // that copy is saved.
             w.selections.onSet = [&w, &copied, once = true](Selection which) mutable {
                 if (which == Primary && std::exchange(once, false))
                     w.selections.userCopies(Clip, copied);
             };
             w.selections.onSave = [&w, &selectedNow, saves = 0](Selection which) mutable {
                 if (which == Clip && ++saves == 2)
                     w.selections.userCopies(Primary, selectedNow);
             };
         },
         {"dictated"}, copied, selectedNow, {}, {}},
        {"take: three copies, each found after a slow save (not a fight)", false,
         [&](World &w) {
             w.selections.saveDelayMs = TextInserter::kContentionMs / 2 + 200;
             w.selections.newerCopies = 3;
             w.selections.newerCopy = copied;
         },
         {"dictated"}, copied, selected, {}, {}},
        {"take: the clipboard can't be taken", false, [](World &w) { w.selections.takes = false; }, {}, before,
         selected, "Dictation not typed", "The clipboard could not be taken for the paste.\n" + kKept},
        {"take: a new copy, kept only in part, and then the clipboard can't be taken", false,
         [&](World &w) {
             w.selections.stalled = {"text/html"};
             w.selections.onSet = [&w, &copied, once = true](Selection) mutable {
                 if (!std::exchange(once, false))
                     return;
                 QTimer::singleShot(20, &w.selections, [&w, &copied] {
                     w.selections.userCopies(Clip, copied);
                     w.selections.takes = false;
                 });
             };
         },
         {}, copied, selected, "Dictation not typed", "The clipboard could not be taken for the paste.\n" + kKept},
        {"keys: a new copy before the keys", false,
         [&](World &w) {
             w.selections.onSet = [&w, &copied, once = true](Selection) mutable {
                 if (std::exchange(once, false))
                     QTimer::singleShot(20, &w.selections, [&w, &copied] { w.selections.userCopies(Clip, copied); });
             };
         },
         {"dictated"}, copied, selected, {}, {}},
        {"keys: two programs fighting over the clipboard", false,
         [&](World &w) {
             // The other program takes it back at once: on a busy machine a later timer of its own could fire
             // after the keys went out, which is another row's case (a new copy before the application reads).
             w.selections.onSet = [&w, &fighter](Selection) {
                 QTimer::singleShot(0, &w.selections, [&w, &fighter] { w.selections.userCopies(Clip, fighter); });
             };
         },
         {}, fighter, selected, "Dictation not typed",
         "The clipboard kept changing hands: other programs took it back each time the text was put there.\n" + kKept},
        {"keys: the keys can't be sent", false, [](World &w) { w.desktop.keys.sendResult = false; }, {},
         text("dictated"), selected, "Dictation not typed",
         "The paste keys could not be sent.\nIt is on the clipboard: paste it where you want it (Ctrl+V, or "
         "Shift+Insert in a terminal)."},
        {"save: the focus moved to another application", false,
         [](World &w) {
             w.selections.saveDelayMs = 50;
             w.selections.onSave = [&w](Selection) {
                 w.desktop.front.info = application(5151, "kate Kate");
                 w.desktop.reader = {0, 5151};
             };
         },
         {"dictated"}, before, selected, "Dictation typed into another window",
         "Another window came in front while the dictation was being pasted: the text went into it."},
        {"put-back: the server held past the bound", false, [](World &w) { w.selections.putBackServerHeld = true; },
         {"dictated"}, text("dictated"), selected, "Clipboard not kept",
         "Another program held the X server for more than 30 s, so what the clipboard held before the dictation "
         "could not be put back.\nThe dictated text took its place."},
        {"read: the target closed", false, [](World &w) { w.desktop.readDelayMs = -1; }, {}, text("dictated"),
         selected, "Text left on the clipboard",
         "The application in front did not take the dictated text. It is on the clipboard: paste it where you want "
         "it (Ctrl+V, or Shift+Insert in a terminal)."},
        {"read: a new copy before the application reads", false,
         [&](World &w) {
             w.desktop.keys.onSend = [&w, &copied](KeySender::Chord) { w.selections.userCopies(Clip, copied); };
         },
         {}, copied, selected, "Dictation not typed",
         "The application in front did not take the dictated text, and another program has taken the clipboard "
         "since.\n" + kKept},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        World w;
        w.desktop.keys.heldBy = &w.desktop.hotkeys;
        w.desktop.front.info = row.terminal ? FrontWindowInfo{4242, "xterm XTerm"} : application(4242, "gedit Gedit");
        w.desktop.pastesPrimary = row.terminal;
        w.desktop.reader = {0, 4242};
        w.selections.userCopies(Clip, before);
        w.selections.userCopies(Primary, selected);
        parlivo::notifyInsertions(w.monitor.textInserter(), w.notifier);
        row.act(w);
        QSignalSpy ended(&w.monitor.textInserter(), &TextInserter::insertionEnded);
        w.monitor.insertText("dictated");
        ASSERT_TRUE(testutil::waitUntil([&] { return ended.count() == 1; },
                                        TextInserter::kReadDeadlineMs + 4 * TextInserter::kContentionMs));
        // Anything still to happen (a second paste, a second notification) would within this.
        testutil::spin(TextInserter::kRestoreGraceMs + 200);
        QStringList typed;
        for (const QString &read : w.desktop.pasted)
            if (read == "dictated")
                typed << read;
        EXPECT_EQ(typed, row.typed);
        EXPECT_EQ(w.selections.content(Clip).text(), row.clipboard.text());
        EXPECT_EQ(w.selections.content(Primary).text(), row.primary.text());
        if (row.title.isEmpty()) {
            EXPECT_TRUE(w.notifier.shown.isEmpty()) << w.notifier.shown.value(0).body.toStdString();
        } else {
            ASSERT_EQ(w.notifier.shown.size(), 1);
            EXPECT_EQ(w.notifier.shown.at(0).title, row.title);
            EXPECT_EQ(w.notifier.shown.at(0).body.toStdString(), row.body.toStdString());
        }
        EXPECT_EQ(ended.count(), 1);
    }
}

// A quit in any phase before the read puts back what the user had copied, types nothing, and tells nothing
// more than the log: the words are in their recording.
TEST(PastePhases, AQuitBeforeTheReadPutsTheClipboardBack)
{
    for (const bool duringSave : {true, false}) {
        SCOPED_TRACE(duringSave ? "during the save" : "after the keys");
        World w;
        w.desktop.front.info = application(4242, "gedit Gedit");
        w.desktop.reader = {0, 4242};
        w.desktop.readDelayMs = -1;
        w.selections.userCopies(Clip, text("copied before"));
        parlivo::notifyInsertions(w.monitor.textInserter(), w.notifier);
        testutil::LogCapture log;
        bool quit = false;
        const auto quitNow = [&] {
            w.monitor.textInserter().settleBeforeQuit();
            quit = true;
        };
        if (duringSave) {
            w.selections.saveDelayMs = 200;
            w.selections.onSave = [&](Selection) { QTimer::singleShot(0, quitNow); };
        } else {
            w.desktop.keys.onSend = [&](KeySender::Chord) { QTimer::singleShot(0, quitNow); };
        }
        w.monitor.insertText("dictated");
        ASSERT_TRUE(testutil::waitUntil([&] { return quit; }, 3000));
        testutil::spin(TextInserter::kWatchersWaitMs + 300);
        EXPECT_TRUE(w.desktop.pasted.isEmpty());
        EXPECT_EQ(w.selections.text(Clip), "copied before");
        EXPECT_TRUE(log.contains("Quitting before the application in front read")) << log.lines().join('\n').toStdString();
        EXPECT_TRUE(w.notifier.shown.isEmpty());
    }
}

}  // namespace
