#include "platform/X11SelectionReader.h"

#include "platform/Log.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <atomic>
#include <climits>

namespace {

// Plain text first, then the other kinds of text, then everything else, so an owner that stalls part-way
// has given what matters most.
int readingRank(const QString &target)
{
    static const QStringList plain{"UTF8_STRING", "text/plain;charset=utf-8"};
    static const QStringList text{"text/plain", "STRING", "TEXT", "COMPOUND_TEXT", "text/html", "text/uri-list"};
    if (plain.contains(target))
        return 0;
    return text.contains(target) ? 1 : 2;
}

// A reader gives up a transfer when the owner stalls, and its window id goes to the next reader's connection. An owner
// that keys transfers by window and property alone, and goes on with the old one later, would write what is left
// of it into the next read: after each transfer given up, readers take the next of a few property names.
constexpr unsigned kPropertyNames = 16;
std::atomic<unsigned> g_transfersGivenUp{0};

unsigned long transferProperty(Display *dpy)
{
    const QByteArray name = "_PARLIVO_SAVE_" + QByteArray::number(g_transfersGivenUp % kPropertyNames);
    return XInternAtom(dpy, name.constData(), False);
}

qsizetype unitSize(int bits)
{
    return bits == 32 ? qsizetype(sizeof(long)) : bits == 16 ? qsizetype(sizeof(short)) : 1;
}

struct NotifyMatch
{
    Window window;
    Atom selection;
    Atom target;
};

Bool matchesSelectionNotify(Display *, XEvent *event, XPointer arg)
{
    const auto *m = reinterpret_cast<const NotifyMatch *>(arg);
    return event->type == SelectionNotify && event->xselection.requestor == m->window &&
           event->xselection.selection == m->selection && event->xselection.target == m->target;
}

struct PropertyMatch
{
    Window window;
    Atom property;
    int state;
};

Bool matchesPropertyNotify(Display *, XEvent *event, XPointer arg)
{
    const auto *m = reinterpret_cast<const PropertyMatch *>(arg);
    return event->type == PropertyNotify && event->xproperty.window == m->window &&
           event->xproperty.atom == m->property && (m->state < 0 || event->xproperty.state == m->state);
}

struct OwnerChangeMatch
{
    int type;
    Atom selection;
};

Bool matchesOwnerChange(Display *, XEvent *event, XPointer arg)
{
    const auto *m = reinterpret_cast<const OwnerChangeMatch *>(arg);
    if (m->type < 0 || event->type != m->type)
        return False;
    const auto *change = reinterpret_cast<const XFixesSelectionNotifyEvent *>(event);
    return change->subtype == XFixesSetSelectionOwnerNotify && change->selection == m->selection;
}

// What a wait takes out of the queue: the event it waits for, an answer to a ping, or a change of owner.
struct WaitMatch
{
    X11Connection::EventMatch match;
    void *arg;
    PropertyMatch ping;
    OwnerChangeMatch change;
};

Bool matchesWait(Display *dpy, XEvent *event, XPointer arg)
{
    auto *m = reinterpret_cast<WaitMatch *>(arg);
    return (m->match && m->match(dpy, event, reinterpret_cast<XPointer>(m->arg))) ||
           matchesPropertyNotify(dpy, event, reinterpret_cast<XPointer>(&m->ping)) ||
           matchesOwnerChange(dpy, event, reinterpret_cast<XPointer>(&m->change));
}

// A ping unanswered this long means the server answers nobody for now: the owner can't send either.
constexpr qint64 kServerPauseMs = 100;
// A hold this long is said in the log.
constexpr qint64 kServerHoldToldMs = 1000;

}  // namespace

X11SelectionReader::X11SelectionReader(const std::atomic<bool> *stop, int maxServerHoldMs)
    : m_stop(stop), m_maxServerHoldMs(maxServerHoldMs)
{
    Display *dpy = m_connection.display();
    if (!dpy)
        return;
    m_atoms = std::make_unique<X11SelectionAtoms>(dpy);
    m_property = transferProperty(dpy);
    m_pingProperty = XInternAtom(dpy, "_PARLIVO_SAVE_PING", False);
    int error = 0;
    bool fixes = false;
    {
        // Xlib may keep its global lock while it asks the server of an extension, as it does while opening.
        std::lock_guard opening(X11Connection::openingMutex());
        fixes = XFixesQueryExtension(dpy, &m_fixesEvent, &error);
    }
    m_fixesEvent = fixes ? m_fixesEvent + XFixesSelectionNotify : -1;
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    m_window = XCreateWindow(dpy, DefaultRootWindow(dpy), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                             CopyFromParent, CWEventMask, &attributes);
}

X11SelectionReader::~X11SelectionReader()
{
    if (m_window)
        XDestroyWindow(m_connection.display(), m_window);
}

unsigned long X11SelectionReader::owner(Selection which)
{
    Display *dpy = m_connection.display();
    return dpy && m_atoms ? XGetSelectionOwner(dpy, m_atoms->selection(which)) : 0;
}

SavedSelection X11SelectionReader::read(Selection which, int stallMs, qsizetype maxBytes, unsigned long ours)
{
    SavedSelection saved;
    Display *dpy = m_connection.display();
    if (!dpy || !m_window)
        return saved;
    m_selection = m_atoms->selection(which);
    m_longestHoldMs = 0;
    m_holdTold = false;
    const auto held = [this](SavedSelection result) {
        result.serverHeldMs = m_longestHoldMs > kServerPauseMs ? int(m_longestHoldMs) : 0;
        if (result.serverHeld)
            parlivo::logLine(QString("⚠️ The X server answered nobody for %1 s: the save gave up").arg(m_maxServerHoldMs / 1000));
        return result;
    };
    if (m_fixesEvent >= 0)
        XFixesSelectSelectionInput(dpy, m_window, m_selection, XFixesSetSelectionOwnerNotifyMask);
    for (int changes = 0;; ++changes) {
        if (changes > PasteSelections::kMaxOwnerChanges) {
            saved = {};
            saved.ownerChanges = changes;
            saved.keptChanging = true;
            return held(saved);
        }
        if (readOnce(m_selection, stallMs, maxBytes, ours, &saved) != Outcome::ownerChanged) {
            saved.ownerChanges = changes;
            return held(saved);
        }
        // The old owner may go on with a transfer it began: the new one's go to another property.
        abandonTransfer();
    }
}

X11SelectionReader::Outcome X11SelectionReader::readOnce(unsigned long selection, int stallMs, qsizetype maxBytes,
                                                         unsigned long ours, SavedSelection *result)
{
    Display *dpy = m_connection.display();
    SavedSelection &saved = *result;
    saved = {};
    // Changes seen so far are what this read starts over for; the mark's time comes after them all.
    dropOwnerChanges();
    unsigned long since = 0;
    switch (mark(stallMs, &since)) {
    case Wait::got:
        break;
    case Wait::ownerChanged:
        return Outcome::ownerChanged;
    case Wait::serverHeld:
        saved.serverHeld = true;
        [[fallthrough]];
    default:
        saved.ownerAnswered = false;
        return Outcome::stalled;
    }
    const qint64 asked = QDeadlineTimer::current().deadline();
    const Window owner = XGetSelectionOwner(dpy, selection);
    noteAnswerAfter(asked);
    saved.origin = {true, owner, since, m_changeAt, m_changeOwner};
    if (owner == None || owner == ours)
        return Outcome::got;

    SelectionContent::Format list;
    QList<Atom> offered;
    switch (const Outcome outcome = convert(selection, m_atoms->targets, stallMs, maxBytes, &list)) {
    case Outcome::ownerChanged:
        return outcome;
    case Outcome::stalled:
    case Outcome::stopped:
    case Outcome::serverHeld:
        saved.ownerAnswered = false;
        saved.serverHeld = outcome == Outcome::serverHeld;
        return outcome;
    case Outcome::got:
        if (list.bits == 32) {
            const auto *atoms = reinterpret_cast<const Atom *>(list.data.constData());
            offered = QList<Atom>(atoms, atoms + list.data.size() / qsizetype(sizeof(Atom)));
        }
        break;
    case Outcome::refused:
    case Outcome::tooLarge:
        // An owner that can't list its formats still has text to give.
        offered = {m_atoms->utf8String, m_atoms->string};
        break;
    }

    struct Offer
    {
        Atom atom;
        QString name;
        SelectionContent::Format format;
        Outcome outcome = Outcome::stalled;
    };
    QList<Offer> offers;
    for (Atom atom : offered) {
        if (atom == None || m_atoms->isProtocolTarget(atom) ||
            std::any_of(offers.begin(), offers.end(), [atom](const Offer &o) { return o.atom == atom; }))
            continue;
        offers.append({atom, parlivo::x11AtomName(dpy, atom), {}, Outcome::stalled});
    }
    QList<Offer *> order;
    for (Offer &offer : offers)
        order.append(&offer);
    std::stable_sort(order.begin(), order.end(),
                     [](const Offer *a, const Offer *b) { return readingRank(a->name) < readingRank(b->name); });

    // An owner that stalled once (or a server that held everyone) is not waited for again: the formats after it
    // count as stalled too.
    qsizetype total = 0;
    bool givenUp = false;
    for (Offer *offer : order) {
        const Outcome outcome =
            givenUp ? Outcome::stalled : convert(selection, offer->atom, stallMs, maxBytes - total, &offer->format);
        if (outcome == Outcome::ownerChanged)
            return outcome;
        offer->outcome = outcome;
        if (outcome == Outcome::got) {
            offer->format.target = offer->name;
            total += offer->format.data.size();
        }
        saved.serverHeld = saved.serverHeld || outcome == Outcome::serverHeld;
        givenUp = givenUp || outcome == Outcome::stalled || outcome == Outcome::stopped ||
                  outcome == Outcome::serverHeld;
    }
    for (const Offer &offer : offers) {
        switch (offer.outcome) {
        case Outcome::got:
            saved.content.formats.append(offer.format);
            break;
        case Outcome::refused:
            saved.refused.append(offer.name);
            break;
        case Outcome::tooLarge:
            saved.tooLarge.append(offer.name);
            break;
        case Outcome::stalled:
        case Outcome::stopped:
        case Outcome::serverHeld:
        case Outcome::ownerChanged:
            saved.stalled.append(offer.name);
            break;
        }
    }
    return Outcome::got;
}

X11SelectionReader::Outcome X11SelectionReader::outcomeOf(Wait wait)
{
    switch (wait) {
    case Wait::stopped:
        return Outcome::stopped;
    case Wait::serverHeld:
        return Outcome::serverHeld;
    case Wait::ownerChanged:
        return Outcome::ownerChanged;
    default:
        return Outcome::stalled;
    }
}

X11SelectionReader::Outcome X11SelectionReader::convert(unsigned long selection, unsigned long target,
                                                         int stallMs, qsizetype maxBytes,
                                                         SelectionContent::Format *out)
{
    Display *dpy = m_connection.display();
    const Atom property = m_property;
    XDeleteProperty(dpy, m_window, property);
    dropPropertyEvents();
    XConvertSelection(dpy, selection, target, property, m_window, CurrentTime);
    XFlush(dpy);
    unsigned long given = None;
    if (const Wait wait = waitForSelectionNotify(selection, target, stallMs, &given); wait != Wait::got) {
        ++g_transfersGivenUp;  // the owner may still answer, and begin a transfer
        return outcomeOf(wait);
    }
    if (given == None)
        return Outcome::refused;
    // Everything the owner did to the property before it answered is in the queue by now.
    dropPropertyEvents();

    Atom type = None;
    int bits = 8;
    QByteArray data;
    bool tooLarge = false;
    if (!takeProperty(maxBytes, &type, &bits, &data, &tooLarge))
        return tooLarge ? Outcome::tooLarge : Outcome::refused;
    if (type != m_atoms->incr) {
        *out = {QString(), parlivo::x11AtomName(dpy, type), bits, data};
        return Outcome::got;
    }

    // Incremental: deleting the property (done above) asks for the next piece; an empty piece ends it. Each
    // piece has the stall limit anew: a large transfer at a steady pace goes on to its end.
    QByteArray whole;
    Atom pieceType = None;
    int pieceBits = 8;
    for (;;) {
        if (const Wait wait = waitForNewValue(stallMs); wait != Wait::got) {
            ++g_transfersGivenUp;
            return outcomeOf(wait);
        }
        QByteArray piece;
        Atom t = None;
        int b = 8;
        if (!takeProperty(maxBytes - whole.size(), &t, &b, &piece, &tooLarge)) {
            if (tooLarge) {
                abandonTransfer();
                return Outcome::tooLarge;
            }
            continue;  // a notification from before the property was written
        }
        if (piece.isEmpty())
            break;
        pieceType = t;
        pieceBits = b;
        whole += piece;
        if (whole.size() > maxBytes) {
            abandonTransfer();
            return Outcome::tooLarge;
        }
    }
    *out = {QString(), parlivo::x11AtomName(dpy, pieceType), pieceBits, whole};
    return Outcome::got;
}

bool X11SelectionReader::takeProperty(qsizetype maxBytes, unsigned long *type, int *bits, QByteArray *data,
                                      bool *tooLarge)
{
    Display *dpy = m_connection.display();
    const long limit = long(std::min<qsizetype>(std::max<qsizetype>(maxBytes, 0) / 4 + 1, LONG_MAX / 8));
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long items = 0, after = 0;
    unsigned char *buffer = nullptr;
    const qint64 asked = QDeadlineTimer::current().deadline();
    const int status = XGetWindowProperty(dpy, m_window, m_property, 0, limit, True, AnyPropertyType, &actualType,
                                          &actualFormat, &items, &after, &buffer);
    noteAnswerAfter(asked);
    if (status != Success)
        return false;
    const bool present = actualType != None;
    if (present && after > 0) {
        *tooLarge = true;
        XDeleteProperty(dpy, m_window, m_property);
    } else if (present) {
        *type = actualType;
        *bits = actualFormat;
        *data = QByteArray(reinterpret_cast<const char *>(buffer), qsizetype(items) * unitSize(actualFormat));
    }
    if (buffer)
        XFree(buffer);
    return present && !*tooLarge;
}

X11SelectionReader::Wait X11SelectionReader::waitForSelectionNotify(unsigned long selection, unsigned long target,
                                                                    int stallMs, unsigned long *property)
{
    NotifyMatch match{m_window, selection, target};
    XEvent event;
    const Wait wait = waitForEvent(stallMs, matchesSelectionNotify, &match, &event);
    if (wait == Wait::got)
        *property = event.xselection.property;
    return wait;
}

X11SelectionReader::Wait X11SelectionReader::waitForNewValue(int stallMs)
{
    PropertyMatch match{m_window, m_property, PropertyNewValue};
    XEvent event;
    return waitForEvent(stallMs, matchesPropertyNotify, &match, &event);
}

void X11SelectionReader::abandonTransfer()
{
    // The owner goes on with the pieces it has left: the formats still to read go to another property.
    ++g_transfersGivenUp;
    m_property = transferProperty(m_connection.display());
}

void X11SelectionReader::dropPropertyEvents()
{
    PropertyMatch match{m_window, m_property, -1};
    XEvent event;
    while (XCheckIfEvent(m_connection.display(), &event, matchesPropertyNotify, reinterpret_cast<XPointer>(&match))) {
    }
}

void X11SelectionReader::dropOwnerChanges()
{
    OwnerChangeMatch match{m_fixesEvent, m_selection};
    XEvent event;
    while (XCheckIfEvent(m_connection.display(), &event, matchesOwnerChange, reinterpret_cast<XPointer>(&match)))
        noteOwnerChange(event);
}

void X11SelectionReader::noteOwnerChange(const _XEvent &event)
{
    const auto &change = reinterpret_cast<const XFixesSelectionNotifyEvent &>(event);
    m_changeAt = change.timestamp;
    m_changeOwner = change.owner;
}

X11SelectionReader::Wait X11SelectionReader::mark(int stallMs, unsigned long *time)
{
    ping();
    XEvent event;
    const Wait wait = waitForEvent(stallMs, nullptr, nullptr, &event);
    if (wait == Wait::got)
        *time = event.xproperty.time;
    return wait;
}

void X11SelectionReader::noteAnswerAfter(qint64 askedAtMs)
{
    // A request waited on inside Xlib: a hold that begins there is seen only here.
    m_longestHoldMs = std::max(m_longestHoldMs, QDeadlineTimer::current().deadline() - askedAtMs);
}

void X11SelectionReader::ping()
{
    unsigned char nothing = 0;
    XChangeProperty(m_connection.display(), m_window, m_pingProperty, XA_STRING, 8, PropModeAppend, &nothing, 0);
    XFlush(m_connection.display());
    m_lastPingMs = QDeadlineTimer::current().deadline();
    m_pingsSentAtMs.push_back(m_lastPingMs);
}

X11SelectionReader::Wait X11SelectionReader::waitForEvent(int stallMs, int (*match)(_XDisplay *, _XEvent *, char *),
                                                          void *arg, _XEvent *event)
{
    WaitMatch any{match, arg, {m_window, m_pingProperty, PropertyNewValue}, {m_fixesEvent, m_selection}};
    // In short slices, so that a stop is seen soon.
    QDeadlineTimer deadline(stallMs);
    for (;;) {
        if (stopped())
            return Wait::stopped;
        if (m_pingsSentAtMs.empty() && QDeadlineTimer::current().deadline() - m_lastPingMs >= kStopCheckMs)
            ping();
        const qint64 left = deadline.remainingTime();
        const QDeadlineTimer slice(left < 0 ? kStopCheckMs : std::min<qint64>(left, kStopCheckMs));
        if (m_connection.waitForEvent(slice, matchesWait, &any, event)) {
            if (matchesOwnerChange(nullptr, event, reinterpret_cast<XPointer>(&any.change))) {
                noteOwnerChange(*event);
                return Wait::ownerChanged;
            }
            if (!matchesPropertyNotify(nullptr, event, reinterpret_cast<XPointer>(&any.ping)))
                return Wait::got;
            // The server answers again after a pause: the owner could not send meanwhile, and gets its time anew.
            const qint64 answered = QDeadlineTimer::current().deadline();
            if (!m_pingsSentAtMs.empty()) {
                if (answered - m_pingsSentAtMs.front() > kServerPauseMs)
                    deadline.setRemainingTime(stallMs);
                if (m_holdTold) {
                    m_holdTold = false;
                    parlivo::logLine(QString("ℹ️  The X server answers again after %1 ms: the save goes on")
                                         .arg(answered - m_pingsSentAtMs.front()));
                }
                m_pingsSentAtMs.pop_front();
            }
            if (!match && m_pingsSentAtMs.empty())
                return Wait::got;
            continue;
        }
        if (m_connection.isLost())
            return Wait::stalled;
        const qint64 unanswered =
            m_pingsSentAtMs.empty() ? 0 : QDeadlineTimer::current().deadline() - m_pingsSentAtMs.front();
        m_longestHoldMs = std::max(m_longestHoldMs, unanswered);
        if (unanswered >= kServerHoldToldMs && !m_holdTold) {
            m_holdTold = true;
            parlivo::logLine(QString("⏳ The X server answers nobody (another program holds it): the save waits for "
                                     "it, up to %1 s")
                                 .arg(m_maxServerHoldMs / 1000));
        }
        if (unanswered >= m_maxServerHoldMs)
            return Wait::serverHeld;
        // The owner is given up only while the server is seen answering.
        if (deadline.hasExpired() && unanswered <= kServerPauseMs)
            return Wait::stalled;
    }
}
