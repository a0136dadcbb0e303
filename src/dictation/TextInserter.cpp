#include "dictation/TextInserter.h"

#include "platform/FocusedText.h"
#include "platform/FrontWindow.h"
#include "platform/HotkeySource.h"
#include "platform/Log.h"
#include "platform/TextOffsets.h"

#include <QDeadlineTimer>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <utility>

namespace parlivo {

QString firstGraphemes(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    qsizetype end = 0;
    while (taken < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
        ++taken;
    }
    return text.left(end);
}

bool isTerminalWindowClass(const QString &windowClass)
{
    static const QStringList terminals{
        "xterm", "uxterm", "gnome-terminal", "gnome-terminal-server", "org.gnome.terminal", "kgx",
        "org.gnome.console", "ptyxis", "org.gnome.ptyxis", "konsole", "org.kde.konsole", "xfce4-terminal",
        "mate-terminal", "lxterminal", "qterminal", "terminator", "tilix", "com.gexperts.tilix", "alacritty",
        "kitty", "urxvt", "rxvt", "st", "st-256color", "terminology", "wezterm", "org.wezfurlong.wezterm",
        "foot", "footclient", "sakura", "guake", "tilda", "yakuake", "cool-retro-term", "deepin-terminal",
        "roxterm", "lilyterm", "termite", "eterm", "aterm", "blackbox", "contour", "hyper", "tabby",
        "cosmic-term", "com.system76.cosmicterm",
    };
    const QStringList parts = windowClass.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &part : parts)
        if (terminals.contains(part))
            return true;
    return false;
}

WindowKind windowKind(const FrontWindowInfo &front)
{
    if (isTerminalWindowClass(front.windowClass) || front.holdsPseudoTerminal == true)
        return WindowKind::terminal;
    return front.holdsPseudoTerminal == false ? WindowKind::other : WindowKind::unknown;
}

KeySender::Chord pasteChord(WindowKind window, FocusedKind focused)
{
    if (window == WindowKind::terminal || focused == FocusedKind::terminal || focused == FocusedKind::otherWidget)
        return KeySender::Chord::shiftInsert;
    if (window == WindowKind::unknown && focused == FocusedKind::unknown)
        return KeySender::Chord::shiftInsert;
    return KeySender::Chord::ctrlV;
}

bool isFrontReader(const FrontWindowInfo &front, const SelectionReader &reader)
{
    if (front.processId && reader.processId)
        return front.processId == reader.processId;
    if (front.client && reader.client)
        return front.client == reader.client;
    return true;
}

}  // namespace parlivo

namespace {

QString chordName(KeySender::Chord chord)
{
    return chord == KeySender::Chord::shiftInsert ? QStringLiteral("Shift+Insert") : QStringLiteral("Ctrl+V");
}

QString selectionName(Selection which)
{
    return which == Selection::clipboard ? QStringLiteral("clipboard") : QStringLiteral("primary selection");
}

QString quitBeforeReadLine(KeySender::Chord chord)
{
    return "⚠️ Quitting before the application in front read the " + chordName(chord) +
           " paste: it can't be confirmed (the text stays in the recording), and the clipboard is put back as it was";
}

}  // namespace

TextInserter::TextInserter(const TextInsertionPlatform &platform, QObject *parent)
    : QObject(parent), m_platform(platform)
{
    m_readDeadline.setSingleShot(true);
    m_readDeadline.setTimerType(Qt::PreciseTimer);
    m_readDeadline.setInterval(kReadDeadlineMs);
    connect(&m_readDeadline, &QTimer::timeout, this, &TextInserter::onReadDeadline);
    m_grace.setSingleShot(true);
    m_grace.setInterval(kRestoreGraceMs);
    connect(&m_grace, &QTimer::timeout, this, &TextInserter::endPaste);
    m_managerCopyPoll.setInterval(kManagerCopyPollMs);
    connect(&m_managerCopyPoll, &QTimer::timeout, this, &TextInserter::checkForManagerCopy);
    if (m_platform.selections)
        connect(m_platform.selections, &PasteSelections::textServed, this, &TextInserter::onTextServed);
    if (m_platform.hotkeys)
        connect(m_platform.hotkeys, &HotkeySource::modifiersChanged, this, &TextInserter::onModifiersChanged);
}

void TextInserter::start()
{
    if (m_platform.focus)
        m_platform.focus->start();
}

void TextInserter::insert(const QString &text)
{
    // Texts typed one after the other: a later one must not take the clipboard from a paste under way.
    if (m_paste) {
        m_waiting.append(text);
        return;
    }
    insertNow(text);
}

void TextInserter::insertNow(const QString &text)
{
    parlivo::logLine("🎯 Attempting to insert: '" + parlivo::firstGraphemes(text, 50) + "...'");

    const FrontWindowInfo front = m_platform.front ? m_platform.front->current() : FrontWindowInfo{};
    // A terminal the class list names is never written to; one recognised by its pseudo-terminal may still be
    // an application with a text field of its own (an editor with a terminal pane), so its field is tried.
    const bool listedTerminal = parlivo::isTerminalWindowClass(front.windowClass);
    parlivo::FocusedKind focused = parlivo::FocusedKind::unknown;
    if (!listedTerminal) {
        switch (insertThroughAccessibility(text, front.processId, focused)) {
        case Write::landed:
            parlivo::logLine("✅ Inserted using Accessibility API (instant)");
            settleAfterWrite(text);
            parlivo::logLine("✅ Finished inserting text");
            emit insertionDone(true);
            emit clipboardSettled();
            return;
        case Write::unanswered:
            // A paste could type the text a second time; it stays on the clipboard instead.
            parlivo::logLine(
                "⚠️ The field did not answer after the write: not pasting, the text stays on the clipboard");
            leaveOnClipboard(text);
            return;
        case Write::refused:
            break;
        }
    }

    const KeySender::Chord chord = parlivo::pasteChord(parlivo::windowKind(front), focused);
    parlivo::logLine("ℹ️  Falling back to " + chordName(chord) + " paste");
    if (!m_platform.keys || !m_platform.keys->isAvailable()) {
        parlivo::logLine("❌ Unable to create event source");
        leaveOnClipboard(text);
        return;
    }
    Paste paste;
    paste.id = ++m_pasteIds;
    paste.text = text;
    paste.chord = chord;
    paste.front = front;
    m_paste = paste;
    // The paste looks after the selections from here.
    m_managerCopyWatch.reset();
    m_managerCopyPoll.stop();
    saveThenPaste();
}

TextInserter::Write TextInserter::insertThroughAccessibility(const QString &text, qint64 frontPid,
                                                             parlivo::FocusedKind &focused)
{
    if (!m_platform.focus)
        return Write::refused;
    std::unique_ptr<FocusedElement> field = m_platform.focus->focusedElement(frontPid);
    if (!field)
        return Write::refused;
    // A field of a window that is no longer in front keeps its focus state in some toolkits.
    if (frontPid && field->processId() && frontPid != field->processId())
        return Write::refused;
    if (field->isTerminal()) {
        focused = parlivo::FocusedKind::terminal;
        return Write::refused;
    }
    if (!field->isEditable()) {
        focused = parlivo::FocusedKind::otherWidget;
        return Write::refused;
    }
    focused = parlivo::FocusedKind::textField;
    if (!field->isEditableText())
        return Write::refused;
    const std::optional<QString> value = field->text();
    const std::optional<FocusedElement::Range> range = field->selection();
    if (!value || !range)
        return Write::refused;
    const parlivo::ToolkitTextRules rules = parlivo::textRulesForToolkit(field->toolkitName());
    const qint64 start = std::min(range->start, range->end);
    const auto plan = parlivo::planInsertion(*value, start, std::max(range->start, range->end) - start, text, rules);
    if (!plan)
        return Write::refused;

    if (plan->replaceEnd > plan->replaceStart)
        field->deleteText(plan->replaceStart, plan->replaceEnd);
    field->insertText(plan->replaceStart, text, plan->insertLength);

    // Some targets accept the calls and change nothing: only the value read back tells. A slow target may
    // take the write after the call timed out, and answers the read-back late as well: ask again, longer.
    std::optional<QString> after = field->text();
    if (!after)
        after = field->textWaiting(kSlowReadBackMs);
    if (!after)
        return Write::unanswered;
    if (after == plan->newValue) {
        field->setCaretOffset(plan->caretAfter);
        return Write::landed;
    }
    if (after != value) {
        // It went in wrong: put the old value back before pasting.
        field->setTextContents(*value);
        field->setCaretOffset(start);
    }
    return Write::refused;
}

void TextInserter::settleAfterWrite(const QString &text)
{
    PasteSelections *selections = m_platform.selections;
    if (!selections)
        return;
    if (previous(Selection::clipboard) || previous(Selection::primary)) {
        // A paste of this row still holds the selections: what was there before it goes back.
        restoreSelections();
        return;
    }
    // The clipboard was never touched; an empty one gets the text, as a paste would have left it.
    if (selections->isEmpty(Selection::clipboard))
        setText(Selection::clipboard, text, 0);
}

void TextInserter::leaveOnClipboard(const QString &text)
{
    if (m_platform.selections) {
        releaseLeft(Selection::clipboard);
        previous(Selection::clipboard).reset();
        setText(Selection::clipboard, text, 0);
        // PRIMARY held an earlier text of this row only for its paste: that one is over.
        restoreSelection(Selection::primary);
    }
    giveUp();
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

void TextInserter::giveUp()
{
    m_paste.reset();
    emit insertionDone(false);
    emit clipboardSettled();
    if (!m_waiting.isEmpty())
        insertNow(m_waiting.takeFirst());
}

QList<Selection> TextInserter::pasteSelections() const
{
    // xterm and rxvt paste PRIMARY on Shift+Insert, others the clipboard: with the text on both, each
    // pastes it once.
    if (m_paste && m_paste->chord == KeySender::Chord::shiftInsert)
        return {Selection::primary, Selection::clipboard};
    return {Selection::clipboard};
}

void TextInserter::saveThenPaste()
{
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
    const quint64 id = m_paste->id;
    m_paste->savesPending = int(toSave.size());
    for (Selection which : toSave) {
        m_platform.selections->save(which, kSaveStallMs, [this, id, which](const SavedSelection &saved) {
            if (!m_paste || m_paste->id != id)
                return;
            // An earlier save of it was of an older copy: what it could not keep is no loss.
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
        });
    }
}

void TextInserter::noteSaveLosses(Selection which, const SavedSelection &saved)
{
    const QString name = selectionName(which);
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
        if (saved.serverHeld) {
            parlivo::logLine("⚠️ The X server answered nobody for " + stallMs + " ms: the " + name +
                             "'s content can't be put back");
            m_paste->losses.append({which, SelectionLoss::Why::serverHeld, {}, changed});
            return;
        }
        parlivo::logLine("⚠️ The " + name + "'s " + (changed ? "new owner" : "owner") + " did not answer within " +
                         stallMs + " ms: its content can't be put back");
        m_paste->losses.append({which, SelectionLoss::Why::ownerSilent, {}, changed});
        return;
    }
    if (!saved.stalled.isEmpty()) {
        const QString why = saved.serverHeld ? "the X server answered nobody for " + stallMs + " ms"
                                             : QString(changed ? "its new owner" : "its owner") + " sent nothing for " +
                                                   stallMs + " ms";
        parlivo::logLine("⚠️ Not saved from the " + name + " (" + why + "), so not put back: " +
                         saved.stalled.join(", "));
        m_paste->losses.append({which, saved.serverHeld ? SelectionLoss::Why::serverHeld : SelectionLoss::Why::ownerStalled,
                                saved.stalled, changed});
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

void TextInserter::takeSelections()
{
    if (PasteSelections *selections = m_platform.selections) {
        for (Selection which : pasteSelections()) {
            // Still holding this text (a clipboard manager took only the clipboard): PRIMARY is not changed again.
            if (setBy(which) == m_paste->id && selections->holdsLastSetText(which))
                continue;
            std::optional<SavedSelection::Origin> &origin = m_paste->origins[which == Selection::clipboard ? 0 : 1];
            PasteSelections::Take take = PasteSelections::Take::taken;
            if (origin && m_paste->newerCopies < PasteSelections::kMaxOwnerChanges) {
                setBy(which) = m_paste->id;
                lastText(which) = m_paste->text;
                take = selections->setTextOver(which, m_paste->text, *origin);
            } else {
                if (origin) {
                    parlivo::logLine("⚠️ The " + selectionName(which) + " changed hands more than " +
                                     QString::number(PasteSelections::kMaxOwnerChanges) +
                                     " times after it was saved: its newest copy can't be put back");
                    m_paste->losses.removeIf([which](const SelectionLoss &loss) { return loss.which == which; });
                    m_paste->losses.append({which, SelectionLoss::Why::keptChanging, {}, true});
                    previous(which).reset();
                }
                take = setText(which, m_paste->text, m_paste->id) ? PasteSelections::Take::taken
                                                                 : PasteSelections::Take::failed;
            }
            if (take == PasteSelections::Take::newerCopy) {
                // Copied anew since the save: that copy is what goes back, once saved in turn.
                ++m_paste->newerCopies;
                parlivo::logLine("ℹ️  The " + selectionName(which) + " changed hands after it was saved: saving the new copy");
                saveSelections({which});
                return;
            }
            origin.reset();
            if (take != PasteSelections::Take::taken) {
                // A paste now would type whatever is there instead.
                parlivo::logLine("❌ Unable to put the text on the " + selectionName(which));
                previous(which).reset();
                restoreSelections();
                giveUp();
                return;
            }
        }
    }
    m_paste->takenAtMs = QDeadlineTimer::current().deadline();
    // The text is on the selections now, over what could not be kept of them.
    if (!m_paste->losses.isEmpty())
        emit selectionsNotKept(std::exchange(m_paste->losses, {}));
    pasteWhenKeysAreUp(m_paste->id, 0);
}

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
    if (PasteSelections *selections = m_platform.selections) {
        // Copied over while the paste waited: that copy is what goes back afterwards (unless it is a clipboard
        // manager's copy of our own text).
        bool copiedOver = false;
        for (Selection which : pasteSelections())
            copiedOver = copiedOver || !selections->holdsLastSetText(which);
        if (copiedOver) {
            saveThenPaste();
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
        parlivo::logLine("❌ Unable to send " + chordName(m_paste->chord));
        for (Selection which : pasteSelections()) {
            releaseLeft(which);
            previous(which).reset();
        }
        giveUp();
        return;
    }
    // Only the application reading the text tells that the keys were a paste.
    m_paste->sent = true;
    m_readDeadline.start();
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

void TextInserter::onTextServed(Selection which, const SelectionReader &reader, qint64 atMs)
{
    if (m_left && m_left->selections.contains(which) && setBy(which) == m_left->id) {
        // The text a paste left: read by the application in front, it was the paste; by another, a paste by hand.
        if (atMs >= m_left->sentAtMs && parlivo::isFrontReader(m_left->front, reader))
            confirmLateRead(reader, atMs);
        return;
    }
    // Only a read after the keys can be their paste; one before is a watcher's.
    if (!m_paste || !m_paste->sent || m_paste->read || atMs < m_paste->sentAtMs || !pasteSelections().contains(which))
        return;
    if (!parlivo::isFrontReader(m_paste->front, reader)) {
        // A clipboard manager, say: it keeps a copy, it does not type.
        parlivo::logLine("ℹ️  Another application (process " + QString::number(reader.processId) +
                         ") read the pasted text; waiting for the one in front");
        return;
    }
    m_paste->read = true;
    m_paste->reader = reader;
    m_readDeadline.stop();
    parlivo::logLine("✅ Pasted using " + chordName(m_paste->chord));
    parlivo::logLine("✅ Finished inserting text");
    emit insertionDone(true);
    // It may ask for another format right after; the old content goes back a moment later.
    m_grace.start();
}

void TextInserter::onReadDeadline()
{
    if (!m_paste)
        return;
    parlivo::logLine("⚠️ The application in front did not read the " + chordName(m_paste->chord) +
                     " paste within " + QString::number(kReadDeadlineMs / 1000) +
                     " s: its paste can't be confirmed, and the text stays on the clipboard");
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
    if (older) {
        for (Selection which : older->selections)
            if (!left.selections.contains(which))
                restoreSelection(which);
    }
    emit insertionDone(false);
    emit pasteUnconfirmed();
    endPaste();
}

void TextInserter::confirmLateRead(const SelectionReader &reader, qint64 atMs)
{
    const Left left = *std::exchange(m_left, std::nullopt);
    parlivo::logLine("ℹ️  The application in front read the " + chordName(left.chord) + " paste after all, " +
                     QString::number(double(atMs - left.sentAtMs) / 1000.0, 'f', 1) + " s after the keys");
    parlivo::logLine("✅ Pasted using " + chordName(left.chord));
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
        restoreSelections(standing, reader, keepUntilMs);
        emit clipboardSettled();
    });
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

void TextInserter::endPaste()
{
    const std::optional<Paste> ended = std::exchange(m_paste, std::nullopt);
    if (!m_waiting.isEmpty()) {
        // The next text goes in now; the content from before the first comes back after the last.
        insertNow(m_waiting.takeFirst());
        return;
    }
    // Some applications read the text as the keys come and read it again when they paste, later when busy
    // (Chromium): until the deadline, the one that read it is still given the text.
    if (ended && ended->read) {
        m_keptUntilMs = ended->sentAtMs + kReadDeadlineMs;
        restoreSelections(ended->reader, m_keptUntilMs);
    } else {
        restoreSelections();
    }
    emit clipboardSettled();
}

void TextInserter::restoreSelections(const SelectionReader &keepTextFor, qint64 keepUntilMs)
{
    restoreSelections({Selection::primary, Selection::clipboard}, keepTextFor, keepUntilMs);
}

void TextInserter::restoreSelections(const QList<Selection> &which, const SelectionReader &keepTextFor,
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
    for (Selection one : {Selection::primary, Selection::clipboard})
        if (which.contains(one))
            restoreSelection(one, keepTextFor, keepUntilMs);
    if (watch && !watch->primaryTexts.isEmpty() && m_platform.selections) {
        watch->untilMs = QDeadlineTimer::current().deadline() + kManagerCopyWatchMs;
        m_managerCopyWatch = watch;
        m_managerCopyPoll.start();
        checkForManagerCopy();
    }
}

void TextInserter::restoreSelection(Selection which, const SelectionReader &keepTextFor, qint64 keepUntilMs)
{
    PasteSelections *selections = m_platform.selections;
    if (m_left && m_left->selections.contains(which)) {
        // The text left for the user stays where they were told it is (back from under a later paste), and what
        // was there before waits for its read.
        if (selections && selections->holdsLastSetText(which)) {
            if (setBy(which) != m_left->id)
                setText(which, m_left->text, m_left->id);
            return;
        }
        releaseLeft(which);
    }
    std::optional<SelectionContent> &before = previous(which);
    // An empty selection before keeps the text; a copy made meanwhile is never overwritten.
    if (selections && before && !before->isEmpty() && selections->holdsLastSetText(which) &&
        !selections->restore(which, *before, keepTextFor, keepUntilMs)) {
        parlivo::logLine("❌ Unable to put back what the " + selectionName(which) + " held before");
        emit selectionsNotKept({{which, SelectionLoss::Why::notPutBack, {}}});
    }
    before.reset();
}

void TextInserter::releaseLeft(Selection which)
{
    if (!m_left)
        return;
    m_left->selections.removeAll(which);
    if (m_left->selections.isEmpty())
        m_left.reset();
}

bool TextInserter::setText(Selection which, const QString &text, quint64 pasteId)
{
    setBy(which) = pasteId;
    lastText(which) = text;
    return m_platform.selections->setText(which, text);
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
