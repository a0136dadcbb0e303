// The read: the application in front reading the text is the paste; none within the deadline leaves the text
// on the clipboard, and a late read by the application in front still counts.
#include "dictation/TextInserter.h"

#include "dictation/PasteNames.h"
#include "platform/Log.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>

void TextInserter::onTextServed(Selection which, const SelectionReader &reader, qint64 atMs)
{
    handle(parlivo::paste::Read{which, reader, atMs});
}

void TextInserter::onLeftRead(const parlivo::paste::Read &read)
{
    // The text a paste left: read by the application in front, it was the paste; by another, a paste by hand.
    if (read.atMs >= m_left->sentAtMs && parlivo::isFrontReader(m_left->front, read.reader))
        confirmLateRead(read.reader, read.atMs);
}

void TextInserter::onReadEvent(const parlivo::paste::Event &event)
{
    using namespace parlivo::paste;
    if (std::holds_alternative<DeadlinePassed>(event)) {
        onReadDeadline();
        return;
    }
    const auto *read = std::get_if<Read>(&event);
    // Only a read after the keys can be their paste; one before is a watcher's.
    if (!read || m_paste->read || read->atMs < m_paste->sentAtMs || !pasteSelections().contains(read->which))
        return;
    if (!parlivo::isFrontReader(m_paste->front, read->reader)) {
        // The window in front now, if the user went to it since the keys went out: it pasted them.
        const FrontWindowInfo now = m_platform.front ? m_platform.front->current() : FrontWindowInfo{};
        if (!m_platform.front || sameApplication(now, m_paste->front) || !parlivo::isFrontReader(now, read->reader)) {
            // A clipboard manager, say: it keeps a copy, it does not type.
            parlivo::logLine("ℹ️  Another application (process " + QString::number(read->reader.processId) +
                             ") read the pasted text; waiting for the one in front");
            return;
        }
        parlivo::logLine("ℹ️  The window now in front read the pasted text: it has the focus since the keys");
        m_paste->front = now;
        m_paste->focusMoved = true;
    }
    m_paste->read = true;
    m_paste->reader = read->reader;
    m_readDeadline.stop();
    parlivo::logLine("✅ Pasted using " + chordName(m_paste->chord));
    parlivo::logLine("✅ Finished inserting text");
    emit insertionDone(true);
    // It may ask for another format right after; the old content goes back a moment later.
    m_paste->phase = Phase::putBack;
    m_grace.start();
}

void TextInserter::onReadDeadline()
{
    if (!m_paste)
        return;
    // Asking the server waits while another program holds it: the application could not read the text then either,
    // so it gets the deadline again from the release (a bounded number of times).
    QElapsedTimer asked;
    asked.start();
    const bool onClipboard = setBy(Selection::clipboard) == m_paste->id && m_platform.selections &&
                             m_platform.selections->holdsLastSetText(Selection::clipboard);
    if (asked.elapsed() >= kServerHeldMs &&
        m_paste->deadlinesAgain * kReadDeadlineMs < PasteSelections::kMaxServerHoldMs) {
        ++m_paste->deadlinesAgain;
        parlivo::logLine("ℹ️  The X server was held by another program at the paste's deadline (" +
                         QString::number(asked.elapsed()) + " ms): waiting for the application in front again");
        m_readDeadline.start();
        return;
    }
    parlivo::logLine("⚠️ The application in front did not read the " + parlivo::paste::chordName(m_paste->chord) +
                     " paste within " + QString::number(kReadDeadlineMs / 1000) + " s: its paste can't be confirmed, " +
                     (onClipboard ? "and the text stays on the clipboard"
                                  : "and another program has taken the clipboard since (the text stays in its recording)"));
    // It may still read it: until then the text stays, and the old content waits.
    Left left{m_paste->id, m_paste->text, m_paste->chord, m_paste->front, m_paste->sentAtMs, {}};
    for (Selection which : pasteSelections()) {
        if (setBy(which) == left.id && m_platform.selections && m_platform.selections->holdsLastSetText(which))
            left.selections.append(which);
    }
    // One text is left at a time: where an older one still stands beside this one, the old content goes back.
    const std::optional<Left> older = std::exchange(m_left, std::nullopt);
    if (!left.selections.isEmpty())
        m_left = left;
    QList<SelectionLoss> notPutBack;
    if (older) {
        for (Selection which : older->selections)
            if (!left.selections.contains(which))
                if (const std::optional<SelectionLoss> loss = restoreSelection(which))
                    notPutBack.append(*loss);
    }
    m_paste->losses += notPutBack;
    emit insertionDone(false);
    emit pasteUnconfirmed();
    endPaste();
}

void TextInserter::confirmLateRead(const SelectionReader &reader, qint64 atMs)
{
    const Left left = *std::exchange(m_left, std::nullopt);
    parlivo::logLine("ℹ️  The application in front read the " + parlivo::paste::chordName(left.chord) + " paste after all, " +
                     QString::number(double(atMs - left.sentAtMs) / 1000.0, 'f', 1) + " s after the keys");
    parlivo::logLine("✅ Pasted using " + parlivo::paste::chordName(left.chord));
    parlivo::logLine("✅ Finished inserting text");
    emit unconfirmedPasteSettled();
    // Where the text still stands (not under a later paste), the old content goes back a moment later, as after
    // any paste; the reader is still given the text for a while.
    const qint64 keepUntilMs = atMs + kReadDeadlineMs;
    m_keptUntilMs = keepUntilMs;
    QTimer::singleShot(kRestoreGraceMs, this, [this, left, reader, keepUntilMs] {
        QList<Selection> standing;
        for (Selection which : left.selections)
            if (setBy(which) == left.id)
                standing.append(which);
        const QList<SelectionLoss> losses = restoreSelections(standing, reader, keepUntilMs);
        if (!losses.isEmpty())
            emit selectionsNotKept(losses);
        emit clipboardSettled();
    });
}

void TextInserter::releaseLeft(Selection which)
{
    if (!m_left)
        return;
    m_left->selections.removeAll(which);
    if (m_left->selections.isEmpty())
        m_left.reset();
}
