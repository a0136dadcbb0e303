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

// What a save of a selection got within its time.
struct SavedSelection
{
    SelectionContent content;
    QStringList unsaved;   // formats the owner offered but did not give in time (or at all)
    bool ownerAnswered = true;  // false: the owner did not even say what it holds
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

    // Starts saving what `which` holds; `done` runs on the caller's thread, at the latest about `budgetMs`
    // later, with whatever could be read by then.
    virtual void save(Selection which, int budgetMs, std::function<void(const SavedSelection &)> done) = 0;
    // Whether `which` has an owner at all (no round trip to the owner).
    virtual bool isEmpty(Selection which) = 0;
    // Takes `which` with a plain text. False when it could not be taken.
    virtual bool setText(Selection which, const QString &text) = 0;
    // Whether `which` still holds exactly what the last setText() put there (nobody took it since).
    virtual bool holdsLastSetText(Selection which) = 0;
    // Whether `which` is still ours: it holds what the last setText() or restore() put there.
    virtual bool isOurs(Selection which) = 0;
    // Takes `which` with saved content again. `keepTextFor` is still given the text last set until
    // `keepUntilMs` (monotonic clock): an application that read a paste early may read it again to paste it.
    virtual void restore(Selection which, const SelectionContent &content, const SelectionReader &keepTextFor = {},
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
