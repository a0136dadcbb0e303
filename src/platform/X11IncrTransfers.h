#pragma once

#include "platform/PasteSelections.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

typedef struct _XDisplay Display;

// The answers too large for one request that a selection owner is giving, piece by piece (INCR), each to the
// window and property its request named. A transfer goes on only for its own request: it is dropped when its
// window is destroyed, when its reader takes no piece for kStallMs while the server answers, or when a new request names the same window
// and property. A dropped transfer is logged once and frees its data. Watching a requestor's window adds to what
// this connection selected on it, and its last transfer's end puts back exactly what was selected before.
class X11IncrTransfers
{
public:
    // A reader that has not taken the last piece for this long has stalled or gone.
    static constexpr int kStallMs = 5000;

    struct Transfer
    {
        unsigned long requestor = 0;
        unsigned long property = 0;
        unsigned long type = 0;
        int bits = 8;
        QByteArray data;
        Selection which = Selection::clipboard;
        quint64 generation = 0;
        bool text = false;
        SelectionReader reader;  // who asked, for a text
    };

    // `incr` is the INCR atom; a piece holds at most `pieceBytes`.
    X11IncrTransfers(Display *dpy, unsigned long incr, qsizetype pieceBytes);

    // A request names `property` of `window`: a transfer still pending there was given up by its reader (or the
    // window id went to another client), and what is left of it must not reach the new one.
    void requested(unsigned long window, unsigned long property);
    // Announces the size on the requestor's property and watches its window; the pieces follow as it deletes
    // the property.
    void start(Transfer transfer);
    // The requestor deleted `property` of `window`: the next piece, or the empty one that ends the transfer.
    // Returns the transfer when it has just ended.
    std::optional<Transfer> propertyDeleted(unsigned long window, unsigned long property);
    void windowDestroyed(unsigned long window);
    void dropStalled();
    // The server answered nobody for a while (another client held it): no reader could take a piece meanwhile, and
    // each gets its whole time again.
    void serverPaused();
    bool isEmpty() const { return m_pending.empty(); }
    // The connection is gone: every transfer ends with it, with no request sent.
    void forgetAll()
    {
        m_pending.clear();
        m_masksBefore.clear();
    }

private:
    struct Pending
    {
        Transfer transfer;
        qsizetype offset = 0;
        QElapsedTimer idle;
    };
    // Removes the transfers that `picked` names, logs each with `why`, and stops watching the windows left
    // without one, unless the window is gone.
    void drop(const std::function<bool(const Pending &)> &picked, const QString &why, bool windowGone = false);
    void startWatching(unsigned long window);
    void stopWatching(unsigned long window);

    Display *m_display;
    unsigned long m_incr;
    qsizetype m_pieceBytes;
    std::vector<Pending> m_pending;
    // What this connection selected on each watched window before its first transfer there.
    std::map<unsigned long, long> m_masksBefore;
};
