#include "pages/settings/CustomDictionaryEditing.h"

#include <QSet>

#include <algorithm>

namespace parlivo {

namespace {

bool isSpaceOrTab(char32_t c)
{
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

}  // namespace

QString trimSpacesAndTabs(const QString &text)
{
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

QStringList moveDictionaryWords(const QStringList &words, const QList<int> &positions, int destination)
{
    QList<int> moving;
    for (int position : positions)
        if (position >= 0 && position < words.size() && !moving.contains(position))
            moving << position;
    std::sort(moving.begin(), moving.end());
    destination = std::clamp(destination, 0, int(words.size()));

    QStringList before;
    QStringList moved;
    QStringList after;
    for (int i = 0; i < words.size(); ++i) {
        if (moving.contains(i))
            moved << words.at(i);
        else if (i < destination)
            before << words.at(i);
        else
            after << words.at(i);
    }
    return before + moved + after;
}

QString dictionaryCountText(qsizetype count)
{
    return QString::number(count) + " word" + (count == 1 ? "" : "s") + " in dictionary";
}

}  // namespace parlivo
