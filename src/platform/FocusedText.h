#pragma once

#include <QString>

#include <memory>
#include <optional>

// The accessible object that has the keyboard focus, as the accessibility bus shows it. Offsets are in the
// units of its toolkit (see TextOffsets.h).
class FocusedElement
{
public:
    struct Range
    {
        qint64 start = 0;
        qint64 end = 0;
    };

    virtual ~FocusedElement() = default;
    virtual qint64 processId() = 0;
    virtual QString toolkitName() = 0;
    virtual bool isTerminal() = 0;
    // Says it is editable (a text field, whether or not it offers the editable-text interface).
    virtual bool isEditable() = 0;
    // Editable and offering the editable-text interface.
    virtual bool isEditableText() = 0;
    // Null when the target did not answer in time (or has no text).
    virtual std::optional<QString> text() = 0;
    // The same, waiting up to `timeoutMs` for a slow target to answer.
    virtual std::optional<QString> textWaiting(int timeoutMs) = 0;
    // The first selection, or the caret as an empty range when nothing is selected.
    virtual std::optional<Range> selection() = 0;
    virtual bool deleteText(qint64 start, qint64 end) = 0;
    // `length` is the toolkit's length argument for `text` (see TextOffsets.h).
    virtual bool insertText(qint64 position, const QString &text, qint64 length) = 0;
    virtual bool setCaretOffset(qint64 offset) = 0;
    virtual bool setTextContents(const QString &text) = 0;
};

// Knows which accessible object has the keyboard focus.
class FocusSource
{
public:
    virtual ~FocusSource() = default;
    // Starts following focus changes (idempotent).
    virtual void start() = 0;
    // The focused object, re-checked to be still focused; null when there is none or it is not known. With
    // `frontPid`, the process of the application in front: where no focus event named an object of it, its
    // objects are searched for the focused one, and where it has none (it reads its keys in a widget of its
    // own), the application itself is the focused object.
    virtual std::unique_ptr<FocusedElement> focusedElement(qint64 frontPid = 0) = 0;
};
