/*
 * Tests for the transcript's layout helpers: the wrapping row that places word boxes, the
 * left-to-right order of words in mixed-direction text, and which word is current at a playback
 * time. WrappingHStack is driven through sizeThatFits, arrangeSubviews and placeSubviews, all with
 * one shared stack. The bidi cases are checked against the order in which Qt's own text layout
 * draws the same words. The timing cases walk one list of segments through several playback times.
 */
#include "pages/recordings/TranscriptFlow.h"

#include <QGlyphRun>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using transcript::WordTiming;

namespace {

// Shared by the layout tests. The expected positions below work out to children sitting 4 apart
// within a row and rows sitting 6 apart.
const WrappingHStack stack(Qt::AlignLeading, 4, 6);

TEST(WrappingHStack, EmptyNeedsNoSpace)
{
    EXPECT_EQ(stack.sizeThatFits(100.0, {}), QSizeF(0, 0));
    EXPECT_TRUE(stack.placeSubviews(QRectF(0, 0, 100, 100), {}).isEmpty());
}

TEST(WrappingHStack, UnspecifiedWidthStacksOneChildPerRow)
{
    const QList<QSizeF> sizes{{30, 10}, {50, 12}, {20, 8}};
    // A width of 0 lets nothing sit beside anything, so each row holds one child: y runs 0, then
    // 10+6=16, then 16+12+6=34. The fitted width is the widest child plus its gap, 50+4=54.
    const auto arrangement = stack.arrangeSubviews(0, sizes);
    EXPECT_EQ(arrangement.positions, (QList<QPointF>{{0, 0}, {0, 16}, {0, 34}}));
    EXPECT_EQ(stack.sizeThatFits(std::nullopt, sizes), QSizeF(54, 10 + 6 + 12 + 6 + 8));
}

TEST(WrappingHStack, InfiniteWidthNeverWraps)
{
    const QList<QSizeF> sizes{{30, 10}, {50, 12}, {20, 8}};
    // Each child carries its trailing gap into the width, so the three make 100+3*4=112. The row
    // is as tall as its tallest child, 12.
    EXPECT_EQ(stack.sizeThatFits(std::numeric_limits<double>::infinity(), sizes), QSizeF(30 + 50 + 20 + 3 * 4, 12));
}

TEST(WrappingHStack, ChildEndingExactlyAtTheWidthStays)
{
    const QList<QSizeF> sizes{{48, 10}, {48, 10}};
    // 48+4+48 ends at exactly 100, so the second child stays on the first row. The reported size
    // still adds its trailing gap, giving 104.
    const auto arrangement = stack.arrangeSubviews(100, sizes);
    EXPECT_EQ(arrangement.positions, (QList<QPointF>{{0, 0}, {52, 0}}));
    EXPECT_EQ(arrangement.size, QSizeF(104, 10));
}

TEST(WrappingHStack, OverwideChildTakesARowOfItsOwn)
{
    // Mixed heights: the second row starts below the tallest child of the first.
    const QList<QSizeF> sizes{{150, 10}, {20, 14}, {150, 10}, {20, 10}};
    // A 150-wide child cannot fit in 100 but is placed anyway, alone on its row. The next row
    // starts at 10+6=16. That row is 14 high, so the third child goes to 16+14+6=36 and the last
    // to 36+10+6=52.
    const auto arrangement = stack.arrangeSubviews(100, sizes);
    EXPECT_EQ(arrangement.positions, (QList<QPointF>{{0, 0}, {0, 16}, {0, 36}, {0, 52}}));

    const QList<QSizeF> mixed{{40, 10}, {40, 20}, {40, 10}};
    // Two 40s fit, at 0 and 44. The third would run from 88 to 128, so it wraps, and its row
    // starts below the taller second child at 20+6=26.
    EXPECT_EQ(stack.arrangeSubviews(100, mixed).positions, (QList<QPointF>{{0, 0}, {44, 0}, {0, 26}}));
}

TEST(WrappingHStack, PlacesInsideTheGrantedBounds)
{
    // The origin (10,20) shifts every frame, so the second child starts at 10+52=62. The third
    // would end at 104+10=114, past the width, so it wraps to 20+10+6=36.
    const QList<QRectF> frames = stack.placeSubviews(QRectF(10, 20, 100, 300), {{48, 10}, {48, 10}, {10, 10}});
    EXPECT_EQ(frames, (QList<QRectF>{{10, 20, 48, 10}, {62, 20, 48, 10}, {10, 36, 10, 10}}));
}

TEST(WrappingHStack, RightToLeftRowsStartAtTheRightEdge)
{
    WrappingHStack rtl = stack;
    rtl.direction = Qt::RightToLeft;
    const QList<QSizeF> sizes{{48, 10}, {40, 10}, {10, 10}};
    // Rows fill from the right edge at 110. The first child goes to 110-48=62 and the second to
    // 62-4-40=18. The 10-wide child no longer fits, so it opens a second row at 110-10=100.
    EXPECT_EQ(rtl.placeSubviews(QRectF(10, 20, 100, 300), sizes),
              (QList<QRectF>{{62, 20, 48, 10}, {18, 20, 40, 10}, {100, 36, 10, 10}}));
    // Levels that all read one way change nothing; a left-to-right pair inside keeps its own order.
    EXPECT_EQ(rtl.placeSubviews(QRectF(10, 20, 100, 300), sizes, {1, 1, 1, 1, 1}),
              rtl.placeSubviews(QRectF(10, 20, 100, 300), sizes));
    const QList<QSizeF> four{{20, 10}, {20, 10}, {20, 10}, {20, 10}};
    // Levels hold one entry per child and one per gap, 2n-1 in all, and the children take the even
    // slots. Here children 1 and 2 sit at level 2. Read from the right, the order is 0, 2, 1, 3,
    // while the pair still reads 1 then 2 from left to right.
    EXPECT_EQ(rtl.placeSubviews(QRectF(0, 0, 200, 100), four, {1, 1, 2, 2, 2, 1, 1}),
              (QList<QRectF>{{180, 0, 20, 10}, {132, 0, 20, 10}, {156, 0, 20, 10}, {108, 0, 20, 10}}));
}

// The order, left to right, in which Qt shows the words of a paragraph, one space apart, on one line.
QList<int> qtWordOrder(const QStringList &words, Qt::LayoutDirection direction)
{
    QTextLayout layout(words.join(' '));
    QTextOption option;
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(100000);
    layout.endLayout();
    QList<QPair<double, int>> centres;
    // Words are joined by single spaces, so each word's character range begins at the previous
    // start plus its length plus one. The very wide unwrapped line keeps every word on one row.
    int start = 0;
    for (int i = 0; i < words.size(); ++i) {
        QRectF box;
        // A word shaped into several glyph runs takes the union of their boxes. Its centre x is
        // the sort key.
        for (const QGlyphRun &run : line.glyphRuns(start, int(words[i].size())))
            box = box.united(run.boundingRect());
        centres.append({box.center().x(), i});
        start += int(words[i].size()) + 1;
    }
    // Sorting the (centre, index) pairs by centre gives the word indices from left to right.
    std::sort(centres.begin(), centres.end());
    QList<int> order;
    for (const auto &centre : centres)
        order.append(centre.second);
    return order;
}

TEST(TranscriptBidi, WordsStandInTheOrderQtShowsTheParagraphIn)
{
    const struct
    {
        QStringList words;
        Qt::LayoutDirection direction;
    } cases[] = {
        {{"Hello", "world", "again"}, Qt::LeftToRight},
        {{"3", "apples", "and", "4", "pears"}, Qt::LeftToRight},
        {{"שלום", "עולם", "גדול"}, Qt::RightToLeft},
        {{"שלום", "Google", "Chrome", "עולם"}, Qt::RightToLeft},
        {{"יש", "3", "4", "ילדים"}, Qt::RightToLeft},
        {{"גרסה", "Qt", "6", "עכשיו"}, Qt::RightToLeft},
        {{"123", "שלום", "456"}, Qt::RightToLeft},
        {{"שלום", "-", "עולם", "-", "Hello", "-", "world"}, Qt::RightToLeft},
        {{"العدد", "١٢", "كبير", "جدا"}, Qt::RightToLeft},
        {{"He", "said", "שלום", "עולם", "today"}, Qt::LeftToRight},
        {{"Read", "ספר", "2", "now"}, Qt::LeftToRight},
        {{"Hi", "ספר", "-", "עולם", "3", "4"}, Qt::LeftToRight},
    };
    for (const auto &c : cases) {
        const QString name = c.words.join(' ');
        // The cases show that the first word with letters decides the paragraph direction: leading
        // digits do not count, and later words of the other script change nothing.
        EXPECT_EQ(transcript::paragraphDirection(c.words), c.direction) << name.toStdString();
        const QList<int> levels = transcript::bidiLevels(c.words, c.direction);
        QList<int> order;
        // An empty level list is read as a run that goes all one way: reversed for right-to-left,
        // in order otherwise.
        if (levels.isEmpty()) {
            for (int i = 0; i < c.words.size(); ++i)
                order.append(c.direction == Qt::RightToLeft ? int(c.words.size()) - 1 - i : i);
        } else {
            // Levels cover the words and the gaps between them, so three words need five.
            // visualOrder returns slot indices, and only the even slots, halved, are words.
            ASSERT_EQ(levels.size(), 2 * c.words.size() - 1) << name.toStdString();
            for (int element : transcript::visualOrder(levels))
                if (element % 2 == 0)
                    order.append(element / 2);
        }
        EXPECT_EQ(order, qtWordOrder(c.words, c.direction)) << name.toStdString();
    }
    // Digits and punctuation with no letter fall back to left-to-right. A right-to-left letter
    // after the digits makes the paragraph right-to-left.
    EXPECT_EQ(transcript::paragraphDirection({"123", "!"}), Qt::LeftToRight);
    EXPECT_EQ(transcript::paragraphDirection({"123", "مرحبا", "Hi"}), Qt::RightToLeft);
    EXPECT_TRUE(transcript::bidiLevels({}, Qt::RightToLeft).isEmpty());
}

TEST(TranscriptTiming, CurrentWordHoldsItsStartButNotItsEnd)
{
    // The segments cover [1,2), [2,3), [4,5) and [4.5,6). That leaves a gap from 3 to 4, and c
    // overlaps d.
    const QList<WordSegment> words{
        {QUuid::createUuid(), "a", 1.0, 2.0},
        {QUuid::createUuid(), "b", 2.0, 3.0},
        {QUuid::createUuid(), "c", 4.0, 5.0},
        {QUuid::createUuid(), "d", 4.5, 6.0},  // overlaps c
    };
    // At 2.0, which is a's end, a is already spoken and b is current, so a start lies inside a
    // word and an end does not. At 4.7 both c and d are current, but the index reports the first,
    // 2. In the gap at 3.5 nothing is current.
    const struct
    {
        double time;
        std::optional<qsizetype> current;
        std::vector<WordTiming> timings;
    } cases[] = {
        {0.5, {}, {WordTiming::upcoming, WordTiming::upcoming, WordTiming::upcoming, WordTiming::upcoming}},
        {1.0, 0, {WordTiming::current, WordTiming::upcoming, WordTiming::upcoming, WordTiming::upcoming}},
        {2.0, 1, {WordTiming::spoken, WordTiming::current, WordTiming::upcoming, WordTiming::upcoming}},
        {3.5, {}, {WordTiming::spoken, WordTiming::spoken, WordTiming::upcoming, WordTiming::upcoming}},
        {4.7, 2, {WordTiming::spoken, WordTiming::spoken, WordTiming::current, WordTiming::current}},
        {9.0, {}, {WordTiming::spoken, WordTiming::spoken, WordTiming::spoken, WordTiming::spoken}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(transcript::currentWordIndex(words, c.time), c.current) << c.time;
        for (qsizetype i = 0; i < words.size(); ++i)
            EXPECT_EQ(transcript::wordTiming(words[i], c.time), c.timings[i]) << c.time << " word " << i;
    }
    // An empty list has no current word at any time.
    EXPECT_FALSE(transcript::currentWordIndex({}, 1.0));
}

}  // namespace
