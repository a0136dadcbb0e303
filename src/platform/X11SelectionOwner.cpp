#include "platform/X11SelectionOwner.h"

#include "platform/Log.h"
#include "platform/X11ClientIdentity.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTimer>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// A ping of the sweep unanswered this long: the server answers nobody.
constexpr qint64 kServerPausedMs = 500;

qsizetype unitSize(int bits)
{
    return bits == 32 ? qsizetype(sizeof(long)) : bits == 16 ? qsizetype(sizeof(short)) : 1;
}

struct PropertyChange
{
    Window window;
    Atom property;
};

Bool isPropertyChange(Display *, XEvent *event, XPointer arg)
{
    const auto *change = reinterpret_cast<const PropertyChange *>(arg);
    return event->type == PropertyNotify && event->xproperty.window == change->window &&
           event->xproperty.atom == change->property && event->xproperty.state == PropertyNewValue;
}

}  // namespace

X11SelectionOwner::X11SelectionOwner(Served onServed, Requested onRequested)
    : m_onServed(std::move(onServed)), m_onRequested(std::move(onRequested))
{
}

X11SelectionOwner::~X11SelectionOwner()
{
    delete m_notifier;
    if (m_connection && m_window)
        XDestroyWindow(m_connection->display(), m_window);
}

bool X11SelectionOwner::open()
{
    auto connection = std::make_unique<X11Connection>();
    Display *dpy = connection->display();
    if (!dpy)
        return false;
    m_atoms = std::make_unique<X11SelectionAtoms>(dpy);
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    m_window = XCreateWindow(dpy, DefaultRootWindow(dpy), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                             CopyFromParent, CWEventMask, &attributes);
    XStoreName(dpy, m_window, "Parlivo selection owner");
    int error = 0;
    if (XFixesQueryExtension(dpy, &m_fixesEvent, &error)) {
        m_fixesEvent += XFixesSelectionNotify;
        for (Selection which : {Selection::clipboard, Selection::primary})
            XFixesSelectSelectionInput(dpy, m_window, m_atoms->selection(which), XFixesSetSelectionOwnerNotifyMask);
    } else {
        m_fixesEvent = -1;
    }
    // A piece of a transfer fits one request with room to spare.
    const long maxRequest = XExtendedMaxRequestSize(dpy) ? XExtendedMaxRequestSize(dpy) : XMaxRequestSize(dpy);
    m_pieceBytes = std::clamp<qsizetype>(qsizetype(maxRequest) * 4 - 1024, 4096, 256 * 1024);
    m_transfers = std::make_unique<X11IncrTransfers>(dpy, m_atoms->incr, m_pieceBytes);
    m_connection = std::move(connection);
    m_notifier = new QSocketNotifier(ConnectionNumber(dpy), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11SelectionOwner::readEvents);
    m_sweep = new QTimer(this);
    m_pingAtom = XInternAtom(dpy, "_PARLIVO_OWNER_PING", False);
    connect(m_sweep, &QTimer::timeout, this, &X11SelectionOwner::sweep);
    m_sweep->start(1000);
    XFlush(dpy);
    return true;
}

SelectionContent X11SelectionOwner::textContent(Display *dpy, const QString &text)
{
    SelectionContent content;
    if (!dpy)
        return content;
    const QByteArray utf8 = text.toUtf8();
    content.formats.append({"UTF8_STRING", "UTF8_STRING", 8, utf8});
    content.formats.append({"text/plain;charset=utf-8", "text/plain;charset=utf-8", 8, utf8});
    content.formats.append({"text/plain", "text/plain", 8, utf8});
    // TEXT lets the owner choose the encoding.
    content.formats.append({"TEXT", "UTF8_STRING", 8, utf8});
    // STRING is Latin-1: only a text that fits it is offered that way, so nothing arrives altered.
    const QByteArray latin1 = text.toLatin1();
    if (QString::fromLatin1(latin1) == text)
        content.formats.append({"STRING", "STRING", 8, latin1});
    XTextProperty property{};
    QByteArray copy = utf8;
    char *list[] = {copy.data()};
    if (Xutf8TextListToTextProperty(dpy, list, 1, XCompoundTextStyle, &property) == Success) {
        content.formats.append({"COMPOUND_TEXT", "COMPOUND_TEXT", 8,
                                QByteArray(reinterpret_cast<const char *>(property.value), int(property.nitems))});
        XFree(property.value);
    }
    return content;
}

X11SelectionOwner::Offer X11SelectionOwner::offerOf(const SelectionContent &content, quint64 generation, bool text)
{
    Offer offer{content, {}, generation, text};
    for (const SelectionContent::Format &format : content.formats)
        offer.atoms.append(XInternAtom(m_connection->display(), format.target.toLatin1().constData(), False));
    return offer;
}

PasteSelections::Take X11SelectionOwner::own(Selection which, const SelectionContent &content, quint64 generation,
                                              bool text, const KeptText &keep, const std::function<bool()> &mayTake,
                                              const SavedSelection::Origin *over, const ServerWait &wait)
{
    using Take = PasteSelections::Take;
    if (!m_connection)
        return Take::failed;
    Display *dpy = m_connection->display();
    const Atom selection = m_atoms->selection(which);
    const bool checked = over && over->known;
    std::unique_lock<std::mutex> noOpening;
    if (checked) {
        noOpening = std::unique_lock(X11Connection::openingMutex());
        XGrabServer(dpy);
    }
    const auto ungrab = qScopeGuard([dpy, checked] {
        if (checked) {
            XUngrabServer(dpy);
            XFlush(dpy);
        }
    });
    // The time stamp comes once the server answers us, under our grab when there is one; a server another client
    // holds is waited for here, and only here.
    const unsigned long since = serverTime(which, wait);
    // Without a time the selection would be taken at CurrentTime, which later requests can't be told from.
    if (since == CurrentTime) {
        const bool held = wait.patient && !m_connection->isLost() && !(wait.givenUp && wait.givenUp());
        return held ? Take::serverHeld : Take::failed;
    }
    if (checked && changedSince(which, *over))
        return Take::newerCopy;
    if (mayTake && !mayTake())
        return Take::failed;
    Held next;
    next.offer = offerOf(content, generation, text);
    if (keep.untilMs > 0 && held(which).owned) {
        next.kept = offerOf(keep.text, 0, false);
        next.keptFor = keep.reader;
        next.keptUntilMs = keep.untilMs;
        next.keptSince = held(which).since;
    }
    next.since = since;
    XSetSelectionOwner(dpy, selection, m_window, next.since);
    const Window owner = XGetSelectionOwner(dpy, selection);
    next.owned = owner == m_window;
    held(which) = next;
    // Replies read along the way may have brought events with them.
    QMetaObject::invokeMethod(this, &X11SelectionOwner::readEvents, Qt::QueuedConnection);
    if (next.owned)
        return Take::taken;
    // Another client took it at once, after our time: its copy is the newer one.
    return owner != None ? Take::newerCopy : Take::failed;
}

bool X11SelectionOwner::changedSince(Selection which, const SavedSelection::Origin &over)
{
    Display *dpy = m_connection->display();
    // Under the grab: every change of owner made so far is in the queue once the server has answered.
    XSync(dpy, False);
    if (m_fixesEvent >= 0) {
        XEvent event;
        while (XCheckTypedEvent(dpy, m_fixesEvent, &event))
            noteOwnerChange(event);
    }
    if (XGetSelectionOwner(dpy, m_atoms->selection(which)) != over.owner)
        return true;
    // A change in the same millisecond as the save's mark may have come after it: counted as newer, unless it is
    // the change the save saw before its mark.
    const ForeignChange &change = m_foreignChanges[which == Selection::clipboard ? 0 : 1];
    if (over.since == 0 || !change.seen || qint32(quint32(change.at) - quint32(over.since)) < 0)
        return false;
    return !(over.changeAt != 0 && change.at == over.changeAt && change.owner == over.changeOwner);
}

bool X11SelectionOwner::noteOwnerChange(const _XEvent &event)
{
    if (m_fixesEvent < 0 || event.type != m_fixesEvent)
        return false;
    const auto &change = reinterpret_cast<const XFixesSelectionNotifyEvent &>(event);
    for (Selection which : {Selection::clipboard, Selection::primary}) {
        if (change.selection == m_atoms->selection(which) && change.owner != m_window)
            m_foreignChanges[which == Selection::clipboard ? 0 : 1] = {true, change.timestamp, change.owner};
    }
    return true;
}

void X11SelectionOwner::handOver(std::function<void()> done)
{
    Display *dpy = m_connection ? m_connection->display() : nullptr;
    if (!dpy || !held(Selection::clipboard).owned || XGetSelectionOwner(dpy, m_atoms->clipboard) != m_window ||
        XGetSelectionOwner(dpy, m_atoms->clipboardManager) == None) {
        done();
        return;
    }
    m_handedOver = std::move(done);
    // The manager reads every target we offer, then answers.
    XConvertSelection(dpy, m_atoms->clipboardManager, m_atoms->saveTargets, None, m_window, CurrentTime);
    XFlush(dpy);
    QMetaObject::invokeMethod(this, &X11SelectionOwner::readEvents, Qt::QueuedConnection);
}

void X11SelectionOwner::forgetKeptTexts()
{
    for (Held &h : m_held) {
        h.kept = {};
        h.keptUntilMs = 0;
    }
}

const X11SelectionOwner::Offer *X11SelectionOwner::offerFor(Selection which, unsigned long requestor,
                                                             unsigned long time)
{
    Held &h = held(which);
    if (h.keptUntilMs > 0 && QDeadlineTimer::current().deadline() >= h.keptUntilMs) {
        h.kept = {};
        h.keptUntilMs = 0;
    }
    if (time != CurrentTime) {
        // A request names the moment it asks about (the key press it answers): what was held then.
        if (time >= h.since)
            return &h.offer;
        return h.keptUntilMs > 0 && time >= h.keptSince ? &h.kept : nullptr;
    }
    if (h.keptUntilMs == 0)
        return &h.offer;
    // A reader that names no moment: the one that read the text before may be reading it again to paste it.
    const parlivo::X11Client client = parlivo::x11ClientOf(m_connection->display(), requestor);
    const bool same = h.keptFor.processId && client.processId ? h.keptFor.processId == client.processId
                                                              : h.keptFor.client && h.keptFor.client == client.client;
    return same ? &h.kept : &h.offer;
}

unsigned long X11SelectionOwner::serverTime(Selection which, const ServerWait &wait)
{
    // The server stamps the change of a property of ours: a real time to take the selection at.
    Display *dpy = m_connection->display();
    // What we select on our own window is ours alone to set; set it again all the same.
    XSelectInput(dpy, m_window, PropertyChangeMask);
    unsigned char nothing = 0;
    XChangeProperty(dpy, m_window, m_atoms->transfer, XA_STRING, 8, PropModeAppend, &nothing, 0);
    XFlush(dpy);
    PropertyChange change{m_window, m_atoms->transfer};
    const QDeadlineTimer deadline(wait.ms);
    const qint64 askedAtMs = QDeadlineTimer::current().deadline();
    const QString name = which == Selection::clipboard ? "clipboard" : "primary selection";
    bool told = false;
    XEvent event;
    for (;;) {
        // In slices, so that a caller giving up is seen soon.
        const QDeadlineTimer slice(std::min<qint64>(std::max<qint64>(deadline.remainingTime(), 0), kServerLookMs));
        if (m_connection->waitForEvent(slice, isPropertyChange, &change, &event)) {
            // The server answers in order: stamps that came too late belong to the calls that gave up on them.
            if (m_lateTimes > 0) {
                --m_lateTimes;
                continue;
            }
            if (told)
                parlivo::logLine(QString("ℹ️  The X server answers again after %1 ms: taking the %2")
                                     .arg(QDeadlineTimer::current().deadline() - askedAtMs)
                                     .arg(name));
            return event.xproperty.time;
        }
        // A connection lost meanwhile has no time to give.
        if (m_connection->isLost())
            return CurrentTime;
        const qint64 waitedMs = QDeadlineTimer::current().deadline() - askedAtMs;
        if (wait.patient && !told && waitedMs >= kServerTimeWaitMs) {
            told = true;
            parlivo::logLine(QString("⏳ The X server answers nobody (another program holds it): taking the %1 "
                                     "waits for it, up to %2 s")
                                 .arg(name)
                                 .arg(wait.ms / 1000));
        }
        const bool givenUp = wait.givenUp && wait.givenUp();
        if (deadline.hasExpired() || givenUp) {
            // A server that did not stamp the change in time gives it later, to a later call.
            ++m_lateTimes;
            if (!givenUp && wait.patient)
                parlivo::logLine(QString("⚠️ The X server answered nobody for %1 s (another program held it): the "
                                         "%2 is not taken")
                                     .arg(wait.ms / 1000)
                                     .arg(name));
            else if (!givenUp)
                parlivo::logLine(QString("⚠️ The X server gave no time stamp within %1 ms: the selection is not taken")
                                     .arg(wait.ms));
            return CurrentTime;
        }
    }
}

void X11SelectionOwner::sweep()
{
    // An answer read in along with a reply is in the queue, where the socket does not tell of it.
    readEvents();
    if (!m_connection || m_connection->isLost())
        return;
    if (m_pingSentAtMs != 0) {
        // Still unanswered since the last sweep: readers could not ask for pieces either.
        if (QDeadlineTimer::current().deadline() - m_pingSentAtMs >= kServerPausedMs)
            m_transfers->serverPaused();
        return;
    }
    m_transfers->dropStalled();
    if (m_transfers->isEmpty())
        return;
    unsigned char nothing = 0;
    XChangeProperty(m_connection->display(), m_window, m_pingAtom, XA_STRING, 8, PropModeAppend, &nothing, 0);
    XFlush(m_connection->display());
    m_pingSentAtMs = QDeadlineTimer::current().deadline();
}

void X11SelectionOwner::readEvents()
{
    if (!m_connection)
        return;
    Display *dpy = m_connection->display();
    while (!m_connection->isLost() && XPending(dpy)) {
        XEvent event;
        XNextEvent(dpy, &event);
        switch (event.type) {
        case SelectionRequest:
            answer(event);
            break;
        case SelectionClear:
            for (Selection which : {Selection::clipboard, Selection::primary}) {
                if (event.xselectionclear.selection == m_atoms->selection(which) && event.xselectionclear.time >= held(which).since)
                    held(which).owned = false;
            }
            break;
        case PropertyNotify:
            if (event.xproperty.state == PropertyDelete && event.xproperty.window != m_window)
                pieceTaken(event.xproperty.window, event.xproperty.atom);
            else if (event.xproperty.window == m_window && event.xproperty.atom == m_pingAtom)
                m_pingSentAtMs = 0;
            else if (event.xproperty.window == m_window && event.xproperty.atom == m_atoms->transfer &&
                     event.xproperty.state == PropertyNewValue && m_lateTimes > 0)
                --m_lateTimes;
            break;
        case DestroyNotify:
            m_transfers->windowDestroyed(event.xdestroywindow.window);
            break;
        case SelectionNotify:
            if (event.xselection.selection == m_atoms->clipboardManager && m_handedOver)
                std::exchange(m_handedOver, nullptr)();
            break;
        default:
            noteOwnerChange(event);
            break;
        }
    }
    if (m_connection->isLost())
        stopOnLostConnection();
}

void X11SelectionOwner::stopOnLostConnection()
{
    // The socket stays readable once broken: reading it again would only spin.
    if (m_notifier)
        m_notifier->setEnabled(false);
    if (m_sweep)
        m_sweep->stop();
    if (m_transfers)
        m_transfers->forgetAll();
    for (Held &h : m_held)
        h.owned = false;
    // No manager can answer any more.
    if (m_handedOver)
        std::exchange(m_handedOver, nullptr)();
}

void X11SelectionOwner::answer(const _XEvent &event)
{
    const XSelectionRequestEvent &request = event.xselectionrequest;
    Display *dpy = m_connection->display();
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = dpy;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;

    if (request.requestor == m_window) {
        // Another client named our own window: serving it would change what we select there and wait for.
        parlivo::logLine(QString("⚠️ Refused a selection request naming the selection owner's own window 0x%1")
                             .arg(request.requestor, 0, 16));
        XSendEvent(dpy, request.requestor, False, NoEventMask, &reply);
        XFlush(dpy);
        return;
    }
    const bool clipboard = request.selection == m_atoms->clipboard;
    const Selection which = clipboard ? Selection::clipboard : Selection::primary;
    const Held &h = held(which);
    // Readers that name no property are from before ICCCM 2: the target names it.
    const Atom property = request.property != None ? request.property : request.target;
    const bool ours = (clipboard || request.selection == m_atoms->primary) && h.owned;
    // A new request on the window and property of a transfer still pending ends that transfer.
    m_transfers->requested(request.requestor, property);
    Given given = Given::refused;
    Offer offer;
    if (ours) {
        if (m_onRequested)
            m_onRequested(which, QDeadlineTimer::current().deadline());
        if (const Offer *answered = offerFor(which, request.requestor, request.time)) {
            offer = *answered;
            if (request.target == m_atoms->multiple && request.property != None)
                given = giveMultiple(which, offer, request.requestor, property) ? Given::given : Given::refused;
            else
                given = give(which, offer, request.target, request.requestor, property, true);
        }
    }
    if (given != Given::refused)
        reply.xselection.property = property;
    const bool gaveText = given == Given::given && offer.text && request.target != m_atoms->targets &&
                          request.target != m_atoms->timestamp;
    // Looked up while the reader waits for the answer: it may close its connection as soon as it has it.
    const SelectionReader reader = gaveText ? readerOf(request.requestor) : SelectionReader{};
    XSendEvent(dpy, request.requestor, False, NoEventMask, &reply);
    XFlush(dpy);
    if (gaveText)
        reportServed(which, offer.generation, reader);
}

X11SelectionOwner::Given X11SelectionOwner::give(Selection which, const Offer &offer, unsigned long target,
                                                 unsigned long requestor, unsigned long property, bool mayTransfer)
{
    Display *dpy = m_connection->display();
    if (target == m_atoms->targets) {
        std::vector<Atom> atoms{m_atoms->targets, m_atoms->timestamp, m_atoms->multiple};
        for (unsigned long atom : offer.atoms)
            if (std::find(atoms.begin(), atoms.end(), atom) == atoms.end())
                atoms.push_back(atom);
        XChangeProperty(dpy, requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char *>(atoms.data()), int(atoms.size()));
        return Given::given;
    }
    if (target == m_atoms->timestamp) {
        long time = long(held(which).since);
        XChangeProperty(dpy, requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<unsigned char *>(&time), 1);
        return Given::given;
    }
    const qsizetype index = offer.atoms.indexOf(target);
    if (index < 0)
        return Given::refused;
    const SelectionContent::Format &format = offer.content.formats.at(index);
    const Atom type = XInternAtom(dpy, format.type.toLatin1().constData(), False);
    if (format.data.size() > m_pieceBytes) {
        if (!mayTransfer)
            return Given::refused;
        // Too large for one request: announce the size, then a piece each time the reader deletes the property.
        X11IncrTransfers::Transfer transfer;
        transfer.requestor = requestor;
        transfer.property = property;
        transfer.type = type;
        transfer.bits = format.bits;
        transfer.data = format.data;
        transfer.which = which;
        transfer.generation = offer.generation;
        transfer.text = offer.text;
        if (offer.text)
            transfer.reader = readerOf(requestor);
        m_transfers->start(std::move(transfer));
        return Given::started;
    }
    const int bits = format.bits == 16 || format.bits == 32 ? format.bits : 8;
    XChangeProperty(dpy, requestor, property, type, bits, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(format.data.constData()),
                    int(format.data.size() / unitSize(bits)));
    return Given::given;
}

bool X11SelectionOwner::giveMultiple(Selection which, const Offer &offer, unsigned long requestor,
                                     unsigned long property)
{
    // The property holds pairs of (target, property); a pair that can't be given gets None as its property.
    Display *dpy = m_connection->display();
    // Read in pieces, up to one long past the most pairs answered: a longer list is refused whole.
    constexpr long kChunkLongs = 16 * 1024;
    const long maxLongs = long(kMaxMultiplePairs) * 2;
    std::vector<Atom> pairs;
    for (long offset = 0;;) {
        Atom actualType = None;
        int actualFormat = 0;
        unsigned long items = 0, after = 0;
        unsigned char *buffer = nullptr;
        const long length = std::min(kChunkLongs, maxLongs + 1 - offset);
        if (XGetWindowProperty(dpy, requestor, property, offset, length, False, AnyPropertyType, &actualType,
                               &actualFormat, &items, &after, &buffer) != Success ||
            !buffer || actualFormat != 32) {
            if (buffer)
                XFree(buffer);
            return false;
        }
        pairs.insert(pairs.end(), reinterpret_cast<Atom *>(buffer), reinterpret_cast<Atom *>(buffer) + items);
        XFree(buffer);
        offset += long(items);
        if (pairs.size() > size_t(maxLongs)) {
            parlivo::logLine(QString("⚠️ Refused a MULTIPLE request of more than %1 pairs").arg(kMaxMultiplePairs));
            return false;
        }
        if (after == 0 || items == 0)
            break;
    }
    pairs.resize(pairs.size() / 2 * 2);
    qsizetype written = 0;
    for (size_t i = 0; i < pairs.size(); i += 2) {
        const Atom target = pairs[i];
        Atom &to = pairs[i + 1];
        if (to == None)
            continue;
        m_transfers->requested(requestor, to);
        // Past the budget, only pairs that cost nothing to refuse are left: each a None.
        const qsizetype index = offer.atoms.indexOf(target);
        const qsizetype bytes = index >= 0 ? offer.content.formats.at(index).data.size() : 64;
        if (written + bytes > kMultipleBytes || give(which, offer, target, requestor, to, false) != Given::given) {
            to = None;
            continue;
        }
        written += bytes;
    }
    // Written back whole, in pieces that each fit one request.
    const size_t pieceLongs = size_t(std::max<qsizetype>(m_pieceBytes / 4, 1024));
    for (size_t start = 0; start == 0 || start < pairs.size(); start += pieceLongs) {
        const size_t count = std::min(pieceLongs, pairs.size() - start);
        XChangeProperty(dpy, requestor, property, m_atoms->atomPair, 32, start == 0 ? PropModeReplace : PropModeAppend,
                        reinterpret_cast<unsigned char *>(pairs.data() + start), int(count));
    }
    return true;
}

void X11SelectionOwner::pieceTaken(unsigned long requestor, unsigned long property)
{
    const std::optional<X11IncrTransfers::Transfer> done = m_transfers->propertyDeleted(requestor, property);
    if (done && done->text)
        reportServed(done->which, done->generation, done->reader);
}

SelectionReader X11SelectionOwner::readerOf(unsigned long requestor)
{
    const parlivo::X11Client client = parlivo::x11ClientOf(m_connection->display(), requestor);
    return SelectionReader{client.client, client.processId};
}

void X11SelectionOwner::reportServed(Selection which, quint64 generation, const SelectionReader &reader)
{
    if (m_onServed)
        m_onServed(which, generation, reader, QDeadlineTimer::current().deadline());
}
