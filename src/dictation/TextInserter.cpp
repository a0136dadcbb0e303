#include "dictation/TextInserter.h"

#include "dictation/PasteNames.h"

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

namespace paste {

QString phaseName(Phase phase)
{
    switch (phase) {
    case Phase::save:
        return QStringLiteral("save");
    case Phase::take:
        return QStringLiteral("take");
    case Phase::keys:
        return QStringLiteral("keys");
    case Phase::read:
        return QStringLiteral("read");
    case Phase::putBack:
        return QStringLiteral("put-back");
    }
    return {};
}

bool sameApplication(const FrontWindowInfo &a, const FrontWindowInfo &b)
{
    if (a.processId && b.processId)
        return a.processId == b.processId;
    if (a.client && b.client)
        return a.client == b.client;
    return a.windowClass == b.windowClass;
}

}  // namespace paste

}  // namespace parlivo

TextInserter::TextInserter(const TextInsertionPlatform &platform, QObject *parent)
    : QObject(parent), m_platform(platform)
{
    m_readDeadline.setSingleShot(true);
    m_readDeadline.setTimerType(Qt::PreciseTimer);
    m_readDeadline.setInterval(kReadDeadlineMs);
    connect(&m_readDeadline, &QTimer::timeout, this, [this] { handle(parlivo::paste::DeadlinePassed{}); });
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
        case Write::landed: {
            parlivo::logLine("✅ Inserted using Accessibility API (instant)");
            InsertionEnd end;
            end.losses = settleAfterWrite(text);
            parlivo::logLine("✅ Finished inserting text");
            emit insertionDone(true);
            finish(end);
            return;
        }
        case Write::unanswered:
            // A paste could type the text a second time; it stays on the clipboard instead.
            parlivo::logLine(
                "⚠️ The field did not answer after the write: not pasting, the text stays on the clipboard");
            leaveOnClipboard(text, InsertionEnd::Why::fieldSilent);
            return;
        case Write::refused:
            break;
        }
    }

    const KeySender::Chord chord = parlivo::pasteChord(parlivo::windowKind(front), focused);
    parlivo::logLine("ℹ️  Falling back to " + parlivo::paste::chordName(chord) + " paste");
    if (!m_platform.keys || !m_platform.keys->isAvailable()) {
        parlivo::logLine("❌ Unable to create event source");
        leaveOnClipboard(text, InsertionEnd::Why::noKeys);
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

QList<SelectionLoss> TextInserter::settleAfterWrite(const QString &text)
{
    PasteSelections *selections = m_platform.selections;
    if (!selections)
        return {};
    // A paste of this row still holds the selections: what was there before it goes back.
    if (previous(Selection::clipboard) || previous(Selection::primary))
        return restoreSelections();
    // The clipboard was never touched; an empty one gets the text, as a paste would have left it.
    if (selections->isEmpty(Selection::clipboard))
        setText(Selection::clipboard, text, 0);
    return {};
}

void TextInserter::leaveOnClipboard(const QString &text, InsertionEnd::Why why)
{
    InsertionEnd end;
    end.result = InsertionEnd::Result::notTyped;
    end.why = why;
    if (m_platform.selections) {
        releaseLeft(Selection::clipboard);
        previous(Selection::clipboard).reset();
        end.onClipboard = setText(Selection::clipboard, text, 0);
        // PRIMARY held an earlier text of this row only for its paste: that one is over.
        if (const std::optional<SelectionLoss> loss = restoreSelection(Selection::primary))
            end.losses.append(*loss);
    }
    m_paste.reset();
    emit insertionDone(false);
    finish(end);
}

void TextInserter::giveUp(InsertionEnd::Why why, const QList<SelectionLoss> &notPutBack)
{
    InsertionEnd end;
    end.result = InsertionEnd::Result::notTyped;
    end.why = why;
    if (m_paste) {
        end.focusMoved = m_paste->focusMoved;
        // What could not be kept of a selection is lost once the text went over it; a take that failed left
        // the copy there.
        for (const SelectionLoss &loss : m_paste->losses)
            if (m_paste->taken[loss.which == Selection::clipboard ? 0 : 1])
                end.losses.append(loss);
    }
    end.losses += notPutBack;
    // What the keys would have pasted, had they gone out, is still there for a paste by hand.
    end.onClipboard = m_paste && m_platform.selections && setBy(Selection::clipboard) == m_paste->id &&
                      m_platform.selections->holdsLastSetText(Selection::clipboard);
    m_paste.reset();
    emit insertionDone(false);
    finish(end);
}

void TextInserter::finish(const InsertionEnd &end)
{
    emit insertionEnded(end);
    emit clipboardSettled();
    if (!m_paste && !m_waiting.isEmpty())
        insertNow(m_waiting.takeFirst());
}

void TextInserter::handle(const parlivo::paste::Event &event)
{
    using namespace parlivo::paste;
    if (const auto *quit = std::get_if<Quit>(&event)) {
        Q_UNUSED(quit);
        settleBeforeQuit();
        return;
    }
    if (const auto *read = std::get_if<Read>(&event)) {
        // The text a paste left stays the user's to paste, whatever paste runs now.
        if (m_left && m_left->selections.contains(read->which) && setBy(read->which) == m_left->id) {
            onLeftRead(*read);
            return;
        }
    }
    if (!m_paste)
        return;
    switch (m_paste->phase) {
    case Phase::save:
        onSaveEvent(event);
        break;
    case Phase::take:
        onTakeEvent(event);
        break;
    case Phase::keys:
        onKeysEvent(event);
        break;
    case Phase::read:
        onReadEvent(event);
        break;
    case Phase::putBack:
        break;
    }
}

QList<Selection> TextInserter::pasteSelections() const
{
    // xterm and rxvt paste PRIMARY on Shift+Insert, others the clipboard: with the text on both, each
    // pastes it once.
    if (m_paste && m_paste->chord == KeySender::Chord::shiftInsert)
        return {Selection::primary, Selection::clipboard};
    return {Selection::clipboard};
}
