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
    if (!m_paste)
        return;
    m_paste->phase = parlivo::paste::Phase::putBack;
    InsertionEnd end;
    end.focusMoved = m_paste->focusMoved;
    end.losses = m_paste->losses;
    if (!m_paste->read) {
        // Unread: left on the clipboard for the user, or gone from it (another program took it since).
        const bool left = m_left && m_left->id == m_paste->id && m_left->selections.contains(Selection::clipboard);
        end.result = left ? InsertionEnd::Result::left : InsertionEnd::Result::notTyped;
        end.why = InsertionEnd::Why::unread;
        end.onClipboard = left;
    }
    if (!m_waiting.isEmpty()) {
        // The next text goes in now; the content from before the first comes back after the last.
        m_paste.reset();
        emit insertionEnded(end);
        insertNow(m_waiting.takeFirst());
        return;
    }
    // Some applications read the text as the keys come and read it again when they paste, later when busy
    // (Chromium): until the deadline, the one that read it is still given the text.
    SelectionReader keepTextFor;
    qint64 keepUntilMs = 0;
    if (m_paste->read) {
        m_keptUntilMs = keepUntilMs = m_paste->sentAtMs + kReadDeadlineMs;
        keepTextFor = m_paste->reader;
    }
    // PRIMARY goes back first. A clipboard manager that copies each new PRIMARY into the clipboard may take the
    // clipboard with a copy of it, or of our text on it, after the clipboard was put back: watch for that.
    const std::optional<ManagerCopyWatch> watch = managerCopyWatch({Selection::primary, Selection::clipboard});
    QList<std::pair<Selection, SelectionContent>> toPutBack;
    for (Selection one : {Selection::primary, Selection::clipboard})
        if (std::optional<SelectionContent> content = takePrevious(one))
            toPutBack.append({one, *content});
    if (toPutBack.isEmpty() || !m_platform.selections) {
        m_paste.reset();
        finish(end);
        return;
    }
    // The put-back waits for a server another program holds, as the save and the take do: the paste stays under way
    // meanwhile, so that a text coming now goes in after it.
    struct Pending
    {
        InsertionEnd end;
        qsizetype left = 0;
        std::optional<ManagerCopyWatch> watch;
    };
    auto pending = std::make_shared<Pending>(Pending{end, toPutBack.size(), watch});
    const quint64 id = m_paste->id;
    for (const auto &[one, content] : toPutBack) {
        m_platform.selections->putBack(
            one, content, keepTextFor, keepUntilMs, [this, id, which = one, pending](PasteSelections::Take take) {
                if (!m_paste || m_paste->id != id)
                    return;
                if (take == PasteSelections::Take::newerCopy) {
                    // A copy made at that moment: the newest is what the user has.
                    parlivo::logLine("ℹ️  The " + parlivo::paste::selectionName(which) +
                                     " changed hands as it was put back: the new copy stays");
                } else if (take != PasteSelections::Take::taken) {
                    const bool held = take == PasteSelections::Take::serverHeld;
                    parlivo::logLine("❌ Unable to put back what the " + parlivo::paste::selectionName(which) +
                                     " held before" +
                                     (held ? QString(" (another program held the X server for %1 s)")
                                                 .arg(PasteSelections::kMaxServerHoldMs / 1000)
                                           : QString()));
                    pending->end.losses.append(
                        {which, held ? SelectionLoss::Why::serverHeld : SelectionLoss::Why::notPutBack, {}});
                }
                if (--pending->left > 0)
                    return;
                m_paste.reset();
                startManagerCopyWatch(pending->watch);
                finish(pending->end);
            });
    }
}

std::optional<SelectionContent> TextInserter::takePrevious(Selection which)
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
    // An empty selection before keeps the text; a copy made meanwhile is never overwritten.
    const std::optional<SelectionContent> before = std::exchange(previous(which), std::nullopt);
    if (selections && before && !before->isEmpty() && selections->holdsLastSetText(which))
        return before;
    return std::nullopt;
}

std::optional<TextInserter::ManagerCopyWatch> TextInserter::managerCopyWatch(const QList<Selection> &which)
{
    const bool clipboardBack = which.contains(Selection::clipboard) && previous(Selection::clipboard) &&
                               !previous(Selection::clipboard)->isEmpty() &&
                               !(m_left && m_left->selections.contains(Selection::clipboard));
    if (!clipboardBack || !which.contains(Selection::primary) || !previous(Selection::primary))
        return std::nullopt;
    ManagerCopyWatch watch{*previous(Selection::clipboard), {}, 0, 0, false};
    if (setBy(Selection::primary) != 0)
        watch.primaryTexts.append(lastText(Selection::primary));
    const QString primaryBefore = previous(Selection::primary)->text();
    if (!primaryBefore.isEmpty())
        watch.primaryTexts.append(primaryBefore);
    return watch;
}

void TextInserter::startManagerCopyWatch(std::optional<ManagerCopyWatch> watch)
{
    if (!watch || watch->primaryTexts.isEmpty() || !m_platform.selections)
        return;
    watch->untilMs = QDeadlineTimer::current().deadline() + kManagerCopyWatchMs;
    m_managerCopyWatch = watch;
    m_managerCopyPoll.start();
    checkForManagerCopy();
}

QList<SelectionLoss> TextInserter::restoreSelections(const SelectionReader &keepTextFor, qint64 keepUntilMs)
{
    return restoreSelections({Selection::primary, Selection::clipboard}, keepTextFor, keepUntilMs);
}

QList<SelectionLoss> TextInserter::restoreSelections(const QList<Selection> &which, const SelectionReader &keepTextFor,
                                                     qint64 keepUntilMs)
{
    // PRIMARY goes back first, and a clipboard manager copying it over the clipboard is watched for (see endPaste()).
    const std::optional<ManagerCopyWatch> watch = managerCopyWatch(which);
    QList<SelectionLoss> losses;
    for (Selection one : {Selection::primary, Selection::clipboard})
        if (which.contains(one))
            if (const std::optional<SelectionLoss> loss = restoreSelection(one, keepTextFor, keepUntilMs))
                losses.append(*loss);
    startManagerCopyWatch(watch);
    return losses;
}

std::optional<SelectionLoss> TextInserter::restoreSelection(Selection which, const SelectionReader &keepTextFor,
                                                            qint64 keepUntilMs)
{
    const std::optional<SelectionContent> before = takePrevious(which);
    if (!before || m_platform.selections->restore(which, *before, keepTextFor, keepUntilMs))
        return std::nullopt;
    parlivo::logLine("❌ Unable to put back what the " + parlivo::paste::selectionName(which) + " held before");
    return SelectionLoss{which, SelectionLoss::Why::notPutBack, {}};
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
