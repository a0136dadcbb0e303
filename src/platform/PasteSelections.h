#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// The two selections a paste reads: the clipboard, and PRIMARY (what was last selected), which some
// applications paste on Shift+Insert.
enum class Selection { clipboard, primary };

// Everything a selection offered, format by format, as its owner gave it.
struct SelectionContent
{
    struct Format
    {
        QString target;  // what a reader asks for ("UTF8_STRING", "text/html")
        QString type;    // what the owner said the bytes are
        int bits = 8;    // the unit of the bytes: 8, 16 or 32
        QByteArray data;
        bool operator==(const Format &) const = default;
    };
    QList<Format> formats;

    bool isEmpty() const { return formats.isEmpty(); }
    qsizetype size() const;
    // The plain text among the formats; empty when there is none.
    QString text() const;
    bool operator==(const SelectionContent &) const = default;
};

// What a save of a selection kept, and which of the formats its owner offered it could not keep, and why.
struct SavedSelection
{
    SelectionContent content;
    QStringList stalled;   // the owner stopped answering or sending them (or went away) for the stall limit
    QStringList tooLarge;  // with them the formats would have passed the size cap
    QStringList refused;   // the owner would not give them
    bool ownerAnswered = true;  // false: the owner did not even say what it holds within the stall limit
    // The save gave up on the X server: another client held it grabbed for PasteSelections::kMaxServerHoldMs, and
    // nobody could send meanwhile.
    bool serverHeld = false;
    // The longest time the save waited for a server that answered nobody (another client held it); 0 when it
    // never waited for it noticeably.
    int serverHeldMs = 0;
    // How often the selection changed hands while it was saved. Each change started the save over with the new
    // owner: what it keeps, and what it lost, is the newest copy's.
    int ownerChanges = 0;
    // It changed hands more often than a save starts over: nothing of its newest copy was kept.
    bool keptChanging = false;
    // Where the save left off, so that taking the selection never goes over a copy made after it.
    struct Origin
    {
        bool known = false;         // false: nothing to compare (the take goes ahead)
        unsigned long owner = 0;    // the window the content came from; 0: the selection was empty
        unsigned long since = 0;    // the server time from which it held that content; 0: not known
        // The last change of owner the save saw (its server time and new owner), which `since` comes after even
        // when both fall in one millisecond; 0: none.
        unsigned long changeAt = 0;
        unsigned long changeOwner = 0;
        bool operator==(const Origin &) const = default;
    };
    Origin origin;
    // Every format offered and not kept.
    QStringList unsaved() const { return stalled + tooLarge + refused; }
};

// The client that read a selection: its connection and, when the display server knows it, its process.
struct SelectionReader
{
    quint64 client = 0;
    qint64 processId = 0;
};

// The clipboard and PRIMARY as a paste uses them: saved without blocking the caller, owned with a text whose
// reads are reported, and put back.
class PasteSelections : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Formats together larger than this are not saved.
    static constexpr qsizetype kMaxSaveBytes = qsizetype(256) * 1024 * 1024;
    // A save starts over with the new owner at most this many times when the selection changes hands meanwhile.
    static constexpr int kMaxOwnerChanges = 5;
    // How long a save, takeText() and putBack() wait for an X server that another client holds grabbed (nothing
    // can be typed meanwhile anyway) before they give up and say the held server was the cause.
    static constexpr int kMaxServerHoldMs = 30000;

    // newerCopy: another client's copy is on it (taken since a save, or at once after our request), and stays.
    // serverHeld: another client held the X server past kMaxServerHoldMs, and nothing was taken.
    enum class Take { taken, failed, newerCopy, serverHeld };

    // Starts saving what `which` holds; `done` runs on the caller's thread with what could be kept. The save
    // goes on for as long as the owner keeps answering and sending pieces, up to a size cap; an owner that
    // keeps it waiting `stallMs` for an answer or a piece is given up. That limit counts only while the X server
    // answers: a server another client holds is waited for, up to kMaxServerHoldMs.
    virtual void save(Selection which, int stallMs, std::function<void(const SavedSelection &)> done) = 0;
    // Whether `which` has an owner at all (no round trip to the owner).
    virtual bool isEmpty(Selection which) = 0;
    // Takes `which` with a plain text. False when it could not be taken. It blocks the caller for a short
    // while at most, so it fails while another client holds the X server: a paste uses takeText().
    virtual bool setText(Selection which, const QString &text) = 0;
    // Takes `which` with a plain text as setText() does, unless it changed hands since `saved` was read (a copy
    // made after the save): then nothing is done, and newerCopy returned.
    virtual Take setTextOver(Selection which, const QString &text, const SavedSelection::Origin &saved)
    {
        Q_UNUSED(saved);
        return setText(which, text) ? Take::taken : Take::failed;
    }
    // setText() and setTextOver() as a paste needs them: waits while another client holds the X server, up to
    // kMaxServerHoldMs (then serverHeld), without blocking the caller. With `over.known`, nothing is taken when
    // `which` changed hands since that save (newerCopy). `done` runs once on the caller's thread, after the call
    // returns, and never once the object is gone. Calls are served in the order they were made.
    virtual void takeText(Selection which, const QString &text, const SavedSelection::Origin &over,
                          std::function<void(Take)> done);
    // restore() that waits for a held server as takeText() does: taken, failed, newerCopy or serverHeld.
    virtual void putBack(Selection which, const SelectionContent &content, const SelectionReader &keepTextFor,
                         qint64 keepUntilMs, std::function<void(Take)> done);
    // Whether `which` still holds exactly what the last setText() put there (nobody took it since).
    virtual bool holdsLastSetText(Selection which) = 0;
    // Whether `which` is still ours: it holds what the last setText() or restore() put there.
    virtual bool isOurs(Selection which) = 0;
    // Takes `which` with saved content again. `keepTextFor` is still given the text last set until
    // `keepUntilMs` (monotonic clock): an application that read a paste early may read it again to paste it.
    // False when `which` could not be taken.
    virtual bool restore(Selection which, const SelectionContent &content, const SelectionReader &keepTextFor = {},
                         qint64 keepUntilMs = 0) = 0;
    // Stops giving the text a restore kept for its reader.
    virtual void forgetKeptText() = 0;
    // When another client last asked anything of `which` while we held it, on the monotonic clock
    // (QDeadlineTimer::current()), in milliseconds; 0 when none has.
    virtual qint64 lastRequestAtMs(Selection which) = 0;

signals:
    // A client was given the text last set on `which` (a text format, not a list of formats), at `atMs` on
    // the monotonic clock.
    void textServed(Selection which, SelectionReader reader, qint64 atMs);
};
