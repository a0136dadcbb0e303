#include "platform/X11Selections.h"

#include "platform/X11SelectionAtoms.h"
#include "platform/X11SelectionOwner.h"
#include "platform/X11SelectionReader.h"

#include <QPointer>
#include <QSemaphore>

#include <memory>

#include <X11/Xlib.h>

X11Selections::X11Selections(QObject *parent) : PasteSelections(parent)
{
    if (!m_query.display())
        return;
    m_atoms = std::make_unique<X11SelectionAtoms>(m_query.display());
    m_readers.setMaxThreadCount(2);
    m_ownerThread.setObjectName("selection owner");
    m_ownerThread.start();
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
        [this](Selection which, qint64 atMs) { m_lastRequest[which == Selection::clipboard ? 0 : 1] = atMs; });
    m_owner->moveToThread(&m_ownerThread);
    bool opened = false;
    QMetaObject::invokeMethod(m_owner, [this] { return m_owner->open(); }, Qt::BlockingQueuedConnection, &opened);
    if (opened)
        m_window = m_owner->window();
}

X11Selections::~X11Selections()
{
    // A save under way may be following a large transfer: it stops at its next look.
    *m_stopReads = true;
    m_readers.waitForDone();
    if (m_owner) {
        QMetaObject::invokeMethod(m_owner, [owner = m_owner] { delete owner; }, Qt::BlockingQueuedConnection);
        m_ownerThread.quit();
        m_ownerThread.wait();
    }
}

void X11Selections::save(Selection which, int stallMs, std::function<void(const SavedSelection &)> done)
{
    if (!m_window || isEmpty(which) || ownedByUs(which)) {
        // Nothing to ask another client for: what we hold (or nothing) is at hand.
        SavedSelection saved;
        if (m_window && ownedByUs(which))
            saved.content = held(which).content;
        QMetaObject::invokeMethod(this, [done, saved] { done(saved); }, Qt::QueuedConnection);
        return;
    }
    QPointer<X11Selections> self(this);
    m_readers.start([self, which, stallMs, done, stop = m_stopReads] {
        SavedSelection saved;
        {
            X11SelectionReader reader(stop.get());
            saved = reader.read(which, stallMs);
        }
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
    SelectionContent content;
    QMetaObject::invokeMethod(m_owner, [this, text] { return m_owner->textContent(text); },
                              Qt::BlockingQueuedConnection, &content);
    return own(which, content, true);
}

bool X11Selections::holdsLastSetText(Selection which)
{
    return held(which).text && ownedByUs(which);
}

bool X11Selections::restore(Selection which, const SelectionContent &content, const SelectionReader &keepTextFor,
                            qint64 keepUntilMs)
{
    return m_window && own(which, content, false, keepTextFor, keepUntilMs);
}

void X11Selections::handOverClipboard(int timeoutMs)
{
    if (!m_window)
        return;
    auto handedOver = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(m_owner, [this, handedOver] { m_owner->handOver([handedOver] { handedOver->release(); }); },
                              Qt::BlockingQueuedConnection);
    // The owner's thread answers the manager meanwhile.
    handedOver->tryAcquire(1, timeoutMs);
}

void X11Selections::forgetKeptText()
{
    if (m_window)
        QMetaObject::invokeMethod(m_owner, [this] { m_owner->forgetKeptTexts(); }, Qt::BlockingQueuedConnection);
}

qint64 X11Selections::lastRequestAtMs(Selection which)
{
    return m_lastRequest[which == Selection::clipboard ? 0 : 1];
}

bool X11Selections::own(Selection which, const SelectionContent &content, bool text,
                        const SelectionReader &keepTextFor, qint64 keepUntilMs)
{
    Held &h = held(which);
    KeptText keep;
    if (keepUntilMs > 0 && h.text)
        keep = {h.content, keepTextFor, keepUntilMs};
    h.content = content;
    h.generation = ++m_generation;
    h.text = text;
    bool owned = false;
    const quint64 generation = h.generation;
    QMetaObject::invokeMethod(
        m_owner,
        [this, which, content, generation, text, keep] { return m_owner->own(which, content, generation, text, keep); },
        Qt::BlockingQueuedConnection, &owned);
    return owned;
}

bool X11Selections::ownedByUs(Selection which)
{
    return m_atoms && m_window && XGetSelectionOwner(m_query.display(), m_atoms->selection(which)) == m_window;
}
