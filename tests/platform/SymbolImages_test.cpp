#include "platform/SymbolImages.h"
#include "platform/widgets/ProgressIndicator.h"
#include "platform/widgets/SymbolView.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using parlivo::isKnownSymbol;
using parlivo::paintSymbol;
using parlivo::symbolPixmap;

int inkedPixels(const QImage &image)
{
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += qAlpha(image.pixel(x, y)) > 0;
    return inked;
}

TEST(Symbols, EveryNameTheViewsUseIsDrawn)
{
    const QStringList names = {
        "waveform", "message.fill", "gearshape.fill", "person.circle.fill", "gift.fill", "star.fill",
        "doc.text.fill", "xmark.circle.fill", "doc.on.doc", "checkmark", "square.and.arrow.up", "envelope.fill",
        "link", "globe", "text.alignleft", "rectangle.on.rectangle", "text.badge.plus", "icloud.and.arrow.up",
        "hand.raised", "accessibility", "mic.fill", "cpu", "chevron.right", "checkmark.circle.fill",
        "magnifyingglass", "line.3.horizontal", "plus.circle.fill", "pencil", "trash", "cloud",
        "square.and.arrow.down", "exclamationmark.triangle",
        // account
        "person.crop.circle.badge.plus", "text.word.spacing", "checkmark.shield.fill", "trash.fill",
        // tone bar
        "wand.and.stars", "checkmark.circle", "briefcase", "bubble.left.and.bubble.right", "face.smiling",
        "theatermasks", "hand.wave", "chevron.up", "chevron.down",
        // chat
        "sparkles", "paperplane.fill"};
    for (const QString &name : names) {
        EXPECT_TRUE(isKnownSymbol(name)) << name.toStdString();
        EXPECT_GT(inkedPixels(symbolPixmap(name, 24, Qt::black).toImage()), 20) << name.toStdString();
    }
    EXPECT_FALSE(isKnownSymbol("no.such.symbol"));
    EXPECT_EQ(inkedPixels(symbolPixmap("no.such.symbol", 24, Qt::black).toImage()), 0);
}

TEST(Symbols, PixmapIsDrawnForTheScreensPixelRatio)
{
    const QPixmap pixmap = symbolPixmap("gearshape.fill", 16, Qt::black, 2.0);
    EXPECT_EQ(pixmap.size(), QSize(32, 32));
    EXPECT_EQ(pixmap.devicePixelRatio(), 2.0);
}

// An icon shown at a fractional ratio is the symbol drawn at that ratio, not an image of another size scaled.
TEST(Symbols, IconIsDrawnAtTheRatioItIsShownAt)
{
    const QIcon icon = parlivo::symbolIcon("doc.on.doc", Qt::black);
    for (qreal ratio : {1.0, 1.25, 1.5, 2.0}) {
        const QPixmap shown = icon.pixmap(QSize(14, 14), ratio);
        const QPixmap drawn = symbolPixmap("doc.on.doc", 14, Qt::black, ratio);
        EXPECT_EQ(shown.size(), drawn.size()) << ratio;
        EXPECT_EQ(shown.devicePixelRatio(), ratio);
        EXPECT_EQ(shown.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  drawn.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied))
            << ratio;
    }
}

// Painting onto an opaque surface: a cut-out shows what lies below (never a hole of cleared pixels), and
// the result matches the symbol's own image at the same place.
TEST(Symbols, PaintedCutOutsShowTheSurfaceBelow)
{
    QImage canvas(40, 40, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(QColor(255, 0, 0));
    {
        QPainter p(&canvas);
        p.translate(4, 4);
        paintSymbol(p, "xmark.circle.fill", QRectF(0, 0, 32, 32), Qt::white);
    }
    const QImage alone = symbolPixmap("xmark.circle.fill", 32, Qt::white).toImage();
    int checked = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QColor expected = qAlpha(alone.pixel(x, y)) == 0 ? QColor(255, 0, 0) : QColor();
            if (expected.isValid()) {
                EXPECT_EQ(QColor(canvas.pixel(x + 4, y + 4)), expected) << x << "," << y;
                ++checked;
            }
        }
    EXPECT_GT(checked, 100);
    // The centre of the cross's cut-out lies between its strokes: still the disc, the corner: the surface.
    EXPECT_EQ(QColor(canvas.pixel(4 + 16, 4 + 10)), QColor(Qt::white));
    EXPECT_EQ(QColor(canvas.pixel(1, 1)), QColor(255, 0, 0));
    // The strokes of the cross are cut out of the disc.
    EXPECT_EQ(QColor(canvas.pixel(4 + 16, 4 + 16)), QColor(255, 0, 0));
}

// The bounding box of the pixels painted at least half, in the image's logical coordinates.
QRectF inkBounds(const QImage &image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) >= 128)
                bounds |= QRect(x, y, 1, 1);
    const qreal ratio = image.devicePixelRatio();
    return QRectF(bounds.x() / ratio, bounds.y() / ratio, bounds.width() / ratio, bounds.height() / ratio);
}

// On a surface of any pixel ratio, under a translated painter, a symbol lands in its logical square and fills
// it as at ratio 1: not shifted by the ratio, nor enlarged past the square and cut.
TEST(Symbols, PaintedSymbolsKeepTheirLogicalPlaceAtEveryPixelRatio)
{
    const QRectF box(30, 20, 20, 20);  // inside the painter's translation of (7, 5)
    for (const char *name : {"stop.fill", "trash", "record.circle.fill"}) {
        QRectF atOne;
        for (qreal ratio : {1.0, 1.25, 1.5, 2.0}) {
            QImage canvas(QSize(100, 80) * ratio, QImage::Format_ARGB32_Premultiplied);
            canvas.setDevicePixelRatio(ratio);
            canvas.fill(Qt::transparent);
            {
                QPainter p(&canvas);
                p.translate(7, 5);
                paintSymbol(p, name, box, Qt::black);
            }
            const QRectF ink = inkBounds(canvas);
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(ratio));
            ASSERT_FALSE(ink.isEmpty());
            EXPECT_TRUE(box.translated(7, 5).adjusted(-1, -1, 1, 1).contains(ink))
                << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
            if (ratio == 1.0)
                atOne = ink;
            EXPECT_NEAR(ink.center().x(), atOne.center().x(), 1.0);
            EXPECT_NEAR(ink.center().y(), atOne.center().y(), 1.0);
            EXPECT_NEAR(ink.width(), atOne.width(), 1.5);
            EXPECT_NEAR(ink.height(), atOne.height(), 1.5);
        }
    }
}

TEST(Symbols, SymbolViewCentresItsSymbolInItsBox)
{
    SymbolView view("checkmark", 18, Qt::black, QSize(24, 20));
    EXPECT_EQ(view.size(), QSize(24, 20));
    SymbolView small("checkmark", 18, Qt::black, QSize(10, 10));
    EXPECT_EQ(small.size(), QSize(18, 18));
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_GT(inkedPixels(image), 20);
    EXPECT_EQ(inkedPixels(image.copy(0, 0, 3, 20)), 0);
    EXPECT_EQ(inkedPixels(image.copy(21, 0, 3, 20)), 0);
    view.setColor(Qt::red);
    EXPECT_EQ(view.color(), QColor(Qt::red));
}

TEST(ProgressIndicatorTest, AnimatesOnlyWhileShownAndLetsClicksThrough)
{
    QWidget window;
    auto *indicator = new ProgressIndicator(16, &window);
    EXPECT_EQ(indicator->size(), QSize(16, 16));
    EXPECT_TRUE(indicator->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(indicator->isAnimating());
    window.show();
    EXPECT_TRUE(indicator->isAnimating());
    indicator->hide();
    EXPECT_FALSE(indicator->isAnimating());
}

}  // namespace
