// The save: what the selections hold is kept before the text goes over it. A copy made meanwhile is saved
// in its turn; what could not be kept is noted for the paste's end.
#include "dictation/TextInserter.h"

#include "dictation/PasteNames.h"
#include "platform/Log.h"

#include <QDeadlineTimer>

void TextInserter::saveThenPaste()
{
    m_paste->phase = parlivo::paste::Phase::save;
    PasteSelections *selections = m_platform.selections;
    if (!selections) {
        takeSelections();
        return;
    }
    QList<Selection> toSave;
    for (Selection which : pasteSelections()) {
        // Still holding a text of this row: the content from before its first paste is what goes back.
        if (previous(which) && selections->holdsLastSetText(which))
            continue;
        // Copied over: a text left there is gone.
        releaseLeft(which);
        toSave.append(which);
    }
    if (toSave.isEmpty()) {
        takeSelections();
        return;
    }
    saveSelections(toSave);
}

void TextInserter::saveSelections(const QList<Selection> &toSave)
{
    m_paste->phase = parlivo::paste::Phase::save;
    const quint64 id = m_paste->id;
    m_paste->savesPending = int(toSave.size());
    for (Selection which : toSave) {
        m_platform.selections->save(which, kSaveStallMs, [this, id, which](const SavedSelection &saved) {
            if (m_paste && m_paste->id == id)
                handle(parlivo::paste::Saved{which, saved});
        });
    }
}

void TextInserter::onSaveEvent(const parlivo::paste::Event &event)
{
    using namespace parlivo::paste;
    if (const auto *saved = std::get_if<Saved>(&event)) {
        onSaved(saved->which, saved->saved);
    } else if (const auto *held = std::get_if<ServerHeld>(&event)) {
        // Nothing was taken yet: the selections hold what they held.
        stopForHeldServer(held->which);
    }
}

void TextInserter::onSaved(Selection which, const SavedSelection &saved)
{
    if (saved.serverHeld) {
        handle(parlivo::paste::ServerHeld{which});
        return;
    }
    // An earlier save of it was of an older copy: what it could not keep is no loss. The text goes on it anew.
    m_paste->taken[which == Selection::clipboard ? 0 : 1] = false;
    m_paste->losses.removeIf([which](const SelectionLoss &loss) { return loss.which == which; });
    m_paste->origins[which == Selection::clipboard ? 0 : 1] = saved.origin;
    // Our own text, copied there from PRIMARY by a clipboard manager: what goes back stays the user's.
    if (previous(which) && which == Selection::clipboard && setBy(Selection::primary) == m_paste->id &&
        isManagerCopyOfPrimary(saved.content, {lastText(Selection::primary)})) {
        parlivo::logLine("ℹ️  A clipboard manager copied PRIMARY into the clipboard: taking the clipboard back");
    } else {
        previous(which) = saved.content;
        noteSaveLosses(which, saved);
    }
    if (--m_paste->savesPending == 0)
        takeSelections();
}

void TextInserter::onOwnerChanged(const QList<Selection> &changed)
{
    // Each change of hands is a copy the user may have made, saved in turn; other programs taking the selections
    // back again and again are not waited for past a bound. A few copies during a slow save are not a fight.
    const qint64 now = QDeadlineTimer::current().deadline();
    if (!m_paste->firstChangeAtMs)
        m_paste->firstChangeAtMs = now;
    else if (m_paste->newerCopies >= PasteSelections::kMaxOwnerChanges &&
             now - m_paste->firstChangeAtMs >= kContentionMs) {
        handle(parlivo::paste::Contention{changed.first()});
        return;
    }
    ++m_paste->newerCopies;
    for (Selection which : changed) {
        releaseLeft(which);
        if (m_paste->newerCopies <= PasteSelections::kMaxOwnerChanges)
            parlivo::logLine("ℹ️  The " + parlivo::paste::selectionName(which) +
                             " changed hands after it was saved: saving the new copy");
    }
    saveSelections(changed);
}

void TextInserter::noteSaveLosses(Selection which, const SavedSelection &saved)
{
    const QString name = parlivo::paste::selectionName(which);
    // A copy made since the paste began (during the save, or after it and saved in turn).
    const bool changed = saved.ownerChanges > 0 || m_paste->newerCopies > 0;
    if (saved.ownerChanges > 0)
        parlivo::logLine("ℹ️  The " + name + " changed hands while it was saved: the save started over with the "
                         "new copy (" + QString::number(saved.ownerChanges) +
                         (saved.ownerChanges == 1 ? " change)" : " changes)"));
    if (saved.keptChanging) {
        parlivo::logLine("⚠️ The " + name + " changed hands more than " +
                         QString::number(PasteSelections::kMaxOwnerChanges) +
                         " times while it was saved: its newest copy can't be put back");
        m_paste->losses.append({which, SelectionLoss::Why::keptChanging, {}, true});
        return;
    }
    const QString stallMs = QString::number(kSaveStallMs);
    if (!saved.ownerAnswered) {
        parlivo::logLine("⚠️ The " + name + "'s " + (changed ? "new owner" : "owner") + " did not answer within " +
                         stallMs + " ms: its content can't be put back");
        m_paste->losses.append({which, SelectionLoss::Why::ownerSilent, {}, changed});
        return;
    }
    if (!saved.stalled.isEmpty()) {
        const QString why = QString(changed ? "its new owner" : "its owner") + " sent nothing for " + stallMs + " ms";
        parlivo::logLine("⚠️ Not saved from the " + name + " (" + why + "), so not put back: " +
                         saved.stalled.join(", "));
        m_paste->losses.append({which, SelectionLoss::Why::ownerStalled, saved.stalled, changed});
    }
    if (!saved.tooLarge.isEmpty()) {
        parlivo::logLine("⚠️ Not saved from the " + name + " (over the " +
                         QString::number(PasteSelections::kMaxSaveBytes / (1024 * 1024)) +
                         " MB limit), so not put back: " + saved.tooLarge.join(", "));
        m_paste->losses.append({which, SelectionLoss::Why::tooLarge, saved.tooLarge, changed});
    }
    // Nobody can have those: nothing is lost.
    if (!saved.refused.isEmpty())
        parlivo::logLine("ℹ️  Not given by the " + name + "'s owner, so not put back: " + saved.refused.join(", "));
}
