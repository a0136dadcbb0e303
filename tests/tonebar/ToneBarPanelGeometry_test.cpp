// Where the panel goes and how it grows.
#include "tonebar/ToneBarPanelGeometry.h"

#include <gtest/gtest.h>

using namespace parlivo;

TEST(ToneBarPanelGeometry, HeightsForEachPanel)
{
    struct Case
    {
        bool expanded, translate, rephrase, dropdown, toneExpanded;
        int height;
    };
    const Case cases[] = {
        {false, true, true, true, true, 60},    {true, false, true, false, false, 220},
        {true, false, true, false, true, 360},  {true, true, false, false, false, 280},
        {true, true, false, true, false, 400},  {true, true, true, false, true, 280},
        {true, false, false, false, false, 140},
    };
    for (const Case &c : cases)
        EXPECT_EQ(toneBarPanelHeight(c.expanded, c.translate, c.rephrase, c.dropdown, c.toneExpanded), c.height);
}

TEST(ToneBarPanelGeometry, PlacementKeepsThePanelOnTheScreen)
{
    struct Case
    {
        const char *name;
        QPointF position;
        QRect screen;
        QPoint origin;  // top-left of the 480 x 60 panel
    };
    const QRect screen(0, 0, 1600, 1000);
    const QRect second(1600, 200, 1280, 800);
    const Case cases[] = {
        {"centred, bottom edge at the point", {800, 450}, screen, {560, 390}},
        {"far left", {0, 450}, screen, {10, 390}},
        {"far right", {1599, 450}, screen, {1600 - 10 - 480, 390}},
        {"near the top", {800, 5}, screen, {560, 20}},
        {"near the bottom", {800, 990}, screen, {560, 1000 - 60 - 60}},
        {"second screen, its own origin", {1700, 250}, second, {1610, 220}},
        {"second screen, near its bottom", {2000, 990}, second, {1760, 200 + 800 - 120}},
        // Too small for both bounds: the left and the bottom margins win.
        {"tiny screen", {100, 50}, QRect(0, 0, 300, 100), {10, 100 - 60 - 60}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(toneBarPanelOrigin(c.position, c.screen), c.origin) << c.name;
}

TEST(ToneBarPanelGeometry, ResizeKeepsTheTopEdgeUnlessTheBottomWouldLeaveTheScreen)
{
    const QRect screen(0, 0, 1600, 1000);
    EXPECT_EQ(resizedToneBarFrame(QRect(100, 300, 480, 60), 220, screen), QRect(100, 300, 480, 220));
    EXPECT_EQ(resizedToneBarFrame(QRect(100, 300, 480, 280), 400, screen), QRect(100, 300, 480, 400));
    EXPECT_EQ(resizedToneBarFrame(QRect(100, 300, 480, 400), 280, screen), QRect(100, 300, 480, 280));
    // Opening near the bottom moves the panel up until it rests on the screen's bottom edge.
    EXPECT_EQ(resizedToneBarFrame(QRect(100, 880, 480, 60), 220, screen), QRect(100, 780, 480, 220));
    EXPECT_EQ(resizedToneBarFrame(QRect(100, 880, 480, 60), 220, std::nullopt), QRect(100, 880, 480, 220));
    // A screen lower than the panel (1366 by 768 with a panel bar, at scale 2): the top edge stays on it.
    const QRect low(0, 20, 683, 364);
    EXPECT_EQ(resizedToneBarFrame(QRect(100, 300, 480, 60), 400, low), QRect(100, 20, 480, 400));
    EXPECT_EQ(resizedToneBarFrame(QRect(100, 30, 480, 280), 400, low), QRect(100, 20, 480, 400));
}

TEST(ToneBarPanelGeometry, TheScreenHoldingThePointOrTheNearestOne)
{
    const QList<QRect> sideBySide{{0, 0, 1600, 1000}, {1600, 0, 1280, 1024}};
    const QList<QRect> stacked{{0, 0, 1600, 1000}, {0, 1000, 1600, 1000}};
    struct Case
    {
        const char *name;
        QList<QRect> screens;
        QPoint point;
        int screen;
    };
    const Case cases[] = {
        {"on the first", sideBySide, {800, 500}, 0},
        {"on the second", sideBySide, {1700, 20}, 1},
        {"top of the lower screen", stacked, {800, 1010}, 1},
        {"below the shorter screen", sideBySide, {100, 1010}, 0},
        {"right of everything", sideBySide, {5000, 500}, 1},
        {"no screens", {}, {0, 0}, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(screenIndexFor(c.point, c.screens), c.screen) << c.name;
}
