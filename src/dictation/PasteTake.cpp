// The take: the text goes on the selections, over no copy made since the save.
#include "dictation/TextInserter.h"

#include "dictation/PasteNames.h"
#include "platform/Log.h"

#include <QDeadlineTimer>

void TextInserter::takeSelections()
{
    m_paste->phase = parlivo::paste::Phase::take;
    m_paste->toTake.clear();
    if (PasteSelections *selections = m_platform.selections) {
        QList<Selection> changed;
        for (Selection which : pasteSelections()) {
            if (m_paste->taken[which == Selection::clipboard ? 0 : 1]) {
                // Still holding this text (a clipboard manager took only the clipboard): not taken again.
                if (selections->holdsLastSetText(which))
                    continue;
                // Taken from the text since: another program's copy, which goes back after the paste.
                changed.append(which);
                continue;
            }
            m_paste->toTake.append(which);
        }
        if (!changed.isEmpty()) {
            handle(parlivo::paste::OwnerChanged{changed});
            return;
        }
    }
    takeNext();
}

void TextInserter::takeNext()
{
    if (m_paste->toTake.isEmpty()) {
        m_paste->takenAtMs = QDeadlineTimer::current().deadline();
        pasteWhenKeysAreUp(m_paste->id, 0);
        return;
    }
    const Selection which = m_paste->toTake.first();
    std::optional<SavedSelection::Origin> &origin = m_paste->origins[which == Selection::clipboard ? 0 : 1];
    SavedSelection::Origin over;
    if (origin && m_paste->newerCopies < PasteSelections::kMaxOwnerChanges) {
        over = *origin;
    } else if (origin) {
        if (m_paste->newerCopies == PasteSelections::kMaxOwnerChanges)
            parlivo::logLine("⚠️ The " + parlivo::paste::selectionName(which) + " changed hands more than " +
                             QString::number(PasteSelections::kMaxOwnerChanges) +
                             " times after it was saved: its newest copy can't be put back");
        m_paste->losses.removeIf([which](const SelectionLoss &loss) { return loss.which == which; });
        m_paste->losses.append({which, SelectionLoss::Why::keptChanging, {}, true});
        previous(which).reset();
    }
    origin.reset();
    setBy(which) = m_paste->id;
    lastText(which) = m_paste->text;
    const quint64 id = m_paste->id;
    m_platform.selections->takeText(which, m_paste->text, over, [this, id, which](PasteSelections::Take take) {
        if (m_paste && m_paste->id == id)
            handle(parlivo::paste::Taken{which, take});
    });
}

void TextInserter::onTakeEvent(const parlivo::paste::Event &event)
{
    using namespace parlivo::paste;
    if (const auto *taken = std::get_if<Taken>(&event)) {
        onTaken(taken->which, taken->take);
    } else if (const auto *changed = std::get_if<OwnerChanged>(&event)) {
        onOwnerChanged(changed->which);
    } else if (const auto *held = std::get_if<ServerHeld>(&event)) {
        stopForHeldServer(held->which);
    } else if (const auto *contention = std::get_if<Contention>(&event)) {
        stopForContention(contention->which);
    }
}

void TextInserter::stopForHeldServer(Selection which)
{
    parlivo::logLine("⚠️ Another program held the X server for " +
                     QString::number(PasteSelections::kMaxServerHoldMs / 1000) + " s: the text could not be put on "
                     "the " + parlivo::paste::selectionName(which) + " (it stays in its recording)");
    giveUp(InsertionEnd::Why::serverHeld, restoreSelections());
}

void TextInserter::stopForContention(Selection which)
{
    // What the selections hold now is the other programs' own: nothing of the user's was taken from them.
    parlivo::logLine("⚠️ The " + parlivo::paste::selectionName(which) + " kept changing hands for " +
                     QString::number(kContentionMs / 1000) +
                     " s (other programs take it back at once): the text is not pasted (it stays in its recording)");
    m_paste->losses.clear();
    giveUp(InsertionEnd::Why::keptChanging, restoreSelections());
}

void TextInserter::onTaken(Selection which, PasteSelections::Take take)
{
    switch (take) {
    case PasteSelections::Take::taken:
        m_paste->taken[which == Selection::clipboard ? 0 : 1] = true;
        m_paste->toTake.removeAll(which);
        takeNext();
        return;
    case PasteSelections::Take::newerCopy:
        // Copied anew since the save: that copy is what goes back, once saved in turn.
        handle(parlivo::paste::OwnerChanged{{which}});
        return;
    case PasteSelections::Take::serverHeld:
        handle(parlivo::paste::ServerHeld{which});
        return;
    case PasteSelections::Take::failed:
        break;
    }
    // A paste now would type whatever is there instead.
    parlivo::logLine("❌ Unable to put the text on the " + parlivo::paste::selectionName(which));
    previous(which).reset();
    giveUp(InsertionEnd::Why::notTaken, restoreSelections());
}

bool TextInserter::setText(Selection which, const QString &text, quint64 pasteId)
{
    setBy(which) = pasteId;
    lastText(which) = text;
    return m_platform.selections->setText(which, text);
}
