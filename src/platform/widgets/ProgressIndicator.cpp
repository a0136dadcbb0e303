#include "platform/widgets/ProgressIndicator.h"

#include <QPainter>

ProgressIndicator::ProgressIndicator(int side, QWidget *parent) : QWidget(parent), m_side(qMax(8, side))
{
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kSteps;
        update();
    });
}

void ProgressIndicator::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void ProgressIndicator::showEvent(QShowEvent *event)
{
    m_timer.start();
    QWidget::showEvent(event);
}

void ProgressIndicator::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

void ProgressIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    parlivo::paintProgressIndicator(painter, rect(), m_step,
                                    m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
}

namespace parlivo {

void paintProgressIndicator(QPainter &painter, const QRectF &box, int step, const QColor &color)
{
    constexpr int kSpokes = ProgressIndicator::kSteps;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(box.width(), box.height());
    painter.translate(box.center());
    QColor spoke = color;
    QPen pen(spoke, side * 0.09, Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < kSpokes; ++i) {
        const int age = (step - i + kSpokes) % kSpokes;  // 0 at the head
        spoke.setAlphaF(color.alphaF() * (1.0f - 0.75f * float(age) / kSpokes));
        pen.setColor(spoke);
        painter.setPen(pen);
        painter.save();
        painter.rotate(360.0 * i / kSpokes);
        painter.drawLine(QPointF(0, -side * 0.24), QPointF(0, -side * 0.44));
        painter.restore();
    }
    painter.restore();
}

}  // namespace parlivo
