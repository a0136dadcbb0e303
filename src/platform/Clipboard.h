#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Everything the clipboard held at one moment: each format with its bytes.
struct ClipboardSnapshot
{
    QList<QPair<QString, QByteArray>> formats;

    bool isEmpty() const { return formats.isEmpty(); }
    bool operator==(const ClipboardSnapshot &other) const = default;
};

// The desktop's clipboard, or its PRIMARY selection (what was last selected, pasted with a middle click).
class Clipboard
{
public:
    virtual ~Clipboard() = default;
    virtual ClipboardSnapshot snapshot() = 0;
    // Replaces the whole content with plain text.
    virtual void setText(const QString &text) = 0;
    // Whether the clipboard still holds exactly what the last setText() put there (nobody copied since).
    virtual bool holdsLastSetText() = 0;
    // Replaces the whole content with the snapshot's formats.
    virtual void restore(const ClipboardSnapshot &snapshot) = 0;
};
