/*
 * Lays word views out in wrapped rows and puts each row in the order the bidirectional algorithm
 * would show it; it also finds which word the playback position falls in. arrangeSubviews makes
 * the one flow pass. sizeThatFits and placeSubviews both call it again, since nothing is stored
 * between calls. placeSubviews then rebuilds each row, either from the levels that bidiLevels
 * returns, reordered through visualOrder, or by plain reversal. The levels are used only when they
 * come from the same words as `sizes`, in the same count. paragraphDirection supplies the
 * direction that bidiLevels needs.
 */
#include "pages/recordings/TranscriptFlow.h"

#include <algorithm>

WrappingHStack::Arrangement WrappingHStack::arrangeSubviews(double maxWidth, const QList<QSizeF> &sizes) const
{
    Arrangement result;
    result.positions.reserve(sizes.size());
    double x = 0, y = 0, rowHeight = 0, maxX = 0;
    for (const QSizeF &size : sizes) {
        // The `x > 0` test lets a child wider than maxWidth sit alone on its row instead of
        // leaving an empty row above it. `x` already holds the spacing after the previous child,
        // so that spacing counts against the width. With widths 60 and 50, spacing 5 and maxWidth
        // 100, x is 65 and 65 + 50 > 100, so the second child wraps.
        if (x > 0 && x + size.width() > maxWidth) {
            y = y + rowHeight + verticalSpacing;
            x = 0;
            rowHeight = 0;
        }
        result.positions.append(QPointF(x, y));
        rowHeight = qMax(rowHeight, size.height());
        x = x + size.width() + horizontalSpacing;
        maxX = qMax(maxX, x);
    }
    // The height is the last row's top plus its tallest child; no children give a size of (0, 0).
    result.size = QSizeF(maxX, y + rowHeight);
    return result;
}

QSizeF WrappingHStack::sizeThatFits(std::optional<double> proposedWidth, const QList<QSizeF> &sizes) const
{
    return arrangeSubviews(proposedWidth.value_or(0), sizes).size;
}

QList<QRectF> WrappingHStack::placeSubviews(const QRectF &bounds, const QList<QSizeF> &sizes,
                                           const QList<int> &bidiLevels) const
{
    const Arrangement arrangement = arrangeSubviews(bounds.width(), sizes);
    QList<QRectF> frames;
    frames.reserve(sizes.size());
    for (qsizetype i = 0; i < sizes.size(); ++i)
        frames.append(QRectF(bounds.topLeft() + arrangement.positions.at(i), sizes.at(i)));
    // Levels count only when there is one for each child and one for each gap (2n-1). An empty
    // list, which bidiLevels gives when nothing is mixed, or any other count falls back to the
    // layout direction alone.
    const bool reorder = bidiLevels.size() == 2 * sizes.size() - 1;
    if (direction == Qt::LeftToRight && !reorder)
        return frames;

    // Row by row: the children in the order they are shown, placed from the row's left end.
    for (qsizetype first = 0; first < sizes.size();) {
        qsizetype end = first + 1;
        // Rows are recovered by equal y, which works because arrangeSubviews puts a row's children
        // next to each other in child order.
        while (end < sizes.size() && arrangement.positions.at(end).y() == arrangement.positions.at(first).y())
            ++end;
        QList<int> shown;
        if (reorder) {
            // The row's slice starts at its first child's level and holds its children and the
            // gaps between them, but not the gap after the row. Even elements are children and odd
            // ones are gaps, which are dropped. For children 3 to 5 the slice is levels 6 to 10,
            // and element 4 is child 3 + 2 = 5.
            const QList<int> order = transcript::visualOrder(bidiLevels.mid(2 * first, 2 * (end - first) - 1));
            for (int element : order)
                if (element % 2 == 0)
                    shown.append(int(first) + element / 2);
        } else {
            // Right to left without levels: the row is simply reversed.
            for (qsizetype i = end - 1; i >= first; --i)
                shown.append(int(i));
        }
        // Starting at minus one spacing leaves out the spacing after the last child. Widths 40 and
        // 30 with spacing 5 give 75.
        double width = -horizontalSpacing;
        for (qsizetype i = first; i < end; ++i)
            width += sizes.at(i).width() + horizontalSpacing;
        // A right-to-left row is pushed against the right edge; the shown children are then laid
        // from left to right. moveLeft keeps each frame's y and size.
        double x = direction == Qt::RightToLeft ? bounds.right() - width : bounds.left();
        for (int i : std::as_const(shown)) {
            frames[i].moveLeft(x);
            x += sizes.at(i).width() + horizontalSpacing;
        }
        first = end;
    }
    return frames;
}

namespace transcript {

WordTiming wordTiming(const WordSegment &segment, double time)
{
    // The interval is half open: a time equal to `end` is already spoken, and a segment with start
    // equal to end is never current.
    if (segment.start <= time && time < segment.end)
        return WordTiming::current;
    if (time >= segment.end)
        return WordTiming::spoken;
    return WordTiming::upcoming;
}

std::optional<qsizetype> currentWordIndex(const QList<WordSegment> &segments, double time)
{
    // A linear scan: when segments overlap, the earliest one in the list wins.
    for (qsizetype i = 0; i < segments.size(); ++i)
        if (wordTiming(segments.at(i), time) == WordTiming::current)
            return i;
    return std::nullopt;
}

namespace {

enum class BidiClass { left, right, number, neutral };

BidiClass bidiClassOf(const QString &word)
{
    bool digit = false;
    // The first strong character decides. Digits, European or Arabic, matter only when there is no
    // strong character; an empty word is neutral.
    for (const char32_t c : word.toUcs4()) {
        switch (QChar::direction(c)) {
        case QChar::DirL:
            return BidiClass::left;
        case QChar::DirR:
        case QChar::DirAL:
            return BidiClass::right;
        case QChar::DirEN:
        case QChar::DirAN:
            digit = true;
            break;
        default:
            break;
        }
    }
    return digit ? BidiClass::number : BidiClass::neutral;
}

}  // namespace

Qt::LayoutDirection paragraphDirection(const QStringList &words)
{
    for (const QString &word : words) {
        // Numbers and neutral words are passed over while looking for the first strong word.
        const BidiClass c = bidiClassOf(word);
        if (c == BidiClass::left || c == BidiClass::right)
            return c == BidiClass::right ? Qt::RightToLeft : Qt::LeftToRight;
    }
    return Qt::LeftToRight;
}

QList<int> bidiLevels(const QStringList &words, Qt::LayoutDirection direction)
{
    if (words.isEmpty())
        return {};
    const int paragraph = direction == Qt::RightToLeft ? 1 : 0;
    const BidiClass embedding = paragraph ? BidiClass::right : BidiClass::left;
    QList<BidiClass> classes;
    // Each word counts as one element, with a neutral gap element between two words, so n words
    // give 2n-1 classes.
    classes.reserve(2 * words.size() - 1);
    for (const QString &word : words) {
        if (!classes.isEmpty())
            classes.append(BidiClass::neutral);
        classes.append(bidiClassOf(word));
    }
    // A number after left-to-right text (or at the start of a left-to-right paragraph) is left to right.
    BidiClass lastStrong = embedding;
    // lastStrong starts at the paragraph's direction. In a left-to-right paragraph, a number that
    // comes before any right-to-left word becomes left; in a right-to-left paragraph it stays a
    // number until a left word comes before it.
    for (BidiClass &c : classes) {
        if (c == BidiClass::number && lastStrong == BidiClass::left)
            c = BidiClass::left;
        else if (c == BidiClass::left || c == BidiClass::right)
            lastStrong = c;
    }
    // Neutrals take the direction of the text on both sides when it agrees (numbers count as right to left),
    // else the paragraph's.
    const auto side = [&](BidiClass c) { return c == BidiClass::left ? BidiClass::left : BidiClass::right; };
    for (qsizetype i = 0; i < classes.size();) {
        if (classes.at(i) != BidiClass::neutral) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < classes.size() && classes.at(end) == BidiClass::neutral)
            ++end;
        // `side` counts numbers as right, and a run at either end of the line sees the paragraph's
        // direction there.
        const BidiClass before = i > 0 ? side(classes.at(i - 1)) : embedding;
        const BidiClass after = end < classes.size() ? side(classes.at(end)) : embedding;
        // A neutral run between two words of the same side takes that side, otherwise the
        // paragraph's. In a left-to-right paragraph, two Hebrew words make their gap right to
        // left.
        std::fill(classes.begin() + i, classes.begin() + end, before == after ? before : embedding);
        i = end;
    }
    QList<int> levels;
    levels.reserve(classes.size());
    bool mixed = false;
    for (BidiClass c : std::as_const(classes)) {
        // After the neutral pass every class is left, right or number. Levels are left 0, right 1
        // and number 2 in a left-to-right paragraph, and right 1, left 2 and number 2 in a
        // right-to-left one.
        int level = paragraph;
        if (c == BidiClass::number)
            level = 2;
        else if (c == BidiClass::left)
            level = paragraph ? 2 : 0;
        else if (c == BidiClass::right)
            level = 1;
        mixed = mixed || level != paragraph;
        levels.append(level);
    }
    // Empty when no level differs from the paragraph's, which tells placeSubviews to keep the
    // plain row order.
    return mixed ? levels : QList<int>();
}

QList<int> visualOrder(const QList<int> &levels)
{
    QList<int> order(levels.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    if (levels.isEmpty())
        return order;
    const int highest = *std::max_element(levels.cbegin(), levels.cend());
    // `| 1` rounds the lowest level up to an odd one: 0 becomes 1 and 2 becomes 3.
    const int lowestOdd = *std::min_element(levels.cbegin(), levels.cend()) | 1;
    // From the highest level down to the lowest odd one, every run at that level or above is reversed.
    for (int level = highest; level >= lowestOdd; --level) {
        for (qsizetype i = 0; i < order.size();) {
            // Levels are read through `order`, so each pass sees the elements in their current
            // shown order. For levels [0,0,1,1,2], level 2 reverses [4] and level 1 reverses
            // positions 2 to 4, giving 0,1,4,3,2.
            if (levels.at(order.at(i)) < level) {
                ++i;
                continue;
            }
            qsizetype end = i;
            while (end < order.size() && levels.at(order.at(end)) >= level)
                ++end;
            std::reverse(order.begin() + i, order.begin() + end);
            i = end;
        }
    }
    return order;
}

}  // namespace transcript
