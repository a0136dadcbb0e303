#pragma once

// The list operations of the custom dictionary sheet, free of widgets.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace parlivo {

// Removes leading and trailing space separators (Unicode Zs) and tabs; line breaks stay.
QString trimSpacesAndTabs(const QString &text);

struct DictionaryAddition
{
    QStringList words;  // the list after the add
    bool clearField;    // whether the add field is emptied
};

// Appends the trimmed word unless it is blank (nothing changes, the field keeps its text) or already in the
// list (compared whole and case-sensitively; nothing is added but the field is emptied).
DictionaryAddition addDictionaryWord(const QStringList &words, const QString &newWord);

// The list with the word at `position` replaced by the trimmed edit; none when the edit is blank or the
// position does not exist. Duplicates are allowed here.
std::optional<QStringList> editDictionaryWord(const QStringList &words, int position, const QString &editingText);

// Moves the words at `positions` (kept in their relative order) so that they stand before the word that was at
// `destination` (at the end when destination equals the list's length). Positions out of range are ignored.
QStringList moveDictionaryWords(const QStringList &words, const QList<int> &positions, int destination);

// "<n> word" + "s" unless n is 1 + " in dictionary".
QString dictionaryCountText(qsizetype count);

}  // namespace parlivo
