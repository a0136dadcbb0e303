#pragma once

#include <QByteArray>

#include <atomic>
#include <thread>
#include <vector>

struct _XDisplay;

namespace testutil {

// Another client owning the clipboard that gives UTF8_STRING piece by piece (64 KB each) and keys its transfers by
// window and property alone, dropping none. It waits `paceMs` after each piece (a busy application sending at a
// steady pace). After `pieces` pieces of its transfers it stops answering until resumed, or goes away.
class PacedSelectionOwner
{
public:
    enum class AfterPieces { stall, leave, goOn };
    static constexpr qsizetype kPieceBytes = 64 * 1024;

    PacedSelectionOwner(QByteArray content, AfterPieces after, int pieces = 2, int paceMs = 0);
    ~PacedSelectionOwner();
    PacedSelectionOwner(const PacedSelectionOwner &) = delete;
    PacedSelectionOwner &operator=(const PacedSelectionOwner &) = delete;

    // It has given its pieces and stalled or left.
    bool stopped() const { return m_stopped; }
    void resume() { m_after = AfterPieces::goOn; }
    // Pieces given so far, over all transfers.
    int given() const { return m_given; }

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
    _XDisplay *m_display = nullptr;
    unsigned long m_window = 0;
    std::vector<Transfer> m_transfers;
    std::atomic<int> m_given{0};
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_stopped{false};
};

}  // namespace testutil
