#include "dictation/TextInserter.h"

#include "platform/FocusedText.h"
#include "platform/FrontWindow.h"
#include "platform/HotkeySource.h"
#include "platform/Log.h"
#include "platform/TextOffsets.h"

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

}  // namespace parlivo

TextInserter::TextInserter(const TextInsertionPlatform &platform, QObject *parent)
    : QObject(parent), m_platform(platform)
{
    m_restoreTimer.setSingleShot(true);
    m_restoreTimer.setInterval(kRestoreDelayMs);
    connect(&m_restoreTimer, &QTimer::timeout, this, &TextInserter::restoreClipboard);
}

void TextInserter::start()
{
    if (m_platform.focus)
        m_platform.focus->start();
}

void TextInserter::insert(const QString &text)
{
    // Texts typed one after the other: a later one must not take the clipboard from a paste still waiting.
    if (m_pasting) {
        m_waiting.append(text);
        return;
    }
    insertNow(text);
}

void TextInserter::finish(bool ok, bool pasted)
{
    if (pasted) {
        // The application in front asks for the clipboard only after it took the keys: a text that comes
        // meanwhile waits for the restore time the paste is given (restoreClipboard starts it).
        emit insertionDone(ok);
        return;
    }
    m_pasting = false;
    emit insertionDone(ok);
    if (!m_pasting && !m_waiting.isEmpty())
        insertNow(m_waiting.takeFirst());
}

void TextInserter::insertNow(const QString &text, bool restoreDue)
{
    parlivo::logLine("🎯 Attempting to insert: '" + parlivo::firstGraphemes(text, 50) + "...'");

    Clipboard &clipboard = *m_platform.clipboard;
    // A restore still pending from the last insertion keeps the older content, as long as nobody copied since.
    if (!((restoreDue || m_restoreTimer.isActive()) && m_previous && clipboard.holdsLastSetText()))
        m_previous = clipboard.snapshot();
    m_restoreTimer.stop();
    clipboard.setText(text);

    const FrontWindowInfo front = m_platform.front ? m_platform.front->current() : FrontWindowInfo{};
    bool terminal = parlivo::isTerminalWindowClass(front.windowClass);

    switch (insertThroughAccessibility(text, front.processId, terminal)) {
    case Write::landed:
        parlivo::logLine("✅ Inserted using Accessibility API (instant)");
        scheduleRestore();
        parlivo::logLine("✅ Finished inserting text");
        finish(true);
        return;
    case Write::unanswered:
        // A paste could type the text a second time; it stays on the clipboard instead.
        parlivo::logLine("⚠️ The field did not answer after the write: not pasting, the text stays on the clipboard");
        m_previous.reset();
        restoreSelection();
        finish(false);
        return;
    case Write::refused:
        break;
    }

    parlivo::logLine(terminal ? "ℹ️  Falling back to Shift+Insert paste" : "ℹ️  Falling back to Ctrl+V paste");
    if (!m_platform.keys || !m_platform.keys->isAvailable()) {
        parlivo::logLine("❌ Unable to create event source");
        m_previous.reset();
        restoreSelection();
        finish(false);
        return;
    }
    m_pasting = true;
    pasteWhenKeysAreUp(text, terminal ? KeySender::Chord::shiftInsert : KeySender::Chord::ctrlV, 0);
}

TextInserter::Write TextInserter::insertThroughAccessibility(const QString &text, qint64 frontPid, bool &terminal)
{
    if (terminal || !m_platform.focus)
        return Write::refused;
    std::unique_ptr<FocusedElement> field = m_platform.focus->focusedElement();
    if (!field)
        return Write::refused;
    if (field->isTerminal()) {
        terminal = true;
        return Write::refused;
    }
    // A field of a window that is no longer in front keeps its focus state in some toolkits.
    if (frontPid && field->processId() && frontPid != field->processId())
        return Write::refused;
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

bool TextInserter::mayPasteWhileHeld(unsigned held, int waitedMs)
{
    const unsigned hotkey = HotkeySource::Alt | HotkeySource::Super;
    return !(held & hotkey) || ((held & hotkey) != hotkey && waitedMs >= kKeyReleaseWaitMs);
}

void TextInserter::pasteWhenKeysAreUp(const QString &text, KeySender::Chord chord, int waitedMs)
{
    const unsigned held = m_platform.hotkeys ? m_platform.hotkeys->currentModifiers() : 0u;
    if (mayPasteWhileHeld(held, waitedMs)) {
        paste(text, chord, waitedMs);
        return;
    }
    waitForKeys(text, chord, held, waitedMs);
}

void TextInserter::waitForKeys(const QString &text, KeySender::Chord chord, unsigned held, int waitedMs)
{
    // The whole hotkey held: the next dictation is being recorded. The time limit counts from its release.
    const unsigned hotkey = HotkeySource::Alt | HotkeySource::Super;
    const int waited = (held & hotkey) == hotkey ? 0 : waitedMs + kKeyReleasePollMs;
    QTimer::singleShot(kKeyReleasePollMs, this,
                       [this, text, chord, waited] { pasteWhenKeysAreUp(text, chord, waited); });
}

void TextInserter::paste(const QString &text, KeySender::Chord chord, int waitedMs)
{
    Clipboard &clipboard = *m_platform.clipboard;
    if (!clipboard.holdsLastSetText()) {
        // Copied over while the paste waited: that copy is what goes back afterwards.
        m_previous = clipboard.snapshot();
        clipboard.setText(text);
    }
    const bool terminal = chord == KeySender::Chord::shiftInsert;
    if (terminal && m_platform.selection) {
        // xterm and rxvt paste PRIMARY on Shift+Insert, others the clipboard: with the text on both, each
        // pastes it once. A restore still pending keeps the older content, as for the clipboard.
        Clipboard &selection = *m_platform.selection;
        if (!(m_previousSelection && selection.holdsLastSetText()))
            m_previousSelection = selection.snapshot();
        selection.setText(text);
    }
    const QString name = terminal ? "Shift+Insert" : "Ctrl+V";
    // The keys may have gone down again since they were seen up (the next dictation): then the paste waits.
    unsigned heldAtSend = 0;
    const KeySender::Result sent = m_platform.keys->send(chord, [&heldAtSend, waitedMs](unsigned held) {
        heldAtSend = held;
        return mayPasteWhileHeld(held, waitedMs);
    });
    if (sent == KeySender::Result::keysHeld) {
        waitForKeys(text, chord, heldAtSend, waitedMs);
        return;
    }
    if (sent == KeySender::Result::failed) {
        // The text stays on the clipboard (and PRIMARY) for a paste by hand.
        parlivo::logLine("❌ Unable to send " + name);
        m_previous.reset();
        m_previousSelection.reset();
        finish(false);
        return;
    }
    // A terminal that binds no paste to the keys types them (or nothing) instead, and nothing tells us.
    parlivo::logLine(terminal ? "ℹ️  Sent Shift+Insert to the terminal: its paste can't be confirmed"
                              : "✅ Pasted using " + name);
    scheduleRestore();
    parlivo::logLine("✅ Finished inserting text");
    finish(true, true);
}

void TextInserter::scheduleRestore()
{
    m_restoreTimer.start();
}

void TextInserter::restoreClipboard()
{
    if (std::exchange(m_pasting, false) && !m_waiting.isEmpty()) {
        // The paste has had its time to be read. The next text goes in now, and the content from before the
        // first comes back after the last.
        insertNow(m_waiting.takeFirst(), true);
        return;
    }
    Clipboard &clipboard = *m_platform.clipboard;
    // An empty clipboard before keeps the dictated text; a copy made meanwhile is never overwritten.
    if (m_previous && !m_previous->isEmpty() && clipboard.holdsLastSetText())
        clipboard.restore(*m_previous);
    m_previous.reset();
    restoreSelection();
    emit clipboardSettled();
}

void TextInserter::restoreSelection()
{
    // The same rules as for the clipboard: an empty PRIMARY keeps the text, a newer selection stays.
    if (m_previousSelection && !m_previousSelection->isEmpty() && m_platform.selection->holdsLastSetText())
        m_platform.selection->restore(*m_previousSelection);
    m_previousSelection.reset();
}
