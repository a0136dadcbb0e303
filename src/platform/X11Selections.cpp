#include "platform/X11Selections.h"

#include "platform/Log.h"
#include "platform/X11SelectionAtoms.h"
#include "platform/X11SelectionOwner.h"
#include "platform/X11SelectionReader.h"

#include <QPointer>
#include <QSemaphore>
#include <QTimer>

#include <memory>
#include <optional>

#include <X11/Xlib.h>

// A call into the owner's thread that the caller waits for until a deadline. The owner acts for it only while
// the caller still waits; once it acts, the caller waits for the end.
struct X11Selections::Call
{
    enum State { waiting, running, abandoned };
    std::atomic<int> state{waiting};
    std::atomic<bool> finished{false};
    QSemaphore done;
    Take result = Take::failed;
    bool told = false;  // a call not waited for: its answer was given (on the caller's thread)

    // In the owner's thread, right before acting: false when the caller has given up.
    bool start()
    {
        int expected = waiting;
        return state.compare_exchange_strong(expected, running);
    }
    // In the caller's thread: true when the owner had not started, and now never will.
    bool abandon()
    {
        int expected = waiting;
        return state.compare_exchange_strong(expected, abandoned);
    }
};

X11Selections::X11Selections(QObject *parent) : X11Selections(kMaxServerHoldMs, parent)
{
}

X11Selections::X11Selections(int maxServerHoldMs, QObject *parent)
    : PasteSelections(parent), m_maxServerHoldMs(maxServerHoldMs)
{
    if (!m_query.display()) {
        if (!qEnvironmentVariableIsEmpty("DISPLAY"))
            parlivo::logLine("⚠️ Could not connect to the X server: no text can be put on the clipboard");
        return;
    }
    m_atoms = std::make_unique<X11SelectionAtoms>(m_query.display());
    m_readers.setMaxThreadCount(2);
    m_ownerThread = new QThread;
    m_ownerThread->setObjectName("selection owner");
    m_ownerThread->start();
    QPointer<X11Selections> self(this);
    m_owner = new X11SelectionOwner(
        [self](Selection which, quint64 generation, SelectionReader reader, qint64 atMs) {
            // In the owner's thread: the report is handled on ours, if we are still there.
            QMetaObject::invokeMethod(
                self.data(),
                [self, which, generation, reader, atMs] {
                    if (self && self->held(which).text && self->held(which).generation == generation)
                        emit self->textServed(which, reader, atMs);
                },
                Qt::QueuedConnection);
        },
        [lastRequest = m_lastRequest](Selection which, qint64 atMs) {
            lastRequest[which == Selection::clipboard ? 0 : 1] = atMs;
        });
    m_owner->moveToThread(m_ownerThread);
    auto opened = std::make_shared<Call>();
    QMetaObject::invokeMethod(
        m_owner,
        [owner = m_owner, opened] {
            opened->result = owner->open() ? Take::taken : Take::failed;
            opened->done.release();
        },
        Qt::QueuedConnection);
    if (!opened->done.tryAcquire(1, kOwnerStartStopMs))
        parlivo::logLine(QString("⚠️ The selection owner did not start within %1 ms: no text can be put on the "
                                 "clipboard")
                             .arg(kOwnerStartStopMs));
    else if (opened->result == Take::taken)
        m_window = m_owner->window();
    else
        parlivo::logLine("⚠️ The selection owner could not connect to the X server: no text can be put on the "
                         "clipboard");
}

X11Selections::~X11Selections()
{
    // A save under way may be following a large transfer: it stops at its next look.
    *m_stopReads = true;
    m_readers.waitForDone();
    if (!m_ownerThread)
        return;
    QMetaObject::invokeMethod(
        m_owner,
        [owner = m_owner] {
            delete owner;
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    if (m_ownerThread->wait(kOwnerStartStopMs))
        delete m_ownerThread;
    else
        parlivo::logLine("⚠️ The selection owner's thread did not end in time: left to end with the app");
}

void X11Selections::save(Selection which, int stallMs, std::function<void(const SavedSelection &)> done)
{
    if (!m_window) {
        QMetaObject::invokeMethod(this, [done] { done(SavedSelection()); }, Qt::QueuedConnection);
        return;
    }
    // Who owns it is asked on the worker too: the server may be held, and the caller is never kept waiting.
    QPointer<X11Selections> self(this);
    m_readers.start([self, which, stallMs, done, stop = m_stopReads, ours = m_window, held = held(which).content,
                     maxHoldMs = m_maxServerHoldMs] {
        // Told before the reader's connection closes: closing waits for the server, which another client may hold.
        X11SelectionReader reader(stop.get(), maxHoldMs);
        SavedSelection saved = reader.read(which, stallMs, X11SelectionReader::kMaxBytes, ours);
        // What we hold (or nothing) is at hand: nothing was asked of another client.
        if (saved.origin.known && saved.origin.owner == ours)
            saved.content = held;
        if (self)
            QMetaObject::invokeMethod(self.data(), [done, saved] { done(saved); }, Qt::QueuedConnection);
    });
}

bool X11Selections::isEmpty(Selection which)
{
    return !m_atoms || XGetSelectionOwner(m_query.display(), m_atoms->selection(which)) == None;
}

bool X11Selections::setText(Selection which, const QString &text)
{
    if (!m_window)
        return false;
    return own(which, X11SelectionOwner::textContent(m_query.display(), text), true) == Take::taken;
}

PasteSelections::Take X11Selections::setTextOver(Selection which, const QString &text,
                                                 const SavedSelection::Origin &saved)
{
    if (!m_window)
        return Take::failed;
    return own(which, X11SelectionOwner::textContent(m_query.display(), text), true, {}, 0, &saved);
}

bool X11Selections::holdsLastSetText(Selection which)
{
    return held(which).text && ownedByUs(which);
}

bool X11Selections::restore(Selection which, const SelectionContent &content, const SelectionReader &keepTextFor,
                            qint64 keepUntilMs)
{
    return m_window && own(which, content, false, keepTextFor, keepUntilMs) == Take::taken;
}

void X11Selections::takeText(Selection which, const QString &text, const SavedSelection::Origin &over,
                             std::function<void(Take)> done)
{
    const SelectionContent content =
        m_window ? X11SelectionOwner::textContent(m_query.display(), text) : SelectionContent();
    ownLater(which, content, true, {}, 0, &over, std::move(done));
}

void X11Selections::putBack(Selection which, const SelectionContent &content, const SelectionReader &keepTextFor,
                            qint64 keepUntilMs, std::function<void(Take)> done)
{
    ownLater(which, content, false, keepTextFor, keepUntilMs, nullptr, std::move(done));
}

void X11Selections::handOverClipboard(int timeoutMs)
{
    if (!m_window)
        return;
    auto handedOver = std::make_shared<QSemaphore>();
    // The owner's thread answers the manager meanwhile.
    QMetaObject::invokeMethod(
        m_owner, [owner = m_owner, handedOver] { owner->handOver([handedOver] { handedOver->release(); }); },
        Qt::QueuedConnection);
    if (!handedOver->tryAcquire(1, timeoutMs))
        parlivo::logLine(QString("⚠️ The clipboard was not handed to the clipboard manager within %1 ms").arg(timeoutMs));
}

void X11Selections::forgetKeptText()
{
    if (m_window)
        QMetaObject::invokeMethod(m_owner, [owner = m_owner] { owner->forgetKeptTexts(); }, Qt::QueuedConnection);
}

qint64 X11Selections::lastRequestAtMs(Selection which)
{
    return m_lastRequest[which == Selection::clipboard ? 0 : 1];
}

X11Selections::Change X11Selections::hold(Selection which, const SelectionContent &content, bool text,
                                          const SelectionReader &keepTextFor, qint64 keepUntilMs)
{
    Held &h = held(which);
    Change change;
    if (keepUntilMs > 0 && h.text)
        change.keep = {h.content, keepTextFor, keepUntilMs};
    change.before = h;
    h.content = content;
    h.generation = ++m_generation;
    h.text = text;
    change.generation = h.generation;
    return change;
}

void X11Selections::revert(Selection which, const Change &change)
{
    // A later call has changed it since: that one's answer decides.
    if (held(which).generation == change.generation)
        held(which) = change.before;
}

void X11Selections::ownLater(Selection which, const SelectionContent &content, bool text,
                             const SelectionReader &keepTextFor, qint64 keepUntilMs,
                             const SavedSelection::Origin *over, std::function<void(Take)> done)
{
    if (!m_window) {
        QMetaObject::invokeMethod(this, [done] { done(Take::failed); }, Qt::QueuedConnection);
        return;
    }
    const Change change = hold(which, content, text, keepTextFor, keepUntilMs);
    auto call = std::make_shared<Call>();
    QPointer<X11Selections> self(this);
    // On our thread, once: from the owner's answer, or from the deadline below.
    const auto tell = [self, call, which, change, done](Take take) {
        if (!self || call->told)
            return;
        call->told = true;
        if (take != Take::taken)
            self->revert(which, change);
        done(take);
    };
    const std::optional<SavedSelection::Origin> origin = over ? std::optional(*over) : std::nullopt;
    X11SelectionOwner::ServerWait wait;
    wait.ms = m_maxServerHoldMs;
    wait.patient = true;
    wait.givenUp = [call, stop = m_stopReads] { return call->state == Call::abandoned || stop->load(); };
    QMetaObject::invokeMethod(
        m_owner,
        [owner = m_owner, call, which, content, generation = change.generation, text, keep = change.keep, origin,
         wait, self, tell] {
            const Take take = owner->own(which, content, generation, text, keep, [call] { return call->start(); },
                                         origin ? &*origin : nullptr, wait);
            call->finished = true;
            // Dropped when we are gone: the event goes with the object.
            if (self)
                QMetaObject::invokeMethod(self.data(), [tell, take] { tell(take); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    // The owner gives up on a held server itself at the limit; past it (and a little more for the take), it is
    // busy with earlier calls or caught in a round trip that the server holds.
    QTimer::singleShot(m_maxServerHoldMs + 2 * kOwnerAnswerMs, this, [call, tell, which, limitMs = m_maxServerHoldMs] {
        if (call->told || !call->abandon())
            return;
        parlivo::logLine(QString("⚠️ The selection owner did not answer within %1 s (the X server is held by another "
                                 "program): the %2 is not taken")
                             .arg(limitMs / 1000)
                             .arg(which == Selection::clipboard ? "clipboard" : "primary selection"));
        tell(Take::serverHeld);
    });
}

PasteSelections::Take X11Selections::own(Selection which, const SelectionContent &content, bool text,
                                         const SelectionReader &keepTextFor, qint64 keepUntilMs,
                                         const SavedSelection::Origin *over)
{
    if (m_lastCall && m_lastCall->state == Call::abandoned && !m_lastCall->finished) {
        parlivo::logLine("⚠️ The selection owner is still busy with a request it did not finish in time");
        return Take::failed;
    }
    const Change change = hold(which, content, text, keepTextFor, keepUntilMs);
    auto call = std::make_shared<Call>();
    const std::optional<SavedSelection::Origin> origin = over ? std::optional(*over) : std::nullopt;
    QMetaObject::invokeMethod(
        m_owner,
        [owner = m_owner, call, which, content, generation = change.generation, text, keep = change.keep, origin] {
            call->result = owner->own(which, content, generation, text, keep, [call] { return call->start(); },
                                      origin ? &*origin : nullptr);
            call->finished = true;
            call->done.release();
        },
        Qt::QueuedConnection);
    m_lastCall = call;
    bool answered = call->done.tryAcquire(1, kOwnerAnswerMs);
    if (!answered && call->abandon()) {
        parlivo::logLine(QString("⚠️ The selection owner did not answer within %1 ms: the %2 is not taken")
                             .arg(kOwnerAnswerMs)
                             .arg(which == Selection::clipboard ? "clipboard" : "primary selection"));
        revert(which, change);
        return Take::failed;
    }
    // Taking it now: one round trip more.
    if (!answered)
        answered = call->done.tryAcquire(1, kOwnerAnswerMs);
    if (answered && call->result == Take::taken)
        return Take::taken;
    if (!answered)
        parlivo::logLine("⚠️ The selection owner did not finish taking the selection in time");
    revert(which, change);
    return answered ? call->result : Take::failed;
}

bool X11Selections::ownedByUs(Selection which)
{
    return m_atoms && m_window && XGetSelectionOwner(m_query.display(), m_atoms->selection(which)) == m_window;
}
