// The put-back: what the selections held before the paste goes back, once the text was read (or at a quit).
#include "dictation/TextInserter.h"

#include "dictation/PasteNames.h"
#include "platform/Log.h"

#include <QDeadlineTimer>
#include <utility>

namespace {

QString quitBeforeReadLine(KeySender::Chord chord)
{
    return "⚠️ Quitting before the application in front read the " + parlivo::paste::chordName(chord) +
           " paste: it can't be confirmed (the text stays in the recording), and the clipboard is put back as it was";
}

}  // namespace

void TextInserter::endPaste()
{
    const std::optional<Paste> ended = std::exchange(m_paste, std::nullopt);
    InsertionEnd end;
    if (ended) {
        end.focusMoved = ended->focusMoved;
        end.losses = ended->losses;
        if (!ended->read) {
            // Unread: left on the clipboard for the user, or gone from it (another program took it since).
            const bool left = m_left && m_left->id == ended->id && m_left->selections.contains(Selection::clipboard);
            end.result = left ? InsertionEnd::Result::left : InsertionEnd::Result::notTyped;
            end.why = InsertionEnd::Why::unread;
            end.onClipboard = left;
        }
    }
    if (!m_waiting.isEmpty()) {
        // The next text goes in now; the content from before the first comes back after the last.
        emit insertionEnded(end);
        insertNow(m_waiting.takeFirst());
        return;
    }
    // Some applications read the text as the keys come and read it again when they paste, later when busy
    // (Chromium): until the deadline, the one that read it is still given the text.
    if (ended && ended->read) {
        m_keptUntilMs = ended->sentAtMs + kReadDeadlineMs;
        end.losses += restoreSelections(ended->reader, m_keptUntilMs);
    } else {
        end.losses += restoreSelections();
    }
    finish(end);
}

QList<SelectionLoss> TextInserter::restoreSelections(const SelectionReader &keepTextFor, qint64 keepUntilMs)
{
    return restoreSelections({Selection::primary, Selection::clipboard}, keepTextFor, keepUntilMs);
}

QList<SelectionLoss> TextInserter::restoreSelections(const QList<Selection> &which, const SelectionReader &keepTextFor,
                                                     qint64 keepUntilMs)
{
    // PRIMARY goes back first. A clipboard manager that copies each new PRIMARY into the clipboard may take the
    // clipboard with a copy of it, or of our text on it, after the clipboard was put back: watch for that.
    const bool clipboardBack = which.contains(Selection::clipboard) && previous(Selection::clipboard) &&
                               !previous(Selection::clipboard)->isEmpty() &&
                               !(m_left && m_left->selections.contains(Selection::clipboard));
    std::optional<ManagerCopyWatch> watch;
    if (clipboardBack && which.contains(Selection::primary) && previous(Selection::primary)) {
        watch = ManagerCopyWatch{*previous(Selection::clipboard), {}, 0, 0, false};
        if (setBy(Selection::primary) != 0)
            watch->primaryTexts.append(lastText(Selection::primary));
        const QString primaryBefore = previous(Selection::primary)->text();
        if (!primaryBefore.isEmpty())
            watch->primaryTexts.append(primaryBefore);
    }
    QList<SelectionLoss> losses;
    for (Selection one : {Selection::primary, Selection::clipboard})
        if (which.contains(one))
            if (const std::optional<SelectionLoss> loss = restoreSelection(one, keepTextFor, keepUntilMs))
                losses.append(*loss);
    if (watch && !watch->primaryTexts.isEmpty() && m_platform.selections) {
        watch->untilMs = QDeadlineTimer::current().deadline() + kManagerCopyWatchMs;
        m_managerCopyWatch = watch;
        m_managerCopyPoll.start();
        checkForManagerCopy();
    }
    return losses;
}

std::optional<SelectionLoss> TextInserter::restoreSelection(Selection which, const SelectionReader &keepTextFor,
                                                            qint64 keepUntilMs)
{
    PasteSelections *selections = m_platform.selections;
    if (m_left && m_left->selections.contains(which)) {
        // The text left for the user stays where they were told it is (back from under a later paste), and what
        // was there before waits for its read.
        if (selections && selections->holdsLastSetText(which)) {
            if (setBy(which) != m_left->id)
                setText(which, m_left->text, m_left->id);
            return std::nullopt;
        }
        releaseLeft(which);
    }
    std::optional<SelectionContent> &before = previous(which);
    std::optional<SelectionLoss> loss;
    // An empty selection before keeps the text; a copy made meanwhile is never overwritten.
    if (selections && before && !before->isEmpty() && selections->holdsLastSetText(which) &&
        !selections->restore(which, *before, keepTextFor, keepUntilMs)) {
        parlivo::logLine("❌ Unable to put back what the " + parlivo::paste::selectionName(which) + " held before");
        loss = SelectionLoss{which, SelectionLoss::Why::notPutBack, {}};
    }
    before.reset();
    return loss;
}

bool TextInserter::isManagerCopyOfPrimary(const SelectionContent &content, const QStringList &primaryTexts)
{
    const QString text = content.text();
    PasteSelections *selections = m_platform.selections;
    return !text.isEmpty() && primaryTexts.contains(text) && selections->isOurs(Selection::primary) &&
           !selections->isOurs(Selection::clipboard);
}

void TextInserter::checkForManagerCopy()
{
    PasteSelections *selections = m_platform.selections;
    // Over once its time is up, and when someone else took PRIMARY: a copy of that is the user's.
    if (!m_managerCopyWatch || m_paste || QDeadlineTimer::current().deadline() >= m_managerCopyWatch->untilMs ||
        !selections->isOurs(Selection::primary)) {
        m_managerCopyWatch.reset();
        m_managerCopyPoll.stop();
        return;
    }
    if (m_managerCopyWatch->checking || selections->isOurs(Selection::clipboard))
        return;
    m_managerCopyWatch->checking = true;
    selections->save(Selection::clipboard, kSaveStallMs, [this](const SavedSelection &saved) {
        if (!m_managerCopyWatch)
            return;
        m_managerCopyWatch->checking = false;
        if (m_paste || !isManagerCopyOfPrimary(saved.content, m_managerCopyWatch->primaryTexts)) {
            // A copy of the user's own: it stays.
            m_managerCopyWatch.reset();
            m_managerCopyPoll.stop();
            return;
        }
        parlivo::logLine("ℹ️  A clipboard manager copied PRIMARY into the clipboard: putting the clipboard back again");
        m_platform.selections->restore(Selection::clipboard, m_managerCopyWatch->clipboard);
        // A manager copies PRIMARY once per change of it: once for our text, once for what was put back.
        if (++m_managerCopyWatch->takenBack >= 2) {
            m_managerCopyWatch.reset();
            m_managerCopyPoll.stop();
        }
    });
}

void TextInserter::settleBeforeQuit()
{
    m_readDeadline.stop();
    m_grace.stop();
    m_managerCopyWatch.reset();
    m_managerCopyPoll.stop();
    const std::optional<Paste> paste = std::exchange(m_paste, std::nullopt);
    if (paste && !paste->read)
        parlivo::logLine(quitBeforeReadLine(paste->chord));
    const std::optional<Left> left = std::exchange(m_left, std::nullopt);
    if (left)
        parlivo::logLine(quitBeforeReadLine(left->chord));
    if (!m_waiting.isEmpty())
        parlivo::logLine("⚠️ Quitting before " + QString::number(m_waiting.size()) +
                         " more dictated text(s) could be typed: they stay in their recordings");
    m_waiting.clear();
    // PRIMARY goes with the app. Put back now, it would only give a clipboard manager that copies PRIMARY into
    // the clipboard the chance to take the clipboard just before it is handed over.
    previous(Selection::primary).reset();
    restoreSelection(Selection::clipboard);
    if (left)
        emit unconfirmedPasteSettled();
}
