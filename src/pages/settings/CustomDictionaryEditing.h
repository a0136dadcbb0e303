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

// The same move as a new order of old positions: entry i is the old position of the word that ends up at i.
QList<int> movedDictionaryOrder(qsizetype count, const QList<int> &positions, int destination);

// Where the word at `position` stands once the word at `removed` is gone; none when it is the one removed.
std::optional<int> positionAfterRemoval(int position, int removed);

// Where the word at `position` of `before` stands in `after`, a list changed elsewhere; none once it is gone.
// The words the two lists share at their start and at their end keep their identity; inside the stretch that
// changed, the word is looked up by its text, the occurrence nearest its old position first.
std::optional<int> followDictionaryWord(const QStringList &before, int position, const QStringList &after);

// "<n> word" + "s" unless n is 1 + " in dictionary".
QString dictionaryCountText(qsizetype count);

}  // namespace parlivo
