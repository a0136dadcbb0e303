/*
 * Runs the selection owner's piece-by-piece (INCR) answers. start puts the total size on the
 * requestor's property as an INCR item and watches its window; each time the reader deletes that
 * property, propertyDeleted appends the next piece, and an empty piece ends the transfer and hands
 * it back to the caller. Each pending transfer has an idle timer that is restarted on every piece,
 * checked by dropStalled and reset by serverPaused. requested, windowDestroyed and dropStalled all
 * remove transfers through drop, and the saved masks let stopWatching restore a window's event
 * selection once its last transfer is gone.
 */
#include "platform/X11IncrTransfers.h"

#include "platform/Log.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <utility>

namespace {

qsizetype unitSize(int bits)
{
    // Bytes one item takes in Xlib's buffers: 32-bit items are held as longs (8 bytes on 64-bit
    // systems), 16-bit items as shorts, and anything else as single bytes.
    return bits == 32 ? qsizetype(sizeof(long)) : bits == 16 ? qsizetype(sizeof(short)) : 1;
}

}  // namespace

X11IncrTransfers::X11IncrTransfers(Display *dpy, unsigned long incr, qsizetype pieceBytes)
    : m_display(dpy), m_incr(incr), m_pieceBytes(pieceBytes)
{
}

void X11IncrTransfers::start(Transfer transfer)
{
    const unsigned long window = transfer.requestor;
    // An older transfer on the same window and property is dropped first, so propertyDeleted,
    // which takes the first match, finds only this one.
    requested(window, transfer.property);
    startWatching(window);
    long size = long(transfer.data.size());
    // Xlib reads a 32-bit item from a long, which is why the size is held in a long here.
    XChangeProperty(m_display, window, transfer.property, m_incr, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&size), 1);
    Pending pending{std::move(transfer), 0, {}};
    pending.idle.start();
    m_pending.push_back(std::move(pending));
}

void X11IncrTransfers::requested(unsigned long window, unsigned long property)
{
    drop([&](const Pending &p) { return p.transfer.requestor == window && p.transfer.property == property; },
         "a new request named its window and property");
}

std::optional<X11IncrTransfers::Transfer> X11IncrTransfers::propertyDeleted(unsigned long window,
                                                                            unsigned long property)
{
    const auto it = std::find_if(m_pending.begin(), m_pending.end(), [&](const Pending &p) {
        return p.transfer.requestor == window && p.transfer.property == property;
    });
    if (it == m_pending.end())
        return std::nullopt;
    Pending &p = *it;
    const qsizetype unit = unitSize(p.transfer.bits);
    // The piece is rounded down to whole items. For example, 8-bit data of 600000 bytes with
    // 262144-byte pieces goes out as 262144, 262144 and 75712 bytes, then 0. With a unit of 8, a
    // limit of 4100 becomes 4096.
    const qsizetype piece = std::min(p.transfer.data.size() - p.offset, m_pieceBytes / unit * unit);
    // Any format other than 16 or 32 is written as 8 bits, matching unitSize's fallback of one
    // byte.
    const int bits = p.transfer.bits == 16 || p.transfer.bits == 32 ? p.transfer.bits : 8;
    // The last piece is empty: it tells the reader the transfer is complete. Written to a window that has just
    // gone, it fails with BadWindow, which is counted and otherwise harmless; the DestroyNotify follows.
    XChangeProperty(m_display, window, property, p.transfer.type, bits, PropModeAppend,
                    reinterpret_cast<const unsigned char *>(p.transfer.data.constData() + p.offset),
                    int(piece / unit));
    XFlush(m_display);
    // The reader has just been given a piece, so its kStallMs starts again.
    p.idle.restart();
    if (piece > 0) {
        p.offset += piece;
        return std::nullopt;
    }
    // The transfer is moved out before the erase, and stopWatching runs after it so that any_of no
    // longer sees this transfer.
    Transfer done = std::move(p.transfer);
    m_pending.erase(it);
    stopWatching(window);
    return done;
}

void X11IncrTransfers::windowDestroyed(unsigned long window)
{
    drop([&](const Pending &p) { return p.transfer.requestor == window; }, "its window was destroyed", true);
    // The window is gone, so its saved mask is just forgotten; drop got windowGone and made no
    // XSelectInput call on it.
    m_masksBefore.erase(window);
}

void X11IncrTransfers::dropStalled()
{
    drop([](const Pending &p) { return p.idle.hasExpired(kStallMs); },
         QString("its reader took no piece for %1 s").arg(kStallMs / 1000));
}

void X11IncrTransfers::serverPaused()
{
    for (Pending &p : m_pending)
        p.idle.restart();
}

void X11IncrTransfers::drop(const std::function<bool(const Pending &)> &picked, const QString &why, bool windowGone)
{
    std::vector<unsigned long> windows;
    // erase returns the next element, so the loop does not advance again after removing one.
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (!picked(*it)) {
            ++it;
            continue;
        }
        const Transfer &t = it->transfer;
        parlivo::logLine(QString("⚠️ Dropped a %1 transfer to window 0x%2 after %3 of %4 bytes: %5")
                             .arg(t.which == Selection::clipboard ? "CLIPBOARD" : "PRIMARY")
                             .arg(t.requestor, 0, 16)
                             .arg(it->offset)
                             .arg(t.data.size())
                             .arg(why));
        windows.push_back(t.requestor);
        it = m_pending.erase(it);
    }
    // A destroyed window can't have its mask put back, and with nothing dropped there is nothing
    // to restore or flush.
    if (windowGone || windows.empty())
        return;
    for (unsigned long window : windows)
        stopWatching(window);
    XFlush(m_display);
}

void X11IncrTransfers::startWatching(unsigned long window)
{
    // Only the first transfer to a window records its mask; a later one would otherwise save our
    // own added bits as "before".
    if (m_masksBefore.count(window) == 0) {
        // Event masks are per client: this is only what our own connection selected there (nothing, for a
        // window of another client; a window that is gone has none either).
        XWindowAttributes attributes{};
        // When the attributes can't be read, 0 is recorded and later restored.
        m_masksBefore[window] = XGetWindowAttributes(m_display, window, &attributes) ? attributes.your_event_mask : 0;
    }
    // The window's end tells that the reader is gone, before a client that gets its id asks.
    XSelectInput(m_display, window, m_masksBefore[window] | PropertyChangeMask | StructureNotifyMask);
}

void X11IncrTransfers::stopWatching(unsigned long window)
{
    // Another transfer to the same window still needs its events, so the added bits stay.
    if (std::any_of(m_pending.begin(), m_pending.end(), [&](const Pending &p) { return p.transfer.requestor == window; }))
        return;
    const auto before = m_masksBefore.find(window);
    if (before == m_masksBefore.end())
        return;
    XSelectInput(m_display, window, before->second);
    m_masksBefore.erase(before);
}
