#pragma once

#include "platform/PasteSelections.h"
#include "platform/X11Connection.h"
#include "platform/X11IncrTransfers.h"
#include "platform/X11SelectionAtoms.h"

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;
class QTimer;
union _XEvent;

// A text still given to one reader after the selection was taken with other content.
struct KeptText
{
    SelectionContent text;
    SelectionReader reader;
    qint64 untilMs = 0;  // monotonic clock
};

// How taking a selection waits for the server's time stamp, which a server held by another client gives only once
// it is released.
struct X11ServerWait
{
    int ms = 1000;
    // Asked now and then: true ends the wait (the caller has gone or given up).
    std::function<bool()> givenUp;
    // The wait is for a held server: said in the log, and serverHeld at its end.
    bool patient = false;
};

// Owns the clipboard or PRIMARY on a connection of its own and gives its content to every client that asks,
// large content piece by piece. Lives in a thread of its own: a reader in this process (a Qt paste, which
// waits for the answer on the main thread) is answered as well as any other. It never waits on the X server
// without a deadline. A request that names the owner's own window as its requestor is refused and changes
// nothing: only another client can have made it.
class X11SelectionOwner : public QObject
{
    Q_OBJECT
public:
    // How long taking a selection waits for the server's time stamp, unless told otherwise.
    static constexpr int kServerTimeWaitMs = 1000;
    using ServerWait = X11ServerWait;
    // How often a wait for the server looks whether it was given up.
    static constexpr int kServerLookMs = 50;
    // A MULTIPLE request: one naming more pairs is refused whole; every pair of one within it is answered,
    // converted while what it writes stays within kMultipleBytes, its property set to None after that.
    static constexpr qsizetype kMaxMultiplePairs = 65536;
    static constexpr qsizetype kMultipleBytes = 16 * 1024 * 1024;

    // Called in the owner's thread after a client was given a text format of content owned with `text`, with
    // the time on the monotonic clock.
    using Served = std::function<void(Selection which, quint64 generation, SelectionReader reader, qint64 atMs)>;
    // Called in the owner's thread for every request of a selection we hold.
    using Requested = std::function<void(Selection which, qint64 atMs)>;

    X11SelectionOwner(Served onServed, Requested onRequested);
    ~X11SelectionOwner() override;

    // Opens the connection and the owner window; in the thread the owner lives in.
    bool open();
    unsigned long window() const { return m_window; }
    // Takes `which` with `content`; `generation` names it in served reports. Failed when it could not be taken
    // (no server time within `wait`, or `mayTake`, asked last, said no); serverHeld when a patient wait ran out.
    // With `keep`, the client that `keep` names is still given the text it was given before, until `keep`
    // ends (an application that read a paste early may read it again when it pastes).
    // With `over`, only while `which` did not change hands since that save: the look and the take are one, under
    // a grab of the server, so that no copy made meanwhile is taken over. Only the wait for the time stamp can be
    // long, and it comes first: what follows is done while the server answers us.
    PasteSelections::Take own(Selection which, const SelectionContent &content, quint64 generation, bool text,
                              const KeptText &keep = KeptText(), const std::function<bool()> &mayTake = {},
                              const SavedSelection::Origin *over = nullptr, const ServerWait &wait = ServerWait());
    // A plain text in every format that readers ask text in; `dpy` for the conversions only (no round trip).
    static SelectionContent textContent(Display *dpy, const QString &text);
    // Stops giving kept texts.
    void forgetKeptTexts();
    // Asks the clipboard manager, when there is one, to keep a copy of the clipboard we hold, as the owner
    // going away should; `done` runs in the owner's thread once it has (at once when there is nothing to do).
    void handOver(std::function<void()> done);

private:
    // What readers are given, and the target atom of each format.
    struct Offer
    {
        SelectionContent content;
        QList<unsigned long> atoms;
        quint64 generation = 0;
        bool text = false;
    };
    struct Held
    {
        Offer offer;
        // The text held before, until keptUntilMs: for readers that ask about a moment it was there, and for
        // keptFor whatever moment it names.
        Offer kept;
        SelectionReader keptFor;
        qint64 keptUntilMs = 0;
        unsigned long keptSince = 0;
        unsigned long since = 0;  // server time at which it was taken
        bool owned = false;
    };
    enum class Given { refused, given, started };

    void readEvents();
    // Every second: drops the transfers whose readers stalled, unless the server answers nobody (another client
    // holds it), which it pings to tell.
    void sweep();
    // Notes a change of owner XFixes told of; false for any other event.
    bool noteOwnerChange(const _XEvent &event);
    // Whether `which` changed hands since `over` was saved; every change up to now is in the queue first.
    bool changedSince(Selection which, const SavedSelection::Origin &over);
    void stopOnLostConnection();
    void answer(const _XEvent &event);
    // What a request of `which` made by `requestor` at server time `time` is given; null when it is refused.
    const Offer *offerFor(Selection which, unsigned long requestor, unsigned long time);
    Offer offerOf(const SelectionContent &content, quint64 generation, bool text);
    Given give(Selection which, const Offer &offer, unsigned long target, unsigned long requestor,
               unsigned long property, bool mayTransfer);
    bool giveMultiple(Selection which, const Offer &offer, unsigned long requestor, unsigned long property);
    // The reader deleted `property` of `requestor`: the next piece of a transfer there, reported at its end.
    void pieceTaken(unsigned long requestor, unsigned long property);
    // The client that made `requestor`; to be asked before the answer, while the client waits for it.
    SelectionReader readerOf(unsigned long requestor);
    void reportServed(Selection which, quint64 generation, const SelectionReader &reader);
    // A time stamp from the server; CurrentTime when none came within the wait (or it was given up).
    unsigned long serverTime(Selection which, const ServerWait &wait);
    Held &held(Selection which) { return m_held[which == Selection::clipboard ? 0 : 1]; }

    Served m_onServed;
    Requested m_onRequested;
    std::function<void()> m_handedOver;
    std::unique_ptr<X11Connection> m_connection;
    std::unique_ptr<X11SelectionAtoms> m_atoms;
    unsigned long m_window = 0;
    // Time stamps asked for whose answer has not come yet: the next ones to arrive are theirs.
    int m_lateTimes = 0;
    qsizetype m_pieceBytes = 0;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_sweep = nullptr;
    unsigned long m_pingAtom = 0;
    qint64 m_pingSentAtMs = 0;  // the sweep's ping not answered yet; 0: none
    Held m_held[2];
    // The server time another client last took each selection at (XFixes tells); set: one did since we opened.
    struct ForeignChange
    {
        bool seen = false;
        unsigned long at = 0;
        unsigned long owner = 0;
    };
    ForeignChange m_foreignChanges[2];
    int m_fixesEvent = -1;  // XFixes' SelectionNotify; -1 without the extension
    std::unique_ptr<X11IncrTransfers> m_transfers;
};
