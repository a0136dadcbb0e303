/*
 * Widget-free list operations behind the dictionary sheet. Each takes a word list and returns a
 * new list or a position, and the list passed in stays as it was. Adding and editing trim only
 * spaces and tabs. A move is first worked out as a new order of old positions.
 * followDictionaryWord keeps a position on the same word after the list has changed.
 */
#include "pages/settings/CustomDictionaryEditing.h"

#include <QSet>

#include <algorithm>
#include <cstdlib>

namespace parlivo {

namespace {

bool isSpaceOrTab(char32_t c)
{
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

}  // namespace

QString trimSpacesAndTabs(const QString &text)
{
    // The text is trimmed as Unicode scalars, so the category of a character outside the Basic
    // Multilingual Plane is read from the whole character.
    const QList<uint> scalars = text.toUcs4();
    qsizetype begin = 0;
    qsizetype end = scalars.size();
    while (begin < end && isSpaceOrTab(scalars.at(begin)))
        ++begin;
    while (end > begin && isSpaceOrTab(scalars.at(end - 1)))
        --end;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(scalars.constData()) + begin, end - begin);
}

DictionaryAddition addDictionaryWord(const QStringList &words, const QString &newWord)
{
    const QString word = trimSpacesAndTabs(newWord);
    if (word.isEmpty())
        return {words, false};
    if (words.contains(word, Qt::CaseSensitive))
        return {words, true};
    return {words + QStringList{word}, true};
}

std::optional<QStringList> editDictionaryWord(const QStringList &words, int position, const QString &editingText)
{
    const QString word = trimSpacesAndTabs(editingText);
    if (word.isEmpty() || position < 0 || position >= words.size())
        return std::nullopt;
    QStringList edited = words;
    edited[position] = word;
    return edited;
}

QList<int> movedDictionaryOrder(qsizetype count, const QList<int> &positions, int destination)
{
    QList<int> moving;
    // Positions out of range and repeated positions are dropped. Sorting keeps the moved words in
    // their old relative order, whatever order the positions came in.
    for (int position : positions)
        if (position >= 0 && position < count && !moving.contains(position))
            moving << position;
    std::sort(moving.begin(), moving.end());
    destination = std::clamp(destination, 0, int(count));

    QList<int> before;
    QList<int> after;
    // `destination` is compared with old positions. With 5 words, positions {3, 1} and destination
    // 2: before is [0], moving is [1,3] and after is [2,4], giving [0,1,3,2,4].
    for (int i = 0; i < count; ++i) {
        if (moving.contains(i))
            continue;
        (i < destination ? before : after) << i;
    }
    return before + moving + after;
}

QStringList moveDictionaryWords(const QStringList &words, const QList<int> &positions, int destination)
{
    QStringList moved;
    for (int i : movedDictionaryOrder(words.size(), positions, destination))
        moved << words.at(i);
    return moved;
}

std::optional<int> positionAfterRemoval(int position, int removed)
{
    if (position == removed)
        return std::nullopt;
    // With position 2 removed, 4 becomes 3 and 1 stays 1.
    return position > removed ? position - 1 : position;
}

std::optional<int> followDictionaryWord(const QStringList &before, int position, const QStringList &after)
{
    if (position < 0 || position >= before.size())
        return std::nullopt;
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype head = 0;
    while (head < shorter && before.at(head) == after.at(head))
        ++head;
    if (position < head)
        return position;
    qsizetype tail = 0;
    // The shared tail is capped at shorter - head, so the shared head and tail never overlap.
    while (tail < shorter - head && before.at(before.size() - 1 - tail) == after.at(after.size() - 1 - tail))
        ++tail;
    // A word in the shared tail moves by the change in length. With before [a,b,c,d] and after
    // [a,x,y,c,d], head is 1 and tail is 2, so d at 3 moves to 3 + 5 - 4 = 4.
    if (position >= before.size() - tail)
        return int(position + after.size() - before.size());

    // Inside the changed stretch.
    const QString &word = before.at(position);
    std::optional<int> nearest;
    // Only the changed stretch of `after` is searched. The strict `<` keeps the leftmost of two
    // equally near matches. In the example above, b at 1 finds neither x nor y, so the result is
    // none.
    for (qsizetype i = head; i < after.size() - tail; ++i)
        if (after.at(i) == word && (!nearest || std::abs(i - position) < std::abs(*nearest - position)))
            nearest = int(i);
    return nearest;
}

QString dictionaryCountText(qsizetype count)
{
    // 0 gives "0 words in dictionary".
    return QString::number(count) + " word" + (count == 1 ? "" : "s") + " in dictionary";
}

}  // namespace parlivo
