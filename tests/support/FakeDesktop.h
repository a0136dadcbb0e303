#pragma once

// In-memory stand-ins for the platform pieces that watch the keyboard and type into other applications.

#include "platform/AccessibilityStatus.h"
#include "platform/Clipboard.h"
#include "platform/DesktopNotifier.h"
#include "platform/FocusedText.h"
#include "platform/FrontWindow.h"
#include "platform/HotkeySource.h"
#include "platform/KeySender.h"
#include "platform/PasteSelections.h"
#include "platform/TextOffsets.h"
#include "platform/UrlOpener.h"

#include "dictation/TextInserter.h"

#include <QDeadlineTimer>
#include <QList>
#include <QMap>
#include <QTimer>

namespace testutil {

class FakeHotkeySource : public HotkeySource
{
public:
    bool start() override
    {
        ++starts;
        return startResult;
    }
    void stop() override { ++stops; }
    unsigned currentModifiers() override { return held; }

    // Holds exactly `modifiers` and reports the change.
    void press(unsigned modifiers)
    {
        held = modifiers;
        emit modifiersChanged(held);
    }

    unsigned held = 0;
    bool startResult = true;
    int starts = 0;
    int stops = 0;
};

// The clipboard a copy command puts text on.
class FakeClipboard : public Clipboard
{
public:
    void setText(const QString &text) override { content = text; }
    QString text() const { return content; }

    QString content;  // what was copied last
};

// The clipboard and PRIMARY of a display: setText/restore are ours, userCopies() is another application's
// copy, and read() is an application reading one as a paste does (reported when it gets our text). Saves
// answer after `saveDelayMs`, or not at all within their stall limit while `ownerHangs`.
class FakePasteSelections : public PasteSelections
{
public:
    struct One
    {
        SelectionContent content;
        bool ours = false;   // holds the text last set
        bool owned = false;  // holds what we last set or put back
        int sets = 0;
        int restores = 0;
        unsigned long copies = 0;  // made by other applications, so far
        qint64 lastRequestAtMs = 0;
        SelectionContent kept;  // still given to keptFor until keptUntilMs
        SelectionReader keptFor;
        qint64 keptUntilMs = 0;
    };

    void save(Selection which, int stallMs, std::function<void(const SavedSelection &)> done) override
    {
        ++saves;
        if (onSave)
            onSave(which);
        SavedSelection saved;
        if (ownerHangs && !of(which).ours) {
            saved.ownerAnswered = false;
            QTimer::singleShot(stallMs, this, [done, saved] { done(saved); });
            return;
        }
        saved.content = of(which).content;
        saved.origin.known = true;
        saved.origin.owner = of(which).copies;
        if (!of(which).ours) {
            saved.stalled = stalled;
            saved.tooLarge = tooLarge;
            saved.refused = refused;
            saved.ownerChanges = ownerChanges;
            saved.keptChanging = keptChanging;
            if (keptChanging)
                saved.content = {};
        }
        if (serverHeldPastBound && !of(which).ours) {
            // The owner could not send before the bound: nothing kept.
            saved = {};
            saved.ownerAnswered = false;
            saved.serverHeld = true;
        }
        QTimer::singleShot(saveDelayMs, this, [done, saved] { done(saved); });
    }
    void takeText(Selection which, const QString &text, const SavedSelection::Origin &over,
                  std::function<void(Take)> done) override
    {
        if (!takeServerHeld) {
            PasteSelections::takeText(which, text, over, std::move(done));
            return;
        }
        QTimer::singleShot(0, this, [done] { done(Take::serverHeld); });
    }
    bool isEmpty(Selection which) override { return of(which).content.isEmpty(); }
    bool setText(Selection which, const QString &text) override
    {
        if (onSet)
            onSet(which);
        if (!takes)
            return false;
        One &one = of(which);
        one.content = textContent(text);
        one.ours = true;
        one.owned = takes;
        one.kept = {};
        ++one.sets;
        return takes;
    }
    Take setTextOver(Selection which, const QString &text, const SavedSelection::Origin &saved) override
    {
        if (saved.known && newerCopies > 0) {
            // The user copied anew since the save.
            --newerCopies;
            userCopies(which, newerCopy);
            return Take::newerCopy;
        }
        if (saved.known && saved.owner != of(which).copies)
            return Take::newerCopy;
        return setText(which, text) ? Take::taken : Take::failed;
    }
    void putBack(Selection which, const SelectionContent &content, const SelectionReader &keepTextFor,
                 qint64 keepUntilMs, std::function<void(Take)> done) override
    {
        if (!putBackServerHeld) {
            PasteSelections::putBack(which, content, keepTextFor, keepUntilMs, std::move(done));
            return;
        }
        QTimer::singleShot(0, this, [done] { done(Take::serverHeld); });
    }
    bool holdsLastSetText(Selection which) override { return of(which).ours; }
    bool isOurs(Selection which) override { return of(which).owned; }
    bool restore(Selection which, const SelectionContent &content, const SelectionReader &keepTextFor = {},
                 qint64 keepUntilMs = 0) override
    {
        if (!restoreTakes)
            return false;
        One &one = of(which);
        one.kept = keepUntilMs > 0 && one.ours ? one.content : SelectionContent();
        one.keptFor = keepTextFor;
        one.keptUntilMs = keepUntilMs;
        one.content = content;
        one.ours = false;
        one.owned = true;
        ++one.restores;
        if (onRestore)
            onRestore(which);
        return true;
    }

    void userCopies(Selection which, const SelectionContent &content)
    {
        of(which).content = content;
        of(which).ours = false;
        of(which).owned = false;
        of(which).kept = {};
        ++of(which).copies;
    }
    qint64 lastRequestAtMs(Selection which) override { return of(which).lastRequestAtMs; }
    void forgetKeptText() override
    {
        clipboard.kept = {};
        primary.kept = {};
        ++forgets;
    }

    QString read(Selection which, const SelectionReader &reader = {})
    {
        const One &one = of(which);
        if (!one.kept.isEmpty() && QDeadlineTimer::current().deadline() < one.keptUntilMs &&
            reader.processId == one.keptFor.processId && reader.client == one.keptFor.client)
            return one.kept.text();
        const QString text = one.content.text();
        if (of(which).ours) {
            of(which).lastRequestAtMs = QDeadlineTimer::current().deadline();
            emit textServed(which, reader, of(which).lastRequestAtMs);
        }
        return text;
    }
    QString text(Selection which) const { return of(which).content.text(); }
    SelectionContent content(Selection which) const { return of(which).content; }
    One &of(Selection which) { return which == Selection::clipboard ? clipboard : primary; }
    const One &of(Selection which) const { return which == Selection::clipboard ? clipboard : primary; }

    static SelectionContent textContent(const QString &text)
    {
        return {{{"UTF8_STRING", "UTF8_STRING", 8, text.toUtf8()}}};
    }

    One clipboard;
    One primary;
    int saves = 0;
    int forgets = 0;
    int saveDelayMs = 0;
    bool ownerHangs = false;
    // Formats a save of another's content reports it could not keep, by why.
    QStringList stalled;
    QStringList tooLarge;
    QStringList refused;
    bool serverHeldPastBound = false;  // a save of another's content gives up on a held server
    bool takeServerHeld = false;       // a take gives up on a held server
    bool putBackServerHeld = false;    // a put-back after a paste gives up on a held server
    int ownerChanges = 0;
    bool keptChanging = false;
    // Copies the user makes between a save and the take that would go over it, each `newerCopy`.
    int newerCopies = 0;
    SelectionContent newerCopy;
    bool takes = true;         // setText takes the selection
    bool restoreTakes = true;  // restore takes it
    std::function<void(Selection)> onSave;     // another program acting while a save starts
    std::function<void(Selection)> onSet;      // a watcher of the selections
    std::function<void(Selection)> onRestore;  // ... and of what is put back
};

class FakeKeySender : public KeySender
{
public:
    bool isAvailable() override { return available; }
    Result send(Chord chord, const MayPress &mayPress = nullptr) override
    {
        const unsigned held = heldBy ? heldBy->held | heldAtSend : heldAtSend;
        if (mayPress && !mayPress(held)) {
            ++refused;
            return Result::keysHeld;
        }
        sent.append(chord);
        heldWhenSent.append(held);
        if (onSend)
            onSend(chord);
        if (application && sendResult)
            application(chord);
        return sendResult ? Result::sent : Result::failed;
    }

    bool available = true;
    bool sendResult = true;
    QList<Chord> sent;
    QList<unsigned> heldWhenSent;
    FakeHotkeySource *heldBy = nullptr;
    // Keys the sender finds held though the hotkey source no longer reports them (pressed in between).
    unsigned heldAtSend = 0;
    int refused = 0;
    std::function<void(Chord)> onSend;
    std::function<void(Chord)> application;  // the application in front, taking the keys
};

class FakeFrontWindow : public FrontWindow
{
public:
    FrontWindowInfo current() override { return info; }
    FrontWindowInfo info;
};

// A text field that behaves like one of a toolkit, counting offsets and insert lengths as that toolkit does.
class FakeField : public FocusedElement
{
public:
    FakeField(QString toolkit, QString value) : toolkit(std::move(toolkit)), value(std::move(value)) {}

    qint64 processId() override { return pid; }
    QString toolkitName() override { return toolkit; }
    bool isTerminal() override { return terminal; }
    bool isEditable() override { return editableState; }
    bool isEditableText() override { return editableState && editable; }
    std::optional<QString> text() override
    {
        if (written && lateAfterWrite)
            return std::nullopt;
        return readable ? std::optional<QString>(value) : std::nullopt;
    }
    std::optional<QString> textWaiting(int timeoutMs) override
    {
        waits << timeoutMs;
        if (written && silentAfterWrite)
            return std::nullopt;
        return readable ? std::optional<QString>(value) : std::nullopt;
    }
    std::optional<Range> selection() override { return selectionRange; }
    bool deleteText(qint64 start, qint64 end) override
    {
        calls << QString("delete %1 %2").arg(start).arg(end);
        written = true;
        if (ignoresWrites)
            return true;
        const auto r = rules();
        const qsizetype from = parlivo::utf16Index(value, start, r.offsets);
        value.remove(from, parlivo::utf16Index(value, end, r.offsets) - from);
        return true;
    }
    bool insertText(qint64 position, const QString &text, qint64 length) override
    {
        calls << QString("insert %1 %2").arg(position).arg(length);
        written = true;
        if (ignoresWrites)
            return true;
        const auto r = rules();
        // Take `length` of the text in the toolkit's unit, as the toolkit would.
        QString piece;
        if (r.insertLength == parlivo::TextUnit::utf8Byte)
            piece = QString::fromUtf8(text.toUtf8().left(length));
        else
            piece = text.left(parlivo::utf16Index(text, length, r.insertLength));
        value.insert(parlivo::utf16Index(value, position, r.offsets), piece + mangle);
        return true;
    }
    bool setCaretOffset(qint64 offset) override
    {
        caret = offset;
        return true;
    }
    bool setTextContents(const QString &text) override
    {
        calls << "set";
        value = text;
        return true;
    }
    parlivo::ToolkitTextRules rules() const { return parlivo::textRulesForToolkit(toolkit); }

    QString toolkit;
    QString value;
    std::optional<Range> selectionRange = Range{0, 0};
    qint64 pid = 4242;
    qint64 caret = -1;
    bool terminal = false;
    bool editableState = true;  // says it is editable
    bool editable = true;       // ... and offers the editable-text interface
    bool readable = true;
    bool ignoresWrites = false;  // takes the calls, changes nothing (as Chromium does)
    QString mangle;              // appended to every insert (a target that alters what it gets)
    bool lateAfterWrite = false;    // after a write, text() times out; textWaiting() answers
    bool silentAfterWrite = false;  // after a write, textWaiting() times out too
    bool written = false;
    QList<int> waits;               // the limits textWaiting() was called with
    QStringList calls;
};

// Hands out a view of one FakeField (or nothing).
class FakeFocusSource : public FocusSource
{
public:
    void start() override { ++starts; }
    std::unique_ptr<FocusedElement> focusedElement(qint64 = 0) override
    {
        if (!field)
            return nullptr;
        struct View : FocusedElement
        {
            FakeField *f;
            explicit View(FakeField *f) : f(f) {}
            qint64 processId() override { return f->processId(); }
            QString toolkitName() override { return f->toolkitName(); }
            bool isTerminal() override { return f->isTerminal(); }
            bool isEditable() override { return f->isEditable(); }
            bool isEditableText() override { return f->isEditableText(); }
            std::optional<QString> text() override { return f->text(); }
            std::optional<QString> textWaiting(int timeoutMs) override { return f->textWaiting(timeoutMs); }
            std::optional<Range> selection() override { return f->selection(); }
            bool deleteText(qint64 s, qint64 e) override { return f->deleteText(s, e); }
            bool insertText(qint64 p, const QString &t, qint64 l) override { return f->insertText(p, t, l); }
            bool setCaretOffset(qint64 o) override { return f->setCaretOffset(o); }
            bool setTextContents(const QString &t) override { return f->setTextContents(t); }
        };
        return std::make_unique<View>(field);
    }

    FakeField *field = nullptr;
    int starts = 0;
};

class FakeAccessibilityStatus : public AccessibilityStatus
{
public:
    bool isAccessibilityBusAvailable() override
    {
        ++checks;
        return bus;
    }
    bool isSyntheticInputAvailable() override { return xtest; }
    bool isMicrophoneAvailable() override { return microphone; }

    bool bus = true;
    bool xtest = true;
    bool microphone = true;
    int checks = 0;
};

class FakeUrlOpener : public UrlOpener
{
public:
    bool openUrl(const QString &url) override
    {
        opened << url;
        return true;
    }
    QString findProgram(const QString &name) override { return installed.value(name); }
    bool startProgram(const QString &program, const QStringList &arguments) override
    {
        started << (QStringList{program} + arguments);
        return true;
    }

    QStringList opened;
    QMap<QString, QString> installed;  // name -> path
    QList<QStringList> started;
};

class FakeNotifier : public DesktopNotifier
{
public:
    struct Notification
    {
        QString title;
        QString body;
    };
    // Handles count from 1, in the order shown.
    Handle notify(const QString &title, const QString &body) override
    {
        shown.append({title, body});
        return Handle(shown.size());
    }
    void withdraw(Handle handle) override { withdrawn.append(handle); }

    QList<Notification> shown;
    QList<Handle> withdrawn;
};

// All the pieces a KeyboardMonitor runs on. The application in front reads the paste `readDelayMs` after
// the keys (never, when negative): the clipboard, or PRIMARY on Shift+Insert when `pastesPrimary`.
struct FakeKeyboardDesktop
{
    FakeKeyboardDesktop()
    {
        keys.application = [this](KeySender::Chord chord) {
            if (readDelayMs < 0)
                return;
            const Selection which =
                chord == KeySender::Chord::shiftInsert && pastesPrimary ? Selection::primary : Selection::clipboard;
            QTimer::singleShot(readDelayMs, &selections, [this, which] { pasted << selections.read(which, reader); });
        };
    }

    FakeHotkeySource hotkeys;
    FakePasteSelections selections;
    FakeKeySender keys;
    FakeFocusSource focus;
    FakeFrontWindow front;
    int readDelayMs = 10;
    bool pastesPrimary = false;
    SelectionReader reader;  // who the application in front is, as the display knows it
    QStringList pasted;      // what it read, in order
    TextInsertionPlatform platform() { return {&selections, &keys, &focus, &front, &hotkeys}; }
};

}  // namespace testutil
