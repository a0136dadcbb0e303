/*
 * Draws a fixed set of named vector symbols in any colour and size, and hands them out as painted
 * squares, pixmaps or icons. Each symbol is a Draw function taking a painter, the side of its
 * square and a colour. Three drawing styles feed that one signature: Canvas lambdas give
 * coordinates as fractions of the side; grid() scales the painter for functions written on a 16 or
 * 24 unit grid; a few functions compute their points from the side themselves. symbols() builds
 * the name-to-Draw table once, on first use, and paintSymbol, symbolPixmap and SymbolIconEngine
 * all look symbols up there. Cut-outs are painted in Clear mode and only become holes because each
 * symbol is first drawn alone into its own transparent image, which is then composed onto the
 * target.
 */
#include "platform/SymbolImages.h"

#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <functional>

namespace {

// --- Symbols drawn in a square of side s through a Canvas -------------------------------------------------

// Each symbol draws into a square of side s; `c` is its colour. Holes are cut with clear().
struct Canvas
{
    // The painter every Canvas helper draws through. It is held by reference: a Canvas lives only
    // for one call of the lambda built by canvas().
    QPainter &p;
    // Side of the square in the painter's units. Every coordinate passed to at() and box() is a
    // fraction of it: with s = 32, at(0.5, 0.25) gives (16, 8).
    qreal s;
    // Used for both the pen and the brush, so a symbol is always drawn in one colour.
    QColor c;

    // Maps a point given as fractions of the side into painter units.
    QPointF at(qreal x, qreal y) const { return {x * s, y * s}; }
    QRectF box(qreal x, qreal y, qreal w, qreal h) const { return {x * s, y * s, w * s, h * s}; }
    // The width is a fraction of the side too: pen(0.08) at s = 50 gives a 4-unit pen. The brush
    // is dropped so shapes drawn next are only outlined.
    void pen(qreal width, Qt::PenCapStyle cap = Qt::RoundCap)
    {
        p.setPen(QPen(c, width * s, Qt::SolidLine, cap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
    }
    // Drops the pen so filled shapes keep exactly their geometry instead of growing by half a
    // stroke.
    void fill()
    {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
    }
    // In Clear mode whatever is drawn next erases pixels to transparent, whatever the pen or brush
    // colour. Calls must come in pairs: without clear(false) every later stroke keeps erasing.
    void clear(bool on = true) { p.setCompositionMode(on ? QPainter::CompositionMode_Clear : QPainter::CompositionMode_SourceOver); }
    void line(qreal x1, qreal y1, qreal x2, qreal y2) { p.drawLine(at(x1, y1), at(x2, y2)); }
    // The path is never closed, so its two ends get the pen's caps and its corners the round join
    // of one continuous stroke.
    void polyline(std::initializer_list<QPointF> points)
    {
        QPainterPath path;
        bool first = true;
        for (const QPointF &pt : points) {
            // The first point starts the path and each later one extends it; an empty list gives
            // an empty path and draws nothing.
            if (first)
                path.moveTo(at(pt.x(), pt.y()));
            else
                path.lineTo(at(pt.x(), pt.y()));
            first = false;
        }
        p.drawPath(path);
    }
};

// A filled disc with a stroked mark cut out of it.
void discWithCut(Canvas &k, const std::function<void()> &mark)
{
    // The disc is inset by 0.04 of the side on each edge, so its diameter is 0.92 s.
    k.fill();
    k.p.drawEllipse(k.box(0.04, 0.04, 0.92, 0.92));
    // Everything `mark` draws now erases the disc, whatever colour it uses. The disc leaves fill()
    // in effect, so a mark that wants strokes must call pen() itself.
    k.clear();
    mark();
    // Restores normal drawing so the caller's later shapes are painted again.
    k.clear(false);
}

// A rounded bar with two circles overlapping its top; `top` shifts the whole cloud down, and its
// lowest point lies at top + 0.58.
QPainterPath cloudPath(const Canvas &k, qreal top)
{
    QPainterPath path;
    // The corner radius 0.17 is half the bar's height of 0.34, so the bar's ends are fully round.
    path.addRoundedRect(k.box(0.06, top + 0.24, 0.88, 0.34), 0.17 * k.s, 0.17 * k.s);
    path.addEllipse(k.box(0.20, top + 0.06, 0.36, 0.36));
    path.addEllipse(k.box(0.44, top, 0.42, 0.42));
    // Merges the overlapping pieces into one outline, so a stroked cloud shows no inner arcs where
    // the circles cross the bar.
    return path.simplified();
}

// A shaft from `top` to `bottom` at `x`, with a head whose arms run 0.15 back from the tip at
// `top`; it uses whatever pen the caller has set.
void arrowUp(Canvas &k, qreal x, qreal top, qreal bottom)
{
    k.line(x, top, x, bottom);
    k.polyline({{x - 0.15, top + 0.15}, {x, top}, {x + 0.15, top + 0.15}});
}

// The same as arrowUp, with the tip at `bottom`.
void arrowDown(Canvas &k, qreal x, qreal top, qreal bottom)
{
    k.line(x, top, x, bottom);
    k.polyline({{x - 0.15, bottom - 0.15}, {x, bottom}, {x + 0.15, bottom - 0.15}});
}

// --- Symbols drawn on a 24 by 24 grid ---------------------------------------------------------------------

QPen stroke(const QColor &color, qreal width)
{
    // The width is in grid units, so it scales with the side through grid(): 1.8 on a 24-unit grid
    // at side 48 is 3.6 pixels.
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Paints `path` in transparent, cutting it out of what was drawn before.
void cut(QPainter &p, const QPainterPath &path, qreal width)
{
    // save() and restore() keep the Clear mode and the black pen local, so the caller's pen and
    // mode are back afterwards. The colour does not matter in Clear mode; only the shape of the
    // stroke does.
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.strokePath(path, stroke(Qt::black, width));
    p.restore();
}

void personBadgePlus(QPainter &p, const QColor &c)
{
    // The outer circle has centre (10.5, 11.5) and radius 9.
    p.setPen(stroke(c, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(1.5, 2.5, 18, 18));
    // From here shapes are filled; the filled head and shoulders sit inside the outlined circle.
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(7.3, 6.3, 6.4, 6.4));
    QPainterPath shoulders;
    shoulders.moveTo(4.6, 17.4);
    shoulders.cubicTo(6.2, 14.2, 8.2, 13.6, 10.5, 13.6);
    shoulders.cubicTo(12.8, 13.6, 14.8, 14.2, 16.4, 17.4);
    shoulders.cubicTo(14.8, 19.0, 12.8, 19.7, 10.5, 19.7);
    shoulders.cubicTo(8.2, 19.7, 6.2, 19.0, 4.6, 17.4);
    p.drawPath(shoulders);
    // The badge: a filled disc with a plus cut out, on a ring cut out of the circle.
    QPainterPath ring;
    // The ring of radius 5.4 is cleared first, erasing the circle and the shoulders there; the
    // disc of radius 4.4 drawn next leaves a one-unit transparent gap around the badge. Its right
    // edge is at 18.5 + 5.4 = 23.9, still inside the 24-unit grid.
    ring.addEllipse(QPointF(18.5, 18.0), 5.4, 5.4);
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillPath(ring, Qt::black);
    p.restore();
    p.drawEllipse(QPointF(18.5, 18.0), 4.4, 4.4);
    // The plus reaches 2.4 units from the badge centre in each direction before it is cut.
    QPainterPath plus;
    plus.moveTo(18.5, 15.6);
    plus.lineTo(18.5, 20.4);
    plus.moveTo(16.1, 18.0);
    plus.lineTo(20.9, 18.0);
    cut(p, plus, 1.5);
}

void textWordSpacing(QPainter &p, const QColor &c)
{
    // The brush is dropped so the later drawPath of the arrowheads is stroked only.
    p.setBrush(Qt::NoBrush);
    p.setPen(stroke(c, 2.0));
    // Two words on a line, then a double arrow for the space between them.
    p.drawLine(QPointF(2.5, 7), QPointF(8.5, 7));
    p.drawLine(QPointF(15.5, 7), QPointF(21.5, 7));
    p.drawLine(QPointF(11.0, 3.5), QPointF(11.0, 10.5));
    p.drawLine(QPointF(13.0, 3.5), QPointF(13.0, 10.5));
    p.setPen(stroke(c, 1.8));
    p.drawLine(QPointF(4, 17), QPointF(20, 17));
    // Both arrowheads go in one path, each as its own subpath, so each bends with a round join
    // instead of two separate line caps.
    QPainterPath heads;
    heads.moveTo(7.5, 13.5);
    heads.lineTo(4, 17);
    heads.lineTo(7.5, 20.5);
    heads.moveTo(16.5, 13.5);
    heads.lineTo(20, 17);
    heads.lineTo(16.5, 20.5);
    p.drawPath(heads);
}

void checkmarkShield(QPainter &p, const QColor &c)
{
    // Four cubics run from the top centre round the right side, down to the point at (12, 22.5),
    // and back up the left side.
    QPainterPath shield;
    shield.moveTo(12, 1.5);
    shield.cubicTo(15, 3.3, 18, 4.2, 21, 4.4);
    shield.cubicTo(21, 14, 18.5, 19.5, 12, 22.5);
    shield.cubicTo(5.5, 19.5, 3, 14, 3, 4.4);
    shield.cubicTo(6, 4.2, 9, 3.3, 12, 1.5);
    p.setPen(Qt::NoPen);
    p.fillPath(shield, c);
    QPainterPath check;
    check.moveTo(7.8, 12.2);
    check.lineTo(10.8, 15.2);
    check.lineTo(16.4, 8.6);
    // The check is cut out of the filled shield, leaving it transparent.
    cut(p, check, 2.2);
}

void docText(QPainter &p, const QColor &c)
{
    // The outline skips the top right corner with a diagonal from (14, 1.5) to (19.5, 7); the fold
    // cut below follows that corner.
    QPainterPath page;
    page.moveTo(4.5, 3.5);
    page.quadTo(4.5, 1.5, 6.5, 1.5);
    page.lineTo(14, 1.5);
    page.lineTo(19.5, 7);
    page.lineTo(19.5, 20.5);
    page.quadTo(19.5, 22.5, 17.5, 22.5);
    page.lineTo(6.5, 22.5);
    page.quadTo(4.5, 22.5, 4.5, 20.5);
    page.closeSubpath();
    p.setPen(Qt::NoPen);
    p.fillPath(page, c);
    QPainterPath fold;
    fold.moveTo(13.6, 1.8);
    fold.lineTo(13.6, 7.4);
    fold.lineTo(19.2, 7.4);
    cut(p, fold, 1.2);
    QPainterPath lines;
    // Three text lines are cut out; only the last one (y = 18.1 > 18) stops at x = 13 instead of
    // 16, so it is shorter.
    for (qreal y : {11.5, 14.8, 18.1}) {
        lines.moveTo(8, y);
        lines.lineTo(y > 18 ? 13 : 16, y);
    }
    cut(p, lines, 1.6);
}

void trash(QPainter &p, const QColor &c)
{
    p.setPen(Qt::NoPen);
    QPainterPath lid;
    lid.addRoundedRect(QRectF(2.5, 4.5, 19, 2.6), 1.3, 1.3);
    lid.addRoundedRect(QRectF(8.5, 1.5, 7, 4), 1.5, 1.5);
    p.fillPath(lid, c);
    // The can narrows from 14.8 wide at the top to about 12 at the bottom, with rounded lower
    // corners.
    QPainterPath can;
    can.moveTo(4.6, 8.6);
    can.lineTo(19.4, 8.6);
    can.lineTo(18.1, 20.6);
    can.quadTo(17.9, 22.5, 16, 22.5);
    can.lineTo(8, 22.5);
    can.quadTo(6.1, 22.5, 5.9, 20.6);
    can.closeSubpath();
    p.fillPath(can, c);
    QPainterPath grooves;
    // Three upright grooves at x = 9.3, 12 and 14.7 are cut out of the filled can.
    for (qreal x : {9.3, 12.0, 14.7}) {
        grooves.moveTo(x, 11.5);
        grooves.lineTo(x, 19.5);
    }
    cut(p, grooves, 1.3);
}

// --- Symbols drawn on a 16 by 16 grid ---------------------------------------------------------------------

QPen line16(const QColor &c, qreal width = 1.4)
{
    // The default width of 1.4 is in 16-grid units.
    return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Clears the inside of `path` (a shape in front of what was drawn before), then outlines it.
void frontShape(QPainter &p, const QPainterPath &path)
{
    // Erases what lies under `path` first, so shapes drawn earlier do not show through this one,
    // then outlines it with the caller's pen.
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillPath(path, Qt::black);
    p.restore();
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// Each quadTo uses the centre itself as its control point, so the sides bend all the way in and
// the points are very thin. It appends to the caller's path, so several stars can be filled in one
// call.
void fourPointStar(QPainterPath &path, QPointF c, qreal r)
{
    path.moveTo(c.x(), c.y() - r);
    path.quadTo(c, QPointF(c.x() + r, c.y()));
    path.quadTo(c, QPointF(c.x(), c.y() + r));
    path.quadTo(c, QPointF(c.x() - r, c.y()));
    path.quadTo(c, QPointF(c.x(), c.y() - r));
}

void wandAndStars(QPainter &p, const QColor &c)
{
    p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(2.5, 13.5), QPointF(10, 6));
    QPainterPath stars;
    // The three stars go into one path and are filled once, with the pen off.
    fourPointStar(stars, QPointF(12, 3.2), 2.6);
    fourPointStar(stars, QPointF(13.6, 9.5), 1.7);
    fourPointStar(stars, QPointF(6.2, 2.8), 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(stars);
}

void checkmarkCircle(QPainter &p, const QColor &c)
{
    p.setPen(line16(c));
    // Ring of radius 6.6 around the centre of the 16 grid, with a check drawn inside as one open
    // path.
    p.drawEllipse(QPointF(8, 8), 6.6, 6.6);
    QPainterPath check;
    check.moveTo(5, 8.3);
    check.lineTo(7.2, 10.5);
    check.lineTo(11.2, 5.8);
    p.drawPath(check);
}

void globe(QPainter &p, const QColor &c)
{
    p.setPen(line16(c));
    // The narrow ellipse serves as a meridian. The two parallels start at 2.6 because the circle
    // is narrower there: at y = 4.6, dy is 3.4 and the circle spans x from about 2.46 to 13.54, so
    // ends at 2.6 and 13.4 lie just inside it.
    p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
    p.drawEllipse(QPointF(8, 8), 2.8, 6.5);
    p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
    p.drawLine(QPointF(2.6, 4.6), QPointF(13.4, 4.6));
    p.drawLine(QPointF(2.6, 11.4), QPointF(13.4, 11.4));
}

void briefcase(QPainter &p, const QColor &c)
{
    p.setPen(line16(c));
    // Body, handle, and a band across the body's middle at y = 9.
    p.drawRoundedRect(QRectF(1.5, 5, 13, 9), 1.8, 1.8);
    p.drawRoundedRect(QRectF(5.5, 2.2, 5, 2.8), 1, 1);
    p.drawLine(QPointF(1.5, 9), QPointF(14.5, 9));
}

// One face of the masks: an egg shape with eyes and a mouth (smiling or not).
void maskFace(QPainter &p, QPointF origin, bool smiling, const QColor &color)
{
    // Every point is relative to `origin`; the face is about 9 units wide and 9.5 tall.
    QPainterPath face;
    face.moveTo(origin + QPointF(0, 0));
    face.cubicTo(origin + QPointF(3, -1), origin + QPointF(6, -1), origin + QPointF(9, 0));
    face.cubicTo(origin + QPointF(9.5, 5), origin + QPointF(7, 9), origin + QPointF(4.5, 9.5));
    face.cubicTo(origin + QPointF(2, 9), origin + QPointF(-0.5, 5), origin + QPointF(0, 0));
    frontShape(p, face);
    // The eyes are filled and also stroked with the pen the caller set, which makes them a little
    // larger than their 0.9 radius.
    p.setBrush(color);
    p.drawEllipse(origin + QPointF(2.8, 3), 0.9, 0.9);
    p.drawEllipse(origin + QPointF(6.2, 3), 0.9, 0.9);
    // Dropped before the mouth so its open curve is stroked, not filled.
    p.setBrush(Qt::NoBrush);
    QPainterPath mouth;
    // For the smile the control point (y 7.8) lies below the ends (y 5.6), so the curve sags. For
    // the other mouth it lies above them, so the curve arches.
    if (smiling) {
        mouth.moveTo(origin + QPointF(2.5, 5.6));
        mouth.quadTo(origin + QPointF(4.5, 7.8), origin + QPointF(6.5, 5.6));
    } else {
        mouth.moveTo(origin + QPointF(2.7, 7.2));
        mouth.quadTo(origin + QPointF(4.5, 5.4), origin + QPointF(6.3, 7.2));
    }
    p.drawPath(mouth);
}

void theaterMasks(QPainter &p, const QColor &c)
{
    p.setPen(line16(c, 1.1));
    // Order matters: the face drawn second is in front, and its frontShape erases the part of the
    // first face it covers. Swapping the calls would put the face without a smile in front.
    maskFace(p, QPointF(6, 5.5), false, c);
    maskFace(p, QPointF(1, 2), true, c);
}

void handWave(QPainter &p, const QColor &c)
{
    QPainterPath hand;
    // Fingers are traced by running up and down between x = 5.2 and 12.3, each with a rounded tip
    // made by a quadTo, then the path closes through the palm.
    hand.moveTo(4.5, 14.5);
    hand.cubicTo(3, 12, 2.5, 10, 3.2, 8.2);
    hand.lineTo(4.2, 6.5);
    hand.lineTo(5.2, 8.5);
    hand.lineTo(5.2, 3.6);
    hand.quadTo(6.1, 2.6, 7, 3.6);
    hand.lineTo(7, 7.5);
    hand.lineTo(7, 2.6);
    hand.quadTo(7.9, 1.6, 8.8, 2.6);
    hand.lineTo(8.8, 7.5);
    hand.lineTo(8.8, 3.4);
    hand.quadTo(9.7, 2.4, 10.6, 3.4);
    hand.lineTo(10.6, 8);
    hand.lineTo(10.6, 5.2);
    hand.quadTo(11.5, 4.3, 12.3, 5.2);
    hand.lineTo(12.3, 10.5);
    hand.cubicTo(12.3, 13, 10.5, 14.5, 8.5, 14.5);
    hand.closeSubpath();
    p.setPen(line16(c, 1.1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(hand);
    // Qt arc angles are in sixteenths of a degree, so 0 to 90 * 16 is a quarter arc at the top
    // right.
    p.drawArc(QRectF(12, 0.8, 3.5, 3.5), 0, 90 * 16);
}

void chevronUp(QPainter &p, const QColor &c)
{
    // The point is at (8, 5.5) and the arms end at y = 10.5; chevronDown mirrors it.
    p.setPen(line16(c, 1.8));
    QPainterPath chevron;
    chevron.moveTo(3, 10.5);
    chevron.lineTo(8, 5.5);
    chevron.lineTo(13, 10.5);
    p.drawPath(chevron);
}

void chevronDown(QPainter &p, const QColor &c)
{
    p.setPen(line16(c, 1.8));
    QPainterPath chevron;
    chevron.moveTo(3, 5.5);
    chevron.lineTo(8, 10.5);
    chevron.lineTo(13, 5.5);
    p.drawPath(chevron);
}

// --- Symbols drawn in a square of side s ----------------------------------------------------------------

// A four-pointed star with concave sides, centred at c, reaching r from its centre.
QPainterPath concaveStar(QPointF c, qreal r)
{
    // Control points sit k = 0.18 r off the centre along the diagonals, not at the centre, so the
    // sides bend in less than in fourPointStar. With r = 10 they are at (±1.8, ±1.8) from the
    // centre.
    const qreal k = r * 0.18;  // how far the sides bend in
    QPainterPath p(QPointF(c.x(), c.y() - r));
    p.quadTo(QPointF(c.x() + k, c.y() - k), QPointF(c.x() + r, c.y()));
    p.quadTo(QPointF(c.x() + k, c.y() + k), QPointF(c.x(), c.y() + r));
    p.quadTo(QPointF(c.x() - k, c.y() + k), QPointF(c.x() - r, c.y()));
    p.quadTo(QPointF(c.x() - k, c.y() - k), QPointF(c.x(), c.y() - r));
    return p;
}

// A rounded speech bubble filling `r`, with its tail at the lower left or right.
QPainterPath speechBubble(const QRectF &r, bool tailLeft)
{
    QPainterPath body;
    // A corner radius of 0.42 times the height makes the body nearly a pill; 0.5 would round the
    // ends fully.
    body.addRoundedRect(r, r.height() * 0.42, r.height() * 0.42);
    QPainterPath tail;
    const qreal w = r.width(), h = r.height();
    if (tailLeft) {
        tail.moveTo(r.left() + w * 0.18, r.bottom() - h * 0.2);
        // The tail's tip reaches 0.22 of the height below the body, and its base lies inside the
        // body.
        tail.lineTo(r.left() + w * 0.06, r.bottom() + h * 0.22);
        tail.lineTo(r.left() + w * 0.42, r.bottom() - h * 0.05);
    } else {
        tail.moveTo(r.right() - w * 0.18, r.bottom() - h * 0.2);
        tail.lineTo(r.right() - w * 0.06, r.bottom() + h * 0.22);
        tail.lineTo(r.right() - w * 0.42, r.bottom() - h * 0.05);
    }
    tail.closeSubpath();
    // Uniting removes the seam where tail and body overlap, so a stroked bubble has one outline.
    return body.united(tail);
}

void sparkles(QPainter &p, qreal s, const QColor &c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // Centres and radii are fractions of s: one large star and two small ones at the upper and
    // lower right.
    p.drawPath(concaveStar(QPointF(0.42 * s, 0.56 * s), s * 0.40));
    p.drawPath(concaveStar(QPointF(0.80 * s, 0.20 * s), s * 0.17));
    p.drawPath(concaveStar(QPointF(0.82 * s, 0.80 * s), s * 0.12));
}

void faceSmiling(QPainter &p, qreal s, const QColor &c)
{
    // The inset is half the stroke plus 0.02 s, so the stroke's outer edge sits 0.02 s inside the
    // square. With s = 100: stroke 8, inset 6, circle 88 wide, outer edge at 2.
    const qreal stroke = s * 0.08;
    const qreal inset = stroke / 2 + s * 0.02;
    p.setPen(QPen(c, stroke, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(inset, inset, s - 2 * inset, s - 2 * inset));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(0.36 * s, 0.38 * s), s * 0.055, s * 0.085);
    p.drawEllipse(QPointF(0.64 * s, 0.38 * s), s * 0.055, s * 0.085);
    p.setPen(QPen(c, stroke, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath smile(QPointF(0.30 * s, 0.60 * s));
    smile.quadTo(QPointF(0.50 * s, 0.80 * s), QPointF(0.70 * s, 0.60 * s));
    p.drawPath(smile);
}

// Pointing up and to the right, with the fold line left open.
void paperplaneFill(QPainter &p, qreal s, const QColor &c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // Both triangles share the tip (0.95, 0.05). The gap between (0.40, 0.56) and (0.46, 0.62)
    // stays unfilled and reads as the fold.
    QPainterPath upper;
    upper.moveTo(0.95 * s, 0.05 * s);
    upper.lineTo(0.05 * s, 0.45 * s);
    upper.lineTo(0.40 * s, 0.56 * s);
    upper.closeSubpath();
    QPainterPath lower;
    lower.moveTo(0.95 * s, 0.05 * s);
    lower.lineTo(0.46 * s, 0.62 * s);
    lower.lineTo(0.56 * s, 0.95 * s);
    lower.closeSubpath();
    p.drawPath(upper);
    p.drawPath(lower);
}

void twoBubbles(QPainter &p, qreal s, const QColor &c)
{
    const qreal stroke = s * 0.06;
    // The back bubble sits up and right, the front one down and left, with tails on opposite
    // sides; the two overlap in the middle.
    const QPainterPath back = speechBubble(QRectF(QPointF(0.36 * s, 0.10 * s), QPointF(0.96 * s, 0.52 * s)), false);
    const QPainterPath front = speechBubble(QRectF(QPointF(0.04 * s, 0.34 * s), QPointF(0.64 * s, 0.76 * s)), true);
    // The back bubble is hidden where the front one covers it.
    QPainterPathStroker stroker;
    stroker.setWidth(stroke);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The stroker turns the back outline into a filled shape of the pen's width, so subtracting
    // the front bubble removes the part of it that the front one covers.
    p.drawPath(stroker.createStroke(back).subtracted(front));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(front);
}

// Every symbol draws into the square (0, 0, side, side) of a transparent image, so cut-outs stay transparent.
// --- Media and detail symbols on a 24 by 24 grid ----------------------------------------------------------

QPainterPath polygonPath(std::initializer_list<QPointF> points)
{
    // Closes the polygon so the fill covers the whole triangle.
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

void fillPath(QPainter &p, const QPainterPath &path, const QColor &c)
{
    // Pen off, so the filled shape keeps the exact outline of the path.
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(path);
}

void strokeOutline(QPainter &p, const QPainterPath &path, const QColor &c, qreal width)
{
    p.setPen(stroke(c, width));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void recordCircleFill(QPainter &p, const QColor &c)
{
    QPainterPath ring;
    // Three concentric circles under the odd-even rule: the band between radii 11 and 8.5 is
    // filled, the band down to 6.5 stays empty, and the inner disc of radius 6.5 is filled. The
    // result is a 2.5-unit ring, a 2-unit gap and a dot.
    ring.addEllipse(QPointF(12, 12), 11, 11);
    ring.addEllipse(QPointF(12, 12), 8.5, 8.5);
    ring.addEllipse(QPointF(12, 12), 6.5, 6.5);
    ring.setFillRule(Qt::OddEvenFill);
    fillPath(p, ring, c);
}

void calendar(QPainter &p, const QColor &c)
{
    QPainterPath frame;
    // The frame is stroked; the header band and the date dots are filled in one pass.
    frame.addRoundedRect(QRectF(3, 4.5, 18, 16.5), 3, 3);
    strokeOutline(p, frame, c, 1.8);
    QPainterPath top;
    top.addRect(QRectF(3, 4.5, 18, 4.5));
    QPainterPath dots;
    // Two rows of three squares, 2.2 units each on a 4-unit pitch: x = 6.5, 10.5, 14.5 and y =
    // 11.5, 15.5.
    for (int r = 0; r < 2; ++r)
        for (int col = 0; col < 3; ++col)
            dots.addRect(QRectF(6.5 + col * 4, 11.5 + r * 4, 2.2, 2.2));
    fillPath(p, top.united(dots), c);
}

void clock(QPainter &p, const QColor &c)
{
    QPainterPath face;
    face.addEllipse(QPointF(12, 12), 9.5, 9.5);
    strokeOutline(p, face, c, 1.8);
    QPainterPath hands;
    // Both hands form one open path: the long one points straight up, the short one runs down and
    // right to (16, 14.5).
    hands.moveTo(12, 6.5);
    hands.lineTo(12, 12);
    hands.lineTo(16, 14.5);
    strokeOutline(p, hands, c, 1.8);
}

void cloudFill(QPainter &p, const QColor &c)
{
    QPainterPath cloud;
    cloud.addEllipse(QPointF(9, 14), 5.5, 5.5);
    cloud.addEllipse(QPointF(14, 10.5), 6.5, 6.5);
    cloud.addEllipse(QPointF(18.5, 15), 4.5, 4.5);
    cloud.addRoundedRect(QRectF(5, 14, 16, 5.5), 2.5, 2.5);
    // Under the winding rule, areas where the ellipses and the bar overlap count as inside. Under
    // the path's default odd-even rule they would be holes. simplified() then merges everything
    // into one outline.
    cloud.setFillRule(Qt::WindingFill);
    fillPath(p, cloud.simplified(), c);
}

void playFill(QPainter &p, const QColor &c)
{
    fillPath(p, polygonPath({{6, 3.5}, {20, 12}, {6, 20.5}}), c);
}

void pauseFill(QPainter &p, const QColor &c)
{
    QPainterPath bars;
    bars.addRoundedRect(QRectF(5.5, 3.5, 4.5, 17), 1.2, 1.2);
    bars.addRoundedRect(QRectF(14, 3.5, 4.5, 17), 1.2, 1.2);
    fillPath(p, bars, c);
}

void stopFill(QPainter &p, const QColor &c)
{
    QPainterPath square;
    square.addRoundedRect(QRectF(4.5, 4.5, 15, 15), 2.5, 2.5);
    fillPath(p, square, c);
}

void backwardFill(QPainter &p, const QColor &c)
{
    // Two triangles pointing left; the tip of the second lands at (12, 12), on the base of the
    // first, and the union fills them as one shape. forwardFill mirrors it.
    fillPath(p, polygonPath({{12, 5.5}, {1.5, 12}, {12, 18.5}}).united(polygonPath({{22.5, 5.5}, {12, 12}, {22.5, 18.5}})), c);
}

void forwardFill(QPainter &p, const QColor &c)
{
    fillPath(p, polygonPath({{1.5, 5.5}, {12, 12}, {1.5, 18.5}}).united(polygonPath({{12, 5.5}, {22.5, 12}, {12, 18.5}})), c);
}

void xmark(QPainter &p, const QColor &c)
{
    // Two separate subpaths, so the strokes cross without being joined.
    QPainterPath cross;
    cross.moveTo(6, 6);
    cross.lineTo(18, 18);
    cross.moveTo(18, 6);
    cross.lineTo(6, 18);
    strokeOutline(p, cross, c, 2.4);
}

using Draw = std::function<void(QPainter &, qreal side, const QColor &)>;

// The Canvas is built anew on each call from that call's painter, side and colour; the wrapped
// lambda is copied into the closure.
Draw canvas(std::function<void(Canvas &)> draw)
{
    return [draw](QPainter &p, qreal side, const QColor &c) {
        Canvas k{p, side, c};
        draw(k);
    };
}

// Scales the painter so `units` spans the side: units 24 at side 48 gives a factor of 2. The scale
// applies on top of any translation the caller set, and it is not undone afterwards.
Draw grid(qreal units, void (*draw)(QPainter &, const QColor &))
{
    return [units, draw](QPainter &p, qreal side, const QColor &c) {
        p.scale(side / units, side / units);
        // Resets pen and brush so a grid symbol inherits nothing from earlier painter state.
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::NoBrush);
        draw(p, c);
    };
}

const QHash<QString, Draw> &symbols()
{
    // A function-local static is initialised once, on the first call, even if several threads call
    // symbols() at the same time.
    static const QHash<QString, Draw> table = [] {
        const QHash<QString, std::function<void(Canvas &)>> canvasSymbols = {
        {"waveform",
         [](Canvas &k) {
             k.pen(0.08);
             // Seven bars centred at x = 0.11 + i * 0.13, from 0.11 to 0.89, each centred on the
             // middle line.
             const qreal heights[] = {0.22, 0.50, 0.80, 0.40, 0.64, 0.30, 0.14};
             for (int i = 0; i < 7; ++i) {
                 const qreal x = 0.11 + i * 0.13;
                 k.line(x, 0.5 - heights[i] / 2, x, 0.5 + heights[i] / 2);
             }
         }},
        {"message.fill",
         [](Canvas &k) {
             k.fill();
             QPainterPath bubble;
             bubble.addEllipse(k.box(0.05, 0.10, 0.90, 0.68));
             QPainterPath tail;
             tail.moveTo(k.at(0.22, 0.62));
             tail.lineTo(k.at(0.12, 0.92));
             tail.lineTo(k.at(0.44, 0.74));
             tail.closeSubpath();
             k.p.drawPath(bubble.united(tail));
         }},
        {"gearshape.fill",
         [](Canvas &k) {
             k.fill();
             k.p.save();
             // Teeth are drawn around the centre, rotating 45° each time, eight in all. Each one
             // spans 0.48 to 0.28 of the side from the centre. restore() removes the rotation
             // before the body is drawn.
             k.p.translate(k.at(0.5, 0.5));
             for (int i = 0; i < 8; ++i) {
                 k.p.drawRoundedRect(QRectF(-0.08 * k.s, -0.48 * k.s, 0.16 * k.s, 0.2 * k.s), 0.03 * k.s, 0.03 * k.s);
                 k.p.rotate(45);
             }
             k.p.restore();
             k.p.drawEllipse(k.box(0.14, 0.14, 0.72, 0.72));
             // Clears a central hole of radius 0.15 s out of the body.
             k.clear();
             k.p.drawEllipse(k.box(0.35, 0.35, 0.30, 0.30));
             k.clear(false);
         }},
        {"person.circle.fill",
         [](Canvas &k) {
             // The head and body are filled while Clear mode is on, so the figure ends up
             // transparent inside the disc.
             discWithCut(k, [&k] {
                 k.fill();
                 k.p.drawEllipse(k.box(0.36, 0.20, 0.28, 0.28));
                 QPainterPath body;
                 body.moveTo(k.at(0.20, 0.80));
                 body.cubicTo(k.at(0.24, 0.56), k.at(0.76, 0.56), k.at(0.80, 0.80));
                 body.closeSubpath();
                 k.p.drawPath(body);
             });
         }},
        {"gift.fill",
         [](Canvas &k) {
             k.fill();
             k.p.drawRoundedRect(k.box(0.08, 0.30, 0.84, 0.20), 0.03 * k.s, 0.03 * k.s);
             k.p.drawRoundedRect(k.box(0.14, 0.53, 0.72, 0.40), 0.03 * k.s, 0.03 * k.s);
             // The bow's two loops are stroked above the lid.
             k.pen(0.07);
             k.p.drawEllipse(k.box(0.26, 0.08, 0.22, 0.20));
             k.p.drawEllipse(k.box(0.52, 0.08, 0.22, 0.20));
             // The ribbon strip, 0.08 wide, is cleared through both the lid and the box.
             k.clear();
             k.fill();
             k.p.drawRect(k.box(0.46, 0.30, 0.08, 0.63));
             k.clear(false);
         }},
        {"star.fill",
         [](Canvas &k) {
             k.fill();
             QPolygonF star;
             // Ten vertices alternate between the outer radius 0.47 and the inner radius 0.20, 36°
             // apart, starting at -90°, which points up because y grows downward. The centre at
             // 0.53 lowers the star: the top point is at 0.06 and the two lower points are near
             // 0.91.
             for (int i = 0; i < 10; ++i) {
                 const qreal r = (i % 2 == 0 ? 0.47 : 0.20);
                 const qreal a = qDegreesToRadians(-90.0 + i * 36.0);
                 star << k.at(0.5 + r * qCos(a), 0.53 + r * qSin(a));
             }
             k.p.drawPolygon(star);
         }},
        {"xmark.circle.fill",
         [](Canvas &k) {
             discWithCut(k, [&k] {
                 k.pen(0.09);
                 k.line(0.34, 0.34, 0.66, 0.66);
                 k.line(0.66, 0.34, 0.34, 0.66);
             });
         }},
        {"checkmark.circle.fill",
         [](Canvas &k) {
             discWithCut(k, [&k] {
                 k.pen(0.09);
                 k.polyline({{0.29, 0.52}, {0.44, 0.67}, {0.71, 0.36}});
             });
         }},
        {"plus.circle.fill",
         [](Canvas &k) {
             discWithCut(k, [&k] {
                 k.pen(0.09);
                 k.line(0.5, 0.28, 0.5, 0.72);
                 k.line(0.28, 0.5, 0.72, 0.5);
             });
         }},
        {"checkmark",
         [](Canvas &k) {
             k.pen(0.11);
             k.polyline({{0.14, 0.54}, {0.38, 0.78}, {0.86, 0.24}});
         }},
        {"chevron.right",
         [](Canvas &k) {
             k.pen(0.11);
             k.polyline({{0.36, 0.16}, {0.68, 0.5}, {0.36, 0.84}});
         }},
        {"doc.on.doc",
         [](Canvas &k) {
             // The back page is outlined first. The area of the front page is then cleared with a
             // margin around it, so the back outline stops short of the front page, and the front
             // outline is drawn last. rectangle.on.rectangle uses the same steps.
             k.pen(0.07);
             k.p.drawRoundedRect(k.box(0.30, 0.08, 0.52, 0.64), 0.08 * k.s, 0.08 * k.s);
             k.clear();
             k.fill();
             k.p.drawRoundedRect(k.box(0.10, 0.22, 0.60, 0.74), 0.1 * k.s, 0.1 * k.s);
             k.clear(false);
             k.pen(0.07);
             k.p.drawRoundedRect(k.box(0.16, 0.28, 0.52, 0.64), 0.08 * k.s, 0.08 * k.s);
         }},
        {"square.and.arrow.up",
         [](Canvas &k) {
             k.pen(0.07);
             // The tray is open at the top between 0.34 and 0.66, leaving room for the arrow's
             // shaft.
             k.polyline({{0.34, 0.40}, {0.18, 0.40}, {0.18, 0.94}, {0.82, 0.94}, {0.82, 0.40}, {0.66, 0.40}});
             arrowUp(k, 0.5, 0.06, 0.64);
         }},
        {"square.and.arrow.down",
         [](Canvas &k) {
             k.pen(0.07);
             k.polyline({{0.34, 0.40}, {0.18, 0.40}, {0.18, 0.94}, {0.82, 0.94}, {0.82, 0.40}, {0.66, 0.40}});
             arrowDown(k, 0.5, 0.06, 0.70);
         }},
        {"envelope.fill",
         [](Canvas &k) {
             k.fill();
             k.p.drawRoundedRect(k.box(0.06, 0.18, 0.88, 0.64), 0.08 * k.s, 0.08 * k.s);
             // The flap is a V stroke cut out of the filled envelope.
             k.clear();
             k.pen(0.06);
             k.polyline({{0.10, 0.24}, {0.5, 0.56}, {0.90, 0.24}});
             k.clear(false);
         }},
        {"link",
         [](Canvas &k) {
             k.pen(0.09);
             k.p.save();
             k.p.translate(k.at(0.5, 0.5));
             k.p.rotate(-45);
             // Two pills of length 0.44 s overlap by 0.08 s around the centre; the -45° turn lays
             // the link along the diagonal from lower left to upper right.
             const qreal w = 0.44 * k.s, h = 0.26 * k.s;
             k.p.drawRoundedRect(QRectF(-0.40 * k.s, -h / 2, w, h), h / 2, h / 2);
             k.p.drawRoundedRect(QRectF(-0.04 * k.s, -h / 2, w, h), h / 2, h / 2);
             k.p.restore();
         }},
        {"text.alignleft",
         [](Canvas &k) {
             k.pen(0.08);
             // Four lines at y = 0.2, 0.4, 0.6 and 0.8, with uneven right ends.
             const qreal ends[] = {0.88, 0.62, 0.80, 0.54};
             for (int i = 0; i < 4; ++i)
                 k.line(0.12, 0.2 + i * 0.2, ends[i], 0.2 + i * 0.2);
         }},
        {"line.3.horizontal",
         [](Canvas &k) {
             k.pen(0.08);
             for (qreal y : {0.28, 0.5, 0.72})
                 k.line(0.14, y, 0.86, y);
         }},
        {"rectangle.on.rectangle",
         [](Canvas &k) {
             k.pen(0.07);
             k.p.drawRoundedRect(k.box(0.28, 0.16, 0.64, 0.48), 0.08 * k.s, 0.08 * k.s);
             k.clear();
             k.fill();
             k.p.drawRect(k.box(0.04, 0.32, 0.72, 0.60));
             k.clear(false);
             k.pen(0.07);
             k.p.drawRoundedRect(k.box(0.08, 0.36, 0.64, 0.48), 0.08 * k.s, 0.08 * k.s);
         }},
        {"text.badge.plus",
         [](Canvas &k) {
             // Three text lines, then a plus centred at (0.76, 0.30) whose arms reach 0.20 in each
             // direction.
             k.pen(0.08);
             k.line(0.08, 0.22, 0.52, 0.22);
             k.line(0.08, 0.50, 0.60, 0.50);
             k.line(0.08, 0.78, 0.88, 0.78);
             k.line(0.76, 0.10, 0.76, 0.50);
             k.line(0.56, 0.30, 0.96, 0.30);
         }},
        {"cloud",
         [](Canvas &k) {
             k.pen(0.07);
             k.p.drawPath(cloudPath(k, 0.18));
         }},
        {"icloud.and.arrow.up",
         [](Canvas &k) {
             k.pen(0.07);
             k.p.drawPath(cloudPath(k, 0.14));
             arrowUp(k, 0.5, 0.40, 0.90);
         }},
        {"hand.raised",
         [](Canvas &k) {
             k.pen(0.06);
             QPainterPath hand;
             // Each finger is a capsule from its own top down to 0.66, ending inside the palm.
             const qreal xs[] = {0.30, 0.44, 0.58, 0.72};
             const qreal tops[] = {0.22, 0.08, 0.12, 0.26};
             for (int i = 0; i < 4; ++i)
                 hand.addRoundedRect(k.box(xs[i] - 0.06, tops[i], 0.12, 0.56 - tops[i] + 0.1), 0.06 * k.s, 0.06 * k.s);
             hand.addRoundedRect(k.box(0.24, 0.44, 0.54, 0.50), 0.2 * k.s, 0.2 * k.s);
             QPainterPath thumb;
             thumb.addRoundedRect(k.box(0.06, 0.46, 0.30, 0.12), 0.06 * k.s, 0.06 * k.s);
             QTransform turn;
             // Translating, rotating and translating back turns the thumb by 40° about (0.22,
             // 0.52), not about the painter's origin.
             turn.translate(0.22 * k.s, 0.52 * k.s);
             turn.rotate(40);
             turn.translate(-0.22 * k.s, -0.52 * k.s);
             // The parts are united and simplified into one outline, so the stroke does not trace
             // edges hidden inside the hand.
             hand = hand.united(turn.map(thumb)).simplified();
             k.p.drawPath(hand);
         }},
        {"accessibility",
         [](Canvas &k) {
             k.pen(0.06);
             // Outlined ring, then a filled head and a figure with arms and legs drawn as strokes.
             k.p.drawEllipse(k.box(0.05, 0.05, 0.90, 0.90));
             k.fill();
             k.p.drawEllipse(k.box(0.43, 0.17, 0.14, 0.14));
             k.pen(0.08);
             k.line(0.24, 0.40, 0.76, 0.40);
             k.line(0.5, 0.40, 0.5, 0.58);
             k.polyline({{0.36, 0.80}, {0.5, 0.58}, {0.64, 0.80}});
         }},
        {"mic.fill",
         [](Canvas &k) {
             k.fill();
             // The corner radius 0.16 is half the width of 0.32, so the capsule has fully round
             // ends.
             k.p.drawRoundedRect(k.box(0.34, 0.04, 0.32, 0.54), 0.16 * k.s, 0.16 * k.s);
             k.pen(0.07);
             QPainterPath cradle;
             cradle.moveTo(k.at(0.20, 0.42));
             cradle.cubicTo(k.at(0.20, 0.82), k.at(0.80, 0.82), k.at(0.80, 0.42));
             k.p.drawPath(cradle);
             k.line(0.5, 0.74, 0.5, 0.92);
             k.line(0.34, 0.93, 0.66, 0.93);
         }},
        {"cpu",
         [](Canvas &k) {
             k.pen(0.06);
             k.p.drawRoundedRect(k.box(0.20, 0.20, 0.60, 0.60), 0.08 * k.s, 0.08 * k.s);
             k.fill();
             k.p.drawRoundedRect(k.box(0.36, 0.36, 0.28, 0.28), 0.04 * k.s, 0.04 * k.s);
             k.pen(0.06);
             // Three pins per side at 0.36, 0.5 and 0.64, running 0.12 out from the chip's edge.
             for (qreal t : {0.36, 0.5, 0.64}) {
                 k.line(t, 0.06, t, 0.18);
                 k.line(t, 0.82, t, 0.94);
                 k.line(0.06, t, 0.18, t);
                 k.line(0.82, t, 0.94, t);
             }
         }},
        {"magnifyingglass",
         [](Canvas &k) {
             // The lens has its centre at 0.38, and the handle starts on its rim at about 45° down
             // and right.
             k.pen(0.09);
             k.p.drawEllipse(k.box(0.10, 0.10, 0.56, 0.56));
             k.line(0.58, 0.58, 0.88, 0.88);
         }},
        {"pencil",
         [](Canvas &k) {
             k.pen(0.07);
             QPainterPath pencil;
             pencil.moveTo(k.at(0.70, 0.10));
             pencil.lineTo(k.at(0.90, 0.30));
             pencil.lineTo(k.at(0.34, 0.86));
             pencil.lineTo(k.at(0.10, 0.90));
             pencil.lineTo(k.at(0.14, 0.66));
             pencil.closeSubpath();
             k.p.drawPath(pencil);
             k.line(0.60, 0.20, 0.80, 0.40);
         }},
        {"trash",
         [](Canvas &k) {
             // Lid line, handle, tapering can, and two grooves, all stroked.
             k.pen(0.07);
             k.line(0.10, 0.22, 0.90, 0.22);
             k.polyline({{0.36, 0.22}, {0.38, 0.08}, {0.62, 0.08}, {0.64, 0.22}});
             k.polyline({{0.20, 0.22}, {0.26, 0.92}, {0.74, 0.92}, {0.80, 0.22}});
             k.line(0.42, 0.38, 0.42, 0.78);
             k.line(0.58, 0.38, 0.58, 0.78);
         }},
        {"exclamationmark.triangle",
         [](Canvas &k) {
             k.pen(0.07);
             QPainterPath tri;
             tri.moveTo(k.at(0.5, 0.08));
             tri.lineTo(k.at(0.94, 0.88));
             tri.lineTo(k.at(0.06, 0.88));
             tri.closeSubpath();
             k.p.drawPath(tri);
             k.line(0.5, 0.36, 0.5, 0.60);
             k.fill();
             // The dot is filled, centred at x = 0.5, below the stroked bar.
             k.p.drawEllipse(k.box(0.455, 0.69, 0.09, 0.09));
         }},
        };
        // insert() replaces an earlier entry of the same name, so a symbol added further down wins
        // over a canvas symbol with the same key.
        QHash<QString, Draw> all;
        for (auto it = canvasSymbols.begin(); it != canvasSymbols.end(); ++it)
            all.insert(it.key(), canvas(it.value()));
        all.insert("person.crop.circle.badge.plus", grid(24, personBadgePlus));
        all.insert("text.word.spacing", grid(24, textWordSpacing));
        all.insert("checkmark.shield.fill", grid(24, checkmarkShield));
        all.insert("doc.text.fill", grid(24, docText));
        all.insert("trash.fill", grid(24, trash));
        all.insert("wand.and.stars", grid(16, wandAndStars));
        all.insert("globe", grid(16, globe));
        all.insert("checkmark.circle", grid(16, checkmarkCircle));
        all.insert("briefcase", grid(16, briefcase));
        all.insert("theatermasks", grid(16, theaterMasks));
        all.insert("hand.wave", grid(16, handWave));
        all.insert("chevron.up", grid(16, chevronUp));
        all.insert("chevron.down", grid(16, chevronDown));
        all.insert("record.circle.fill", grid(24, recordCircleFill));
        all.insert("calendar", grid(24, calendar));
        all.insert("clock", grid(24, clock));
        all.insert("cloud.fill", grid(24, cloudFill));
        all.insert("play.fill", grid(24, playFill));
        all.insert("pause.fill", grid(24, pauseFill));
        all.insert("stop.fill", grid(24, stopFill));
        all.insert("backward.fill", grid(24, backwardFill));
        all.insert("forward.fill", grid(24, forwardFill));
        all.insert("xmark", grid(24, xmark));
        // These three take the side directly and get neither the grid scale nor a pen and brush
        // reset; each sets its own.
        all.insert("sparkles", sparkles);
        all.insert("face.smiling", faceSmiling);
        all.insert("paperplane.fill", paperplaneFill);
        all.insert("bubble.left.and.bubble.right", twoBubbles);
        return all;
    }();
    return table;
}

// The symbol drawn into a transparent image; `offset` places the square's top left corner in the image.
QImage symbolImage(const Draw &draw, qreal side, QPointF offset, const QColor &color)
{
    // The image must hold the side plus the fractional offset: side 20.3 with offset (0.6, 0.2)
    // gives ceil(20.9) = 21 pixels square. The offset comes from paintSymbol and is below one
    // pixel in each direction. The lower bound of 1 avoids an empty image.
    const int extent = qMax(1, qCeil(side + qMax(offset.x(), offset.y())));
    QImage image(extent, extent, QImage::Format_ARGB32_Premultiplied);
    // The image starts as uninitialised memory. A transparent fill is also what lets Clear-mode
    // cut-outs come out as holes.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The translation comes before the symbol's own scale, so the offset stays in device pixels
    // and is not scaled by grid().
    p.translate(offset);
    draw(p, side, color);
    return image;
}

}  // namespace

namespace parlivo {

bool isKnownSymbol(const QString &name)
{
    // The first call builds the whole table.
    return symbols().contains(name);
}

void paintSymbol(QPainter &painter, const QString &name, const QRectF &box, const QColor &color)
{
    const auto it = symbols().constFind(name);
    // The square uses the smaller side of the box and is centred in it. A box of zero or negative
    // size, or an unknown name, draws nothing.
    const qreal side = qMin(box.width(), box.height());
    if (it == symbols().constEnd() || side <= 0)
        return;
    // Drawn in device pixels at the exact (fractional) place of the square, then copied there. The combined
    // transform already holds the device's pixel ratio; what is left of it with the world transform reset is
    // that ratio alone.
    const QTransform toDevice = painter.combinedTransform();
    painter.save();
    painter.resetTransform();
    // The lower bound keeps the division by the ratio at the drawImage call finite.
    const qreal ratio = qMax(qreal(0.01), painter.combinedTransform().m11());
    const QPointF topLeft = toDevice.map(QPointF(box.center().x() - side / 2, box.center().y() - side / 2));
    // The image is placed on whole device pixels, and the fractional rest becomes the offset
    // inside it, so the symbol keeps its subpixel position. For example, topLeft (10.4, 7.75)
    // gives origin (10, 7) and offset (0.4, 0.75).
    const QPointF origin(qFloor(topLeft.x()), qFloor(topLeft.y()));
    // The square root of the determinant is the transform's uniform scale. With ratio 2 and no
    // world scale, the determinant is 4 and the scale 2, so a side of 16 is drawn into a 32-pixel
    // image.
    const qreal scale = qSqrt(qAbs(toDevice.determinant()));
    QImage image = symbolImage(*it, side * scale, topLeft - origin, color);
    image.setDevicePixelRatio(ratio);
    // The image's pixel ratio makes it cover exactly its pixel size in device pixels. Dividing the
    // origin by the ratio turns it into a position that the remaining device-ratio transform maps
    // back onto those pixels.
    painter.drawImage(origin / ratio, image);
    // Brings back the world transform and the rest of the caller's painter state.
    painter.restore();
}

QPixmap symbolPixmap(const QString &name, int pixelSize, const QColor &color, qreal devicePixelRatio)
{
    // A ratio of zero or below is treated as 1.
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // The image is sized in device pixels: 16 at ratio 1.5 gives 24.
    const int side = qMax(1, qRound(pixelSize * ratio));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const auto it = symbols().constFind(name);
    // An unknown name yields a transparent pixmap of the requested size rather than a null one.
    if (it != symbols().constEnd()) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        (*it)(p, qreal(side), color);
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    // With this ratio the pixmap is laid out at pixelSize logical pixels.
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

namespace {

class SymbolIconEngine : public QIconEngine
{
public:
    // Only the name and colour are stored; each request draws the symbol again.
    SymbolIconEngine(const QString &name, const QColor &color) : m_name(name), m_color(color) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor color = m_color;
        // Disabled icons keep their colour at 0.4 of its opacity: an opaque colour drops to alpha
        // 0.4. Every other mode and every state draws the same.
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.4f);
        paintSymbol(*painter, m_name, QRectF(rect), color);
    }

    // Asked for at the device's pixel size: drawn at that size, not scaled from another one.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        // The image is made at exactly the requested size, so the symbol is drawn at that size
        // rather than scaled from another one.
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the image is converted.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            paint(&p, QRect(QPoint(0, 0), size), mode, state);
        }
        return QPixmap::fromImage(image);
    }

    // Copies the name and colour into a new engine.
    QIconEngine *clone() const override { return new SymbolIconEngine(m_name, m_color); }
    QString key() const override { return QStringLiteral("parlivo-symbol"); }

private:
    QString m_name;
    QColor m_color;
};

}  // namespace

QIcon symbolIcon(const QString &name, const QColor &color)
{
    // The icon takes ownership of the engine. An unknown name gives an icon that paints nothing.
    return QIcon(new SymbolIconEngine(name, color));
}

}  // namespace parlivo
