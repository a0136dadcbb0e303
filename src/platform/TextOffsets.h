#pragma once

#include <QString>

#include <optional>

namespace parlivo {

// How a text length or offset is counted.
enum class TextUnit { utf16, codePoint, utf8Byte };

// How a toolkit counts the offsets it reports over the accessibility bus and the length argument of its
// editable-text insert. The standard counts offsets in characters (code points) and the insert's length in
// UTF-8 bytes; GTK follows it, Qt counts both in UTF-16 units.
struct ToolkitTextRules
{
    TextUnit offsets = TextUnit::codePoint;
    TextUnit insertLength = TextUnit::utf8Byte;
    bool operator==(const ToolkitTextRules &) const = default;
};

ToolkitTextRules textRulesForToolkit(const QString &toolkitName);

// Length of `s` in `unit`.
qint64 lengthIn(const QString &s, TextUnit unit);

// UTF-16 index in `s` of `offset` counted in `unit` (utf16 or codePoint); past the end gives s.size().
qsizetype utf16Index(const QString &s, qint64 offset, TextUnit unit);

// What to do to put `text` in place of a selection of `value`.
struct InsertionPlan
{
    QString newValue;         // the value once the text is in
    qint64 replaceStart = 0;  // the selection to delete (toolkit offsets, clamped to the value)
    qint64 replaceEnd = 0;
    qint64 insertLength = 0;  // the insert's length argument
    qint64 caretAfter = 0;    // the offset right after the inserted text
};

// Clamps the selection [location, location + length) to the value (location = min(location, L),
// length = min(L - location, length), L the value's length in the toolkit's offsets) and plans the
// replacement. Empty when the location or the length is negative.
std::optional<InsertionPlan> planInsertion(const QString &value, qint64 location, qint64 length,
                                           const QString &text, ToolkitTextRules rules);

}  // namespace parlivo
