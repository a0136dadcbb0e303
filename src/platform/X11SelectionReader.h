#pragma once

#include "platform/PasteSelections.h"
#include "platform/X11Connection.h"
#include "platform/X11SelectionAtoms.h"

#include <QDeadlineTimer>

#include <atomic>
#include <deque>
#include <memory>

union _XEvent;

// Reads a selection from its owner over a connection of its own, for a worker thread: every format the
// owner offers, plain text first. The read goes on for as long as the owner keeps answering and sending
// pieces; it gives up when the owner stalls (no answer, no new piece) for the stall limit, when the formats
// pass the size cap, or when told to stop. When the selection changes hands meanwhile (XFixes tells), the read
// starts over with the new owner, at most PasteSelections::kMaxOwnerChanges times. While it waits it keeps
// asking the server for a sign of life: a server that answers nobody (another client holds it grabbed) is not
// the owner stalling; it is waited for up to the hold limit, and the owner's stall limit starts over once it
// answers again. Blocks its thread: each wait lasts at most the stall limit while the server answers, and the
// hold limit while it answers nobody.
class X11SelectionReader
{
public:
    // Formats together larger than this are not saved.
    static constexpr qsizetype kMaxBytes = PasteSelections::kMaxSaveBytes;
    // How often a wait looks whether the read was told to stop.
    static constexpr int kStopCheckMs = 50;

    // `stop`, when given, ends a read under way soon after it turns true (from any thread).
    // `maxServerHoldMs`: how long a server that answers nobody is waited for before the read gives up.
    explicit X11SelectionReader(const std::atomic<bool> *stop = nullptr,
                                int maxServerHoldMs = PasteSelections::kMaxServerHoldMs);
    ~X11SelectionReader();
    X11SelectionReader(const X11SelectionReader &) = delete;
    X11SelectionReader &operator=(const X11SelectionReader &) = delete;

    // The owner of `which` now; 0 when it has none (or there is no display).
    unsigned long owner(Selection which);
    // What `which` holds, format by format; the owner may keep each answer and each piece waiting at most
    // `stallMs`. When `ours` owns it, nothing is read: only its origin is told.
    SavedSelection read(Selection which, int stallMs, qsizetype maxBytes = kMaxBytes, unsigned long ours = 0);

private:
    enum class Outcome { got, refused, stalled, tooLarge, stopped, serverHeld, ownerChanged };
    enum class Wait { got, stalled, stopped, serverHeld, ownerChanged };
    // One read of what the owner of `selection` holds now; ownerChanged when it changed hands meanwhile.
    Outcome readOnce(unsigned long selection, int stallMs, qsizetype maxBytes, unsigned long ours,
                     SavedSelection *saved);
    static Outcome outcomeOf(Wait wait);
    Outcome convert(unsigned long selection, unsigned long target, int stallMs, qsizetype maxBytes,
                    SelectionContent::Format *out);
    // Reads and deletes the transfer property; false when it is not there.
    bool takeProperty(qsizetype maxBytes, unsigned long *type, int *bits, QByteArray *data, bool *tooLarge);
    Wait waitForSelectionNotify(unsigned long selection, unsigned long target, int stallMs, unsigned long *property);
    Wait waitForNewValue(int stallMs);
    // A server time after every change of owner seen so far: every ping answered, the last one's time.
    Wait mark(int stallMs, unsigned long *time);
    // Leaves a transfer in pieces under way (given up for the size cap, or for a new owner).
    void abandonTransfer();
    void dropPropertyEvents();
    void dropOwnerChanges();
    void noteOwnerChange(const _XEvent &event);
    // Waits for an event `match` accepts (with no `match`: for every ping to be answered), pinging the server
    // meanwhile. The owner's stall limit starts over once the server answers again after a pause.
    Wait waitForEvent(int stallMs, int (*match)(_XDisplay *, _XEvent *, char *), void *arg, _XEvent *event);
    void ping();
    // Counts the time since `askedAtMs` that a request waited for its answer into the longest hold.
    void noteAnswerAfter(qint64 askedAtMs);
    bool stopped() const { return m_stop && m_stop->load(); }

    const std::atomic<bool> *m_stop = nullptr;
    int m_maxServerHoldMs = PasteSelections::kMaxServerHoldMs;
    qint64 m_longestHoldMs = 0;  // the longest a ping or a request went unanswered in this read
    bool m_holdTold = false;     // the log said the read waits for a held server, and not yet that it answers
    X11Connection m_connection;
    std::unique_ptr<X11SelectionAtoms> m_atoms;
    unsigned long m_window = 0;
    unsigned long m_property = 0;  // where owners put what they give
    unsigned long m_pingProperty = 0;
    unsigned long m_selection = 0;  // the one whose changes of owner are watched
    int m_fixesEvent = -1;          // XFixes' SelectionNotify; -1 without the extension
    std::deque<qint64> m_pingsSentAtMs;  // unanswered, oldest first (monotonic clock)
    qint64 m_lastPingMs = 0;
    unsigned long m_changeAt = 0;  // the last change of owner seen: its server time and new owner
    unsigned long m_changeOwner = 0;
};
