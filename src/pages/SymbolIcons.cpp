#include "pages/SymbolIcons.h"

#include "pages/ViewStyle.h"

#include <QHBoxLayout>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <functional>

namespace {

// Each symbol draws into a square of side s; `c` is its colour. Holes are cut with clear().
struct Canvas
{
    QPainter &p;
    qreal s;
    QColor c;

    QPointF at(qreal x, qreal y) const { return {x * s, y * s}; }
    QRectF box(qreal x, qreal y, qreal w, qreal h) const { return {x * s, y * s, w * s, h * s}; }
    void pen(qreal width, Qt::PenCapStyle cap = Qt::RoundCap)
    {
        p.setPen(QPen(c, width * s, Qt::SolidLine, cap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
    }
    void fill()
    {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
    }
    void clear(bool on = true) { p.setCompositionMode(on ? QPainter::CompositionMode_Clear : QPainter::CompositionMode_SourceOver); }
    void line(qreal x1, qreal y1, qreal x2, qreal y2) { p.drawLine(at(x1, y1), at(x2, y2)); }
    void polyline(std::initializer_list<QPointF> points)
    {
        QPainterPath path;
        bool first = true;
        for (const QPointF &pt : points) {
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
    k.fill();
    k.p.drawEllipse(k.box(0.04, 0.04, 0.92, 0.92));
    k.clear();
    mark();
    k.clear(false);
}

QPainterPath cloudPath(const Canvas &k, qreal top)
{
    QPainterPath path;
    path.addRoundedRect(k.box(0.06, top + 0.24, 0.88, 0.34), 0.17 * k.s, 0.17 * k.s);
    path.addEllipse(k.box(0.20, top + 0.06, 0.36, 0.36));
    path.addEllipse(k.box(0.44, top, 0.42, 0.42));
    return path.simplified();
}

void arrowUp(Canvas &k, qreal x, qreal top, qreal bottom)
{
    k.line(x, top, x, bottom);
    k.polyline({{x - 0.15, top + 0.15}, {x, top}, {x + 0.15, top + 0.15}});
}

void arrowDown(Canvas &k, qreal x, qreal top, qreal bottom)
{
    k.line(x, top, x, bottom);
    k.polyline({{x - 0.15, bottom - 0.15}, {x, bottom}, {x + 0.15, bottom - 0.15}});
}

using Painter = std::function<void(Canvas &)>;

const QHash<QString, Painter> &painters()
{
    static const QHash<QString, Painter> table = {
        {"waveform",
         [](Canvas &k) {
             k.pen(0.08);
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
             k.p.translate(k.at(0.5, 0.5));
             for (int i = 0; i < 8; ++i) {
                 k.p.drawRoundedRect(QRectF(-0.08 * k.s, -0.48 * k.s, 0.16 * k.s, 0.2 * k.s), 0.03 * k.s, 0.03 * k.s);
                 k.p.rotate(45);
             }
             k.p.restore();
             k.p.drawEllipse(k.box(0.14, 0.14, 0.72, 0.72));
             k.clear();
             k.p.drawEllipse(k.box(0.35, 0.35, 0.30, 0.30));
             k.clear(false);
         }},
        {"person.circle.fill",
         [](Canvas &k) {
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
             k.pen(0.07);
             k.p.drawEllipse(k.box(0.26, 0.08, 0.22, 0.20));
             k.p.drawEllipse(k.box(0.52, 0.08, 0.22, 0.20));
             k.clear();
             k.fill();
             k.p.drawRect(k.box(0.46, 0.30, 0.08, 0.63));
             k.clear(false);
         }},
        {"star.fill",
         [](Canvas &k) {
             k.fill();
             QPolygonF star;
             for (int i = 0; i < 10; ++i) {
                 const qreal r = (i % 2 == 0 ? 0.47 : 0.20);
                 const qreal a = qDegreesToRadians(-90.0 + i * 36.0);
                 star << k.at(0.5 + r * qCos(a), 0.53 + r * qSin(a));
             }
             k.p.drawPolygon(star);
         }},
        {"doc.text.fill",
         [](Canvas &k) {
             k.fill();
             QPainterPath doc;
             doc.moveTo(k.at(0.16, 0.04));
             doc.lineTo(k.at(0.60, 0.04));
             doc.lineTo(k.at(0.84, 0.28));
             doc.lineTo(k.at(0.84, 0.96));
             doc.lineTo(k.at(0.16, 0.96));
             doc.closeSubpath();
             k.p.drawPath(doc);
             k.clear();
             k.pen(0.06);
             for (qreal y : {0.46, 0.62, 0.78})
                 k.line(0.30, y, 0.70, y);
             k.clear(false);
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
             const qreal w = 0.44 * k.s, h = 0.26 * k.s;
             k.p.drawRoundedRect(QRectF(-0.40 * k.s, -h / 2, w, h), h / 2, h / 2);
             k.p.drawRoundedRect(QRectF(-0.04 * k.s, -h / 2, w, h), h / 2, h / 2);
             k.p.restore();
         }},
        {"globe",
         [](Canvas &k) {
             k.pen(0.06);
             k.p.drawEllipse(k.box(0.06, 0.06, 0.88, 0.88));
             k.p.drawEllipse(k.box(0.30, 0.06, 0.40, 0.88));
             k.line(0.06, 0.5, 0.94, 0.5);
             k.line(0.5, 0.06, 0.5, 0.94);
             k.line(0.14, 0.28, 0.86, 0.28);
             k.line(0.14, 0.72, 0.86, 0.72);
         }},
        {"text.alignleft",
         [](Canvas &k) {
             k.pen(0.08);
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
             const qreal xs[] = {0.30, 0.44, 0.58, 0.72};
             const qreal tops[] = {0.22, 0.08, 0.12, 0.26};
             for (int i = 0; i < 4; ++i)
                 hand.addRoundedRect(k.box(xs[i] - 0.06, tops[i], 0.12, 0.56 - tops[i] + 0.1), 0.06 * k.s, 0.06 * k.s);
             hand.addRoundedRect(k.box(0.24, 0.44, 0.54, 0.50), 0.2 * k.s, 0.2 * k.s);
             QPainterPath thumb;
             thumb.addRoundedRect(k.box(0.06, 0.46, 0.30, 0.12), 0.06 * k.s, 0.06 * k.s);
             QTransform turn;
             turn.translate(0.22 * k.s, 0.52 * k.s);
             turn.rotate(40);
             turn.translate(-0.22 * k.s, -0.52 * k.s);
             hand = hand.united(turn.map(thumb)).simplified();
             k.p.drawPath(hand);
         }},
        {"accessibility",
         [](Canvas &k) {
             k.pen(0.06);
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
             for (qreal t : {0.36, 0.5, 0.64}) {
                 k.line(t, 0.06, t, 0.18);
                 k.line(t, 0.82, t, 0.94);
                 k.line(0.06, t, 0.18, t);
                 k.line(0.82, t, 0.94, t);
             }
         }},
        {"magnifyingglass",
         [](Canvas &k) {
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
             k.p.drawEllipse(k.box(0.455, 0.69, 0.09, 0.09));
         }},
    };
    return table;
}

}  // namespace

namespace parlivo {

bool isKnownSymbol(const QString &name)
{
    return painters().contains(name);
}

QPixmap symbolPixmap(const QString &name, int pixelSize, const QColor &color, qreal devicePixelRatio)
{
    const int side = qMax(1, qRound(pixelSize * devicePixelRatio));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const auto it = painters().constFind(name);
    if (it != painters().constEnd()) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        Canvas canvas{p, qreal(side), color};
        (*it)(canvas);
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

ChromelessButton *symbolButton(const QString &symbol, int pixelSize, const QColor &color, QWidget *parent)
{
    auto *button = new ChromelessButton(parent);
    auto *layout = new QHBoxLayout(button);
    layout->setContentsMargins(2, 2, 2, 2);
    auto *view = new SymbolView(symbol, pixelSize, color, button);
    view->setObjectName("symbol");
    layout->addWidget(view);
    button->setAccessibleName(symbol);
    return button;
}

}  // namespace parlivo

SymbolView::SymbolView(const QString &symbol, int symbolSize, const QColor &color, QWidget *parent)
    : SymbolView(symbol, symbolSize, color, QSize(symbolSize, symbolSize), parent)
{
}

SymbolView::SymbolView(const QString &symbol, int symbolSize, const QColor &color, QSize box, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_symbolSize(symbolSize), m_color(color),
      m_box(box.expandedTo(QSize(symbolSize, symbolSize)))
{
    setFixedSize(m_box);
}

void SymbolView::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void SymbolView::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void SymbolView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPixmap pm = parlivo::symbolPixmap(m_symbol, m_symbolSize, m_color, devicePixelRatioF());
    const QPointF origin((width() - m_symbolSize) / 2.0, (height() - m_symbolSize) / 2.0);
    p.drawPixmap(origin, pm);
}
