/*
 * Turns the timed lines of a segments file into timed words for the transcript view. A line in CJK
 * script becomes one segment. Any other line is cut at spaces and tabs, and its time span is
 * shared among the words in proportion to their grapheme counts, each word starting where the one
 * before it ended. Every segment gets a newly created uuid.
 */
#include "pages/recordings/WordSegment.h"

#include <QTextBoundaryFinder>

namespace {

bool isCJK(char32_t c)
{
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x3040 && c <= 0x30FF) ||
           (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x1100 && c <= 0x11FF);
}

// Space separators (the no-break space among them) and the tab; line breaks are not word breaks here.
bool cutsWords(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

qsizetype graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

}  // namespace

bool containsCJK(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        // A surrogate pair is joined into one scalar and its low half skipped; a lone surrogate is
        // tested as it stands.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (isCJK(c))
            return true;
    }
    return false;
}

QList<WordSegment> buildWordSegments(const QList<QJsonObject> &entries)
{
    QList<WordSegment> segments;
    for (const QJsonObject &entry : entries) {
        const QJsonValue textValue = entry.value(QStringLiteral("text"));
        const QJsonValue startValue = entry.value(QStringLiteral("start"));
        const QJsonValue endValue = entry.value(QStringLiteral("end"));
        if (!textValue.isString() || !startValue.isDouble() || !endValue.isDouble())
            continue;
        const QString text = textValue.toString();
        const double start = startValue.toDouble();
        const double end = endValue.toDouble();

        if (containsCJK(text)) {
            segments.append(WordSegment{QUuid::createUuid(), text, start, end});
            continue;
        }

        QList<QString> words;
        qsizetype from = 0;
        // The loop runs one step past the end so that the last word is flushed. Runs of separators
        // leave empty stretches, which `i > from` drops.
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i == text.size() || cutsWords(text.at(i))) {
                if (i > from)
                    words.append(text.mid(from, i - from));
                from = i + 1;
            }
        }
        // A line made only of spaces and tabs gives no segment at all.
        if (words.isEmpty())
            continue;

        QList<qsizetype> lengths;
        qsizetype total = 0;
        for (const QString &word : std::as_const(words)) {
            lengths.append(graphemeCount(word));
            total += lengths.last();
        }
        // Example: "hi there" from 0 to 1.4 s has 2 and 5 graphemes, 7 in all, so "hi" runs from 0
        // to 0.4 and "there" from 0.4 to 1.4.
        const double divisor = double(qMax<qsizetype>(total, 1));
        const double span = end - start;
        double position = start;
        for (qsizetype i = 0; i < words.size(); ++i) {
            // Each word starts at the previous word's end, so the words tile the line's span
            // without gaps.
            const double wordEnd = double(lengths.at(i)) * span / divisor + position;
            segments.append(WordSegment{QUuid::createUuid(), words.at(i), position, wordEnd});
            position = wordEnd;
        }
    }
    return segments;
}
