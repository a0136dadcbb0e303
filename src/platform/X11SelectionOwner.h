#pragma once

#include "platform/PasteSelections.h"
#include "platform/X11Connection.h"
#include "platform/X11SelectionAtoms.h"

#include <QElapsedTimer>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;
class QTimer;
union _XEvent;

// Owns the clipboard or PRIMARY on a connection of its own and gives its content to every client that asks,
// large content piece by piece. Lives in a thread of its own: a reader in this process (a Qt paste, which
// waits for the answer on the main thread) is answered as well as any other.
class X11SelectionOwner : public QObject
{
    Q_OBJECT
public:
    // Called in the owner's thread after a client was given a text format of content owned with `text`.
    using Served = std::function<void(Selection which, quint64 generation, SelectionReader reader)>;

    explicit X11SelectionOwner(Served onServed);
    ~X11SelectionOwner() override;

    // Opens the connection and the owner window; in the thread the owner lives in.
    bool open();
    unsigned long window() const { return m_window; }
    // Takes `which` with `content`; `generation` names it in served reports. False when it could not be taken.
    bool own(Selection which, const SelectionContent &content, quint64 generation, bool text);
    // A plain text in every format that readers ask text in.
    SelectionContent textContent(const QString &text) const;

private:
    struct Held
    {
        SelectionContent content;
        QList<unsigned long> atoms;  // the target atom of each format
        quint64 generation = 0;
        unsigned long since = 0;     // server time at which it was taken
        bool text = false;
        bool owned = false;
    };
    struct Transfer
    {
        unsigned long requestor = 0;
        unsigned long property = 0;
        unsigned long type = 0;
        int bits = 8;
        QByteArray data;
        qsizetype offset = 0;
        Selection which = Selection::clipboard;
        quint64 generation = 0;
        bool text = false;
        SelectionReader reader;  // who asked, for a text
        QElapsedTimer idle;
    };
    enum class Given { refused, given, started };

    void readEvents();
    void answer(const _XEvent &event);
    Given give(Selection which, unsigned long target, unsigned long requestor, unsigned long property,
               bool mayTransfer, bool *text);
    bool giveMultiple(Selection which, unsigned long requestor, unsigned long property, bool *text);
    void continueTransfer(unsigned long requestor, unsigned long property);
    void dropIdleTransfers();
    // The client that made `requestor`; to be asked before the answer, while the client waits for it.
    SelectionReader readerOf(unsigned long requestor);
    void reportServed(Selection which, quint64 generation, const SelectionReader &reader);
    unsigned long serverTime();
    Held &held(Selection which) { return m_held[which == Selection::clipboard ? 0 : 1]; }

    Served m_onServed;
    std::unique_ptr<X11Connection> m_connection;
    std::unique_ptr<X11SelectionAtoms> m_atoms;
    unsigned long m_window = 0;
    qsizetype m_pieceBytes = 0;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_sweep = nullptr;
    Held m_held[2];
    std::vector<Transfer> m_transfers;
};
