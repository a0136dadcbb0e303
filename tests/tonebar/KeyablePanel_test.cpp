// The panel's two looks: translucent with anti-aliased corners and a shadow where a compositor runs, a
// masked window elsewhere.
#include "tonebar/KeyablePanel.h"
#include "tonebar/ToneBarStyle.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

// An opaque rounded rectangle, as the bar draws itself.
class RoundedContent : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        tonebarstyle::fillRounded(p, rect(), KeyablePanel::kCornerRadius, Qt::white);
    }
};

TEST(KeyablePanel, TranslucentWithAShadowOutsideTheFrame)
{
    KeyablePanel panel(new RoundedContent, true);
    panel.setFrame(QRect(100, 200, 480, 60));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(panel.frame(), QRect(100, 200, 480, 60));
    EXPECT_EQ(panel.geometry(), QRect(92, 196, 496, 76)) << "8 px of shadow around, 4 px lower";
    panel.show();
    EXPECT_EQ(panel.content()->geometry(), QRect(8, 4, 480, 60));
    EXPECT_TRUE(panel.mask().isEmpty());

    const QImage image = panel.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    auto alpha = [&](int x, int y) { return qAlpha(image.pixel(x, y)); };
    // The corner is smooth: between the transparent outside and the opaque inside lie partly covered pixels.
    int partly = 0;
    for (int i = 0; i < 6; ++i)
        partly += alpha(8 + i, 4 + i) > 0 && alpha(8 + i, 4 + i) < 255 && qRed(image.pixel(8 + i, 4 + i)) < 250;
    EXPECT_GT(partly, 0);
    EXPECT_EQ(alpha(8 + 240, 4 + 30), 255);
    // Below the frame falls the shadow: dark, faint, fading out.
    const int below = 4 + 60 + 2;
    EXPECT_GT(alpha(248, below), 10);
    EXPECT_LT(alpha(248, below), 0.2 * 255 + 1);
    EXPECT_LT(qRed(image.pixel(248, below)), 60);
    EXPECT_LT(alpha(248, image.height() - 1), alpha(248, below));
    EXPECT_LE(alpha(248, 0), alpha(248, below)) << "the shadow falls downwards";
}

TEST(KeyablePanel, MaskedWithoutACompositor)
{
    KeyablePanel panel(new RoundedContent, false);
    panel.setFrame(QRect(100, 200, 480, 60));
    EXPECT_FALSE(panel.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(panel.geometry(), QRect(100, 200, 480, 60));
    panel.show();
    const QRegion mask = panel.mask();
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_TRUE(mask.contains(QPoint(240, 30)));
    EXPECT_TRUE(mask.contains(QPoint(0, 30)));
}

TEST(KeyablePanel, NoCompositorOnTheOffscreenPlatform)
{
    KeyablePanel panel(new QWidget);
    EXPECT_FALSE(panel.isTranslucent());
}

}  // namespace
