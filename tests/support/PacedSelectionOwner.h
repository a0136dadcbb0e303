#pragma once

#include <QByteArray>

#include <atomic>
#include <thread>
#include <vector>

struct _XDisplay;

namespace testutil {

// Another client owning the clipboard (or `selection`) that gives UTF8_STRING piece by piece (64 KB each) and keys
// its transfers by window and property alone. It waits `paceMs` after each piece (a busy application sending at a
// steady pace). After `pieces` pieces of its transfers it stops answering until resumed, or goes away. Once another
// client takes the selection, it goes on with the transfers it began (as most toolkits do) or drops them.
class PacedSelectionOwner
{
public:
    enum class AfterPieces { stall, leave, goOn };
    enum class WhenReplaced { keepServing, dropTransfers };
    static constexpr qsizetype kPieceBytes = 64 * 1024;

    PacedSelectionOwner(QByteArray content, AfterPieces after, int pieces = 2, int paceMs = 0,
                        const char *selection = "CLIPBOARD", WhenReplaced whenReplaced = WhenReplaced::keepServing);
    ~PacedSelectionOwner();
    PacedSelectionOwner(const PacedSelectionOwner &) = delete;
    PacedSelectionOwner &operator=(const PacedSelectionOwner &) = delete;

    // It has given its pieces and stalled or left.
    bool stopped() const { return m_stopped; }
    void resume() { m_after = AfterPieces::goOn; }
    // Pieces given so far, over all transfers.
    int given() const { return m_given; }
    // Another client took the selection from it.
    bool replaced() const { return m_replaced; }
    // Takes the selection again with the same window, as an application copying anew does; tookAgain() once done.
    void takeAgain() { m_takeAgain = true; }
    bool tookAgain() const { return m_tookAgain; }

private:
    struct Transfer
    {
        unsigned long requestor;
        unsigned long property;
        qsizetype offset;
    };

    void run();
    // Waits `ms`, or less when told to stop.
    void pause(int ms);

    const QByteArray m_content;
    std::atomic<AfterPieces> m_after;
    const int m_piecesBefore;
    const int m_paceMs;
    const WhenReplaced m_whenReplaced;
    _XDisplay *m_display = nullptr;
    unsigned long m_window = 0;
    std::vector<Transfer> m_transfers;
    std::atomic<int> m_given{0};
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_replaced{false};
    std::atomic<bool> m_takeAgain{false};
    std::atomic<bool> m_tookAgain{false};
    unsigned long m_selection = 0;
};

}  // namespace testutil
