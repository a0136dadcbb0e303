// The keys: the paste chord goes out once the hotkey is up and the selections' watchers are done, while the
// selections hold the text.
#include "dictation/TextInserter.h"

#include "dictation/PasteNames.h"
#include "platform/HotkeySource.h"
#include "platform/Log.h"

#include <QDeadlineTimer>

bool TextInserter::mayPasteWhileHeld(unsigned held, int waitedMs)
{
    const unsigned hotkey = HotkeySource::Alt | HotkeySource::Super;
    return !(held & hotkey) || ((held & hotkey) != hotkey && waitedMs >= kKeyReleaseWaitMs);
}

void TextInserter::pasteWhenKeysAreUp(quint64 id, int waitedMs)
{
    if (!m_paste || m_paste->id != id)
        return;
    const unsigned held = m_platform.hotkeys ? m_platform.hotkeys->currentModifiers() : 0u;
    if (mayPasteWhileHeld(held, waitedMs)) {
        paste(id, waitedMs);
        return;
    }
    waitForKeys(id, held, waitedMs);
}

void TextInserter::waitForKeys(quint64 id, unsigned held, int waitedMs)
{
    // The whole hotkey held: the next dictation is being recorded. The time limit counts from its release.
    const unsigned hotkey = HotkeySource::Alt | HotkeySource::Super;
    const int waited = (held & hotkey) == hotkey ? 0 : waitedMs + kKeyReleasePollMs;
    QTimer::singleShot(kKeyReleasePollMs, this, [this, id, waited] { pasteWhenKeysAreUp(id, waited); });
}

void TextInserter::paste(quint64 id, int waitedMs)
{
    m_paste->phase = parlivo::paste::Phase::keys;
    // The user may have gone to another window while the clipboard was saved: the keys go where the focus is.
    if (m_platform.front) {
        const FrontWindowInfo front = m_platform.front->current();
        if (!parlivo::paste::sameApplication(front, m_paste->front)) {
            handle(parlivo::paste::FocusChanged{front});
            return;
        }
    }
    if (PasteSelections *selections = m_platform.selections) {
        // Copied over while the paste waited: that copy is what goes back afterwards (unless it is a clipboard
        // manager's copy of our own text). The keys go out only while the selections hold the text.
        QList<Selection> copiedOver;
        for (Selection which : pasteSelections())
            if (!selections->holdsLastSetText(which))
                copiedOver.append(which);
        if (!copiedOver.isEmpty()) {
            handle(parlivo::paste::OwnerChanged{copiedOver});
            return;
        }
    }
    if (!watchersAreDone()) {
        QTimer::singleShot(kKeyReleasePollMs, this, [this, id, waitedMs] { pasteWhenKeysAreUp(id, waitedMs); });
        return;
    }
    // The keys may have gone down again since they were seen up (the next dictation): then the paste waits.
    m_paste->sentAtMs = m_lastSentAtMs = QDeadlineTimer::current().deadline();
    unsigned heldAtSend = 0;
    const KeySender::Result sent = m_platform.keys->send(m_paste->chord, [&heldAtSend, waitedMs](unsigned held) {
        heldAtSend = held;
        return mayPasteWhileHeld(held, waitedMs);
    });
    if (sent == KeySender::Result::keysHeld) {
        waitForKeys(id, heldAtSend, waitedMs);
        return;
    }
    if (sent == KeySender::Result::failed) {
        // The text stays on the clipboard (and PRIMARY) for a paste by hand.
        parlivo::logLine("❌ Unable to send " + parlivo::paste::chordName(m_paste->chord));
        for (Selection which : pasteSelections()) {
            releaseLeft(which);
            previous(which).reset();
        }
        giveUp(InsertionEnd::Why::keysFailed);
        return;
    }
    // Only the application reading the text tells that the keys were a paste.
    m_paste->sent = true;
    m_paste->phase = parlivo::paste::Phase::read;
    m_readDeadline.start();
}

void TextInserter::onKeysEvent(const parlivo::paste::Event &event)
{
    using namespace parlivo::paste;
    if (const auto *focus = std::get_if<FocusChanged>(&event)) {
        onFocusChanged(focus->front);
    } else if (const auto *changed = std::get_if<OwnerChanged>(&event)) {
        onOwnerChanged(changed->which);
    } else if (const auto *contention = std::get_if<Contention>(&event)) {
        stopForContention(contention->which);
    }
}

void TextInserter::onFocusChanged(const FrontWindowInfo &front)
{
    parlivo::logLine("ℹ️  Another window came in front while the paste waited (" +
                     (front.windowClass.isEmpty() ? "process " + QString::number(front.processId) : front.windowClass) +
                     "): pasting there");
    m_paste->front = front;
    m_paste->focusMoved = true;
    // The field it has is not known: its kind is the window's.
    const KeySender::Chord chord = parlivo::pasteChord(parlivo::windowKind(front), parlivo::FocusedKind::unknown);
    if (chord != m_paste->chord) {
        m_paste->chord = chord;
        parlivo::logLine("ℹ️  Falling back to " + parlivo::paste::chordName(chord) + " paste");
    }
    // The selections that chord pastes are saved and taken where they were not yet.
    saveThenPaste();
}

bool TextInserter::watchersAreDone() const
{
    const qint64 now = QDeadlineTimer::current().deadline();
    if (!m_platform.selections || now - m_paste->takenAtMs >= kWatchersWaitMs)
        return true;
    qint64 last = m_paste->takenAtMs;
    for (Selection which : pasteSelections())
        last = std::max(last, m_platform.selections->lastRequestAtMs(which));
    return now - last >= kWatchersQuietMs;
}

void TextInserter::onModifiersChanged(unsigned held)
{
    // The user pressing Ctrl after our keys (to paste what they had copied, say): from now on the application
    // that read the text gets what was there before as well.
    const qint64 now = QDeadlineTimer::current().deadline();
    if (m_paste || !(held & HotkeySource::Control) || now >= m_keptUntilMs || now - m_lastSentAtMs < kOwnKeysMs)
        return;
    m_keptUntilMs = 0;
    if (m_platform.selections)
        m_platform.selections->forgetKeptText();
}
