#include "platform/X11Selections.h"

#include "platform/Log.h"
#include "platform/X11SelectionAtoms.h"
#include "platform/X11SelectionOwner.h"
#include "platform/X11SelectionReader.h"

#include <QPointer>
#include <QSemaphore>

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

X11Selections::X11Selections(QObject *parent) : PasteSelections(parent)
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
    if (!m_window || isEmpty(which) || ownedByUs(which)) {
        // Nothing to ask another client for: what we hold (or nothing) is at hand.
        SavedSelection saved;
        if (m_window) {
            const bool ours = ownedByUs(which);
            if (ours)
                saved.content = held(which).content;
            saved.origin = {true, ours ? m_window : 0, 0};
        }
        QMetaObject::invokeMethod(this, [done, saved] { done(saved); }, Qt::QueuedConnection);
        return;
    }
    QPointer<X11Selections> self(this);
    m_readers.start([self, which, stallMs, done, stop = m_stopReads] {
        // Told before the reader's connection closes: closing waits for the server, which another client may hold.
        X11SelectionReader reader(stop.get());
        const SavedSelection saved = reader.read(which, stallMs);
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

PasteSelections::Take X11Selections::own(Selection which, const SelectionContent &content, bool text,
                                         const SelectionReader &keepTextFor, qint64 keepUntilMs,
                                         const SavedSelection::Origin *over)
{
    if (m_lastCall && m_lastCall->state == Call::abandoned && !m_lastCall->finished) {
        parlivo::logLine("⚠️ The selection owner is still busy with a request it did not finish in time");
        return Take::failed;
    }
    Held &h = held(which);
    KeptText keep;
    if (keepUntilMs > 0 && h.text)
        keep = {h.content, keepTextFor, keepUntilMs};
    const Held before = h;
    h.content = content;
    h.generation = ++m_generation;
    h.text = text;
    const quint64 generation = h.generation;
    auto call = std::make_shared<Call>();
    const std::optional<SavedSelection::Origin> origin = over ? std::optional(*over) : std::nullopt;
    QMetaObject::invokeMethod(
        m_owner,
        [owner = m_owner, call, which, content, generation, text, keep, origin] {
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
        h = before;
        return Take::failed;
    }
    // Taking it now: one round trip more.
    if (!answered)
        answered = call->done.tryAcquire(1, kOwnerAnswerMs);
    if (answered && call->result == Take::taken)
        return Take::taken;
    if (!answered)
        parlivo::logLine("⚠️ The selection owner did not finish taking the selection in time");
    h = before;
    return answered ? call->result : Take::failed;
}

bool X11Selections::ownedByUs(Selection which)
{
    return m_atoms && m_window && XGetSelectionOwner(m_query.display(), m_atoms->selection(which)) == m_window;
}
