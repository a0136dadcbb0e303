#pragma once

#include "platform/Clipboard.h"
#include "platform/KeySender.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>

class FocusSource;
class FrontWindow;
class HotkeySource;

// The platform pieces that typing into other applications uses (not owned).
struct TextInsertionPlatform
{
    Clipboard *clipboard = nullptr;
    KeySender *keys = nullptr;
    FocusSource *focus = nullptr;
    FrontWindow *front = nullptr;
    HotkeySource *hotkeys = nullptr;
    Clipboard *selection = nullptr;  // PRIMARY, which terminals paste on Shift+Insert
};

namespace parlivo {
// The first `count` user-perceived characters of `text`.
QString firstGraphemes(const QString &text, int count);
// Whether a window class ("instance class") names a terminal emulator, which takes Ctrl+V as a control
// character and pastes on Shift+Insert.
bool isTerminalWindowClass(const QString &windowClass);
}  // namespace parlivo

// Types a text into the focused field of the application in front: through the accessibility bus when the
// field takes the write, otherwise by a synthetic paste of the clipboard, which is put back afterwards. A
// terminal gets Shift+Insert with the text in both the clipboard and PRIMARY (some paste one, some the other),
// and PRIMARY is put back as well.
class TextInserter : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRestoreDelayMs = 500;
    // The paste waits for Alt and Super to be up (held, they would turn Ctrl+V into another chord), polling
    // the keyboard this often. While both are held the user is dictating the next text, and the paste waits
    // for the release; a single one still held after kKeyReleaseWaitMs (a stuck key) is pasted over.
    static constexpr int kKeyReleasePollMs = 10;
    static constexpr int kKeyReleaseWaitMs = 1000;
    // How long the read-back after a write waits for a slow target once the usual short limit has passed.
    static constexpr int kSlowReadBackMs = 2000;

    explicit TextInserter(const TextInsertionPlatform &platform, QObject *parent = nullptr);

    // Starts following the keyboard focus, so insert() knows the focused field.
    void start();
    // Types `text`; one that comes while an earlier paste waits for the keys, or within kRestoreDelayMs after
    // it, goes in after it.
    void insert(const QString &text);

signals:
    // The text went in through the accessibility bus or the paste was sent (or could not be).
    void insertionDone(bool ok);
    // The clipboard was dealt with after an insertion: restored, or left as it was.
    void clipboardSettled();

private:
    enum class Write {
        landed,     // the field holds the text
        refused,    // the field does not hold it (and is as it was): paste
        unanswered  // the field did not say: it may hold the text, so no paste
    };
    // `restoreDue`: the restore of an earlier insertion is due now and is left to this one.
    void insertNow(const QString &text, bool restoreDue = false);
    // Ends the insertion under way and starts the next one waiting; after a paste, only once the paste has
    // had its time to be read.
    void finish(bool ok, bool pasted = false);
    Write insertThroughAccessibility(const QString &text, qint64 frontPid, bool &terminal);
    // Whether a paste may go out with `held` modifiers, `waitedMs` after the hotkey was partly let go.
    static bool mayPasteWhileHeld(unsigned held, int waitedMs);
    void pasteWhenKeysAreUp(const QString &text, KeySender::Chord chord, int waitedMs);
    void waitForKeys(const QString &text, KeySender::Chord chord, unsigned held, int waitedMs);
    void paste(const QString &text, KeySender::Chord chord, int waitedMs);
    void scheduleRestore();
    void restoreClipboard();
    void restoreSelection();

    TextInsertionPlatform m_platform;
    // What the clipboard held before the insertion, waiting to be put back.
    std::optional<ClipboardSnapshot> m_previous;
    // The same for PRIMARY, set only while a terminal paste's text is on it.
    std::optional<ClipboardSnapshot> m_previousSelection;
    QTimer m_restoreTimer;
    bool m_pasting = false;  // a paste waits for the keys to go up, or to be read
    QStringList m_waiting;   // texts to insert after it, oldest first
};
