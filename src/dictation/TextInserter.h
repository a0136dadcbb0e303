#pragma once

#include "dictation/PasteMachine.h"
#include "platform/FrontWindow.h"
#include "platform/KeySender.h"
#include "platform/PasteSelections.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>

class FocusSource;
class HotkeySource;

// The platform pieces that typing into other applications uses (not owned).
struct TextInsertionPlatform
{
    PasteSelections *selections = nullptr;
    KeySender *keys = nullptr;
    FocusSource *focus = nullptr;
    FrontWindow *front = nullptr;
    HotkeySource *hotkeys = nullptr;
};

namespace parlivo {
// The first `count` user-perceived characters of `text`.
QString firstGraphemes(const QString &text, int count);
// Whether a window class ("instance class") names a terminal emulator, which takes Ctrl+V as a control
// character and pastes on Shift+Insert.
bool isTerminalWindowClass(const QString &windowClass);

// What the accessibility bus says of the focused object of the application in front.
enum class FocusedKind {
    unknown,      // nothing (the application is not on the bus, or its focus is not known)
    textField,    // an editable text
    terminal,     // a terminal
    otherWidget,  // something else that has the keys: a widget that reads them itself (Emacs, gvim)
};
// What the window in front is, as far as its class and its process tell.
enum class WindowKind {
    terminal,  // its class names a terminal, or its process runs a pseudo-terminal
    other,     // its process was looked at and runs none
    unknown,   // its process can't be looked at, and its class names no terminal
};
WindowKind windowKind(const FrontWindowInfo &front);
// The paste for a target. Ctrl+V is every toolkit's paste in a text field; terminals and editors that read
// their keys themselves take it as a command (a shell's "literal next"), and paste on Shift+Insert with the
// text on both selections, as text fields do too. So a target that may be a terminal and shows no text field
// gets Shift+Insert.
KeySender::Chord pasteChord(WindowKind window, FocusedKind focused);
// Whether `reader` is the application in front: the same process, else the same display connection. A
// reader or window of which neither is known counts as the application in front.
bool isFrontReader(const FrontWindowInfo &front, const SelectionReader &reader);
}  // namespace parlivo

// Types a text into the focused field of the application in front: through the accessibility bus when the
// field takes the write, otherwise by a synthetic paste. For the paste, what the clipboard (and for
// Shift+Insert, PRIMARY) held is saved without blocking, the text put there, and the old content put back
// only once the application has read the text; one that never reads it leaves the text there for the user.
// The paste's phases and the events that move it are in PasteMachine.h; each dictation ends in one
// insertionEnded().
class TextInserter : public QObject
{
    Q_OBJECT
public:
    // How long the owner of a selection may keep a save of it waiting for an answer or the next piece. The paste
    // waits for the save for as long as the owner keeps sending (a large copy at a steady pace is kept whole,
    // up to PasteSelections::kMaxSaveBytes); one that stalls this long is given up, and the loss told.
    static constexpr int kSaveStallMs = 1000;
    // How long the application in front has to read a paste before the text is left on the clipboard.
    static constexpr int kReadDeadlineMs = 5000;
    // After the application read the paste, the old content goes back this much later.
    static constexpr int kRestoreGraceMs = 300;
    // Clipboard managers (and applications with one of their own) read the clipboard as soon as it changes.
    // The paste goes out once nobody has asked for the selections for kWatchersQuietMs (at most kWatchersWaitMs
    // after the text was put there), so that a read of theirs is never taken for the paste's.
    static constexpr int kWatchersQuietMs = 100;
    static constexpr int kWatchersWaitMs = 500;
    // Ctrl going down this long after our keys is the user's own (to paste what they copied, say).
    static constexpr int kOwnKeysMs = 1000;
    // The paste waits for Alt and Super to be up (held, they would turn Ctrl+V into another chord), polling
    // the keyboard this often. While both are held the user is dictating the next text, and the paste waits
    // for the release; a single one still held after kKeyReleaseWaitMs (a stuck key) is pasted over.
    static constexpr int kKeyReleasePollMs = 10;
    static constexpr int kKeyReleaseWaitMs = 1000;
    // How long the read-back after a write waits for a slow target, even one that left a question unanswered.
    static constexpr int kSlowReadBackMs = 2000;
    // A clipboard manager may copy each new PRIMARY into the clipboard (xfce4-clipman, parcellite and copyq can):
    // for this long after PRIMARY was put back, a clipboard taken by a copy of what PRIMARY held is taken back,
    // looking this often.
    static constexpr int kManagerCopyWatchMs = 2000;
    static constexpr int kManagerCopyPollMs = 20;

    explicit TextInserter(const TextInsertionPlatform &platform, QObject *parent = nullptr);

    // Starts following the keyboard focus, so insert() knows the focused field.
    void start();
    // Types `text`; one that comes while an earlier paste is under way goes in after it.
    void insert(const QString &text);
    // Before the app goes: a paste not read yet (or a text left on the clipboard) gives the clipboard back what
    // it held before, so that a clipboard manager keeps the user's own content. Texts waiting are not typed.
    void settleBeforeQuit();

    // How long the paste waits while other programs keep taking the selections back from the text (two
    // clipboard synchronisers fighting), from the first change of hands: once it changed hands more than
    // PasteSelections::kMaxOwnerChanges times and this long, the paste stops, and tells.
    static constexpr int kContentionMs = 3000;
    // A question to the X server at the read deadline that takes this long found it held by another program.
    static constexpr int kServerHeldMs = 150;

signals:
    // The text went in through the accessibility bus or the application read the paste (true), or it
    // could not be typed or confirmed (false).
    void insertionDone(bool ok);
    // The selections were dealt with after an insertion: put back, or left holding the text.
    void clipboardSettled();
    // How the dictation ended, once per text, when all is settled: what the user is told of it.
    void insertionEnded(const InsertionEnd &end);
    // The application in front did not read the paste in time: the text stays on the clipboard.
    void pasteUnconfirmed();
    // The text an unconfirmed paste left on the clipboard is no longer left there for the user: the
    // application read it after all, or the quit put back what the clipboard held before.
    void unconfirmedPasteSettled();
    // What the selections held before an unconfirmed paste could not be put back after its late read (the
    // dictation's own end was told already).
    void selectionsNotKept(const QList<SelectionLoss> &losses);

private:
    enum class Write {
        landed,     // the field holds the text
        refused,    // the field does not hold it (and is as it was): paste
        unanswered  // the field did not say: it may hold the text, so no paste
    };
    struct Paste
    {
        quint64 id = 0;
        QString text;
        KeySender::Chord chord = KeySender::Chord::ctrlV;
        FrontWindowInfo front;
        parlivo::paste::Phase phase = parlivo::paste::Phase::save;
        int savesPending = 0;
        QList<Selection> toTake;  // the selections the take phase still has to take, in turn
        bool taken[2] = {false, false};  // the text went on the selection (and it was not saved again since)
        qint64 takenAtMs = 0;  // when the text was put on the selections (monotonic clock)
        qint64 sentAtMs = 0;   // when the keys went out
        bool sent = false;
        bool read = false;
        SelectionReader reader;  // who read it
        QList<SelectionLoss> losses;  // of the saves before it, told when the dictation ends
        // Where each save of this paste left off: the text goes over no copy made after it.
        std::optional<SavedSelection::Origin> origins[2];
        int newerCopies = 0;  // copies made between a save and the take, each saved in turn
        qint64 firstChangeAtMs = 0;  // the first change of hands after a save or a take (0: none)
        bool focusMoved = false;  // another window came in front during the paste
        int deadlinesAgain = 0;   // the read deadline started over after a held server
    };
    // A paste not read within the deadline: its text stays where it was put, and counts as the paste when the
    // application in front reads it later. What the selections held before it waits for that.
    struct Left
    {
        quint64 id = 0;
        QString text;
        KeySender::Chord chord = KeySender::Chord::ctrlV;
        FrontWindowInfo front;
        qint64 sentAtMs = 0;
        QList<Selection> selections;  // those still holding the text for it
    };
    // After PRIMARY was put back: the clipboard put back with it, and the texts a manager's copy of PRIMARY
    // would bring (what PRIMARY held during the paste and after).
    struct ManagerCopyWatch
    {
        SelectionContent clipboard;
        QStringList primaryTexts;
        qint64 untilMs = 0;
        int takenBack = 0;
        bool checking = false;
    };

    void insertNow(const QString &text);
    Write insertThroughAccessibility(const QString &text, qint64 frontPid, parlivo::FocusedKind &focused);
    // After a write through the accessibility bus: the content from before a paste of this row goes back. Gives
    // what could not be put back.
    QList<SelectionLoss> settleAfterWrite(const QString &text);
    // Leaves `text` on the clipboard for the user to paste, and ends the insertion untyped for `why`.
    void leaveOnClipboard(const QString &text, InsertionEnd::Why why);
    // Ends the paste (or insertion) under way untyped for `why`, tells it (with what could not be put back,
    // `notPutBack`), and goes on with the next text waiting.
    void giveUp(InsertionEnd::Why why, const QList<SelectionLoss> &notPutBack = {});
    // Ends the dictation under way: tells how (`end`), and goes on with the next text waiting.
    void finish(const InsertionEnd &end);
    QList<Selection> pasteSelections() const;
    // Moves the paste under way on (see PasteMachine.h); each phase handles the events in its own unit.
    void handle(const parlivo::paste::Event &event);
    void onSaveEvent(const parlivo::paste::Event &event);
    void onTakeEvent(const parlivo::paste::Event &event);
    void onKeysEvent(const parlivo::paste::Event &event);
    void onReadEvent(const parlivo::paste::Event &event);
    // A read while no paste waits for one: the text a paste left may be read late.
    void onLeftRead(const parlivo::paste::Read &read);
    // Saving: what the selections hold is kept before the text goes over it.
    void saveThenPaste();
    void saveSelections(const QList<Selection> &toSave);
    void onSaved(Selection which, const SavedSelection &saved);
    // Logs what a save of `which` could not keep, and notes the losses for the paste under way.
    void noteSaveLosses(Selection which, const SavedSelection &saved);
    // Another program took `which` since it was saved or taken: its copy is saved in turn, for a while.
    void onOwnerChanged(const QList<Selection> &which);
    // Taking: the text goes on the selections, one after the other.
    void takeSelections();
    void takeNext();
    void onTaken(Selection which, PasteSelections::Take take);
    // Ends the paste untyped: another program held the X server past the bound, or other programs kept taking
    // the selections back from the text. What the selections held before goes back where it can.
    void stopForHeldServer(Selection which);
    void stopForContention(Selection which);
    // Sending the keys.
    // Whether a paste may go out with `held` modifiers, `waitedMs` after the hotkey was partly let go.
    static bool mayPasteWhileHeld(unsigned held, int waitedMs);
    void pasteWhenKeysAreUp(quint64 id, int waitedMs);
    void waitForKeys(quint64 id, unsigned held, int waitedMs);
    void paste(quint64 id, int waitedMs);
    bool watchersAreDone() const;
    void onFocusChanged(const FrontWindowInfo &front);
    void onTextServed(Selection which, const SelectionReader &reader, qint64 atMs);
    void onModifiersChanged(unsigned held);
    void onReadDeadline();
    // The application in front read the text a paste left after its deadline.
    void confirmLateRead(const SelectionReader &reader, qint64 atMs);
    // Ends the paste under way and goes on with the next text waiting, or puts the old content back (waiting for a
    // held server) and then ends it.
    void endPaste();
    // Puts back what the selections held before the row, PRIMARY first; `keepTextFor` is still given the text
    // it read until `keepUntilMs`. A text left for the user stays (or comes back) where it was left. Gives what
    // could not be put back.
    QList<SelectionLoss> restoreSelections(const SelectionReader &keepTextFor = {}, qint64 keepUntilMs = 0);
    QList<SelectionLoss> restoreSelections(const QList<Selection> &which, const SelectionReader &keepTextFor,
                                           qint64 keepUntilMs);
    std::optional<SelectionLoss> restoreSelection(Selection which, const SelectionReader &keepTextFor = {},
                                                  qint64 keepUntilMs = 0);
    // What goes back to `which` (forgotten here): what it held before the row, unless it is empty, a copy was made
    // over the text since, or the text left for the user stays there.
    std::optional<SelectionContent> takePrevious(Selection which);
    // The watch for a clipboard manager's copy of PRIMARY once `which` are put back, if one is needed.
    std::optional<ManagerCopyWatch> managerCopyWatch(const QList<Selection> &which);
    void startManagerCopyWatch(std::optional<ManagerCopyWatch> watch);
    // `which` no longer holds the left text for the user (it was copied over or pasted over).
    void releaseLeft(Selection which);
    bool setText(Selection which, const QString &text, quint64 pasteId);
    // Whether `content`, found on the clipboard in place of ours, is a copy a clipboard manager made of
    // `primaryTexts` on PRIMARY, which is still ours: nobody else changed PRIMARY, so the user did not copy it.
    bool isManagerCopyOfPrimary(const SelectionContent &content, const QStringList &primaryTexts);
    void checkForManagerCopy();
    std::optional<SelectionContent> &previous(Selection which) { return m_previous[which == Selection::clipboard ? 0 : 1]; }
    quint64 &setBy(Selection which) { return m_setBy[which == Selection::clipboard ? 0 : 1]; }
    QString &lastText(Selection which) { return m_lastText[which == Selection::clipboard ? 0 : 1]; }

    TextInsertionPlatform m_platform;
    std::optional<Paste> m_paste;
    quint64 m_pasteIds = 0;
    // What each selection held before the first paste of a row, waiting to be put back after the last.
    std::optional<SelectionContent> m_previous[2];
    // The paste whose text each selection got last (0: none, or a text left without a paste), and that text.
    quint64 m_setBy[2] = {0, 0};
    QString m_lastText[2];
    std::optional<Left> m_left;
    std::optional<ManagerCopyWatch> m_managerCopyWatch;
    QTimer m_managerCopyPoll;
    QTimer m_readDeadline;
    QTimer m_grace;
    QStringList m_waiting;  // texts to insert after the paste under way, oldest first
    // Until when the application that read the last paste is still given its text, and when those keys went.
    qint64 m_keptUntilMs = 0;
    qint64 m_lastSentAtMs = 0;
};
