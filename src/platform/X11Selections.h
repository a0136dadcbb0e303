#pragma once

#include "platform/PasteSelections.h"
#include "platform/X11Connection.h"
#include "platform/X11SelectionOwner.h"

#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <memory>

class X11SelectionAtoms;

// The clipboard and PRIMARY of the X server. Saves are read on worker threads (those under way end soon after
// the object goes); the content we put there is
// given to readers by an owner in a thread of its own; whether a selection is still ours is asked of the
// server on the caller's connection. The caller never waits for the owner's thread past a deadline: a
// setText() or restore() not done in time fails, and is never done later. takeText() and putBack() don't block
// the caller: they wait in the owner's thread for a server another client holds, up to the hold limit.
class X11Selections : public PasteSelections
{
    Q_OBJECT
public:
    // How long setText() waits for the owner's thread.
    static constexpr int kOwnerAnswerMs = 300;
    // How long the owner's thread is given to open, and to end.
    static constexpr int kOwnerStartStopMs = 2000;

    explicit X11Selections(QObject *parent = nullptr);
    // `maxServerHoldMs`: how long saves, takeText() and putBack() wait for a server that answers nobody.
    explicit X11Selections(int maxServerHoldMs, QObject *parent = nullptr);
    ~X11Selections() override;

    void save(Selection which, int stallMs, std::function<void(const SavedSelection &)> done) override;
    bool isEmpty(Selection which) override;
    bool setText(Selection which, const QString &text) override;
    Take setTextOver(Selection which, const QString &text, const SavedSelection::Origin &saved) override;
    void takeText(Selection which, const QString &text, const SavedSelection::Origin &over,
                  std::function<void(Take)> done) override;
    void putBack(Selection which, const SelectionContent &content, const SelectionReader &keepTextFor,
                 qint64 keepUntilMs, std::function<void(Take)> done) override;
    bool holdsLastSetText(Selection which) override;
    bool isOurs(Selection which) override { return ownedByUs(which); }
    bool restore(Selection which, const SelectionContent &content, const SelectionReader &keepTextFor = {},
                 qint64 keepUntilMs = 0) override;
    void forgetKeptText() override;
    // Before the app goes: the clipboard manager, if any, keeps a copy of the clipboard we hold (waits at
    // most `timeoutMs`). Without one, what we hold goes with us.
    void handOverClipboard(int timeoutMs);
    qint64 lastRequestAtMs(Selection which) override;

private:
    struct Call;
    struct Held
    {
        SelectionContent content;
        quint64 generation = 0;
        bool text = false;
    };
    // Takes `which` in the owner's thread, waiting for the answer at most about kOwnerAnswerMs; with `over`, only
    // while it did not change hands since that save.
    Take own(Selection which, const SelectionContent &content, bool text, const SelectionReader &keepTextFor = {},
             qint64 keepUntilMs = 0, const SavedSelection::Origin *over = nullptr);
    // Takes `which` in the owner's thread without waiting for it: `done` gets the answer on our thread. The owner
    // waits for a held server up to the hold limit; should it not answer by then (busy with earlier calls, or
    // caught in a round trip when a grab began), the call is given up as the held server's doing.
    void ownLater(Selection which, const SelectionContent &content, bool text, const SelectionReader &keepTextFor,
                  qint64 keepUntilMs, const SavedSelection::Origin *over, std::function<void(Take)> done);
    // What a call changes of what we hold, before the owner acts; reverted when it fails.
    struct Change
    {
        Held before;
        quint64 generation = 0;
        KeptText keep;
    };
    Change hold(Selection which, const SelectionContent &content, bool text, const SelectionReader &keepTextFor,
                qint64 keepUntilMs);
    void revert(Selection which, const Change &change);
    bool ownedByUs(Selection which);
    Held &held(Selection which) { return m_held[which == Selection::clipboard ? 0 : 1]; }

    int m_maxServerHoldMs = kMaxServerHoldMs;
    X11Connection m_query;
    std::unique_ptr<X11SelectionAtoms> m_atoms;
    // Left running, not destroyed, when it does not end in time.
    QThread *m_ownerThread = nullptr;
    X11SelectionOwner *m_owner = nullptr;
    // The last call the caller waited for; one it gave up on and the owner has not finished makes the next
    // fail at once, rather than wait behind it.
    std::shared_ptr<Call> m_lastCall;
    unsigned long m_window = 0;
    QThreadPool m_readers;
    // Ends saves under way and the owner's waits for a held server: we are going.
    std::shared_ptr<std::atomic<bool>> m_stopReads = std::make_shared<std::atomic<bool>>(false);
    Held m_held[2];
    quint64 m_generation = 0;
    // Written by the owner's thread, which may outlive us.
    std::shared_ptr<std::atomic<qint64>[]> m_lastRequest{new std::atomic<qint64>[2]{0, 0}};
};
