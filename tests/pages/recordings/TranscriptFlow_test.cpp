#include "pages/recordings/TranscriptFlow.h"

#include <gtest/gtest.h>

#include <limits>

using transcript::WordTiming;

namespace {

const WrappingHStack stack(Qt::AlignLeading, 4, 6);

TEST(WrappingHStack, EmptyNeedsNoSpace)
{
    EXPECT_EQ(stack.sizeThatFits(100.0, {}), QSizeF(0, 0));
    EXPECT_TRUE(stack.placeSubviews(QRectF(0, 0, 100, 100), {}).isEmpty());
}

TEST(WrappingHStack, UnspecifiedWidthStacksOneChildPerRow)
{
    const QList<QSizeF> sizes{{30, 10}, {50, 12}, {20, 8}};
    const auto arrangement = stack.arrangeSubviews(0, sizes);
    EXPECT_EQ(arrangement.positions, (QList<QPointF>{{0, 0}, {0, 16}, {0, 34}}));
    EXPECT_EQ(stack.sizeThatFits(std::nullopt, sizes), QSizeF(54, 10 + 6 + 12 + 6 + 8));
}

TEST(WrappingHStack, InfiniteWidthNeverWraps)
{
    const QList<QSizeF> sizes{{30, 10}, {50, 12}, {20, 8}};
    EXPECT_EQ(stack.sizeThatFits(std::numeric_limits<double>::infinity(), sizes), QSizeF(30 + 50 + 20 + 3 * 4, 12));
}

TEST(WrappingHStack, ChildEndingExactlyAtTheWidthStays)
{
    const QList<QSizeF> sizes{{48, 10}, {48, 10}};
    const auto arrangement = stack.arrangeSubviews(100, sizes);
    EXPECT_EQ(arrangement.positions, (QList<QPointF>{{0, 0}, {52, 0}}));
    EXPECT_EQ(arrangement.size, QSizeF(104, 10));
}

TEST(WrappingHStack, OverwideChildTakesARowOfItsOwn)
{
    // Mixed heights: the second row starts below the tallest child of the first.
    const QList<QSizeF> sizes{{150, 10}, {20, 14}, {150, 10}, {20, 10}};
    const auto arrangement = stack.arrangeSubviews(100, sizes);
    EXPECT_EQ(arrangement.positions, (QList<QPointF>{{0, 0}, {0, 16}, {0, 36}, {0, 52}}));

    const QList<QSizeF> mixed{{40, 10}, {40, 20}, {40, 10}};
    EXPECT_EQ(stack.arrangeSubviews(100, mixed).positions, (QList<QPointF>{{0, 0}, {44, 0}, {0, 26}}));
}

TEST(WrappingHStack, PlacesInsideTheGrantedBounds)
{
    const QList<QRectF> frames = stack.placeSubviews(QRectF(10, 20, 100, 300), {{48, 10}, {48, 10}, {10, 10}});
    EXPECT_EQ(frames, (QList<QRectF>{{10, 20, 48, 10}, {62, 20, 48, 10}, {10, 36, 10, 10}}));
}

TEST(TranscriptTiming, CurrentWordHoldsItsStartButNotItsEnd)
{
    const QList<WordSegment> words{
        {QUuid::createUuid(), "a", 1.0, 2.0},
        {QUuid::createUuid(), "b", 2.0, 3.0},
        {QUuid::createUuid(), "c", 4.0, 5.0},
        {QUuid::createUuid(), "d", 4.5, 6.0},  // overlaps c
    };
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
    EXPECT_FALSE(transcript::currentWordIndex({}, 1.0));
}

}  // namespace
