/*
 * Drawing helpers for the tone bar: fixed colours, text and background colours taken from a
 * widget's palette, fonts sized in pixels from the application font, rounded paths and regions,
 * and a soft shadow image. The shadow is drawn as an alpha mask of a rounded rectangle and blurred
 * by three row-and-column box passes. The mask then cuts a solid image of the shadow colour to its
 * shape. Nothing keeps state; the widget-based helpers only read that widget's palette.
 */
#include "tonebar/ToneBarStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tonebarstyle {

QColor blue() { return QColor(0, 122, 255); }
QColor gray() { return QColor(142, 142, 147); }
QColor green() { return QColor(52, 199, 89); }
QColor white() { return QColor(255, 255, 255); }

QColor withAlpha(QColor color, qreal alpha)
{
    // Replaces the colour's alpha rather than scaling it. secondaryText is therefore at 0.55 alpha
    // whatever the palette's own alpha is.
    color.setAlphaF(float(alpha));
    return color;
}

QColor primaryText(const QWidget *widget)
{
    return widget->palette().color(QPalette::WindowText);
}

QColor secondaryText(const QWidget *widget)
{
    return withAlpha(primaryText(widget), 0.55);
}

QColor windowBackground(const QWidget *widget)
{
    return widget->palette().color(QPalette::Window);
}

QFont font(int pixelSize, QFont::Weight weight)
{
    QFont f = QApplication::font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

QPainterPath roundedRect(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QRegion roundedRegion(const QRect &rect, int radius)
{
    // The region comes from the polygon approximation of the rounded path, so its curved corners
    // are stepped and not antialiased.
    return QRegion(roundedRect(rect, radius).toFillPolygon().toPolygon());
}

namespace {

// One pass of a box blur of `radius` over the alpha values, along rows (or columns).
void boxBlur(QImage &alpha, int radius, bool rows)
{
    const int outer = rows ? alpha.height() : alpha.width();
    const int inner = rows ? alpha.width() : alpha.height();
    // This holds prefix sums: line[i + 1] is the sum of the first i + 1 values, so a window's sum
    // is one subtraction. All prefixes are taken before any pixel is overwritten, which makes
    // writing the results in place correct.
    std::vector<int> line(size_t(inner) + 1);
    for (int o = 0; o < outer; ++o) {
        auto at = [&](int i) -> uchar & {
            return rows ? alpha.scanLine(o)[i] : alpha.scanLine(i)[o];
        };
        line[0] = 0;
        for (int i = 0; i < inner; ++i)
            line[size_t(i) + 1] = line[size_t(i)] + at(i);
        const int window = 2 * radius + 1;
        for (int i = 0; i < inner; ++i) {
            const int from = std::max(0, i - radius);
            const int to = std::min(inner, i + radius + 1);
            // The sum is always divided by the full window, even where the window is cut off at an
            // edge, so the edges fade. With radius 2, pixel 0 averages pixels 0 to 2 over 5.
            at(i) = uchar((line[size_t(to)] - line[size_t(from)]) / window);
        }
    }
}

}  // namespace

QImage roundedShadow(const QSize &size, qreal radius, int blur, const QColor &color)
{
    // The image is padded by blur on every side so the blur can spread without being clipped. The
    // shape sits at (blur, blur), so the caller must draw the image offset by that much.
    QImage alpha(size + QSize(2 * blur, 2 * blur), QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter p(&alpha);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawPath(roundedRect(QRectF(QPointF(blur, blur), QSizeF(size)), radius));
    }
    // Three box passes come close to a Gaussian reaching `blur` pixels out.
    const int boxRadius = std::max(1, (blur + 2) / 3);
    // For example, blur 12 gives box radius 4 and blur 0 gives 1. In the second case there is no
    // padding, so the blur fades the shape's own edge.
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha, boxRadius, true);
        boxBlur(alpha, boxRadius, false);
    }
    QImage shadow(alpha.size(), QImage::Format_ARGB32_Premultiplied);
    shadow.fill(color);
    QPainter p(&shadow);
    // DestinationIn keeps the solid colour only where the mask has alpha, scaling it by the mask's
    // alpha.
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, alpha);
    p.end();
    return shadow;
}

void fillRounded(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill, const QColor &stroke,
                 qreal strokeWidth)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke is inset by half its width so that it stays inside rect. An invalid colour, such
    // as a default QColor, turns off the stroke or the fill.
    const QRectF r = stroke.isValid() ? rect.adjusted(strokeWidth / 2, strokeWidth / 2, -strokeWidth / 2,
                                                      -strokeWidth / 2)
                                      : rect;
    painter.setPen(stroke.isValid() ? QPen(stroke, strokeWidth) : QPen(Qt::NoPen));
    painter.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
    painter.drawPath(roundedRect(r, radius));
    painter.restore();
}

}  // namespace tonebarstyle
